/*
 * Table tests for the header and footer parser, plus one test that fills in fields for a page.
 * dump turns a parse result into a compact string, so that a whole expected result fits on one
 * line. Sections appear as "L", "C" and "R" joined by " | ", text runs are in single quotes,
 * fields are in angle brackets, and a run's formatting is in braces. The rows cover sections,
 * fields, page offsets, letter case, ampersands, fonts, sizes, toggles, colours, and codes that
 * stay as text.
 */
#include "model/header_footer.h"
#include "support/test_support.h"

using namespace quillary::model;

namespace {

// Formatting is listed in a fixed order: font name, size, the flags, then colour. A run in the
// default formatting has no braces, e.g. 'Title'{Arial,b}.
QString dump(const HeaderRun &run)
{
    QString out;
    switch (run.field) {
    case HeaderField::Text: out = QLatin1Char('\'') + run.text + QLatin1Char('\''); break;
    case HeaderField::PageNumber:
        // A negative offset brings its own minus sign, so "+" is added only for positive ones:
        // <P+2>, <P-10>.
        out = run.pageOffset ? QStringLiteral("<P%1%2>").arg(run.pageOffset > 0 ? "+" : "").arg(run.pageOffset)
                             : QStringLiteral("<P>");
        break;
    case HeaderField::PageCount: out = QStringLiteral("<N>"); break;
    case HeaderField::Date: out = QStringLiteral("<D>"); break;
    case HeaderField::Time: out = QStringLiteral("<T>"); break;
    case HeaderField::FileName: out = QStringLiteral("<F>"); break;
    case HeaderField::FilePath: out = QStringLiteral("<Z>"); break;
    case HeaderField::SheetName: out = QStringLiteral("<A>"); break;
    case HeaderField::Picture: out = QStringLiteral("<G>"); break;
    }
    QStringList format;
    if (!run.fontName.isEmpty())
        format << run.fontName;
    if (run.sizePoints)
        format << QString::number(*run.sizePoints);
    const std::pair<bool, const char *> flags[] = {{run.bold, "b"},
                                                   {run.italic, "i"},
                                                   {run.strikeOut, "s"},
                                                   {run.superscript, "sup"},
                                                   {run.subscript, "sub"},
                                                   {run.outline, "o"},
                                                   {run.shadow, "h"},
                                                   {run.underline == UnderlineStyle::Single, "u"},
                                                   {run.underline == UnderlineStyle::Double, "uu"}};
    for (const auto &[on, name] : flags) {
        if (on)
            format << QLatin1String(name);
    }
    if (run.colour)
        format << QStringLiteral("#%1").arg(*run.colour, 6, 16, QLatin1Char('0'));
    return format.isEmpty() ? out : out + QLatin1Char('{') + format.join(',') + QLatin1Char('}');
}

// Empty sections are left out, so an empty header dumps as an empty string.
QString dump(const HeaderFooter &h)
{
    QStringList parts;
    const std::pair<const char *, const std::vector<HeaderRun> *> sections[] = {
        {"L", &h.left}, {"C", &h.centre}, {"R", &h.right}};
    for (const auto &[name, runs] : sections) {
        if (runs->empty())
            continue;
        QStringList texts;
        for (const HeaderRun &run : *runs)
            texts << dump(run);
        parts << QLatin1String(name) + QLatin1Char(' ') + texts.join(' ');
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class HeaderFooterTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesCodes_data()
    {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no section code: centred") << "Budget 2003"
                                                  << "C 'Budget 2003'";
        QTest::newRow("three sections, fields") << "&L&F&CPage &P of &N&R&D &T"
                                                << "L <F> | C 'Page ' <P> ' of ' <N> | R <D> ' ' <T>";
        QTest::newRow("sheet, folder, picture") << "&A&Z&G"
                                                << "C <A> <Z> <G>";
        // No digit follows "+x", so the third page field has no offset and "+x" stays as text.
        QTest::newRow("page offsets") << "&P+2 &P-10 &P+x"
                                      << "C <P+2> ' ' <P-10> ' ' <P> '+x'";
        QTest::newRow("lower-case codes") << "&lleft&rright"
                                          << "L 'left' | R 'right'";
        QTest::newRow("ampersands") << "R&&D && more"
                                    << "C 'R&D & more'";
        // "-" keeps Arial for ' sub'. "Regular" clears bold and italic but keeps Times New Roman.
        QTest::newRow("font and style")
            << "&\"Arial,Bold\"Title&\"-,Italic\" sub&\"Times New Roman,Bold Italic\"x&\"-,Regular\"y"
            << "C 'Title'{Arial,b} ' sub'{Arial,i} 'x'{Times New Roman,b,i} 'y'{Times New Roman}";
        // A size takes at most three digits, so "&1234" is size 123 followed by the text '4'.
        QTest::newRow("sizes: up to three digits") << "&14Big&8 small&1234"
                                                   << "C 'Big'{14} ' small'{8} '4'{123}";
        // &S and &E are never turned off again, so strike-out and double underline carry into the
        // last two runs. &Y turns superscript off as it turns subscript on.
        QTest::newRow("toggles") << "&Bb&B &Ii&I&Uu&U&Euu&S&Xsup&Ysub"
                                 << "C 'b'{b} ' ' 'i'{i} 'u'{u} 'uu'{uu} 'sup'{s,sup,uu} 'sub'{s,sub,uu}";
        QTest::newRow("outline, shadow, colour") << "&O&Ho&KFF0000red"
                                                 << "C 'o'{o,h} 'red'{o,h,#ff0000}";
        // The bold set before &L does not reach the left section, because a section code resets
        // the formatting.
        QTest::newRow("sections start unformatted") << "&B&LBold&RPlain"
                                                    << "L 'Bold' | R 'Plain'";
        QTest::newRow("a section named twice continues") << "&La&Cb&Lc"
                                                         << "L 'a' 'c' | C 'b'";
        // "&Q" is unknown, "&K12" has too few digits for a colour, and the final "&" has no code
        // after it, so all three stay as written.
        QTest::newRow("unknown codes and a trailing & stay") << "&Q&K12&"
                                                             << "C '&Q&K12&'";
        // The unclosed quote makes the rest of the string the font spec, so no text run is left.
        QTest::newRow("unterminated font name") << "&\"Arial"
                                                << "";
        QTest::newRow("non-Latin text") << u"&L\u65e5\u672c&R\u00e9t\u00e9"_qs
                                        << u"L '\u65e5\u672c' | R '\u00e9t\u00e9'"_qs;
    }
    void parsesCodes()
    {
        QFETCH(QString, codes);
        QFETCH(QString, expected);
        QCOMPARE(dump(parseHeaderFooter(codes)), expected);
    }

    void fillsFields()
    {
        // Only the centre section is filled, because the codes contain no section code.
        const HeaderFooter h = parseHeaderFooter(QStringLiteral("&P+1/&N &A &F &Z"));
        HeaderContext context;
        context.pageNumber = 4;
        context.pageCount = 9;
        context.sheetName = QStringLiteral("Sales");
        context.fileName = QStringLiteral("book.xls");
        context.folder = QStringLiteral("/home/u/");
        QString text;
        for (const HeaderRun &run : h.centre)
            text += headerRunText(run, context);
        // Page 4 with offset +1 shows 5, and the folder keeps the final separator it was given.
        QCOMPARE(text, QStringLiteral("5/9 Sales book.xls /home/u/"));
    }
};

QUILLARY_TEST_MAIN(HeaderFooterTest)
#include "header_footer_test.moc"
