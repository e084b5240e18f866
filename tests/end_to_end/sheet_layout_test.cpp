// Workbooks written with the BIFF builder, converted to PDF as
// quillary-convert converts them, and read back word by word with
// pdftotext -bbox: columns at the author's widths, texts centred across a
// selection, justified paragraphs.
#include "convert/conversion.h"
#include "readers/xls/testing/biff_builder.h"
#include "support/test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace quillary;
using readers::xls::testing::WorkbookBuilder;
using readers::xls::testing::XfSpec;

namespace {

// Horizontal alignments of the XF record (alc).
constexpr quint8 kRight = 3;
constexpr quint8 kJustify = 5;
constexpr quint8 kCentreAcrossSelection = 6;

// The padding between a cell's edge and its text: 2 pixels, in points.
constexpr double kPadding = 1.5;

struct Word
{
    QString text;
    double left;
    double right;
    double top;
};

// The words of the PDF's pages with their boxes, in points.
std::optional<QList<Word>> wordsOf(const QString &pdf)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Word> words;
    for (const QRegularExpressionMatch &match : word.globalMatch(html))
        words.append({match.captured(4), match.captured(1).toDouble(), match.captured(3).toDouble(),
                      match.captured(2).toDouble()});
    return words;
}

const Word *find(const QList<Word> &words, const QString &text)
{
    for (const Word &word : words) {
        if (word.text == text)
            return &word;
    }
    return nullptr;
}

// COLINFO: columns first to last `characters` wide, each character of the
// default font 7 pixels (5.25 points).
QByteArray colInfo(int first, int last, int characters)
{
    QByteArray data;
    const auto u16 = [&data](int value) {
        data.append(char(value & 0xFF));
        data.append(char((value >> 8) & 0xFF));
    };
    u16(first);
    u16(last);
    u16(characters * 256);
    u16(15);
    u16(0);
    u16(0);
    return data;
}

} // namespace

class SheetLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void longNoteKeepsTheAuthorsWidth();
    void centredAcrossSelection();
    void justifiedParagraph();
    void formattedEmptyRowsPrintNoPages();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<Word> convert(const WorkbookBuilder &book);
};

void SheetLayoutTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

QList<Word> SheetLayoutTest::convert(const WorkbookBuilder &book)
{
    const QString xls = m_dir->filePath(QStringLiteral("book.xls"));
    const QString pdf = m_dir->filePath(QStringLiteral("book.pdf"));
    QFile file(xls);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(book.file());
    file.close();
    convert::convertFile(xls, pdf, 0);
    const std::optional<QList<Word>> words = wordsOf(pdf);
    if (!words)
        QTest::qSkip("pdftotext (poppler-utils) is not installed", __FILE__, __LINE__);
    return words.value_or(QList<Word>{});
}

// A note far longer than its narrow column runs over the empty cells
// beside it; the columns right of it stay where the author put them.
void SheetLayoutTest::longNoteKeepsTheAuthorsWidth()
{
    WorkbookBuilder book;
    book.addSheet(QStringLiteral("Parts"))
        .raw(0x007D, colInfo(0, 2, 5))
        .label(0, 0, QStringLiteral("No."))
        .label(0, 1, QStringLiteral("Part"))
        .label(0, 2, QStringLiteral("Price"))
        .label(2, 1, QStringLiteral("Note: prices are those of the catalogue of last spring, before the rise"));
    const QList<Word> words = convert(book);
    if (words.isEmpty())
        return;
    const Word *no = find(words, QStringLiteral("No."));
    const Word *price = find(words, QStringLiteral("Price"));
    QVERIFY(no && price);
    QVERIFY2(qAbs(price->left - no->left - 2 * 5 * 5.25) < 1, qPrintable(QString::number(price->left - no->left)));
}

// A title centred across a selection is centred over the selection's cells
// (empty, with the same alignment), not over its own cell.
void SheetLayoutTest::centredAcrossSelection()
{
    WorkbookBuilder book;
    XfSpec across;
    across.horizontal = kCentreAcrossSelection;
    const auto acrossXf = quint16(book.addXf(across));
    XfSpec right;
    right.horizontal = kRight;
    const auto rightXf = quint16(book.addXf(right));
    book.addSheet(QStringLiteral("Report"))
        .raw(0x007D, colInfo(0, 3, 14))
        .label(0, 0, QStringLiteral("Title"), acrossXf)
        .blank(0, 1, acrossXf)
        .blank(0, 2, acrossXf)
        .label(1, 0, QStringLiteral("left"))
        .label(1, 2, QStringLiteral("right"), rightXf)
        .label(1, 3, QStringLiteral("after"));
    const QList<Word> words = convert(book);
    if (words.isEmpty())
        return;
    const Word *title = find(words, QStringLiteral("Title"));
    const Word *left = find(words, QStringLiteral("left"));
    const Word *rightWord = find(words, QStringLiteral("right"));
    QVERIFY(title && left && rightWord);
    const double centre = (left->left + rightWord->right) / 2;
    QVERIFY2(qAbs((title->left + title->right) / 2 - centre) < 1.5,
             qPrintable(QStringLiteral("%1 against %2").arg((title->left + title->right) / 2).arg(centre)));
}

// A justified paragraph wraps; its lines but the last reach the cell's
// right edge, the last stays at the left.
void SheetLayoutTest::justifiedParagraph()
{
    WorkbookBuilder book;
    XfSpec justify;
    justify.horizontal = kJustify;
    justify.vertical = 0;
    const auto justifyXf = quint16(book.addXf(justify));
    book.addSheet(QStringLiteral("Letter"))
        .raw(0x007D, colInfo(0, 0, 28))
        .raw(0x0208, QByteArray::fromHex("000000000100d0070000000040010f00")) // row 0, 100 pt high
        .label(0, 0,
               QStringLiteral("We write to tell you that the parts you asked for in March have come in and can be "
                              "fetched at any time from our store in town. End"),
               justifyXf);
    const QList<Word> words = convert(book);
    if (words.isEmpty())
        return;
    const Word *first = find(words, QStringLiteral("We"));
    QVERIFY(first);
    const double cellRight = first->left - kPadding + 28 * 5.25;
    // The rightmost word of each line but the last ends at the padding.
    QMap<int, double> lineRight;
    for (const Word &word : words)
        lineRight[qRound(word.top / 4)] = std::max(lineRight.value(qRound(word.top / 4)), word.right);
    QVERIFY2(lineRight.size() >= 3, qPrintable(QString::number(lineRight.size())));
    const QList<double> rights = lineRight.values();
    for (qsizetype i = 0; i + 1 < rights.size(); ++i)
        QVERIFY2(qAbs(rights[i] - (cellRight - kPadding)) < 1.5, qPrintable(QString::number(rights[i])));
    QVERIFY(rights.last() < cellRight - kPadding - 20);
}

// Rows and columns past the data that only their row's or column's format
// fills print nothing: the sheet prints on one page. A blank cell with a
// border of its own prints.
void SheetLayoutTest::formattedEmptyRowsPrintNoPages()
{
    WorkbookBuilder book;
    XfSpec filled;
    filled.pattern = 1;
    filled.patternColour = 13;
    const auto filledXf = quint16(book.addXf(filled));
    XfSpec boxed;
    boxed.bottomLine = 1;
    const auto boxedXf = quint16(book.addXf(boxed));
    readers::xls::testing::SheetBuilder &sheet = book.addSheet(QStringLiteral("Data"));
    QByteArray columns = colInfo(0, 255, 10);
    columns[6] = char(filledXf & 0xFF);
    columns[7] = char(filledXf >> 8);
    sheet.raw(0x007D, columns);
    for (int r = 0; r < 2000; ++r) {
        QByteArray row = QByteArray::fromHex("000000000100ff0000000000800100");
        row[0] = char(r & 0xFF);
        row[1] = char(r >> 8);
        row.append(char(filledXf & 0xFF));
        row.append(char(filledXf >> 8));
        sheet.raw(0x0208, row);
    }
    sheet.label(0, 0, QStringLiteral("Name")).label(0, 1, QStringLiteral("Total")).number(1, 1, 12);
    sheet.blank(4, 2, boxedXf);
    const QList<Word> words = convert(book);
    if (words.isEmpty())
        return;
    QProcess pdfinfo;
    pdfinfo.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")),
                  {m_dir->filePath(QStringLiteral("book.pdf"))});
    pdfinfo.waitForFinished(60000);
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
}

QUILLARY_TEST_MAIN(SheetLayoutTest)
#include "sheet_layout_test.moc"
