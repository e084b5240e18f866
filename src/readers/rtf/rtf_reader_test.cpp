/*
 * Tests the RTF reader end to end by feeding small RTF byte strings to readRtf and checking the
 * QTextDocuments it builds. Most cases go through read, which turns a failed result into an empty
 * RtfDocument plus a warning. The text dump (dump, dumpFrame, dumpTable, blockText) renders a
 * whole document as one line: paragraphs split by " / ", tables as bracketed rows, and line
 * breaks, tabs and pictures as tags, so an expected structure fits in a short string. formatOf and
 * blockFormatOf fetch formats at the first body block that holds a given text, and describeBox and
 * describeEdge render border properties as strings. The byte builders make tiny WMF, EMF and DIB
 * pictures for decodePicture, and the last cases check the NotRtf and DamagedRtf errors.
 */
#include "readers/rtf/rtf_reader.h"

#include "readers/common/testing/byte_writer.h"
#include "readers/metafile/metafile.h"
#include "readers/rtf/rtf_picture.h"

#include "support/test_support.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

using namespace quillary::readers::rtf;
using quillary::model::ErrorCode;

namespace {

// Turns the characters that QTextBlock::text gives for \line, \tab and inline pictures into
// visible tags, so expected strings can name them; a block "a", U+2028, "b" becomes "a<br>b".
QString blockText(const QTextBlock &block)
{
    QString text = block.text();
    text.replace(QChar::LineSeparator, QLatin1String("<br>"));
    text.replace(u'\t', QLatin1String("<tab>"));
    text.replace(QChar::ObjectReplacementCharacter, QLatin1String("<pic>"));
    return text;
}

// Declared ahead because dumpTable and dumpFrame call each other: a cell's content is a frame that
// can hold a nested table, which recurses back into dumpTable.
QString dumpFrame(QTextFrame::iterator it);

// A table as [a|b][c|d]: rows in brackets, cells split by '|', the
// paragraphs of a cell by '/'. Cells covered by a merge are left out.
QString dumpTable(QTextTable *table)
{
    QString out;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns the merged cell for every grid position it covers, so a cell is
            // printed only at the position where its own row and column start; a cell spanning two
            // columns thus appears once.
            if (cell.row() != r || cell.column() != c)
                continue;
            QString span;
            // Only merged cells get a prefix, rows by columns: a cell one row high and two columns
            // wide prints as "(1x2)" before its content, as in "[(1x2)ab|c]".
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                span = QStringLiteral("(%1x%2)").arg(cell.rowSpan()).arg(cell.columnSpan());
            // cell.begin() walks the cell's own frame, so a cell's paragraphs join with " / " and
            // a nested table inside it prints as its own bracketed rows.
            cells << span + dumpFrame(cell.begin());
        }
        out += u'[' + cells.join(u'|') + u']';
    }
    return out;
}

// Paragraphs with text, split by " / "; tables as dumpTable.
QString dumpFrame(QTextFrame::iterator it)
{
    QStringList parts;
    for (; !it.atEnd(); ++it) {
        // A child frame that is not a QTextTable is skipped together with everything inside it.
        if (QTextFrame *frame = it.currentFrame()) {
            if (auto *table = qobject_cast<QTextTable *>(frame))
                parts << dumpTable(table);
        } else if (!it.currentBlock().text().isEmpty()) {
            parts << blockText(it.currentBlock());
        }
    }
    return parts.join(QLatin1String(" / "));
}

QString dump(const QTextDocument &document)
{
    // Starts at the root frame, so tables at the top level of the document are included.
    return dumpFrame(document.rootFrame()->begin());
}

// Reads through readRtf; on failure it only logs the message and returns a default RtfDocument, so
// the case fails on a later check. readsText checks document.body before dumping it. Cases that
// need the error itself call readRtf directly.
RtfDocument read(const QByteArray &rtf)
{
    auto result = readRtf(rtf);
    if (!result)
        qWarning() << result.error().message();
    // The parsed document is moved out of the result rather than copied.
    return result ? std::move(*result) : RtfDocument{};
}

// The char format at the first occurrence of `text` in the body.
QTextCharFormat formatOf(const RtfDocument &document, const QString &text)
{
    // Finds the first block that contains the text. It then takes the fragment covering the text's
    // first character at absolute position block.position() + at. For example, text at offset 3 in
    // a block at position 10 needs a fragment with position <= 13 < position + length. A text
    // spanning several formats reports only its first character's format.
    for (QTextBlock block = document.body->begin(); block.isValid(); block = block.next()) {
        const qsizetype at = block.text().indexOf(text);
        if (at < 0)
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() <= block.position() + at
                && block.position() + at < fragment.position() + fragment.length())
                return fragment.charFormat();
        }
    }
    // An empty format when no body block holds the text, so the property checks that follow fail
    // instead of reading freed or invalid data.
    return {};
}

QTextBlockFormat blockFormatOf(const RtfDocument &document, const QString &text)
{
    // Returns the block format of the first body block containing the text, or a default
    // QTextBlockFormat when none does.
    for (QTextBlock block = document.body->begin(); block.isValid(); block = block.next())
        if (block.text().contains(text))
            return block.blockFormat();
    return {};
}

// A border line as "solid 1 #ff0000 space 5" (width and space in pixels);
// "none" when it draws nothing.
QString describeEdge(const BorderEdge &line)
{
    // Indexed by int(line.style), so the strings must stay in the order of the BorderEdge::Style
    // enumerators.
    static const char *const kStyles[] = {"unset", "none", "solid", "thick", "double", "dotted", "dashed", "hairline"};
    // Anything isDrawn rejects prints as "none", whatever width, colour or space it carries.
    if (!line.isDrawn())
        return QStringLiteral("none");
    // The width is printed with 'g' and three significant digits. Half a point, 10 twips, is 10/15
    // px and prints as 0.667; 15 twips prints as 1.
    QString text = QStringLiteral("%1 %2").arg(QLatin1String(kStyles[int(line.style)])).arg(line.width, 0, 'g', 3);
    if (line.color.isValid())
        text += u' ' + line.color.name();
    // The space goes in only when it is positive; \brsp75 gives 75/15 = 5 and so " space 5".
    if (line.space > 0)
        text += QStringLiteral(" space %1").arg(line.space, 0, 'g', 3);
    return text;
}

// A paragraph's box as "top solid 1 #ff0000 space 5; ...; shading #rrggbb";
// empty when it has none.
QString describeBox(const QTextBlockFormat &format)
{
    // Blocks without the box property give an empty string, which readsParagraphBorders expects
    // for the "no line" and "a bar is not drawn" rows and for the paragraph after the framed one.
    if (!format.hasProperty(kParagraphBoxProperty))
        return {};
    const auto box = format.property(kParagraphBoxProperty).value<ParagraphBox>();
    // Indexed by edge number from 0 up to ParagraphBox::EdgeCount, so the names must follow the
    // order of ParagraphBox's edges.
    static const char *const kEdges[] = {"top", "left", "bottom", "right", "between"};
    QStringList parts;
    for (int edge = 0; edge < ParagraphBox::EdgeCount; ++edge) {
        const BorderEdge &line = box.edges[size_t(edge)];
        // Only edges of style None are skipped; an edge with another style that isDrawn rejects
        // still prints, as "<edge> none".
        if (line.style == BorderEdge::Style::None)
            continue;
        parts << QLatin1String(kEdges[edge]) + u' ' + describeEdge(line);
    }
    // Shading is listed last, after every edge, as "shading #rrggbb".
    if (box.shading.isValid())
        parts << QStringLiteral("shading ") + box.shading.name();
    return parts.join(QLatin1String("; "));
}

using quillary::readers::testing::le16;
using quillary::readers::testing::le32;

// A 2x1 24-bit bitmap: a red pixel, then a blue one.
QByteArray dibHeader()
{
    // The fields in order are header size 40, width 2, height 1, one plane, 24 bits per pixel, no
    // compression, 8 bytes of pixel data, and then four zero fields. The nine 32-bit and two
    // 16-bit fields add up to the 40 bytes the first field states.
    return le32(40) + le32(2) + le32(1) + le16(1) + le16(24) + le32(0) + le32(8) + le32(0) + le32(0) + le32(0)
           + le32(0);
}
QByteArray dibBits()
{
    return QByteArray("\x00\x00\xff\xff\x00\x00\x00\x00", 8); // BGR BGR, rows padded to 4 bytes
}

// Builds a metafile with one drawing record that carries the DIB, followed by an end record. WMF
// sizes count 16-bit words, hence the halving. Traced: the DIB is 48 bytes and the parameters 22 +
// 48 = 70 bytes, so the record is 3 + 35 = 38 words (76 bytes). With the 3-word end record, the
// header's total comes to 9 + 41 = 50 words.
QByteArray wmfWithBitmap()
{
    const QByteArray dib = dibHeader() + dibBits();
    QByteArray params = le32(0x00CC0020) + le16(0) + le16(1) + le16(2) + le16(0) + le16(0) + le16(10) + le16(20)
                        + le16(0) + le16(0) + dib;
    // The record's size in words counts its own 6-byte head, the 32-bit size and the 16-bit
    // function, hence the 3, plus the parameters.
    const QByteArray record = le32(quint32(3 + params.size() / 2)) + le16(0x0F43) + params;
    // The closing record is 3 words long with function 0.
    const QByteArray eof = le32(3) + le16(0);
    // The header is 9 words. Its two 32-bit fields are the whole file's size in words and the
    // largest record's size in words, which is here the one drawing record.
    const QByteArray header = le16(1) + le16(9) + le16(0x0300) + le32(quint32(9 + (record.size() + eof.size()) / 2))
                              + le16(0) + le32(quint32(record.size() / 2)) + le16(0);
    return header + record + eof;
}

// Builds an EMF from three parts: an 88-byte header that is zero past its type and size, one
// record of type 81 carrying the DIB, and a closing record of type 14 and 20 bytes. The test row
// notes that this header is not sound, so decoding falls back to showing the largest bitmap.
QByteArray emfWithBitmap()
{
    const QByteArray bmi = dibHeader();
    const QByteArray bits = dibBits();
    // Offsets inside the record count from its start. Type, size and the 16-byte bounds take 24
    // bytes, then six, four and four 32-bit fields take 56 more, so the bitmap header sits at 80
    // and the bits at 80 + 40 = 120.
    const quint32 offBmi = 80;
    const quint32 offBits = offBmi + quint32(bmi.size());
    // The second field is the whole record's size, 120 + 8 = 128 bytes, since the bits end the
    // record.
    QByteArray record = le32(81) + le32(offBits + quint32(bits.size())) + QByteArray(16, '\0');
    record += le32(0) + le32(0) + le32(0) + le32(0) + le32(2) + le32(1);
    record += le32(offBmi) + le32(quint32(bmi.size())) + le32(offBits) + le32(quint32(bits.size()));
    record += le32(0) + le32(0x00CC0020) + le32(2) + le32(1);
    record += bmi + bits;
    // The header is type 1 and size 88; its 80 remaining bytes are left zero.
    QByteArray header = le32(1) + le32(88) + QByteArray(80, '\0');
    // The closing record is type 14, size 20, with 12 zero bytes.
    return header + record + le32(14) + le32(20) + QByteArray(12, '\0');
}

// Hex text written after \pngblip in the picture cases. readsPictures expects a 2x1 image from it,
// and its \bin case feeds the same bytes raw.
const char kPngHex[] = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf00"
                       "04ff01070001ffe2239e590000000049454e44ae426082";

} // namespace

// QtTest runs each private slot as a test. A slot with a _data partner runs once per newRow,
// reading that row's columns with QFETCH.
class RtfReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // In the body, \chftn prints the note's number, while a note with no \chftn ("Own mark.")
    // still gets an anchor. footnoteBlocks holds each note's first block in the footnotes
    // document: note one spans two paragraphs from block 0, so note two starts at block 2.
    void keepsFootnotesApartWithTheirReferences()
    {
        const auto document = read("{\\rtf1 A{\\chftn}{\\footnote\\pard{\\chftn} One.\\par Two.}\\par "
                                   "B{\\footnote\\pard Own mark.}\\par}");
        // The body shows the mark "1" after A but nothing for the note without one, and the note
        // texts stay out of the body.
        QCOMPARE(dump(*document.body), QStringLiteral("A1 / B"));
        QVERIFY(document.footnotes);
        QCOMPARE(dump(*document.footnotes), QStringLiteral("1 One. / Two. / Own mark."));
        QCOMPARE(document.footnoteBlocks, (std::vector<int>{0, 2}));
        // The references: the mark, and the character before a note without one.
        std::vector<int> anchors;
        // Collects kNoteAnchorProperty values in body order. The expected {0, 1} are the two
        // notes' indexes: one on the \chftn mark and one on the "B" before the unmarked note.
        for (QTextBlock block = document.body->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(kNoteAnchorProperty))
                    anchors.push_back(it.fragment().charFormat().intProperty(kNoteAnchorProperty));
        QCOMPARE(anchors, (std::vector<int>{0, 1}));
    }

    // Each row pairs an RTF input with the body dump that dumpFrame prints for it.
    void readsText_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        // Paragraphs and characters.
        QTest::newRow("paragraphs") << QByteArray("{\\rtf1 one\\par two\\par}") << "one / two";
        // Text after the last \par still becomes a paragraph when the outer group closes.
        QTest::newRow("last paragraph without \\par") << QByteArray("{\\rtf1 one\\par two}") << "one / two";
        // A backslash followed by a newline counts as \par.
        QTest::newRow("backslash-newline is \\par") << QByteArray("{\\rtf1 one\\\ntwo}") << "one / two";
        QTest::newRow("line break and tab") << QByteArray("{\\rtf1 a\\line b\\tab c}") << "a<br>b<tab>c";
        // The double space after \rquote matters: the first space ends the control word and the
        // second is text, giving "a’ “b". \~ becomes the no-break space U+00A0.
        QTest::newRow("special characters")
            << QByteArray("{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote \\emdash\\endash\\bullet\\~x}")
            << QString::fromUtf8("\u2018a\u2019 \u201Cb\u201D\u2014\u2013\u2022\u00A0x");
        QTest::newRow("escaped symbols") << QByteArray("{\\rtf1 \\{a\\}\\\\}") << "{a}\\";
        // The raw bytes 0x01 and 0x7f are dropped from text, while the ordinary space between them
        // and "b" survives.
        QTest::newRow("control characters dropped") << QByteArray("{\\rtf1 a\x01\x7f b}") << "a b";
        // Code pages.
        QTest::newRow("hex in the default code page") << QByteArray("{\\rtf1\\ansi caf\\'e9}") << "café";
        QTest::newRow("hex in \\ansicpg1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0}") << "Пр";
        // An \ansicpg of 0 is not used; the byte decodes as it does without \ansicpg.
        QTest::newRow("unusable \\ansicpg") << QByteArray("{\\rtf1\\ansi\\ansicpg0 \\'e9}") << "é";
        // \mac switches to a code page in which \'8e reads as é, unlike the default.
        QTest::newRow("\\mac") << QByteArray("{\\rtf1\\mac \\'8e}") << "é";
        // A font's \fcharset overrides the document code page for text in that font. Charsets 204
        // and 161 select Cyrillic and Greek, so \'c0 and \'c1 give А and Α.
        QTest::newRow("font charset over document code page")
            << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}{\\f2\\fcharset161 Greek;}}"
                          "\\f1\\'c0 \\f2\\'c1}")
            << "А Α";
        // In code page 932, two hex escapes form one double-byte character, so bytes from several
        // \' escapes must be decoded together: four escapes give two characters.
        QTest::newRow("DBCS hex pair") << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'93\\'fa}") << "あ日";
        // A raw lead byte is followed by 0x5c, which in code page 932 is its trail byte. The pair
        // is expected to give one character rather than a backslash that starts a control word,
        // and " x" follows.
        QTest::newRow("DBCS raw bytes with a backslash trail byte")
            << QByteArray("{\\rtf1\\ansi\\ansicpg932 \x95\x5c x}") << "表 x";
        // A lead-range byte in code page 950 has no trail byte after it, only a space. It is
        // expected to decode alone as ©, and the space stays text.
        QTest::newRow("DBCS lead byte without a trail byte")
            << QByteArray("{\\rtf1\\ansi\\ansicpg950 Copyright \\'a9 2004}") << "Copyright © 2004";
        // \fcharset134 makes the font double-byte even though the document is ANSI, so the two
        // escapes give one character.
        QTest::newRow("DBCS font charset")
            << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset134 SimSun;}}\\f0 \\'d6\\'d0}") << "中";
        // \ansicpg65001 is UTF-8, so two escapes together give é.
        QTest::newRow("UTF-8 code page") << QByteArray("{\\rtf1\\ansi\\ansicpg65001 \\'c3\\'a9}") << "é";
        // \fcharset2 marks a symbol font whose bytes map by that font's own table: in Symbol, \'b7
        // gives a bullet and \'61 gives alpha.
        QTest::newRow("symbol font") << QByteArray("{\\rtf1{\\fonttbl{\\f3\\fcharset2 Symbol;}}\\f3 \\'b7\\'61}")
                                     << QString::fromUtf8("\u2022\u03B1");
        // A symbol font with another name maps by its own rule; here \'96 gives an en dash.
        QTest::newRow("other symbol font")
            << QByteArray("{\\rtf1{\\fonttbl{\\f3\\fcharset2 OpenSymbol;}}\\f3 \\'96}") << QString::fromUtf8("\u2013");
        QTest::newRow("symbol font through \\u")
            << QByteArray("{\\rtf1{\\fonttbl{\\f3\\fcharset2 Symbol;}}\\f3\\u-3913 ?}") << QString::fromUtf8("\u2022");
        // Unicode and its fallback.
        QTest::newRow("\\u skips one fallback character") << QByteArray("{\\rtf1 \\u233?x}") << "éx";
        QTest::newRow("\\uc0 skips nothing") << QByteArray("{\\rtf1\\uc0\\u233 x}") << "éx";
        // \fcharset0 gives this font a Western code page over the document's 932, so \'d6 reads as
        // Ö.
        QTest::newRow("\\fcharset0 font in a double-byte document")
            << QByteArray("{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f1\\fcharset0 Arial;}}\\f1 \\'d6sterreich}")
            << QString::fromUtf8("\u00D6sterreich");
        QTest::newRow("\\uc2 skips two hex bytes")
            << QByteArray("{\\rtf1\\uc2\\u26085\\'93\\'fa!}") << QString::fromUtf8("\u65E5!");
        QTest::newRow("negative \\u") << QByteArray("{\\rtf1\\u-1537?}") << QString(QChar(0xF9FF));
        // −10179 becomes 0xD83D and −8704 becomes 0xDE00, a high and a low surrogate that join
        // into U+1F600.
        QTest::newRow("surrogate pair") << QByteArray("{\\rtf1\\u-10179?\\u-8704?}") << QString::fromUtf8("\U0001F600");
        // A value past 16 bits is taken as the code point itself: 128512 = 0x1F600.
        QTest::newRow("\\u past U+FFFF") << QByteArray("{\\rtf1\\u128512?}") << QString::fromUtf8("\U0001F600");
        QTest::newRow("surrogate halves as positive numbers, \\uc2")
            << QByteArray("{\\rtf1\\uc2\\u55296??\\u57138??}") << QString::fromUtf8("\U00010332");
        // Code page 54936 has four-byte sequences; this one gives a character past U+FFFF, so one
        // decoded character takes two UTF-16 units.
        QTest::newRow("four-byte GB18030 past U+FFFF")
            << QByteArray("{\\rtf1\\ansi\\ansicpg54936 \\'90\\'30\\'81\\'30}") << QString::fromUtf8("\U00010000");
        QTest::newRow("skip stops at a group end") << QByteArray("{\\rtf1{\\uc3\\u233}xyz}") << "éxyz";
        QTest::newRow("\\uc scoped to its group") << QByteArray("{\\rtf1{\\uc0}\\u233 ?x}") << "éx";
        // Destinations.
        QTest::newRow("unknown ignorable destination")
            << QByteArray("{\\rtf1 a{\\*\\unknownword secret {nested}}b}") << "ab";
        // These destinations are read for their tables and properties, but none of their text
        // reaches the body.
        QTest::newRow("known skipped destinations")
            << QByteArray("{\\rtf1{\\info{\\author A}{\\title T}}{\\*\\generator G;}{\\fonttbl{\\f0 F;}}"
                          "{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s1 Heading;}}x}")
            << "x";
        // \v hides text until its group ends or \v0 comes, so "hidden" and "c" drop out.
        QTest::newRow("hidden text") << QByteArray("{\\rtf1 a{\\v hidden}b\\v c\\v0 d}") << "abd";
        // The field instruction stays hidden and the result text shows in place.
        QTest::newRow("field result shown, instruction not")
            << QByteArray("{\\rtf1 a {\\field{\\*\\fldinst DATE}{\\fldrslt 1 May}} b}") << "a 1 May b";
        // \shppict holds the picture, while \nonshppict is its alternative; only one picture is
        // shown.
        QTest::newRow("shppict over nonshppict")
            << QByteArray("{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picwgoal20\\pichgoal20 ") + kPngHex
                   + "}}{\\nonshppict{\\pict\\wmetafile8 00}}b}"
            << "a<pic>b";
        // Only the object's \result text reaches the body; \objclass and \objdata add nothing.
        QTest::newRow("object shows its result")
            << QByteArray("{\\rtf1 {\\object{\\*\\objclass X}{\\*\\objdata 0102}{\\result shown}}}") << "shown";
        // Shape property names and values give no text. "boxed" appears once, as its own paragraph
        // after "ab", although both \shptxt and the \dptxbxtext inside \shprslt hold it.
        QTest::newRow("text box text, not shape properties") << QByteArray(
            "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn pib}{\\sv{\\pict\\pngblip 00}}}"
            "{\\shptxt boxed\\par}}{\\shprslt{\\*\\do\\dptxbx{\\dptxbxtext boxed\\par}}}}b}")
                                                             << "ab / boxed";
        QTest::newRow("\\upr keeps the Unicode part")
            << QByteArray("{\\rtf1 {\\upr{ansi text}{\\*\\ud{unicode \\u233?}}}}") << "unicode é";
        // \ftnalt makes the note an endnote: its text moves to the end of the body after "More",
        // while the mark stays after "Text".
        QTest::newRow("endnote at the end") << QByteArray(
            "{\\rtf1 Text{\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super\\chftn} Note.}\\par More\\par}")
                                            << "Text1 / More / 1 Note.";
        // \enddoc places footnotes at the document's end, in the body, instead of in a separate
        // footnotes document.
        QTest::newRow("footnotes at the end of the document") << QByteArray(
            "{\\rtf1\\enddoc Text{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Note.}\\par More\\par}")
                                                              << "Text1 / More / 1 Note.";
        // \listtext groups carry the numbers as written in the file, tab included.
        QTest::newRow("list text from the file")
            << QByteArray("{\\rtf1\\pard\\ls1{\\listtext 1.\\tab}One\\par{\\listtext 2.\\tab}Two\\par}")
            << "1.<tab>One / 2.<tab>Two";
        // Level 0 is decimal from 3, and level 1 (\levelnfc4) uses lower-case letters. In
        // \leveltext, the first byte is the length, and \'00 and \'01 stand for the numbers of
        // levels 0 and 1. So A=3, B=4, C and D at level 1 become 4a) and 4b), and E goes back to
        // level 0 as 5. \listoverride maps list 7 to \ls1.
        QTest::newRow("list numbers from the list table") << QByteArray(
            "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat3{\\leveltext\\'02\\'00.;}}"
            "{\\listlevel\\levelnfc4{\\leveltext\\'03\\'00\\'01);}}\\listid7}}"
            "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}"
            "\\pard\\ls1 A\\par B\\par\\ilvl1 C\\par D\\par\\ilvl0 E\\par}")
                                                          << "3.<tab>A / 4.<tab>B / 4a)<tab>C / 4b)<tab>D / 5.<tab>E";
        // \levelnfc23 makes the level a bullet, and the level's \f1 is a Symbol font, so its \'b7
        // reads as "•".
        QTest::newRow("bullet from a symbol font level")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1\\fcharset2 Symbol;}}"
                          "{\\*\\listtable{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\'b7}\\f1}\\listid1}}"
                          "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1 Item\\par}")
            << QString::fromUtf8("\u2022<tab>Item");
        // The override's \listoverrideformat replaces level 0 with \levelnfc1, upper-case Roman,
        // so the first number prints as "I)".
        QTest::newRow("list override redefines a level")
            << QByteArray("{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                          "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount1{\\lfolevel"
                          "\\listoverrideformat{\\listlevel\\levelnfc1{\\leveltext\\'02\\'00);}}}\\ls2}}"
                          "\\pard\\ls2 X\\par}")
            << "I)<tab>X";
        // \ls9 has no definition, so no number or tab is added.
        QTest::newRow("list without a definition") << QByteArray("{\\rtf1\\pard\\ls9 Plain\\par}") << "Plain";
        // Tables.
        QTest::newRow("table") << QByteArray(
            "{\\rtf1\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
            "\\trowd\\cellx1000\\cellx2000\\pard\\intbl c\\cell d\\cell\\row\\pard after}")
                               << "[a|b][c|d] / after";
        // A \trowd that comes after the row's cells still defines that row when \row arrives.
        QTest::newRow("row definition after the cells")
            << QByteArray("{\\rtf1\\pard\\intbl a\\cell b\\cell\\trowd\\cellx1000\\cellx2000\\row}") << "[a|b]";
        // \cell alone makes cells even without \intbl.
        QTest::newRow("cells without \\intbl")
            << QByteArray("{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row}") << "[a|b]";
        // A \par inside a cell starts a new paragraph in the same cell.
        QTest::newRow("paragraphs in a cell")
            << QByteArray("{\\rtf1\\trowd\\cellx1000\\pard\\intbl one\\par two\\cell\\row}") << "[one / two]";
        // A row with no cells makes no table, and the text after it is an ordinary paragraph.
        QTest::newRow("empty row is no row") << QByteArray("{\\rtf1\\trowd\\row x}") << "x";
        // A table whose last row never gets \row is still closed: "b" ends up in the second cell,
        // and "after" follows outside the table.
        QTest::newRow("table not closed by \\row")
            << QByteArray("{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell b\\par\\pard after\\par}") << "[a|b] / after";
        // \clmgf starts a horizontal merge and \clmrg continues it, so "ab" fills one cell one row
        // high and two columns wide, and the empty \cell of the merged part adds nothing.
        QTest::newRow("horizontal merge") << QByteArray(
            "{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\pard\\intbl ab\\cell\\cell c\\cell\\row"
            "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl d\\cell e\\cell f\\cell\\row}")
                                          << "[(1x2)ab|c][d|e|f]";
        // \clvmgf starts a vertical merge and \clvmrg joins the cell below to it, giving a 2x1
        // cell; the second row then shows only "c".
        QTest::newRow("vertical merge") << QByteArray(
            "{\\rtf1\\trowd\\clvmgf\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
            "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl\\cell c\\cell\\row}")
                                        << "[(2x1)a|b][c]";
        // The cell edges at 1000 and 3000 make a shared two-column grid, so the first row's single
        // cell spans both columns.
        QTest::newRow("rows of different widths share a grid")
            << QByteArray("{\\rtf1\\trowd\\cellx3000\\pard\\intbl wide\\cell\\row"
                          "\\trowd\\cellx1000\\cellx3000\\pard\\intbl a\\cell b\\cell\\row}")
            << "[(1x2)wide][a|b]";
        // The \itap2 paragraphs form a table nested in the outer cell, closed by \nestrow inside
        // \nesttableprops. The \nonesttables fallback text is dropped.
        QTest::newRow("nested table") << QByteArray(
            "{\\rtf1\\trowd\\cellx5000\\pard\\intbl\\itap1 before\\par"
            "\\pard\\intbl\\itap2 x\\nestcell y\\nestcell{\\*\\nesttableprops\\trowd\\cellx2000\\cellx4000\\nestrow}"
            "{\\nonesttables fallback\\par}\\pard\\intbl\\itap1 after\\cell\\row\\pard\\itap0 out}")
                                      << "[before / [x|y] / after] / out";
        // \itap3 comes with no level-2 rows, and the expected [[[deep]] / top] shows an extra
        // table level around the deep one.
        QTest::newRow("nested table with a skipped level")
            << QByteArray("{\\rtf1\\trowd\\cellx5000\\pard\\intbl\\itap3 deep\\nestcell"
                          "{\\*\\nesttableprops\\trowd\\cellx4000\\nestrow}\\pard\\intbl\\itap1 top\\cell\\row}")
            << "[[[deep]] / top]";
        // Cells beyond the \cellx definitions are still kept.
        QTest::newRow("more cells than definitions")
            << QByteArray("{\\rtf1\\trowd\\cellx1000\\pard\\intbl a\\cell b\\cell c\\cell\\row}") << "[a|b|c]";
        // Structure that is not text.
        QTest::newRow("page break ends the paragraph") << QByteArray("{\\rtf1 a\\page b}") << "a / b";
        // The extra closing brace after the outer group is passed over; reading goes on and "b"
        // still becomes a paragraph.
        QTest::newRow("extra closing brace keeps reading") << QByteArray("{\\rtf1 a}}b\\par}") << "a / b";
        // A file that ends inside open groups still yields all of its text.
        QTest::newRow("truncated inside groups") << QByteArray("{\\rtf1 a{\\b b{\\i c") << "abc";
    }
    void readsText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        const RtfDocument document = read(rtf);
        QVERIFY(document.body);
        QCOMPARE(dump(*document.body), text);
    }

    // 5000 times "word bold " is 9 characters each time, 45000 in all; with at most 10000 per
    // block this needs five or six blocks. The first part keeps the first-line indent (720/15 = 48
    // px) and the space before. Later parts drop both, only the last part keeps the space after,
    // and the splits fall after a space.
    void splitsVeryLongParagraphs()
    {
        QByteArray rtf = "{\\rtf1\\fi720\\sb100\\sa100 ";
        for (int i = 0; i < 5000; ++i)
            rtf += "word{\\b bold} ";
        const RtfDocument document = read(rtf + "}");
        // 45000 characters, at most 10000 in a block.
        QVERIFY2(document.body->blockCount() >= 5 && document.body->blockCount() <= 6,
                 qPrintable(QString::number(document.body->blockCount())));
        QTextBlock block = document.body->begin();
        QVERIFY(block.text().endsWith(u' '));
        QCOMPARE(block.blockFormat().textIndent(), 48.0);
        QCOMPARE(block.blockFormat().bottomMargin(), 0.0);
        block = block.next();
        QCOMPARE(block.blockFormat().textIndent(), 0.0);
        QCOMPARE(block.blockFormat().topMargin(), 0.0);
        QVERIFY(block.text().startsWith(QLatin1String("word")) || block.text().startsWith(QLatin1String("bold")));
        QCOMPARE(document.body->lastBlock().blockFormat().bottomMargin(), 100 / 15.0);
        // Blocks are joined with '\n' in plain text, so removing the separators shows that no
        // character is lost or added by splitting.
        QCOMPARE(document.body->toPlainText().remove(u'\n').size(), 45000);
    }

    void mapsFontNamesToInstalledStandIns_data()
    {
        QTest::addColumn<QByteArray>("fontTableName");
        QTest::addColumn<QStringList>("families");
        QTest::newRow("Calibri") << QByteArray("Calibri") << QStringList{"Calibri", "Carlito"};
        QTest::newRow("Calibri Light") << QByteArray("Calibri Light") << QStringList{"Calibri Light", "Carlito"};
        QTest::newRow("Cambria") << QByteArray("Cambria") << QStringList{"Cambria", "Caladea"};
        // The name is written as escaped bytes under \fcharset128 and is decoded in that charset
        // before it reaches the families.
        QTest::newRow("MS Mincho in Shift-JIS")
            << QByteArray("\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9")
            << QStringList{QString::fromUtf8("\uff2d\uff33 \u660e\u671d"), "Noto Serif CJK JP"};
        QTest::newRow("SimHei") << QByteArray("SimHei") << QStringList{"SimHei", "Noto Sans CJK JP"};
        QTest::newRow("Arial: fontconfig knows it") << QByteArray("Arial") << QStringList{"Arial"};
    }

    void mapsFontNamesToInstalledStandIns()
    {
        QFETCH(QByteArray, fontTableName);
        QFETCH(QStringList, families);
        // Wraps the name in a one-font table and uses the font for the text that is checked.
        const RtfDocument document = read("{\\rtf1{\\fonttbl{\\f0 " + fontTableName + ";}}\\f0 text}");
        QCOMPARE(formatOf(document, "text").fontFamilies().toStringList(), families);
    }

    void readsCharacterFormats()
    {
        const RtfDocument document =
            read("{\\rtf1{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                 "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\f0\\fs24 "
                 "plain {\\b bold}{\\i italic}{\\ul under}{\\uldb double}{\\ulwave wave}{\\strike strike}"
                 "{\\super sup}{\\sub sub}{\\up6 raised}{\\caps caps}{\\scaps small}{\\f1\\fs32 arial16}"
                 "{\\cf1 red}{\\highlight2 marked}{\\b\\plain reset}{\\b\\b0 off}{\\fs999999999 huge}{\\fs-5 tiny}}");
        QCOMPARE(formatOf(document, "plain").fontFamilies().toStringList(), QStringList{"Times New Roman"});
        QCOMPARE(formatOf(document, "plain").fontPointSize(), 12.0);
        QCOMPARE(formatOf(document, "plain").fontWeight(), int(QFont::Normal));
        QCOMPARE(formatOf(document, "bold").fontWeight(), int(QFont::Bold));
        QVERIFY(formatOf(document, "italic").fontItalic());
        QCOMPARE(formatOf(document, "under").underlineStyle(), QTextCharFormat::SingleUnderline);
        QCOMPARE(formatOf(document, "double").underlineStyle(), QTextCharFormat::SingleUnderline);
        QCOMPARE(formatOf(document, "wave").underlineStyle(), QTextCharFormat::WaveUnderline);
        QVERIFY(formatOf(document, "strike").fontStrikeOut());
        QCOMPARE(formatOf(document, "sup").verticalAlignment(), QTextCharFormat::AlignSuperScript);
        QCOMPARE(formatOf(document, "sub").verticalAlignment(), QTextCharFormat::AlignSubScript);
        QCOMPARE(formatOf(document, "raised").baselineOffset(), 25.0); // 3 points of 12
        QCOMPARE(formatOf(document, "caps").fontCapitalization(), QFont::AllUppercase);
        QCOMPARE(formatOf(document, "small").fontCapitalization(), QFont::SmallCaps);
        QCOMPARE(formatOf(document, "arial16").fontFamilies().toStringList(), QStringList{"Arial"});
        QCOMPARE(formatOf(document, "arial16").fontPointSize(), 16.0);
        QCOMPARE(formatOf(document, "red").foreground().color(), QColor(255, 0, 0));
        QCOMPARE(formatOf(document, "marked").background().color(), QColor(0, 0, 255));
        QCOMPARE(formatOf(document, "reset").fontWeight(), int(QFont::Normal));
        QCOMPARE(formatOf(document, "off").fontWeight(), int(QFont::Normal));
        QCOMPARE(formatOf(document, "huge").fontPointSize(), 1638.0);
        QCOMPARE(formatOf(document, "tiny").fontPointSize(), 1.0);
    }

    // Lengths are in twips and become pixels at 96 DPI by dividing by 15: \li1440 is 96, \sb240 is
    // 16, \sa120 is 8. \sl360\slmult1 is 360/240 = 150 percent. A negative \sl, −300, is a fixed
    // height of 300/15 = 20. \tqdec makes a delimiter tab.
    void readsParagraphFormats()
    {
        const RtfDocument document = read("{\\rtf1\\pard\\qc centred\\par\\pard\\qr right\\par\\pard\\qj just\\par"
                                          "\\pard\\li1440\\ri720\\fi-360\\sb240\\sa120 indented\\par"
                                          "\\pard\\sl360\\slmult1 oneandhalf\\par\\pard\\sl-300 exact\\par"
                                          "\\pard\\tx1440\\tqr\\tx4320\\tqdec\\tx5760 tabs\\par"
                                          "\\pard\\li720\\fi-720 hanging\\par}");
        QCOMPARE(blockFormatOf(document, "centred").alignment(), Qt::AlignHCenter);
        QCOMPARE(blockFormatOf(document, "right").alignment(), Qt::AlignRight);
        QCOMPARE(blockFormatOf(document, "just").alignment(), Qt::AlignJustify);
        const QTextBlockFormat indented = blockFormatOf(document, "indented");
        QCOMPARE(indented.leftMargin(), 96.0); // pixels at 96 DPI: 1 inch
        QCOMPARE(indented.rightMargin(), 48.0);
        QCOMPARE(indented.textIndent(), -24.0);
        QCOMPARE(indented.topMargin(), 16.0);
        QCOMPARE(indented.bottomMargin(), 8.0);
        // Space after one paragraph adds to the space before the next.
        QCOMPARE(blockFormatOf(document, "oneandhalf").topMargin(), 8.0);
        QCOMPARE(blockFormatOf(document, "oneandhalf").lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        QCOMPARE(blockFormatOf(document, "oneandhalf").lineHeight(), 150.0);
        QCOMPARE(blockFormatOf(document, "exact").lineHeightType(), int(QTextBlockFormat::FixedHeight));
        QCOMPARE(blockFormatOf(document, "exact").lineHeight(), 20.0);
        const QList<QTextOption::Tab> tabs = blockFormatOf(document, "tabs").tabPositions();
        QCOMPARE(tabs.size(), 3);
        QCOMPARE(tabs[0].position, 96.0);
        QCOMPARE(tabs[1].type, QTextOption::RightTab);
        QCOMPARE(tabs[2].type, QTextOption::DelimiterTab);
        // Tab stops count from where the first line starts; a hanging indent is a stop.
        const QList<QTextOption::Tab> hanging = blockFormatOf(document, "hanging").tabPositions();
        QCOMPARE(hanging.size(), 1);
        QCOMPARE(hanging[0].position, 48.0);

        // \contextualspace: no space between paragraphs of one style; a
        // paragraph of another style keeps it.
        const RtfDocument contextual =
            read("{\\rtf1\\pard\\s1\\sb100\\sa200\\contextualspace one\\par"
                 "\\pard\\s1\\sb100\\sa200\\contextualspace two\\par\\pard\\s2\\sb100 three\\par}");
        // Both \s1 paragraphs use \contextualspace, so the space between them is dropped on both
        // sides.
        QCOMPARE(blockFormatOf(contextual, "one").bottomMargin(), 0.0);
        QCOMPARE(blockFormatOf(contextual, "two").topMargin(), 0.0);
        // "two" keeps its 200 twips after because "three" is another style. "three" then gets 200
        // + 100 = 300 twips above, which is 20 px.
        QCOMPARE(blockFormatOf(contextual, "two").bottomMargin(), 200 / 15.0);
        QCOMPARE(blockFormatOf(contextual, "three").topMargin(), 300 / 15.0);

        // \pard resets to no spacing, not to \defpap's: Word writes each
        // paragraph's own; the defaults hold only before the first \pard.
        const RtfDocument defaults = read(
            "{\\rtf1{\\*\\defpap\\sa200\\sl276\\slmult1}first\\par\\pard\\intbl cell\\cell\\row\\pard after\\par}");
        QCOMPARE(blockFormatOf(defaults, "first").bottomMargin(), 200 / 15.0);
        for (const char *text : {"cell", "after"}) {
            QCOMPARE(blockFormatOf(defaults, text).bottomMargin(), 0.0);
            QCOMPARE(blockFormatOf(defaults, text).lineHeightType(), int(QTextBlockFormat::SingleHeight));
        }
    }

    // Each row gives border words for the framed paragraph, its expected box string, and the room
    // the lines take above it and below it. The room below is read as the top margin of the
    // paragraph after.
    void readsParagraphBorders_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<QString>("box");
        // The room the box's lines take above the paragraph and below it (before the next one).
        QTest::addColumn<double>("above");
        QTest::addColumn<double>("below");
        // Lengths in pixels at 96 DPI: 15 twips is one.
        QTest::newRow("box") << QByteArray("\\box\\brdrs\\brdrw15")
                             << "top solid 1; left solid 1; bottom solid 1; right solid 1" << 1.0 << 1.0;
        // Each side takes the style words after its own side word: the top is double, 30/15 = 2
        // px, red, with 75/15 = 5 px space; the bottom is dotted at 1 px.
        QTest::newRow("each side its own line")
            << QByteArray("\\brdrt\\brdrdb\\brdrw30\\brdrcf1\\brsp75\\brdrb\\brdrdot\\brdrw15")
            << "top double 2 #ff0000 space 5; bottom dotted 1" << 11.0 << 1.0;
        // With no \brdrw, a line is half a point, 10/15 = 0.667 px. The between line adds no room
        // below, so "after" has none.
        QTest::newRow("between, half a point by default")
            << QByteArray("\\brdrt\\brdrs\\brdrbtw\\brdrdash") << "top solid 0.667; between dashed 0.667" << 10 / 15.0
            << 0.0;
        // \brdrth doubles the width, 15 twips to 2 px, and prints as solid. \brdrhair ignores
        // \brdrw60 and stays at half a point. Side lines add no room above or below.
        QTest::newRow("thick and hairline") << QByteArray("\\brdrl\\brdrth\\brdrw15\\brdrr\\brdrhair\\brdrw60")
                                            << "left solid 2; right solid 0.667" << 0.0 << 0.0;
        QTest::newRow("no line") << QByteArray("\\brdrt\\brdrnone\\brdrw15") << "" << 0.0 << 0.0;
        QTest::newRow("a bar is not drawn") << QByteArray("\\brdrbar\\brdrs") << "" << 0.0 << 0.0;
        QTest::newRow("from the style") << QByteArray("\\s1") << "bottom solid 1" << 0.0 << 1.0;
        // Cell border words after \trowd do not change the paragraph's own bottom line.
        QTest::newRow("a cell's border words stay the cell's")
            << QByteArray("\\brdrb\\brdrs\\brdrw15\\trowd\\clbrdrb\\brdrdb\\brdrw45\\cellx1440") << "bottom solid 1"
            << 0.0 << 1.0;
        // \shading2500 lays 25 percent of the pattern colour (red) over the background (blue): red
        // 255 × 0.25 ≈ 64 = 0x40 and blue 255 × 0.75 ≈ 191 = 0xbf.
        QTest::newRow("shading of the pattern over the background")
            << QByteArray("\\cbpat2\\cfpat1\\shading2500") << "shading #4000bf" << 0.0 << 0.0;
        // Without colours, 10 percent shading is black over white: 255 × 0.9 ≈ 230 = 0xe6.
        QTest::newRow("shading over white") << QByteArray("\\shading1000") << "shading #e6e6e6" << 0.0 << 0.0;
        QTest::newRow("background alone") << QByteArray("\\cbpat1") << "shading #ff0000" << 0.0 << 0.0;
    }

    void readsParagraphBorders()
    {
        QFETCH(QByteArray, words);
        QFETCH(QString, box);
        QFETCH(double, above);
        QFETCH(double, below);
        // Colour 1 is red and 2 is blue; style 1 brings a bottom rule. The words go before
        // "framed", and "after" checks that the box does not carry over to the next paragraph.
        const RtfDocument document = read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                                          "{\\stylesheet{\\s1\\brdrb\\brdrs\\brdrw15 Rule;}}\\pard "
                                          + words + " framed\\par\\pard after\\par}");
        QCOMPARE(describeBox(blockFormatOf(document, "framed")), box);
        QCOMPARE(describeBox(blockFormatOf(document, "after")), QString());
        QCOMPARE(blockFormatOf(document, "framed").topMargin(), above);
        QCOMPARE(blockFormatOf(document, "after").topMargin(), below);
    }

    // Each border style word means the same after a paragraph's side word
    // (\brdrt) as after a cell's (\clbrdrt).
    void readsBorderStyleWordsAlike_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<QString>("edge");
        // Lengths in pixels at 96 DPI: 15 twips is one.
        QTest::newRow("side word alone") << QByteArray("") << "solid 0.667";
        QTest::newRow("brdrs") << QByteArray("\\brdrs") << "solid 0.667";
        QTest::newRow("brdrth doubles the width") << QByteArray("\\brdrth\\brdrw15") << "solid 2";
        QTest::newRow("brdrdb") << QByteArray("\\brdrdb\\brdrw15") << "double 1";
        QTest::newRow("brdrdot") << QByteArray("\\brdrdot") << "dotted 0.667";
        QTest::newRow("brdrdash") << QByteArray("\\brdrdash") << "dashed 0.667";
        QTest::newRow("brdrhair is half a point") << QByteArray("\\brdrhair\\brdrw60") << "solid 0.667";
        QTest::newRow("brdrnone") << QByteArray("\\brdrnone\\brdrw15") << "none";
        QTest::newRow("brdrnil") << QByteArray("\\brdrnil") << "none";
        QTest::newRow("brdrtbl") << QByteArray("\\brdrtbl") << "none";
        QTest::newRow("brdrw") << QByteArray("\\brdrs\\brdrw30") << "solid 2";
        // A width below half a point is raised to 10 twips, 0.667 px.
        QTest::newRow("brdrw below half a point") << QByteArray("\\brdrs\\brdrw5") << "solid 0.667";
        QTest::newRow("brdrcf") << QByteArray("\\brdrs\\brdrcf1") << "solid 0.667 #ff0000";
        // \brdrcf9 points past the two-entry colour table, so the line has no colour.
        QTest::newRow("brdrcf beyond the table") << QByteArray("\\brdrs\\brdrcf9") << "solid 0.667";
        QTest::newRow("brsp") << QByteArray("\\brdrs\\brsp75") << "solid 0.667 space 5";
    }

    void readsBorderStyleWordsAlike()
    {
        QFETCH(QByteArray, words);
        QFETCH(QString, edge);
        // The same words follow \brdrt for a paragraph and \clbrdrt for the only cell of a one-row
        // table, so both must give the same edge string.
        const RtfDocument document =
            read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\pard\\brdrt" + words + " para\\par\\trowd\\clbrdrt"
                 + words + "\\cellx1440\\pard\\intbl cell\\cell\\row}");
        const auto box = blockFormatOf(document, "para").property(kParagraphBoxProperty).value<ParagraphBox>();
        QCOMPARE(describeEdge(box.edges[ParagraphBox::Top]), edge);
        QTextTable *table = nullptr;
        // Takes the first QTextTable among the root frame's child frames.
        for (QTextFrame *frame : document.body->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable *>(frame);
        QVERIFY(table);
        const auto cell =
            table->cellAt(0, 0).format().property(kCellBordersProperty).value<CellBorders>().sides[CellBorders::Top];
        QCOMPARE(describeEdge(cell), edge);
    }

    void readsTabLeaders()
    {
        // Leaders are listed per tab stop in order. The \tx7200 stop has no leader word and so
        // gets None, and the \tqr before \tlhyph applies with it to the \tx5760 stop.
        const RtfDocument document =
            read("{\\rtf1\\pard\\tldot\\tx2880\\tqr\\tlhyph\\tx5760\\tx7200\\tlul\\tx7920\\tlth\\tx8640\\tleq\\tx9360 "
                 "toc\\par\\pard\\tx2880 plain\\par}");
        const QList<int> expected{int(TabLeader::Dots),      int(TabLeader::Hyphens),   int(TabLeader::None),
                                  int(TabLeader::Underline), int(TabLeader::ThickLine), int(TabLeader::Equals)};
        QCOMPARE(blockFormatOf(document, "toc").property(kTabLeadersProperty).value<QList<int>>(), expected);
        // A paragraph whose tabs have no leaders carries no leader property at all, not a list of
        // None.
        QVERIFY(!blockFormatOf(document, "plain").hasProperty(kTabLeadersProperty));
    }

    void appliesStyles()
    {
        const RtfDocument document = read("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\sbasedon0\\qc\\b\\fs32 Heading;}"
                                          "{\\s2\\sbasedon1\\i Sub;}{\\s3\\sbasedon3\\ul Loop;}}"
                                          "\\pard\\plain\\s1 Title\\par\\pard\\plain\\s2 Subtitle\\par"
                                          "\\pard\\plain\\s3 Looped\\par}");
        QCOMPARE(formatOf(document, "Title").fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(document, "Title").fontPointSize(), 16.0);
        QCOMPARE(blockFormatOf(document, "Title").alignment(), Qt::AlignHCenter);
        QVERIFY(formatOf(document, "Subtitle").fontItalic());
        QCOMPARE(formatOf(document, "Subtitle").fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(document, "Looped").underlineStyle(), QTextCharFormat::SingleUnderline);
    }

    void readsDocumentProperties()
    {
        // The title's \'e9 decodes as é. \pgwsxn in the section overrides \paperw for the width,
        // while the other page words come from the document.
        const RtfDocument document =
            read("{\\rtf1{\\info{\\title My \\'e9ssay}{\\author Me}}"
                 "\\paperw11906\\paperh16838\\margl1134\\margr567\\margt1000\\margb900"
                 "\\deftab360\\facingp\\sectd\\titlepg\\pgwsxn12240\\headery500\\pgnstarts3 x}");
        QCOMPARE(document.title, QStringLiteral("My éssay"));
        QCOMPARE(document.pageSetup.paperWidth, std::optional<int>(12240)); // the section's wins
        QCOMPARE(document.pageSetup.paperHeight, std::optional<int>(16838));
        QCOMPARE(document.pageSetup.marginLeft, std::optional<int>(1134));
        QCOMPARE(document.pageSetup.marginRight, std::optional<int>(567));
        QCOMPARE(document.pageSetup.marginTop, std::optional<int>(1000));
        QCOMPARE(document.pageSetup.marginBottom, std::optional<int>(900));
        QCOMPARE(document.pageSetup.defaultTab, 360);
        QVERIFY(document.pageSetup.facingPages);
        QVERIFY(document.pageSetup.titlePage);
        QCOMPARE(document.pageSetup.headerY, 500);
        QCOMPARE(document.pageSetup.firstPageNumber, 3);
    }

    void readsSections()
    {
        // Four sections are split by \sect. The first header is set before any \sectd, and the
        // second section sets its page, margins, page numbers, columns and its own footer. The
        // third uses \sbknone without \sectd, and the fourth starts with \sectd and has its own
        // right header.
        const RtfDocument document =
            read("{\\rtf1\\paperw12240\\paperh15840{\\header\\pard H1\\par}\\sectd\\titlepg one\\sect"
                 "\\sectd\\sbkodd\\lndscpsxn\\pgwsxn15840\\pghsxn12240\\marglsxn720\\headery300\\pgnrestart\\pgnstarts5"
                 "\\pgnlcrm\\cols3\\colsx360\\linebetcol{\\footer\\pard F2\\par}two\\column three\\sect"
                 "\\sbknone four\\sect\\sectd{\\headerr\\pard H4\\par}five}");
        QCOMPARE(int(document.sections.size()), 4);
        QStringList texts;
        for (const RtfSection &section : document.sections)
            texts << section.body->toPlainText();
        QCOMPARE(texts, (QStringList{"one", "two\nthree", "four", "five"}));
        // The first section's body is the same document as document.body.
        QCOMPARE(document.body, document.sections[0].body);
        QVERIFY(document.sections[0].pageSetup.titlePage);

        const RtfSection &second = document.sections[1];
        QCOMPARE(second.sectionBreak, SectionBreak::Odd);
        QVERIFY(second.pageSetup.landscape);
        QCOMPARE(second.pageSetup.paperWidth, std::optional<int>(15840));
        QCOMPARE(second.pageSetup.marginLeft, std::optional<int>(720));
        QCOMPARE(second.pageSetup.headerY, 300);
        QVERIFY(!second.pageSetup.titlePage); // \sectd resets it
        QVERIFY(second.restartPageNumbers);
        QCOMPARE(second.pageSetup.firstPageNumber, 5);
        QCOMPARE(second.pageNumberFormat, PageNumberFormat::LowerRoman);
        QCOMPARE(second.columns, 3);
        QCOMPARE(second.columnSpace, 360);
        QVERIFY(second.lineBetweenColumns);
        RtfDocument secondText;
        secondText.body = second.body;
        QVERIFY(blockFormatOf(secondText, "three").boolProperty(kColumnBreakProperty));
        QVERIFY(!blockFormatOf(secondText, "two").boolProperty(kColumnBreakProperty));

        // Without \sectd a section keeps the words before it, all but its break.
        const RtfSection &third = document.sections[2];
        QCOMPARE(third.sectionBreak, SectionBreak::None);
        QCOMPARE(third.columns, 3);
        QCOMPARE(document.sections[3].columns, 1);
        QCOMPARE(document.sections[3].sectionBreak, SectionBreak::Page);

        // Headers and footers: \header serves as \headerr; a section without its own takes the one before.
        auto right = [&](int section, HeaderFooterKind kind) {
            const QTextDocument *text = document.sections[size_t(section)].headerFooters[size_t(kind)].get();
            return text ? text->toPlainText() : QString();
        };
        QCOMPARE((QStringList{right(0, HeaderFooterKind::HeaderRight), right(1, HeaderFooterKind::HeaderRight),
                              right(2, HeaderFooterKind::HeaderRight), right(3, HeaderFooterKind::HeaderRight)}),
                 (QStringList{"H1", "H1", "H1", "H4"}));
        QCOMPARE((QStringList{right(0, HeaderFooterKind::FooterRight), right(1, HeaderFooterKind::FooterRight),
                              right(3, HeaderFooterKind::FooterRight)}),
                 (QStringList{"", "F2", "F2"}));

        // Section words in a footer (writers repeat \sectd in a footer's
        // table) leave the section's columns and first page alone.
        const RtfDocument footer =
            read("{\\rtf1\\sectd\\cols2\\titlepg{\\footer\\pard\\sectd\\sbknone F\\par}text\\sect more}");
        QCOMPARE(footer.sections[0].columns, 2);
        QVERIFY(footer.sections[0].pageSetup.titlePage);
        QCOMPARE(footer.sections[1].sectionBreak, SectionBreak::Page);
    }

    // formatPageNumber is called directly. 1994 in upper Roman is MCMXCIV.
    void pageNumberFormats_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimal") << 14 << int(PageNumberFormat::Decimal) << "14";
        QTest::newRow("upper roman") << 1994 << int(PageNumberFormat::UpperRoman) << "MCMXCIV";
        QTest::newRow("lower roman") << 4 << int(PageNumberFormat::LowerRoman) << "iv";
        // Roman numerals have no zero, so 0 stays "0".
        QTest::newRow("roman of 0 stays a number") << 0 << int(PageNumberFormat::LowerRoman) << "0";
        QTest::newRow("upper letter") << 3 << int(PageNumberFormat::UpperLetter) << "C";
        // Letters past z repeat the letter: 26 is z, 27 is aa, 28 is bb.
        QTest::newRow("lower letter past z") << 28 << int(PageNumberFormat::LowerLetter) << "bb";
    }
    void pageNumberFormats()
    {
        QFETCH(int, number);
        QFETCH(int, format);
        QFETCH(QString, text);
        QCOMPARE(formatPageNumber(number, PageNumberFormat(format)), text);
    }

    // 2000 sections are cut to 500. The last one keeps s499 through s1999, 1501 paragraphs, each
    // former section after the first on a new page.
    void capsSections()
    {
        QByteArray rtf = "{\\rtf1";
        for (int i = 0; i < 2000; ++i)
            rtf += "s" + QByteArray::number(i) + "\\sect ";
        const RtfDocument document = read(rtf + "}");
        QCOMPARE(int(document.sections.size()), 500);
        // The text past the limit stays, each former section on a page of its own.
        const QTextDocument &last = *document.sections.back().body;
        QCOMPARE(last.blockCount(), 1501);
        QCOMPARE(last.lastBlock().text(), QStringLiteral("s1999"));
        QVERIFY(last.lastBlock().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    }

    void readsLinksAndPageBreaks()
    {
        // The first link's URL comes from a group inside \fldinst, and its \\o tip is ignored for
        // the href. \\l turns "part2" into "#part2". \page puts "next" on a new page.
        const RtfDocument document = read(
            "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://example.com/a\" \\\\o \"tip\"}}{\\fldrslt{\\ul site}}}"
            " {\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\"}{\\fldrslt here}}\\par\\page next\\par}");
        QVERIFY(formatOf(document, "site").isAnchor());
        QCOMPARE(formatOf(document, "site").anchorHref(), QStringLiteral("http://example.com/a"));
        QCOMPARE(formatOf(document, "site").underlineStyle(), QTextCharFormat::SingleUnderline);
        QCOMPARE(formatOf(document, "here").anchorHref(), QStringLiteral("#part2"));
        QCOMPARE(blockFormatOf(document, "next").pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
        QVERIFY(!(blockFormatOf(document, "site").pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore));
    }

    void marksPageFieldsInHeaders()
    {
        // PAGE and NUMPAGES in the header show "1" in place of their stored results 7 and 9, and
        // each is marked with its field kind. \chpgn in \footerf makes a first-page footer only.
        const RtfDocument document = read("{\\rtf1{\\header\\pard Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}} of "
                                          "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}\\par}"
                                          "{\\footerf\\pard\\chpgn\\par}body}");
        const QTextDocument *header = document.headerFooters[size_t(HeaderFooterKind::Header)].get();
        QVERIFY(header);
        QCOMPARE(dump(*header), QStringLiteral("Page 1 of 1"));
        QList<int> kinds;
        for (auto it = header->begin().begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(kFieldKindProperty))
                kinds << it.fragment().charFormat().intProperty(kFieldKindProperty);
        QCOMPARE(kinds, (QList<int>{int(FieldKind::PageNumber), int(FieldKind::PageCount)}));
        QVERIFY(document.headerFooters[size_t(HeaderFooterKind::FooterFirst)]);
        QVERIFY(!document.headerFooters[size_t(HeaderFooterKind::Footer)]);
        QCOMPARE(dump(*document.body), QStringLiteral("body"));
    }

    void readsTableFormats()
    {
        // Row 1 has bordered, coloured and shaded cells. Row 2 has \trpadd values with units, and
        // row 3 has \clpad values with units.
        const RtfDocument document = read(
            "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\trowd\\trgaph108\\trleft-108"
            "\\clbrdrt\\brdrs\\brdrw20\\brdrcf1\\clbrdrl\\brdrdb\\clcbpat1\\clvertalc\\cellx1440"
            "\\clshdng5000\\cellx2880\\pard\\intbl a\\cell b\\cell\\row"
            "\\trowd\\trgaph108\\trleft-108\\trpaddl0\\trpaddfl3\\trpaddt60\\trpaddft3\\trpaddr90\\trpaddfr0\\cellx1440"
            "\\pard\\intbl c\\cell\\row"
            "\\trowd\\trgaph108\\trleft-"
            "108\\clpadt0\\clpadft3\\clpadl30\\clpadfl3\\clpadr45\\clpadfr3\\clpadb60\\cellx1440"
            "\\pard\\intbl d\\cell\\row}");
        QTextTable *table = nullptr;
        for (QTextFrame *frame : document.body->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable *>(frame);
        QVERIFY(table);
        const QTextTableFormat format = table->format();
        QCOMPARE(format.columnWidthConstraints().size(), 2);
        // The first column is 1440 twips plus \trgaph108, 1548 twips, which is 103.2 px.
        // \trleft-108 becomes a left margin of −7.2 px.
        QCOMPARE(format.columnWidthConstraints()[0].rawValue(), 103.2); // 1548 twips
        QCOMPARE(format.leftMargin(), -7.2);
        const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
        const auto borders = first.property(kCellBordersProperty).value<CellBorders>();
        QCOMPARE(borders.sides[CellBorders::Top].width, 20 / 15.0);
        QCOMPARE(borders.sides[CellBorders::Top].color, QColor(255, 0, 0));
        QCOMPARE(borders.sides[CellBorders::Left].style, BorderEdge::Style::Double);
        QCOMPARE(borders.sides[CellBorders::Bottom].style, BorderEdge::Style::None);
        QCOMPARE(first.background().color(), QColor(255, 0, 0));
        QCOMPARE(first.verticalAlignment(), QTextCharFormat::AlignMiddle);
        // Without \trpadd or \clpad, \trgaph108 gives 108/15 = 7.2 px of left padding.
        QCOMPARE(first.leftPadding(), 7.2);
        const QTextTableCellFormat second = table->cellAt(0, 1).format().toTableCellFormat();
        // \clshdng5000 with no colours is half black over white, about 127.5 per channel.
        QVERIFY(qAbs(second.background().color().red() - 127.5) <= 1);
        QVERIFY(!second.hasProperty(kCellBordersProperty));
        // \trpadd with a unit of twips wins over \trgaph; with unit 0 it does not count.
        const QTextTableCellFormat padded = table->cellAt(1, 0).format().toTableCellFormat();
        QCOMPARE(padded.leftPadding(), 0.0);
        QCOMPARE(padded.topPadding(), 4.0);
        QCOMPARE(padded.rightPadding(), 7.2);
        // A cell's own padding wins over the row's; Word's \clpadt is the left side, \clpadl the top;
        // \clpadb without its unit word does not count.
        const QTextTableCellFormat own = table->cellAt(2, 0).format().toTableCellFormat();
        QCOMPARE(own.leftPadding(), 0.0);
        QCOMPARE(own.topPadding(), 2.0);
        QCOMPARE(own.rightPadding(), 3.0);
        QCOMPARE(own.bottomPadding(), 0.0);
    }

    // Four pictures: a PNG with goal sizes, a JPEG with data that does not decode, a metafile
    // sized by \picw and \pich, and a PNG given as raw \bin bytes and scaled.
    void readsPictures()
    {
        const RtfDocument document = read(
            QByteArray("{\\rtf1 {\\pict\\pngblip\\picw2\\pich1\\picwgoal1440\\pichgoal720 ") + kPngHex
            + "}{\\pict\\jpegblip\\picwgoal100\\pichgoal100 0102}"
            + "{\\pict\\wmetafile8\\picw2540\\pich1270 0100090000}" + "{\\pict\\pngblip\\picscalex50\\picscaley200\\bin"
            + QByteArray::number(QByteArray::fromHex(kPngHex).size()) + " " + QByteArray::fromHex(kPngHex) + "}}");
        QVERIFY(document.pictures);
        QList<QTextCharFormat> pictures;
        // A fragment can hold several picture characters with one format, so each character in it
        // is counted.
        for (auto it = document.body->begin().begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().objectType() == kPictureObjectType)
                for (int i = 0; i < it.fragment().length(); ++i)
                    pictures << it.fragment().charFormat();
        QCOMPARE(pictures.size(), 4);
        auto image = [&](int i) {
            return document.pictures->picture(pictures[i].intProperty(kPictureIdProperty)).image;
        };
        auto size = [&](int i) {
            return QSizeF(pictures[i].doubleProperty(kPictureWidthProperty),
                          pictures[i].doubleProperty(kPictureHeightProperty));
        };
        QCOMPARE(image(0).size(), QSize(2, 1));
        // Sizes are in points: \picwgoal1440 is 1440/20 = 72 and \pichgoal720 is 36.
        QCOMPARE(size(0), QSizeF(72, 36));
        QVERIFY(image(1).isNull()); // damaged JPEG: an empty box of its size
        // 100 twips is 5 points, kept even though the image is null.
        QCOMPARE(size(1), QSizeF(5, 5));
        QVERIFY(image(2).isNull());             // a metafile without a bitmap
        QCOMPARE(size(2), QSizeF(72, 36));      // \picw in hundredths of a millimetre
        QCOMPARE(image(3).size(), QSize(2, 1)); // from \bin
        // 2x1 pixels at 96 DPI are 1.5 x 0.75 points; \picscalex50 and \picscaley200 make that
        // 0.75 x 1.5.
        QCOMPARE(size(3), QSizeF(0.75, 1.5));   // 2x1 pixels at 96 DPI, scaled
    }

    // A picture shape (\\sp pib) shows its picture once: where its result
    // has none, at the shape's end; where the result has one, that one only.
    void readsShapePictures_data()
    {
        QTest::addColumn<QByteArray>("shape");
        QTest::addColumn<QString>("text"); // \uFFFC: a picture
        // A shape instance whose pib property holds a PNG picture; each row puts it in a different
        // setting.
        const QByteArray pib =
            QByteArray("{\\*\\shpinst\\shpleft0{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal1440\\pichgoal720 ")
            + kPngHex + "}}}}";
        QTest::newRow("result without a picture")
            << QByteArray("{\\rtf1 a{\\shp") + pib + "{\\shprslt r}}b}" << QStringLiteral("ar\uFFFCb");
        QTest::newRow("result with its picture")
            << QByteArray("{\\rtf1 a{\\shp") + pib + "{\\shprslt{\\pict\\pngblip\\picwgoal100\\pichgoal100 " + kPngHex
                   + "}}}b}"
            << QStringLiteral("a\uFFFCb");
        // The shape sits in a header, so its picture must appear in that header's text, after "h",
        // and not in the body.
        QTest::newRow("in a header") << QByteArray("{\\rtf1{\\header h{\\shp") + pib + "}\\par}body}"
                                     << QStringLiteral("body|h\uFFFC");
    }
    void readsShapePictures()
    {
        QFETCH(QByteArray, shape);
        QFETCH(QString, text);
        const RtfDocument document = read(shape);
        QString shown = document.body->toPlainText();
        if (const QTextDocument *header =
                document.sections[0].headerFooters[size_t(HeaderFooterKind::HeaderRight)].get())
            shown += QLatin1Char('|') + header->toPlainText();
        QCOMPARE(shown, text);
    }

    void decodesMetafileBitmaps_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("vector");
        QTest::newRow("WMF META_STRETCHDIB, drawn") << int(PictureFormat::Wmf) << wmfWithBitmap() << true;
        // No sound EMF header: the fallback shows the largest bitmap.
        QTest::newRow("EMF EMR_STRETCHDIBITS, its bitmap") << int(PictureFormat::Emf) << emfWithBitmap() << false;
        QTest::newRow("DIB") << int(PictureFormat::Dib) << dibHeader() + dibBits() << false;
        QTest::newRow("PNG under \\wmetafile") << int(PictureFormat::Wmf) << QByteArray::fromHex(kPngHex) << false;
    }
    void decodesMetafileBitmaps()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, data);
        QFETCH(bool, vector);
        // Decodes straight from bytes. vector tells whether a metafile is expected to come back
        // for drawing rather than only a bitmap.
        const DecodedPicture picture = decodePicture(PictureFormat(format), data, 1000);
        QCOMPARE(bool(picture.metafile), vector);
        QImage image = picture.image;
        if (vector) {
            // A metafile result is drawn into a 2x1 white image, so both kinds of result are
            // checked by the same two pixels.
            image = QImage(2, 1, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            quillary::readers::metafile::drawMetafile(painter, *picture.metafile, QRectF(0, 0, 2, 1));
        }
        QCOMPARE(image.size(), QSize(2, 1));
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(255, 0, 0));
        QCOMPARE(QColor(image.pixel(1, 0)), QColor(0, 0, 255));
        // Every cut of the data ends cleanly.
        for (qsizetype length = 0; length < data.size(); ++length)
            decodePicture(PictureFormat(format), data.first(length), 1000);
        // With 1 as the last argument instead of 1000, a bitmap result is expected to come back
        // null.
        if (!vector)
            QVERIFY(decodePicture(PictureFormat(format), data, 1).isNull());
    }

    // Each row pairs bytes that do not begin with "{\rtf" with a word the error's detail must
    // contain. A ZIP that names word/document.xml is told apart from other ZIPs, and a UTF-16 byte
    // order mark is named.
    void rejectsWhatIsNotRtf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("PDF") << QByteArray("%PDF-1.7\n...") << "PDF";
        QTest::newRow("docx") << QByteArray("PK\x03\x04....word/document.xml") << ".docx";
        QTest::newRow("zip") << QByteArray("PK\x03\x04....") << "ZIP";
        QTest::newRow("doc") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") << "OLE2";
        QTest::newRow("HTML") << QByteArray("\xEF\xBB\xBF  <!DOCTYPE html><html>") << "HTML";
        QTest::newRow("UTF-16 RTF") << QByteArray("\xFF\xFE{\0\\\0r\0t\0f\0", 12) << "UTF-16";
        QTest::newRow("text") << QByteArray("Hello") << "{\\rtf";
        QTest::newRow("almost") << QByteArray("{\\rt") << "{\\rtf";
    }
    void rejectsWhatIsNotRtf()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, detail);
        const auto result = readRtf(bytes);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), ErrorCode::NotRtf);
        QVERIFY2(result.error().detail().contains(detail), qPrintable(result.error().detail()));
    }

    // A UTF-8 byte order mark and white space, line ends included, may come before "{\rtf".
    void acceptsLeadingSpaceAndByteOrderMark() { QVERIFY(readRtf(QByteArray("\xEF\xBB\xBF \r\n{\\rtf1 x}"))); }

    void rejectsBinaryGarbage()
    {
        // After a valid opening come 4000 bytes cycling through 0 to 6, all control bytes, and the
        // expected result is DamagedRtf rather than NotRtf.
        QByteArray rtf("{\\rtf1 ");
        for (int i = 0; i < 4000; ++i)
            rtf.append(char(i % 7));
        const auto result = readRtf(rtf);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), ErrorCode::DamagedRtf);
    }
};

// Supplies main for the test class; the .moc include below is needed because the Q_OBJECT class is
// declared in this .cpp file.
QUILLARY_TEST_MAIN(RtfReaderTest)
#include "rtf_reader_test.moc"
