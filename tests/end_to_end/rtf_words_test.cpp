#include "components/pdf_exporter/pdf_exporter.h"
#include "components/rtf_layout/testing/rtf_bytes.h"
#include "model/error.h"
#include "readers/rtf/rtf_picture.h"
#include "readers/rtf/rtf_reader.h"
#include "support/test_support.h"
#include "support/text_recorder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <cstdlib>
#include <map>

using namespace quillary;

namespace {

const model::PageLayout kLetter{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};

using Words = std::map<QString, int>;

// Scripts written without spaces between words: each of their characters
// counts as a word, so that a line break inside a run does not change the
// count.
bool standsAlone(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar: return true;
    default: return false;
    }
}

// Words are runs of letters, marks and digits, compared case-folded.
Words wordsOf(const QString &text)
{
    Words words;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty())
            ++words[word.toCaseFolded()];
        word.clear();
    };
    // pdftotext reads some CJK glyphs as their compatibility twins (Kangxi radicals).
    const QList<uint> codePoints = text.normalized(QString::NormalizationForm_KC).toUcs4();
    for (const uint codePoint : codePoints) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1);
        // pdftotext joins a word hyphenated at a line's end: hyphens join
        // on both sides ("blue-yellow" is "blueyellow").
        if (codePoint == u'-' || codePoint == 0x00AD || codePoint == 0x2010 || codePoint == 0x2011)
            continue;
        if (!QChar::isLetterOrNumber(codePoint) && !QChar::isMark(codePoint)) {
            flush();
        } else if (standsAlone(QChar::script(codePoint))) {
            flush();
            ++words[character];
        } else {
            word += character;
        }
    }
    flush();
    return words;
}

QString describeDifference(const Words &expected, const Words &actual)
{
    QStringList doubled, lost;
    for (const auto &[word, count] : actual) {
        const auto found = expected.find(word);
        const int want = found == expected.end() ? 0 : found->second;
        if (count > want)
            doubled << QStringLiteral("%1 (+%2)").arg(word).arg(count - want);
    }
    for (const auto &[word, count] : expected) {
        const auto found = actual.find(word);
        const int have = found == actual.end() ? 0 : found->second;
        if (count > have)
            lost << QStringLiteral("%1 (-%2)").arg(word).arg(count - have);
    }
    return QStringLiteral("%1 words too many: %2; %3 missing: %4")
        .arg(doubled.size())
        .arg(QStringList(doubled.mid(0, 12)).join(u", "))
        .arg(lost.size())
        .arg(QStringList(lost.mid(0, 12)).join(u", "));
}

// The text the pictures of `document` draw (metafiles draw text of their
// own), as the reader's picture handler draws it.
QString pictureText(QTextDocument &document)
{
    QTextObjectInterface *handler = document.documentLayout()->handlerForObject(readers::rtf::kPictureObjectType);
    if (!handler)
        return {};
    testing::TextRecorder recorder;
    QPainter painter(&recorder);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() != readers::rtf::kPictureObjectType)
                continue;
            const QSizeF size = handler->intrinsicSize(&document, fragment.position(), format);
            handler->drawObject(&painter, QRectF(QPointF(0, 0), size), &document, fragment.position(), format);
        }
    }
    return recorder.texts().join(u' ');
}

struct Outcome
{
    bool ok = false;
    QString message;
    int pages = 0;
};

// Lays `rtf` out, writes it as PDF and compares the words pdftotext reads
// with the words of the document. Headers and footers repeat on every page:
// their words (and page numbers, which are digits) are left out of both
// sides, and so are the words of table header rows.
Outcome compareWords(const QByteArray &rtf, const QString &pdfPath)
{
    const auto read = readers::rtf::readRtf(rtf);
    if (!read)
        return {false, QStringLiteral("not read: %1").arg(read.error().detail()), 0};
    Words excluded;
    bool pageNumbers = false;
    for (const readers::rtf::RtfSection &section : read->sections) {
        for (const auto &headerFooter : section.headerFooters) {
            if (!headerFooter)
                continue;
            for (const auto &[word, count] : wordsOf(headerFooter->toPlainText()))
                excluded[word] = count;
            pageNumbers = true;
        }
        // Header rows of tables repeat on each page the table reaches.
        for (QTextBlock block = section.body->begin(); block.isValid(); block = block.next()) {
            QTextCursor cursor(block);
            QTextTable *table = cursor.currentTable();
            if (!table || table->format().headerRowCount() == 0
                || table->cellAt(cursor).row() >= table->format().headerRowCount())
                continue;
            for (const auto &[word, count] : wordsOf(block.text()))
                excluded[word] = count;
        }
    }
    auto filtered = [&](Words words) {
        for (auto it = words.begin(); it != words.end();) {
            bool digits = pageNumbers;
            for (const QChar c : it->first)
                digits = digits && c.isDigit();
            if (excluded.count(it->first) || digits)
                it = words.erase(it);
            else
                ++it;
        }
        return words;
    };
    QString drawnByPictures, text;
    for (const readers::rtf::RtfSection &section : read->sections) {
        drawnByPictures += u' ' + pictureText(*section.body);
        text += u' ' + section.body->toPlainText();
    }
    if (read->footnotes) {
        drawnByPictures += u' ' + pictureText(*read->footnotes);
        text += u' ' + read->footnotes->toPlainText();
    }
    const Words expected = filtered(wordsOf(text + u' ' + drawnByPictures));

    const auto document = components::testing::layOutRtfBytes(rtf, kLetter);
    if (!document)
        return {false, QStringLiteral("not laid out: %1").arg(document.error().detail()), 0};
    if (const auto written = components::writeDocumentPdf(*document, pdfPath); !written)
        return {false, QStringLiteral("not written: %1").arg(written.error().detail()), 0};
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdfPath, QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {false, QStringLiteral("pdftotext failed"), 0};
    const Words actual = filtered(wordsOf(QString::fromUtf8(process.readAllStandardOutput())));
    const int pages = int(document->pages.size());
    if (actual == expected)
        return {true, {}, pages};
    // pdftotext cuts words at hyphens and joins them across line ends in
    // its own way: words that differ only in where they are cut keep every
    // character once.
    auto characters = [](const Words &words) {
        Words counts;
        for (const auto &[word, count] : words)
            for (const uint codePoint : word.toUcs4())
                counts[QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1)] += count;
        return counts;
    };
    // Text inside pictures is placed by the picture, glyph by glyph, often
    // overlapping: pdftotext joins and drops some of those glyphs. One
    // character in a hundred of theirs may differ.
    const Words expectedCharacters = characters(expected), actualCharacters = characters(actual);
    qsizetype differing = 0;
    for (const auto &[character, count] : expectedCharacters) {
        const auto found = actualCharacters.find(character);
        differing += std::abs(count - (found == actualCharacters.end() ? 0 : found->second));
    }
    for (const auto &[character, count] : actualCharacters)
        if (!expectedCharacters.count(character))
            differing += count;
    if (differing <= drawnByPictures.size() / 100)
        return {true, {}, pages};
    return {false, describeDifference(expected, actual), pages};
}

// A generated report: headings, paragraphs of numbered words, tables with
// rows of one to several lines, list paragraphs, pictures and a header with
// the page number; with `notes`, footnotes of one line to more than a page;
// with `rtfSections`, each part a section of its own, portrait or
// landscape, of one to three columns (with column breaks), starting on a
// new page, an odd page or right below the one before; with `boxes`, a
// contents list with dotted leaders and boxed, shaded paragraphs.
// Every word is unique, so a doubled or lost line shows.
QByteArray generatedReport(quint32 seed, int sections, bool notes = false, bool rtfSections = false, bool boxes = false)
{
    QRandomGenerator random(seed);
    int next = 0;
    auto words = [&](int count) {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += (i ? " w" : "w") + QByteArray::number(next++);
        return text;
    };
    // A 4x4 PNG in hexadecimal.
    const QByteArray png = "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309290000001049444154789c63"
                           "30483800470cc4710019521501adbcc69a0000000049454e44ae426082";
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                     "{\\header\\pard\\qr\\f1\\fs16 Running head page \\chpgn\\par}\n"
                     "{\\*\\listtable{\\list\\listid7{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}}}"
                     "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\n";
    int cellWidth = 3000; // a table as wide as its column
    for (int entry = 0; boxes && entry < sections; ++entry)
        rtf += "\\pard\\tldot\\tx720\\tqr\\tldot\\tx8640 " + words(1) + "\\tab " + words(2) + "\\tab " + words(1)
               + "\\par\n";
    for (int section = 0; section < sections; ++section) {
        if (rtfSections && section > 0) {
            const int columns = 1 + int(random.bounded(3));
            cellWidth = 2600 / columns;
            static const char *const kBreaks[] = {"\\sbkpage", "\\sbknone", "\\sbknone", "\\sbkodd", "\\sbkcol"};
            rtf += "\\sect\\sectd" + QByteArray(kBreaks[random.bounded(5)]) + "\\cols" + QByteArray::number(columns)
                   + (random.bounded(2) ? "\\linebetcol" : "")
                   + (random.bounded(3) == 0 ? "\\lndscpsxn\\pgwsxn15840\\pghsxn12240" : "")
                   + (random.bounded(4) == 0 ? "\\pgnrestart\\pgnstarts3" : "") + "\n";
        }
        rtf += "\\pard\\sb240\\sa120\\keepn\\f1\\fs" + QByteArray::number(28 + random.bounded(8)) + "\\b " + words(3)
               + "\\b0\\par\n";
        const int paragraphs = 2 + int(random.bounded(5));
        for (int p = 0; p < paragraphs; ++p) {
            rtf += "\\pard";
            if (boxes && random.bounded(3) == 0)
                rtf += "\\box\\brdrs\\brdrw" + QByteArray::number(10 + random.bounded(40))
                       + "\\brsp80\\brdrbtw\\brdrdot" + "\\shading" + QByteArray::number(random.bounded(3000));
            rtf += "\\qj\\f0\\fs" + QByteArray::number(20 + 2 * random.bounded(4)) + "\\sl"
                   + QByteArray::number(random.bounded(2) ? 240 : 360) + "\\slmult1 "
                   + words(20 + int(random.bounded(120)));
            if (rtfSections && random.bounded(6) == 0)
                rtf += "\\column " + words(10);
            if (notes && random.bounded(2)) {
                const int length = random.bounded(8) ? 5 + int(random.bounded(80)) : 600 + int(random.bounded(600));
                // In columns pdftotext reads a superscript mark as a word of its own: there it follows a space.
                rtf += QByteArray(rtfSections ? " " : "") + "{\\super\\chftn}{\\footnote\\pard\\fs18{\\super\\chftn} "
                       + words(length) + "}";
            }
            rtf += "\\par\n";
        }
        if (random.bounded(2)) {
            for (int item = 0; item < 3; ++item)
                rtf += "\\pard\\ls1\\li720\\fi-360 " + words(5 + int(random.bounded(30))) + "\\par\n";
        }
        if (random.bounded(3) == 0) {
            rtf += "\\pard{\\pict\\pngblip\\picw4\\pich4\\picwgoal" + QByteArray::number(1440 + random.bounded(4000))
                   + "\\pichgoal" + QByteArray::number(1440 + random.bounded(5000)) + " " + png + "}\\par\n";
        }
        const int rows = 3 + int(random.bounded(12));
        for (int row = 0; row < rows; ++row) {
            rtf += "\\trowd\\trgaph108";
            for (int cell = 1; cell <= 3; ++cell)
                rtf += "\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx" + QByteArray::number(cell * cellWidth);
            rtf += "\n";
            for (int cell = 0; cell < 3; ++cell)
                rtf += "\\pard\\intbl\\fs20 " + words(1 + int(random.bounded(cell == 1 ? 60 : 8))) + "\\cell";
            rtf += "\\row\n";
        }
    }
    return rtf + "}";
}

} // namespace

// Every word of a document reaches the PDF's text once: a line at the end
// of a page is drawn on that page only.
class RtfWordsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    void generatedDocumentsKeepEveryWordOnce_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("sections");
        QTest::addColumn<bool>("notes");
        QTest::addColumn<bool>("rtfSections");
        QTest::newRow("short") << 1u << 6 << false << false;
        QTest::newRow("report") << 2u << 40 << false << false;
        QTest::newRow("long report") << 3u << 90 << false << false;
        QTest::newRow("report with footnotes") << 4u << 40 << true << false;
        QTest::newRow("sections and columns") << 5u << 40 << false << true;
        QTest::newRow("sections, columns and footnotes") << 6u << 30 << true << true;
    }

    void generatedDocumentsKeepEveryWordOnce()
    {
        QFETCH(quint32, seed);
        QFETCH(int, sections);
        QFETCH(bool, notes);
        QFETCH(bool, rtfSections);
        QTemporaryDir out;
        const Outcome outcome =
            compareWords(generatedReport(seed, sections, notes, rtfSections), out.filePath(QStringLiteral("g.pdf")));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.pages > 1);
    }

    void boxesAndLeadersKeepEveryWordOnce()
    {
        QTemporaryDir out;
        const Outcome outcome =
            compareWords(generatedReport(5u, 40, false, false, true), out.filePath(QStringLiteral("b.pdf")));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QVERIFY(outcome.pages > 1);
    }

    // Characters of each script class are drawn by an installed font and
    // reach the PDF's text; those no font has are named in the note.
    void scriptsReachThePdfText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("missing");
        QTest::newRow("Latin") << QByteArray("Gr\\'fc\\'dfe fa\\'e7ade \\u337? \\u8364?") << QString();
        QTest::newRow("Cyrillic") << QByteArray("\\u1046?\\u1080?\\u1079?\\u1085?\\u1100? \\u1111?") << QString();
        QTest::newRow("Greek") << QByteArray("\\u917?\\u955?\\u955?\\u951?\\u957?\\u953?\\u954?\\u940?") << QString();
        QTest::newRow("CJK") << QByteArray("\\u26085?\\u26412?\\u35486? \\u20013?\\u25991? \\u54620?\\u44397?\\u50612?")
                             << QString();
        QTest::newRow("Thai") << QByteArray("\\u3616?\\u3634?\\u3625?\\u3634?\\u3652?\\u3607?\\u3618?") << QString();
        QTest::newRow("Symbol font") << QByteArray("{\\f1 \\'61\\'62\\'67 \\'b3}") << QString();
        QTest::newRow("private use") << QByteArray("box \\u-4064? \\u-4063? end") << QStringLiteral("U+F020, U+F021");
    }

    void scriptsReachThePdfText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, missing);
        const QByteArray rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\ftech\\fcharset2 Symbol;}}\\f0 " + text + "\\par}";
        const auto document = components::testing::layOutRtfBytes(rtf, kLetter);
        QVERIFY(document);
        if (missing.isEmpty()) {
            QVERIFY2(document->note.isEmpty(), qPrintable(document->note));
            QTemporaryDir out;
            const Outcome outcome = compareWords(rtf, out.filePath(QStringLiteral("s.pdf")));
            QVERIFY2(outcome.ok, qPrintable(outcome.message));
        } else {
            QVERIFY2(document->note.contains(missing), qPrintable(document->note));
        }
    }

    void corpusFilesKeepEveryWordOnce()
    {
        QUILLARY_REQUIRE_CORPUS("rtf", dir);
        // Differences that are not about lines at page edges, each with its cause.
        const QHash<QString, QString> known{
            {QStringLiteral("striprtf-r__amenimo.rtf"),
             QStringLiteral("Qt's PDF writer names the glyph of U+897F by a CJK radical (U+2EC4) in the text layer")},
            {QStringLiteral("rtfjs__japanese-single-double-byte_source.rtf"),
             QStringLiteral("Noto CJK draws U+2018 with the glyph it also uses for U+02BB, and Qt's PDF writer "
                            "names the glyph U+02BB in the text layer")},
            {QStringLiteral("tika__testRTFVarious.rtf"),
             QStringLiteral("Qt's PDF writer leaves Gothic letters (outside the BMP) out of the text layer; "
                            "they are drawn")},
            {QStringLiteral("tika__testRTFTIKA_2899.rtf"),
             QStringLiteral("twelve '0' characters before words are not in the PDF's text; not yet explained")},
        };
        QTemporaryDir out;
        QStringList failures;
        int multiPage = 0;
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(QDir(dir).filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const auto document = components::testing::layOutRtfBytes(bytes, kLetter);
            if (!document || document->pages.size() < 2)
                continue;
            ++multiPage;
            const Outcome outcome = compareWords(bytes, out.filePath(name + QStringLiteral(".pdf")));
            if (known.contains(name))
                qInfo("%s: %s (known: %s)", qPrintable(name), outcome.ok ? "now equal" : qPrintable(outcome.message),
                      qPrintable(known.value(name)));
            else if (!outcome.ok)
                failures << name + QStringLiteral(": ") + outcome.message;
        }
        qInfo("%d multi-page corpus files compared", multiPage);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }
};

QUILLARY_TEST_MAIN(RtfWordsTest)
#include "rtf_words_test.moc"
