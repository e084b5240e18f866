/*
 * Checks the HTML export's text helpers with QtTest row-driven slots. It covers colour values
 * written as quoted "#RRGGBB" text, with system colours looked up in a fixture that a test can
 * change, and the escaping of text. It also covers the test for text that reads as a number, plain
 * text replacement, and windows-1252 encoding with numeric references. Each `_data` slot adds
 * columns and rows that its namesake fetches by column name, so every row must stream its values
 * in the order and types of the addColumn calls.
 */
#include "htmlexport/grid_html.h"
#include "htmlexport/html_test_support.h"
#include "htmlexport/windows_1252.h"
#include "model/error.h"
#include "support/test_support.h"

#include <QApplication>

using namespace quillary;
using namespace quillary::htmlexport;

// QtTest calls each `_data` slot to build its rows, then runs the slot of the same name once per
// row.
class HtmlTextTest : public QObject
{
    Q_OBJECT

private slots:
    void writesColourAsQuotedRgb_data();
    void writesColourAsQuotedRgb();
    void rejectsColourOfNeitherForm_data();
    void rejectsColourOfNeitherForm();
    void asksSystemColourAtEachCall();
    void escapesText_data();
    void escapesText();
    void recognisesNumberText_data();
    void recognisesNumberText();
    void acceptsNumberTextOfAnyLength();
    void replacesText_data();
    void replacesText();
    void encodesWindows1252_data();
    void encodesWindows1252();
};

void HtmlTextTest::writesColourAsQuotedRgb_data()
{
    // The column is qint64 so that values from 0x80000000 up can be written as positive literals;
    // the test narrows them to the qint32 that HtmlColorText takes.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "\"#000000\"";
    QTest::newRow("white") << qint64(0xFFFFFF) << "\"#FFFFFF\"";
    // Red sits in the low byte of a colour value: 0x123456 has red 0x56, green 0x34 and blue 0x12,
    // so the text reads "#563412".
    QTest::newRow("bytes reversed") << qint64(0x123456) << "\"#563412\"";
    QTest::newRow("red in the low byte") << qint64(0xFF) << "\"#FF0000\"";
    QTest::newRow("grey") << qint64(0x808080) << "\"#808080\"";
    // A value with the top bit set names a system colour by its low bits, and its text is whatever
    // the fixture holds for that index; index 0x63 writes black rather than throwing.
    QTest::newRow("system colour 5") << qint64(0x80000005) << "\"#D0E0F0\"";
    QTest::newRow("system colour 8") << qint64(0x80000008) << "\"#302010\"";
    QTest::newRow("unknown system colour") << qint64(0x80000063) << "\"#000000\"";
}

void HtmlTextTest::writesColourAsQuotedRgb()
{
    QFETCH(qint64, value);
    QFETCH(QString, expected);
    const testing::FixedSystemColours colours;
    QCOMPARE(HtmlColorText(static_cast<qint32>(value), colours), expected);
}

void HtmlTextTest::rejectsColourOfNeitherForm_data()
{
    QTest::addColumn<qint64>("value");
    // Each row lies outside both accepted forms, 0 to 0xFFFFFF and the top-bit system-colour form,
    // so each must throw.
    QTest::newRow("seven digits") << qint64(0x1000000);
    QTest::newRow("largest positive") << qint64(0x7FFFFFFF);
    QTest::newRow("eight digits beginning with 9") << qint64(0x90000000);
    QTest::newRow("minus one") << qint64(0xFFFFFFFF);
    QTest::newRow("system colour that is no RGB colour") << qint64(0x80000007);
}

void HtmlTextTest::rejectsColourOfNeitherForm()
{
    QFETCH(qint64, value);
    testing::FixedSystemColours colours;
    // System colour 7 now resolves to a value wider than 24 bits, so the lookup succeeds but the
    // colour it yields must still be rejected.
    colours.set(7, 0x1000000);
    try {
        HtmlColorText(static_cast<qint32>(value), colours);
        // Reached only when HtmlColorText returns normally; the catch below takes only
        // model::Error, and its code must be InvalidArgument.
        QFAIL("no error");
    } catch (const model::Error &error) {
        QCOMPARE(error.code(), model::ErrorCode::InvalidArgument);
    }
}

void HtmlTextTest::asksSystemColourAtEachCall()
{
    testing::FixedSystemColours colours;
    QCOMPARE(HtmlColorText(qint32(0x80000005), colours), "\"#D0E0F0\"");
    // The fixture takes a colour value with red in the low byte, so 0x0000FF is red; the second
    // call must see the change rather than reuse the first result.
    colours.set(5, 0x0000FF);
    QCOMPARE(HtmlColorText(qint32(0x80000005), colours), "\"#FF0000\"");
}

void HtmlTextTest::escapesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // An empty text becomes "&nbsp;" rather than nothing.
    QTest::newRow("empty") << ""
                           << "&nbsp;";
    QTest::newRow("all three") << "a<b & c>d"
                               << "a&lt;b &amp; c&gt;d";
    // Only &, < and > change; an existing entity is not recognised, so its ampersand is escaped
    // again.
    QTest::newRow("entity escaped again") << "&lt;"
                                          << "&amp;lt;";
    QTest::newRow("ampersands side by side") << "&&"
                                             << "&amp;&amp;";
    QTest::newRow("blank") << " "
                           << " ";
    // Quotes, apostrophes and CR LF pass through unchanged.
    QTest::newRow("quotes and line break") << "\"it's\"\r\n"
                                           << "\"it's\"\r\n";
    QTest::newRow("plain") << "Tom"
                           << "Tom";
}

void HtmlTextTest::escapesText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(HtmlEscapeText(text), expected);
}

void HtmlTextTest::recognisesNumberText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Accepted text is optional spaces, an optional minus, then digits and commas with at most one
    // point, then optional spaces; empty text, spaces alone, and a lone comma, point or minus all
    // count.
    QTest::newRow("blanks around") << " 12 " << true;
    QTest::newRow("minus in front") << "-3" << true;
    QTest::newRow("grouped with point") << "1,234.5" << true;
    QTest::newRow("commas anywhere") << "1,2,3" << true;
    QTest::newRow("comma alone") << "," << true;
    QTest::newRow("point alone") << "." << true;
    QTest::newRow("minus alone") << "-" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks only") << "   " << true;
    QTest::newRow("minus after blanks") << "  -4" << true;
    QTest::newRow("minus behind") << "3-" << false;
    QTest::newRow("plus") << "+3" << false;
    QTest::newRow("two points") << "1.5.2" << false;
    QTest::newRow("blank inside") << "1 000" << false;
    QTest::newRow("exponent") << "1E5" << false;
    QTest::newRow("currency") << "$5" << false;
    // Only the ordinary space counts as a blank: a tab or a no-break space before the digit
    // rejects the text.
    QTest::newRow("tab") << "\t5" << false;
    QTest::newRow("no-break space") << QString(QChar(0xA0)) + "5" << false;
}

void HtmlTextTest::recognisesNumberText()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsNumberText(text), expected);
}

void HtmlTextTest::acceptsNumberTextOfAnyLength()
{
    // A cell holds up to 32,767 characters; a 16-bit position counter
    // would overflow at that length.
    QVERIFY(IsNumberText(QString(32767, u'7')));
    // Longer texts must pass too, and the third check shows the scan still reaches a bad character
    // at the very end.
    QVERIFY(IsNumberText(QString(40000, u'7')));
    QVERIFY(!IsNumberText(QString(32767, u'7') + u'x'));
}

void HtmlTextTest::replacesText_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("sought");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("expected");
    // Every occurrence is replaced, left to right.
    QTest::newRow("every occurrence") << "&&"
                                      << "&"
                                      << "&amp;"
                                      << "&amp;&amp;";
    // An empty sought text leaves the target unchanged instead of matching between characters.
    QTest::newRow("empty sought") << "abc"
                                  << ""
                                  << "x"
                                  << "abc";
    // Matching is case-sensitive.
    QTest::newRow("case differs") << "Ab"
                                  << "a"
                                  << "x"
                                  << "Ab";
    // Matches of "bc" at positions 1 and 4 each become "-", giving "a-a-".
    QTest::newRow("longer sought") << "abcabc"
                                   << "bc"
                                   << "-"
                                   << "a-a-";
    QTest::newRow("removal") << "a.b.c"
                             << "."
                             << ""
                             << "abc";
    // Replacements that hold the sought text: the next search starts behind
    // the inserted replacement, so these end.
    QTest::newRow("replacement holds sought") << "aXa"
                                              << "a"
                                              << "aa"
                                              << "aaXaa";
    // "b" becomes "xbx", and the search resumes behind it, so the inserted "b" is not replaced
    // again.
    QTest::newRow("sought inside replacement") << "ab"
                                               << "b"
                                               << "xbx"
                                               << "axbx";
}

void HtmlTextTest::replacesText()
{
    QFETCH(QString, target);
    QFETCH(QString, sought);
    QFETCH(QString, replacement);
    QFETCH(QString, expected);
    QCOMPARE(ReplaceText(target, sought, replacement), expected);
}

void HtmlTextTest::encodesWindows1252_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii") << "Tom & Jerry" << QByteArray("Tom & Jerry");
    // Characters U+00A0 to U+00FF map to the byte of the same number.
    QTest::newRow("latin-1 range") << QString::fromUtf8("é ÿ ©") << QByteArray("\xE9 \xFF \xA9");
    // These come from the table for bytes 0x80 to 0x9F: U+20AC is entry 0, so it becomes byte
    // 0x80.
    QTest::newRow("euro and quotes") << QString::fromUtf8("€ „“” Ÿ ™") << QByteArray("\x80 \x84\x93\x94 \x9F \x99");
    // U+0081 and U+009D sit in the table at their own positions, so they come back as those bytes.
    QTest::newRow("unassigned bytes round trip") << QString(QChar(0x81)) + QChar(0x9D) << QByteArray("\x81\x9D");
    // HTML reads "&#128;" as the windows-1252 byte 0x80, the euro sign.
    QTest::newRow("other C1 control") << QString(QChar(0x80)) << QByteArray("&#65533;");
    // Each character outside the code page becomes "&#", its decimal code point and ";", while
    // commas and spaces stay single bytes.
    QTest::newRow("cyrillic") << QString::fromUtf8("Привет, мир")
                              << QByteArray("&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;, "
                                            "&#1084;&#1080;&#1088;");
    QTest::newRow("greek") << QString::fromUtf8("Ωμέγα") << QByteArray("&#937;&#956;&#941;&#947;&#945;");
    QTest::newRow("chinese") << QString::fromUtf8("价格 1") << QByteArray("&#20215;&#26684; 1");
    QTest::newRow("arabic beside latin-1")
        << QString::fromUtf8("é سلام") << QByteArray("\xE9 &#1587;&#1604;&#1575;&#1605;");
    // U+1F600 arrives as a high and a low surrogate; the encoder joins the pair into one
    // reference, 128512.
    QTest::newRow("outside the BMP is one character") << QString::fromUtf8("a😀b") << QByteArray("a&#128512;b");
    // A high surrogate not followed by a low one becomes the replacement character, and the next
    // unit is encoded normally.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u'b' << QByteArray("&#65533;b");
    // Every character a reference: the buffer grows past one byte per unit.
    QTest::newRow("long cyrillic") << QString(5000, QChar(0x041F)) << QByteArray("&#1055;").repeated(5000);
}

void HtmlTextTest::encodesWindows1252()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    // appendWindows1252 writes after any bytes already present, so the buffer must start empty for
    // the comparison to hold.
    QByteArray out;
    appendWindows1252(out, text);
    QCOMPARE(out, expected);
}

QUILLARY_TEST_MAIN(HtmlTextTest)
#include "html_text_test.moc"
