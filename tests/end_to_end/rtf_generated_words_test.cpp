#include "components/pdf_exporter/pdf_exporter.h"
#include "components/rtf_layout/testing/rtf_bytes.h"
#include "support/test_support.h"
#include "support/text_recorder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

using namespace quillary;

namespace {

const model::PageLayout kLetter{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};

// A random document of the structures the reader knows, each of its words
// unique. The prefix of a word says where it stands and how often it must
// be seen: w (body text, once, in order), c (table cells, once: a row cut
// across pages shows its cells' parts side by side), n (footnotes, once, in
// order), r (repeated header rows, at least once), h (headers and footers,
// any number of times), v (hidden) and i (field instructions), never.
class DocumentGenerator
{
public:
    explicit DocumentGenerator(quint32 seed) : m_random(seed) {}

    QByteArray document()
    {
        m_rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                "{\\*\\listtable{\\list\\listid7{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}"
                "{\\listlevel\\levelnfc2{\\leveltext\\'02\\'01.;}}}}"
                "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\n";
        const int sections = 1 + bounded(2);
        for (int section = 0; section < sections; ++section) {
            if (section > 0)
                sectionBreak();
            if (bounded(2))
                headers();
            const int parts = 1 + bounded(6);
            for (int part = 0; part < parts; ++part)
                block(0);
        }
        return m_rtf + "}";
    }

private:
    int bounded(int n) { return int(m_random.bounded(n)); }

    QByteArray words(char prefix, int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + (prefix + QByteArray::number(m_next++)) + 'x';
        return text;
    }

    // Running text: words, now and then hidden words, a field or a footnote.
    QByteArray run(int count)
    {
        QByteArray text = words('w', 1);
        for (int i = 1; i < count; ++i) {
            switch (bounded(40)) {
            case 0: text += " {\\v " + words('v', 1 + bounded(3)) + "}"; break;
            case 1:
                text += " {\\field{\\*\\fldinst HYPERLINK \"http://example.com/" + words('i', 1) + "\"}{\\fldrslt "
                        + words('w', 1 + bounded(4)) + "}}";
                break;
            case 2: text += " {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"; break;
            case 3:
                if (m_notes) {
                    text +=
                        "{\\super\\chftn}{\\footnote\\pard\\fs18{\\super\\chftn} " + words('n', 3 + bounded(60)) + "} ";
                    break;
                }
                [[fallthrough]];
            default: text += " " + words('w', 1);
            }
        }
        return text;
    }

    QByteArray paragraphStart()
    {
        QByteArray start = "\\pard\\plain";
        if (bounded(4) == 0)
            start += "\\qj";
        if (bounded(5) == 0)
            start += "\\sb" + QByteArray::number(bounded(400)) + "\\sa" + QByteArray::number(bounded(400))
                     + "\\contextualspace";
        return start + "\\fs" + QByteArray::number(16 + 2 * bounded(8)) + " ";
    }

    void block(int depth)
    {
        switch (bounded(depth > 0 ? 6 : 14)) {
        case 0:
        case 1: m_rtf += paragraphStart() + run(bounded(6) ? 1 + bounded(20) : 40 + bounded(300)) + "\\par\n"; break;
        case 2: // a keep-with-next chain, at times longer than a page
        {
            const int length = bounded(6) ? 1 + bounded(5) : 10 + bounded(50);
            for (int i = 0; i < length; ++i)
                m_rtf += "\\pard\\plain\\keepn" + QByteArray(bounded(3) ? "" : "\\keep") + "\\fs"
                         + QByteArray::number(20 + 2 * bounded(10)) + " " + run(1 + bounded(bounded(4) ? 12 : 120))
                         + "\\par\n";
            break;
        }
        case 3: // a list
            for (int i = 0, items = 1 + bounded(6); i < items; ++i)
                m_rtf += "\\pard\\plain\\ls1\\ilvl" + QByteArray::number(bounded(2)) + "\\li"
                         + QByteArray::number(720 + 360 * bounded(2)) + "\\fi-360 " + run(1 + bounded(40)) + "\\par\n";
            break;
        case 4: // contents lines with leaders, the right stop now and then past the margin
            for (int i = 0, lines = 1 + bounded(12); i < lines; ++i) {
                m_rtf += "\\pard\\plain\\tqr\\tldot\\tx" + QByteArray::number(8000 + bounded(3000)) + " ";
                m_rtf += run(1 + bounded(8)) + "\\tab ";
                m_rtf += words('w', 1) + "\\par\n";
            }
            break;
        case 5: table(depth, (9000 - 720 * (m_columns - 1)) / m_columns); break; // as wide as its column
        case 6:
        case 7: // a page, column or line break inside a paragraph
            m_rtf += paragraphStart();
            m_rtf += run(1 + bounded(30));
            m_rtf += bounded(2) ? "\\page " : m_columns > 1 ? "\\column " : "\\line ";
            m_rtf += run(1 + bounded(10)) + "\\par\n";
            break;
        case 8:
            m_rtf += "\\pard\\plain{\\pict\\pngblip\\picw4\\pich4\\picwgoal" + QByteArray::number(200 + bounded(6000))
                     + "\\pichgoal" + QByteArray::number(200 + bounded(9000)) + " " + kPng + "}\\par\n";
            break;
        case 9: // a multi-paragraph field result
            m_rtf += paragraphStart() + "{\\field{\\*\\fldinst TOC \\\\o " + words('i', 1) + "}{\\fldrslt ";
            m_rtf += run(1 + bounded(10)) + "\\par ";
            m_rtf += run(1 + bounded(10)) + "}}\\par\n";
            break;
        case 10: m_rtf += "\\pard\\plain\\box\\brdrs\\brdrw10\\brsp40 " + run(1 + bounded(60)) + "\\par\n"; break;
        case 11: m_rtf += "\\pard\\plain\\fs4 " + words('w', 1) + "\\par\\pard\\plain\\par\n"; break;
        default: m_rtf += paragraphStart() + run(5 + bounded(60)) + "\\par\n";
        }
    }

    // A table of one to four columns; rows of one line to more than a page,
    // header rows, and cells holding tables of their own.
    void table(int depth, int tableWidth = 9000)
    {
        // Nested cells stay wide enough for a word on a line.
        const int columns = 1 + bounded(std::clamp(tableWidth / 1200, 1, 4));
        const int rows = 1 + bounded(bounded(6) ? 4 : 30);
        const int width = tableWidth / columns;
        const int headerRows = depth == 0 && bounded(4) == 0 ? 1 + bounded(2) : 0;
        const QByteArray tag = depth > 0 ? "\\itap2" : "";
        for (int row = 0; row < rows; ++row) {
            QByteArray definition = "\\trowd\\trgaph108";
            if (row < headerRows)
                definition += "\\trhdr";
            if (bounded(6) == 0)
                definition += "\\trkeep";
            for (int cell = 1; cell <= columns; ++cell)
                definition += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx"
                              + QByteArray::number(cell * width);
            if (depth == 0)
                m_rtf += definition + "\n";
            for (int cell = 0; cell < columns; ++cell) {
                const char prefix = row < headerRows ? 'r' : 'c';
                m_rtf += "\\pard\\plain\\intbl" + tag + " " + words(prefix, 1 + bounded(bounded(12) ? 8 : 300));
                if (depth == 0 && row >= headerRows && bounded(10) == 0) {
                    m_rtf += "\\par\n";
                    table(depth + 1, width - 300);
                    m_rtf += "\\pard\\plain\\intbl " + words('c', 1);
                }
                m_rtf += depth > 0 ? "\\nestcell\n" : "\\cell\n";
            }
            if (depth > 0)
                m_rtf += "{\\*\\nesttableprops" + definition + "\\nestrow}{\\nonesttables\\par}\n";
            else
                m_rtf += "\\row\n";
        }
    }

    void headers()
    {
        m_rtf += "{\\header\\pard\\plain\\qr " + words('h', 2) + " {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}";
        if (bounded(2))
            // A footer's table may repeat section words; a picture shape shows its picture.
            m_rtf += "{\\footer\\pard\\plain\\sectd " + words('h', 2)
                     + "{\\pict\\pngblip\\picw4\\pich4\\picwgoal400\\pichgoal200 " + kPng + "}"
                     + "{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal400\\pichgoal200 " + kPng
                     + "}}}}{\\shprslt\\par}}\\par}";
        if (bounded(2))
            m_rtf += "\\titlepg{\\headerf\\pard\\plain " + words('h', 1) + "\\par}";
        m_rtf += "\n";
    }

    void sectionBreak()
    {
        static const char *const kBreaks[] = {"\\sbkpage", "\\sbknone", "\\sbkcol", "\\sbkodd", "\\sbkeven"};
        m_columns = 1 + bounded(3);
        m_rtf += "\\sect\\sectd" + QByteArray(kBreaks[bounded(5)]) + "\\cols" + QByteArray::number(m_columns)
                 + (bounded(3) == 0 ? "\\lndscpsxn\\pgwsxn15840\\pghsxn12240" : "") + "\n";
    }

    // A 4x4 PNG in hexadecimal.
    static constexpr const char *kPng =
        "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309290000001049444154789c63"
        "30483800470cc4710019521501adbcc69a0000000049454e44ae426082";

    QRandomGenerator m_random;
    QByteArray m_rtf;
    int m_next = 0;
    int m_columns = 1;
    bool m_notes = true;
};

// What is wrong with the words of `pages` (each page's text, in the order
// drawn or read), empty when nothing. Within a page the order is not
// checked: lines at a page's edges are drawn after the others.
QString checkWords(const QStringList &pages)
{
    static const QRegularExpression word(QStringLiteral("([wcnrhvi])(\\d+)x"));
    std::map<int, int> seen;
    std::map<char, int> before{{'w', -1}, {'n', -1}}; // the highest on the pages before
    QStringList faults;
    for (int page = 0; page < pages.size(); ++page) {
        std::map<char, int> highest = before;
        for (auto it = word.globalMatch(pages[page]); it.hasNext();) {
            const auto match = it.next();
            const char kind = match.captured(1).at(0).toLatin1();
            const int number = match.captured(2).toInt();
            if (kind == 'h')
                continue;
            if (kind == 'v' || kind == 'i') {
                faults << QStringLiteral("%1 shown").arg(match.captured(0));
                continue;
            }
            if (++seen[number] > 1 && kind != 'r')
                faults << QStringLiteral("%1 twice").arg(match.captured(0));
            if (before.count(kind)) {
                if (number < before[kind])
                    faults << QStringLiteral("%1 on page %2, after %3%4x")
                                  .arg(match.captured(0))
                                  .arg(page + 1)
                                  .arg(kind)
                                  .arg(before[kind]);
                highest[kind] = std::max(highest[kind], number);
            }
        }
        before = highest;
    }
    return faults.mid(0, 8).join(u"; ");
}

// The words the document should show that `text` lacks.
QString checkAllShown(const QByteArray &rtf, const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[wcnr]\\d+x"));
    QSet<QString> shown;
    for (auto it = word.globalMatch(text); it.hasNext();)
        shown.insert(it.next().captured(0));
    QStringList lost;
    for (auto it = word.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (!shown.contains(w))
            lost << w;
    }
    return lost.isEmpty() ? QString() : QStringLiteral("%1 lost: %2").arg(lost.size()).arg(lost.mid(0, 12).join(u' '));
}

// The text each page draws, in the order drawn.
QStringList drawnText(const model::Document &document)
{
    QStringList pages;
    for (const model::Page &page : document.pages) {
        testing::TextRecorder recorder;
        QPainter painter(&recorder);
        page.paint(painter);
        pages << recorder.texts().join(u' ');
    }
    return pages;
}

// What is wrong with the pages of seed `seed`'s document, empty when nothing.
QString faultsOf(quint32 seed, QString *pdfText = nullptr)
{
    const QByteArray rtf = DocumentGenerator(seed).document();
    const auto document = components::testing::layOutRtfBytes(rtf, kLetter);
    if (!document)
        return QStringLiteral("not laid out: %1").arg(document.error().detail());
    QStringList pages = drawnText(*document);
    if (const QByteArray dump = qgetenv("QUILLARY_RTF_DUMP"); !dump.isEmpty()) {
        QFile rtfFile(QString::fromLocal8Bit(dump) + QStringLiteral("/%1.rtf").arg(seed));
        if (rtfFile.open(QIODevice::WriteOnly))
            rtfFile.write(rtf);
        QFile textFile(QString::fromLocal8Bit(dump) + QStringLiteral("/%1.txt").arg(seed));
        if (textFile.open(QIODevice::WriteOnly))
            textFile.write(pages.join(u'\f').toUtf8());
    }
    if (pdfText) {
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("g.pdf"));
        if (const auto written = components::writeDocumentPdf(*document, path); !written)
            return QStringLiteral("not written: %1").arg(written.error().detail());
        QProcess process;
        process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return QStringLiteral("pdftotext failed");
        *pdfText = QString::fromUtf8(process.readAllStandardOutput());
        pages = pdfText->split(u'\f');
    }
    QString faults = checkWords(pages);
    const QString lost = checkAllShown(rtf, pages.join(u' '));
    if (!lost.isEmpty())
        faults += (faults.isEmpty() ? QString() : QStringLiteral("; ")) + lost;
    return faults;
}

} // namespace

// Random documents mixing tables, kept paragraphs, breaks, sections,
// lists, fields, notes, headers and pictures: every visible word is drawn
// once, in order, and no hidden word is.
class RtfGeneratedWordsTest : public QObject
{
    Q_OBJECT

private slots:
    // QUILLARY_RTF_SEEDS=FIRST:COUNT runs other seeds.
    void generatedDocumentsKeepEveryWord()
    {
        quint32 first = 1000;
        int count = 1200; // about 45 s of CPU time under AddressSanitizer
        if (const QByteArray range = qgetenv("QUILLARY_RTF_SEEDS"); !range.isEmpty()) {
            first = range.split(':').value(0).toUInt();
            count = range.split(':').value(1).toInt();
        }
        QElapsedTimer timer;
        timer.start();
        QStringList failures;
        for (quint32 seed = first; seed < first + quint32(count); ++seed) {
            const QString faults = faultsOf(seed);
            if (!faults.isEmpty())
                failures << QStringLiteral("seed %1: %2").arg(seed).arg(faults);
        }
        qInfo("%d documents in %lld ms", count, timer.elapsed());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 20).join(u'\n')));
    }

    // The PDF's text, read back by pdftotext, has the words the pages
    // draw, and on the page: words drawn past the paper's edge are lost.
    void pdfTextKeepsEveryWord_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("seed 1") << 1u;
        // A paragraph kept whole (\keep) was laid out as one unwrapped line.
        QTest::newRow("seed 2") << 2u;
        QTest::newRow("seed 3") << 3u;
        QTest::newRow("seed 4") << 4u;
        QTest::newRow("seed 5") << 5u;
    }

    void pdfTextKeepsEveryWord()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QFETCH(quint32, seed);
        QString text;
        const QString faults = faultsOf(seed, &text);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }
};

QUILLARY_TEST_MAIN(RtfGeneratedWordsTest)
#include "rtf_generated_words_test.moc"
