/*
 * Tests of layOutRtf, mostly built from RTF bytes through testing::layOutRtfBytes on a Letter page
 * with one-inch margins. Pages are inspected two ways. render() paints a page onto a 72 DPI image
 * so a test can look for dark pixels in a rectangle. drawingOf and drawnText paint onto a
 * RecordingDevice, whose TextRecorder engine keeps each text piece, stroke and filled rectangle in
 * points. The cases cover pagination, page setup, notes, keeps, tables, headers and footers,
 * sections, columns, borders, tab stops and links. They also cover file errors and hostile or
 * fuzz-found inputs, which must lay out within page and time bounds or end in a DamagedRtf error.
 */
#include "components/rtf_layout/testing/rtf_bytes.h"

#include "support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <QtTest>
#include <optional>
#include <set>

using namespace quillary::components;
namespace model = quillary::model;
using quillary::model::ErrorCode;

namespace {

// 612 by 792 points with one-inch margins, so the text area runs from 72 to 540 across and from 72
// to 720 down: 468 by 648 points.
const model::PageLayout kLetter{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};

// A page drawn at 72 DPI, as the PDF writer draws it.
QImage render(const model::Page &page)
{
    // 2835 dots per meter is about 72 DPI (72 / 0.0254 ≈ 2834.6), so one pixel is one point.
    QImage image(page.layout.paperSize.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A page without a paint function gives a blank white image.
    if (page.paint)
        page.paint(painter);
    return image;
}

// Clamps the area to the image, then counts any pixel darker than mid-grey as ink. An area
// entirely outside the image gives false.
bool hasInk(const QImage &image, const QRect &area)
{
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

// Each paragraph is numbered from 0, so tests can find "Paragraph N" and tell which page or column
// it landed on.
QByteArray paragraphs(int count)
{
    QByteArray rtf;
    for (int i = 0; i < count; ++i)
        rtf += "Paragraph " + QByteArray::number(i) + " with enough words to fill most of a line on the page.\\par\n";
    return rtf;
}

// A missing fixture aborts the whole run through qFatal rather than failing one test.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(QUILLARY_TESTDATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("Fixture %s is missing", qPrintable(name));
    return file.readAll();
}

QByteArray repeated(const QByteArray &part, int count)
{
    QByteArray bytes;
    bytes.reserve(part.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += part;
    return bytes;
}

// The text a page draws, with where each piece's baseline starts (points).
struct DrawnText
{
    QString text;
    QPointF at;
};

// A stroke or a filled rectangle a page draws, in points.
struct DrawnLine
{
    QLineF line;
    QPen pen;
    bool isHorizontal() const { return qAbs(line.dy()) < 0.01; }
    bool isVertical() const { return qAbs(line.dx()) < 0.01; }
};
struct DrawnFill
{
    QRectF rect;
    QColor color;
};

// A paint engine that draws nothing and records instead. updateState keeps the current transform,
// pen and brush, so recorded geometry is in device coordinates.
class TextRecorder : public QPaintEngine
{
public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // Only the parts QPainter marks dirty are updated; the others keep their last values.
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
        if (state.state() & QPaintEngine::DirtyBrush)
            m_brush = state.brush();
    }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            strokes.push_back({m_transform.map(lines[i]), m_pen});
    }
    void drawRects(const QRectF *rects, int count) override
    {
        // Rectangles drawn with no brush are outlines only and are not kept as fills.
        for (int i = 0; i < count; ++i)
            if (m_brush.style() != Qt::NoBrush)
                fills.push_back({m_transform.mapRect(rects[i]), m_brush.color()});
    }
    // Pixmaps, polygons and paths are ignored, so tests see only text, lines and filled
    // rectangles.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // Pieces of only whitespace are skipped, so gaps between words do not count as drawn text.
        if (!item.text().trimmed().isEmpty())
            drawn.push_back({item.text(), m_transform.map(p)});
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnText> drawn;
    std::vector<DrawnLine> strokes;
    std::vector<DrawnFill> fills;

private:
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
};

// A paint device of Letter size at 72 DPI, so painter coordinates on it are points. Its engine is
// mutable because paintEngine() is const.
class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    std::vector<DrawnText> &drawn() { return m_engine.drawn; }
    TextRecorder &recorder() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return 612;
        case PdmHeight: return 792;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 72;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Reports the device pixel ratio of 1 in QPaintDevice's scaled form.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    mutable TextRecorder m_engine;
};

// painter.end() runs before the recorded pieces are read, so everything painted is in them.
std::vector<DrawnText> drawnText(const model::Page &page)
{
    RecordingDevice device;
    QPainter painter(&device);
    page.paint(painter);
    painter.end();
    return device.drawn();
}

// What a page draws: its text, strokes and fills.
struct Drawing
{
    std::vector<DrawnText> text;
    std::vector<DrawnLine> strokes;
    std::vector<DrawnFill> fills;

    // Strokes within 0.01 of level or upright; slanted strokes are in neither list.
    std::vector<DrawnLine> lines(bool horizontal) const
    {
        std::vector<DrawnLine> chosen;
        for (const DrawnLine &stroke : strokes)
            if (horizontal ? stroke.isHorizontal() : stroke.isVertical())
                chosen.push_back(stroke);
        return chosen;
    }
    // The first piece containing `word`. NaN when none does, so any comparison with it fails.
    double baseline(const QString &word) const
    {
        for (const DrawnText &piece : text)
            if (piece.text.contains(word))
                return piece.at.y();
        return qQNaN();
    }
};

Drawing drawingOf(const model::Page &page)
{
    RecordingDevice device;
    QPainter painter(&device);
    page.paint(painter);
    painter.end();
    return {device.recorder().drawn, device.recorder().strokes, device.recorder().fills};
}

// Where `word` is drawn on `page` (the start of its piece's baseline); null if nowhere.
std::optional<QPointF> placeOf(const model::Page &page, const QString &word)
{
    for (const DrawnText &piece : drawnText(page))
        if (piece.text.contains(word))
            return piece.at;
    return std::nullopt;
}

// Every page's text, pages in order.
QStringList pageTexts(const model::Document &document)
{
    // Pieces are joined with spaces and simplified, so tests compare single-spaced text, and a
    // blank page gives an empty string.
    QStringList texts;
    for (const model::Page &page : document.pages) {
        QString text;
        for (const DrawnText &piece : drawnText(page))
            text += piece.text + QLatin1Char(' ');
        texts << text.simplified();
    }
    return texts;
}

} // namespace

class RtfPagesTest : public QObject
{
    Q_OBJECT

private slots:
    // 200 paragraphs at 12 points must give four to six Letter pages, each with ink inside the
    // text area.
    void paginatesLongText()
    {
        // 12-point lines of about 14 points: some 46 lines on a Letter page.
        const auto document = testing::layOutRtfBytes("{\\rtf1\\fs24 " + paragraphs(200) + "}", kLetter);
        QVERIFY(document);
        QVERIFY2(document->pages.size() >= 4 && document->pages.size() <= 6,
                 qPrintable(QString::number(document->pages.size())));
        for (const model::Page &page : document->pages) {
            QCOMPARE(page.layout.paperSize, kLetter.paperSize);
            QVERIFY(hasInk(render(page), QRect(72, 72, 468, 648)));
        }
        // Nothing is drawn into the bottom margin: lines that do not fit go to the next page.
        QVERIFY(!hasInk(render(document->pages.front()), QRect(0, 722, 612, 70)));
    }

    // Twips divide by 20. A4's 11906 by 16838 gives 595.3 by 841.9, and margins of 1134, 567, 1440
    // and 720 give 56.7, 28.35, 72 and 36. Section values override the document's: \pgwsxn15840
    // gives 792 wide and \marglsxn720 gives 36.
    void takesThePageSetup_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<QMarginsF>("margins");
        QTest::newRow("none: the default layout") << QByteArray() << kLetter.paperSize << kLetter.margins;
        QTest::newRow("A4 with margins") << QByteArray(
            "\\paperw11906\\paperh16838\\margl1134\\margr567\\margt1440\\margb720")
                                         << QSizeF(595.3, 841.9) << QMarginsF(56.7, 72, 28.35, 36);
        QTest::newRow("section values win")
            << QByteArray("\\paperw12240\\paperh15840\\sectd\\pgwsxn15840\\pghsxn12240\\marglsxn720")
            << QSizeF(792, 612) << QMarginsF(36, 72, 72, 72);
        QTest::newRow("landscape turns portrait numbers")
            << QByteArray("\\paperw12240\\paperh15840\\landscape") << QSizeF(792, 612) << kLetter.margins;
        // Paper out of range falls back to the default layout's paper.
        QTest::newRow("negative paper width") << QByteArray("\\paperw-5") << kLetter.paperSize << kLetter.margins;
        QTest::newRow("absurd paper height") << QByteArray("\\paperh999999999") << kLetter.paperSize << kLetter.margins;
        // 20000 twips is 1000 points per side. Shrunk to leave an inch of the 612-point width,
        // each side becomes 1000 × 540 / 2000 = 270.
        QTest::newRow("margins wider than the paper")
            << QByteArray("\\margl20000\\margr20000") << kLetter.paperSize << QMarginsF(270, 72, 270, 72);
        // \margt-300 is −15 points, which becomes zero.
        QTest::newRow("negative margin") << QByteArray("\\margt-300") << kLetter.paperSize << QMarginsF(72, 0, 72, 72);
    }
    void takesThePageSetup()
    {
        QFETCH(QByteArray, setup);
        QFETCH(QSizeF, paper);
        QFETCH(QMarginsF, margins);
        // The setup words go in the document header, before the text.
        const auto document = testing::layOutRtfBytes("{\\rtf1" + setup + " text}", kLetter);
        QVERIFY(document);
        const model::PageLayout &layout = document->pages.front().layout;
        QCOMPARE(layout.paperSize, paper);
        QCOMPARE(layout.margins, margins);
    }

    // "one" ends page one at \page. "two" ends with \sect, which starts the next section on a new
    // page. \sbknone keeps "four" with "three", so there are three pages.
    void breaksPages()
    {
        const auto document =
            testing::layOutRtfBytes("{\\rtf1 one\\page two\\par\\sect three\\sect\\sbknone four}", kLetter);
        QVERIFY(document);
        QCOMPARE(document->pages.size(), size_t(3));
    }

    // Each row gives the word that sets the footnote numbering format and the labels expected for
    // the first two notes.
    void numbersNotesAsTheFileAsks_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("arabic by default") << QByteArray() << "1"
                                           << "2";
        QTest::newRow("arabic") << QByteArray("\\ftnnar") << "1"
                                << "2";
        QTest::newRow("lower letters") << QByteArray("\\ftnnalc") << "a"
                                       << "b";
        QTest::newRow("upper letters") << QByteArray("\\ftnnauc") << "A"
                                       << "B";
        QTest::newRow("lower roman") << QByteArray("\\ftnnrlc") << "i"
                                     << "ii";
        QTest::newRow("upper roman") << QByteArray("\\ftnnruc") << "I"
                                     << "II";
        // The symbol format's second label is the dagger character.
        QTest::newRow("symbols") << QByteArray("\\ftnnchi") << "*" << QStringLiteral("\u2020");
        QTest::newRow("starting at 5") << QByteArray("\\ftnstart5") << "5"
                                       << "6";
        // Endnotes are numbered on their own, in their own format.
        QTest::newRow("endnote between") << QByteArray("\\aftnnrlc") << "1"
                                         << "2";
    }

    // With the endnote row, a \ftnalt note sits between the two footnotes. It takes the endnote
    // format (lower roman, "i"), while the footnotes still count 1 and 2.
    void numbersNotesAsTheFileAsks()
    {
        QFETCH(QByteArray, words);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const bool endnote = QByteArray(QTest::currentDataTag()).startsWith("endnote");
        const auto document = testing::layOutRtfBytes(
            "{\\rtf1" + words + " Alpha{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} First note.}\\par "
                + (endnote ? "Mid{\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super\\chftn} An endnote.}\\par " : "")
                + "Beta{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Second note.}\\par}",
            kLetter);
        QVERIFY(document);
        QCOMPARE(document->pages.size(), size_t(1));
        const QString text = pageTexts(*document).join(QLatin1Char(' '));
        QVERIFY2(text.contains(QStringLiteral("Alpha ") + first + QStringLiteral(" ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Beta ") + second), qPrintable(text));
        QVERIFY2(text.contains(first + QStringLiteral(" First note.")), qPrintable(text));
        QVERIFY2(text.contains(second + QStringLiteral(" Second note.")), qPrintable(text));
        if (endnote)
            QVERIFY2(text.contains(QStringLiteral("Mid i ")) && text.contains(QStringLiteral("i An endnote.")),
                     qPrintable(text));
        // Footnotes at the foot of the page, below all of the text.
        const model::Page &page = document->pages[0];
        // 680 points is well below the three body lines yet above the bottom margin at 720, so the
        // notes sit at the foot of the page.
        QVERIFY(placeOf(page, QStringLiteral("First note."))->y() > 680);
        QVERIFY(placeOf(page, QStringLiteral("Second note."))->y() > placeOf(page, QStringLiteral("First note."))->y());
    }

    // A two-paragraph note referenced from paragraph 70 of 120, which falls past the first page.
    void putsFootnotesOnThePageOfTheirReference()
    {
        QByteArray body = paragraphs(120);
        const QByteArray reference = "Paragraph 70 ";
        body.insert(body.indexOf(reference) + reference.size(),
                    "{\\super\\chftn}{\\footnote\\pard\\fs20{\\super\\chftn} The note of seventy.\\par "
                    "A second paragraph of the note.}");
        const auto document = testing::layOutRtfBytes("{\\rtf1 " + body + "}", kLetter);
        QVERIFY(document);
        const QStringList texts = pageTexts(*document);
        int referencePage = -1, notePage = -1;
        for (int i = 0; i < texts.size(); ++i) {
            if (texts[i].contains(QStringLiteral("Paragraph 70 1")))
                referencePage = i;
            if (texts[i].contains(QStringLiteral("The note of seventy.")))
                notePage = i;
        }
        // The reference must not fall on the first page, so the test checks a page that the notes'
        // room shifts.
        QVERIFY(referencePage > 0);
        QCOMPARE(notePage, referencePage);
        // The note is drawn once in the whole document, not repeated on a following page.
        QCOMPARE(texts.join(QLatin1Char(' ')).count(QStringLiteral("The note of seventy.")), 1);
        // The page's text ends above the note; every page keeps within its margins.
        const model::Page &page = document->pages[size_t(notePage)];
        const double noteTop = placeOf(page, QStringLiteral("The note of seventy."))->y();
        for (const DrawnText &piece : drawnText(page)) {
            QVERIFY(piece.at.y() > 72 && piece.at.y() < 720);
            if (piece.text.startsWith(QStringLiteral("Paragraph")))
                QVERIFY2(piece.at.y() < noteTop - 12, qPrintable(piece.text));
        }
        QVERIFY(placeOf(page, QStringLiteral("A second paragraph of the note."))->y() > noteTop);
    }

    // A 70-line note referenced after ten paragraphs is longer than the room left on the first
    // page, so it must run on.
    void continuesALongNoteOnTheNextPage()
    {
        QByteArray note;
        for (int i = 0; i < 70; ++i)
            note += "Note line " + QByteArray::number(i) + ".\\par ";
        const auto document =
            testing::layOutRtfBytes("{\\rtf1 " + paragraphs(10) + "Here{\\super\\chftn}{\\footnote\\pard " + note
                                        + "}\\par " + paragraphs(10) + "}",
                                    kLetter);
        QVERIFY(document);
        QVERIFY(document->pages.size() >= 2);
        const QStringList texts = pageTexts(*document);
        const QString all = texts.join(QLatin1Char(' '));
        // Each note line appears exactly once: none lost and none repeated across the cut.
        for (int i = 0; i < 70; ++i)
            QCOMPARE(all.count(QStringLiteral("Note line %1.").arg(i)), 1);
        QVERIFY(texts[0].contains(QStringLiteral("Here 1")));
        QVERIFY(texts[0].contains(QStringLiteral("Note line 0.")));
        // The note's first line is on the reference's page and its last is not, so the note was
        // split.
        QVERIFY(!texts[0].contains(QStringLiteral("Note line 69.")));
        for (const model::Page &page : document->pages)
            for (const DrawnText &piece : drawnText(page))
                QVERIFY2(piece.at.y() > 72 && piece.at.y() < 720, qPrintable(piece.text));
    }

    // \ftnalt marks one note as an endnote, while \enddoc and \endnotes make every note an
    // endnote.
    void putsEndnotesAfterTheText_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<QByteArray>("noteWords");
        QTest::newRow("ftnalt") << QByteArray() << QByteArray("\\ftnalt");
        QTest::newRow("enddoc") << QByteArray("\\enddoc") << QByteArray();
        QTest::newRow("endnotes") << QByteArray("\\endnotes") << QByteArray();
    }

    void putsEndnotesAfterTheText()
    {
        QFETCH(QByteArray, words);
        QFETCH(QByteArray, noteWords);
        const auto document =
            testing::layOutRtfBytes("{\\rtf1" + words + " Alpha{\\super\\chftn}{\\footnote" + noteWords
                                        + "\\pard{\\super\\chftn} The endnote.}\\par Omega\\par}",
                                    kLetter);
        QVERIFY(document);
        const model::Page &page = document->pages.back();
        QVERIFY(placeOf(page, QStringLiteral("The endnote."))->y() > placeOf(page, QStringLiteral("Omega"))->y());
        // Endnotes follow the text near the top of the last page rather than at its foot; 200
        // points is far above the bottom margin.
        QVERIFY(placeOf(page, QStringLiteral("The endnote."))->y() < 200);
    }

    void placesNotesBeneathTheTextWhenAsked()
    {
        // \ftntj asks for footnotes beneath the text instead of at the page's foot.
        const auto document =
            testing::layOutRtfBytes("{\\rtf1\\ftntj Alpha{\\super\\chftn}{\\footnote\\pard The note.}\\par}", kLetter);
        QVERIFY(document);
        const double y = placeOf(document->pages[0], QStringLiteral("The note."))->y();
        QVERIFY2(y > placeOf(document->pages[0], QStringLiteral("Alpha"))->y() && y < 150,
                 qPrintable(QString::number(y)));
    }

    void anchorsANoteWithoutItsMark()
    {
        // The writer's own mark instead of \\chftn: the note goes with the character before it.
        QByteArray body = paragraphs(70);
        // "Paragraph 60" is twelve characters, so the note goes right after the number, before the
        // space. Its own "*" mark stands in place of \chftn.
        body.insert(body.indexOf("Paragraph 60 ") + 12, "{\\super *}{\\footnote\\pard * Own mark.}");
        const auto document = testing::layOutRtfBytes("{\\rtf1 " + body + "}", kLetter);
        QVERIFY(document);
        const QStringList texts = pageTexts(*document);
        // 70 paragraphs fill just over one page, so paragraph 60 falls on the second.
        QCOMPARE(document->pages.size(), size_t(2));
        QVERIFY(texts[1].contains(QStringLiteral("Paragraph 60")));
        QVERIFY(texts[1].contains(QStringLiteral("Own mark.")));
        QVERIFY(!texts[0].contains(QStringLiteral("Own mark.")));
    }

    // An empty note has no block of its own in the notes' text: the page
    // layout once looked the last one up past the end of the notes' blocks
    // (a fuzzer finding: a Word file with its last note emptied).
    void placesEmptyNotes_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("the last note empty")
            << QByteArray("{\\rtf1 One{\\footnote\\pard First note.} two{\\footnote} three.\\par}")
            << QStringList{QStringLiteral("First note.")};
        QTest::newRow("an empty note between two") << QByteArray(
            "{\\rtf1 One{\\footnote\\pard First note.} two{\\footnote} three{\\footnote\\pard Third note.}.\\par}")
                                                   << QStringList{QStringLiteral("First note."),
                                                                  QStringLiteral("Third note.")};
        // An empty group as the note's only content.
        QTest::newRow("only an empty note") << QByteArray("{\\rtf1 One{\\footnote{}} two.\\par}") << QStringList{};
    }
    void placesEmptyNotes()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QStringList, notes);
        const auto document = testing::layOutRtfBytes(rtf, kLetter);
        QVERIFY(document);
        QCOMPARE(document->pages.size(), size_t(1));
        const QString text = pageTexts(*document).front();
        for (const QString &note : notes)
            QVERIFY2(text.contains(note), qPrintable(text));
    }

    // A four-line paragraph (or table row) after `lead` paragraphs, laid
    // out with `words`: how many of its lines the first page shows.
    static int linesOnFirstPage(int lead, const QByteArray &words, const QByteArray &documentWords, bool row)
    {
        const QByteArray lines = "Pl1\\line Pl2\\line Pl3\\line Pl4";
        QByteArray rtf = "{\\rtf1" + documentWords + " " + paragraphs(lead);
        if (row)
            rtf += "\\trowd" + words + "\\cellx5000\\pard\\intbl " + lines + "\\cell\\row\\pard ";
        else
            rtf += "\\pard" + words + " " + lines + "\\par\\pard ";
        rtf += paragraphs(60) + "}";
        const auto document = testing::layOutRtfBytes(rtf, kLetter);
        if (!document)
            return -1;
        int count = 0;
        for (const DrawnText &piece : drawnText(document->pages[0]))
            count += piece.text.startsWith(QStringLiteral("Pl")) ? 1 : 0;
        int total = count;
        for (size_t page = 1; page < document->pages.size(); ++page)
            for (const DrawnText &piece : drawnText(document->pages[page]))
                total += piece.text.startsWith(QStringLiteral("Pl")) ? 1 : 0;
        return total == 4 ? count : -1;
    }

    // The list is indexed by what the first page shows without the rule. Widow control moves a
    // lone first or last line with its neighbour, so 1 becomes 0 and 3 becomes 2. \keep moves the
    // whole block unless it all fits, and \pagebb always starts it on a new page.
    void keepsLinesTogether_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<QByteArray>("documentWords");
        QTest::addColumn<bool>("row");
        // By the lines the first page would show without the rule: what it shows with it.
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("no rule") << QByteArray() << QByteArray() << false << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("widctlpar") << QByteArray("\\widctlpar") << QByteArray() << false << QList<int>{0, 0, 2, 2, 4};
        QTest::newRow("widowctrl") << QByteArray() << QByteArray("\\widowctrl") << false << QList<int>{0, 0, 2, 2, 4};
        // \nowidctlpar turns widow control off for one paragraph even under the document-wide
        // \widowctrl.
        QTest::newRow("nowidctlpar under widowctrl")
            << QByteArray("\\nowidctlpar") << QByteArray("\\widowctrl") << false << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("keep") << QByteArray("\\keep") << QByteArray() << false << QList<int>{0, 0, 0, 0, 4};
        QTest::newRow("pagebb") << QByteArray("\\pagebb") << QByteArray() << false << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("row breaks") << QByteArray() << QByteArray() << true << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("trkeep") << QByteArray("\\trkeep") << QByteArray() << true << QList<int>{0, 0, 0, 0, 4};
    }

    void keepsLinesTogether()
    {
        QFETCH(QByteArray, words);
        QFETCH(QByteArray, documentWords);
        QFETCH(bool, row);
        QFETCH(QList<int>, expected);
        // Lead paragraphs that put each of the block's lines last on the first page in turn.
        std::set<int> seen;
        // Leading with 40 to 48 paragraphs slides the block across the page's end, so each split
        // is seen.
        for (int lead = 40; lead <= 48; ++lead) {
            const int plain = linesOnFirstPage(lead, QByteArray(), QByteArray(), row);
            QVERIFY(plain >= 0);
            seen.insert(plain);
            QCOMPARE(linesOnFirstPage(lead, words, documentWords, row), expected[plain]);
        }
        // Without both a lone first line and a lone last line among the sweep, the widow rows
        // would prove little.
        QVERIFY(seen.count(1) && seen.count(3));
    }

    void keepsAHeadingWithTheNextParagraph()
    {
        // Looks for a lead that puts the heading last on the first page and its following
        // paragraph on the second when no keep applies.
        for (int lead = 40; lead <= 48; ++lead) {
            auto pageOf = [lead](const QByteArray &words, const QString &text) {
                const auto document =
                    testing::layOutRtfBytes("{\\rtf1 " + paragraphs(lead) + "\\pard" + words
                                                + " HEADING\\par\\pard Following text.\\par " + paragraphs(60) + "}",
                                            kLetter);
                for (size_t page = 0; page < document->pages.size(); ++page)
                    if (placeOf(document->pages[page], text))
                        return int(page);
                return -1;
            };
            if (pageOf(QByteArray(), QStringLiteral("HEADING")) != 0
                || pageOf(QByteArray(), QStringLiteral("Following")) != 1)
                continue;
            // With \keepn the heading moves to the second page with the paragraph after it.
            QCOMPARE(pageOf("\\keepn", QStringLiteral("HEADING")), 1);
            QCOMPARE(pageOf("\\keepn", QStringLiteral("Following")), 1);
            return;
        }
        QFAIL("No lead put the heading last on the first page");
    }

    void keepsEveryParagraphAfterReformattedLines_data()
    {
        QTest::addColumn<int>("entries");
        for (int entries : {60, 87, 120})
            QTest::addRow("%d contents lines", entries) << entries;
    }

    // Contents lines whose right stop lies past the margin are re-formatted
    // before layout; no paragraph after them may go missing.
    void keepsEveryParagraphAfterReformattedLines()
    {
        QFETCH(int, entries);
        QByteArray rtf = "{\\rtf1\\fs20 ";
        for (int i = 1; i <= entries; ++i)
            rtf += "\\pard\\sb120\\sa120\\tqr\\tldot\\tx10080 Entry " + QByteArray::number(i) + "\\tab "
                   + QByteArray::number(i) + "\\par\n";
        const auto document = testing::layOutRtfBytes(
            rtf + "\\pard\\keepn\\sb240\\sa60\\b Summary\\par\\pard Tail marker.\\par}", kLetter);
        QVERIFY(document);
        const QString text = pageTexts(*document).join(QLatin1Char(' '));
        // Each of the heading and the tail appears exactly once, and the last entry is present.
        QCOMPARE(text.count(QStringLiteral("Tail marker.")), 1);
        QCOMPARE(text.count(QStringLiteral("Summary")), 1);
        QVERIFY(text.contains(QStringLiteral("Entry %1 ").arg(entries)));
    }

    // A table of 120 rows whose first row is a header row (\trhdr), long enough to run over at
    // least three pages.
    void repeatsTableHeaderRows()
    {
        QByteArray rtf = "{\\rtf1 Before the table.\\par ";
        for (int r = 0; r < 120; ++r)
            rtf += QByteArray(r == 0 ? "\\trowd\\trhdr" : "\\trowd") + "\\cellx3000\\cellx6000\\pard\\intbl "
                   + (r == 0 ? QByteArray("HEAD") : "Row " + QByteArray::number(r))
                   + "\\cell\\pard\\intbl x\\cell\\row ";
        const auto document = testing::layOutRtfBytes(rtf + "\\pard After.\\par}", kLetter);
        QVERIFY(document);
        QVERIFY(document->pages.size() >= 3);
        int rows = 0;
        for (const model::Page &page : document->pages) {
            // Every page the table reaches shows the header, even after "After" ends the table,
            // since all pages hold rows.
            const std::optional<QPointF> head = placeOf(page, QStringLiteral("HEAD"));
            QVERIFY(head);
            for (const DrawnText &piece : drawnText(page)) {
                if (piece.text.startsWith(QStringLiteral("Row "))) {
                    ++rows;
                    // Each body row is drawn below the page's header.
                    QVERIFY2(piece.at.y() > head->y() + 5, qPrintable(piece.text));
                }
                QVERIFY(piece.at.y() < 720);
            }
        }
        // Rows 1 to 119 are each drawn exactly once; the repeated header does not count.
        QCOMPARE(rows, 119);
        // On the second page the header is repeated at the top of the text area, which starts at
        // 72.
        QVERIFY(placeOf(document->pages[1], QStringLiteral("HEAD"))->y() < 90);
    }

    void drawsHeadersAndFootersWithPageNumbers()
    {
        // \headery360 and \footery360 put the header 18 points below the paper's top edge and the
        // footer 18 points above its bottom. The PAGE field's stored result "1" is replaced by
        // each page's number.
        const auto document = testing::layOutRtfBytes(
            "{\\rtf1\\headery360\\footery360{\\header\\pard\\qr Page {\\field{\\*\\fldinst PAGE}"
            "{\\fldrslt 1}}\\par}{\\footer\\pard\\qc Footer\\par}one\\page two\\page three}",
            kLetter);
        QVERIFY(document);
        QCOMPARE(document->pages.size(), size_t(3));
        const QImage first = render(document->pages[0]);
        const QImage second = render(document->pages[1]);
        // The header strip runs from 18 to 54 points, and the footer strip from 738 to 774.
        const QRect header(72, 18, 468, 36);
        const QRect footer(72, 738, 468, 36);
        QVERIFY(hasInk(first, header));
        QVERIFY(hasInk(first, footer));
        QVERIFY(first.copy(header) != second.copy(header)); // "Page 1", "Page 2"
        QCOMPARE(first.copy(footer), second.copy(footer));  // the same footer
        // The body text differs, "one" against "two".
        QVERIFY(first.copy(72, 72, 468, 40) != second.copy(72, 72, 468, 40));
    }

    void firstPageHeader()
    {
        // \titlepg gives the first page its own header \headerf, on the left. Later pages take
        // \header, set flush right with \qr.
        const auto document = testing::layOutRtfBytes(
            "{\\rtf1\\titlepg{\\headerf\\pard FIRST\\par}{\\header\\pard\\qr OTHER\\par}a\\page b}", kLetter);
        QVERIFY(document);
        const QRect left(72, 30, 200, 30);
        const QRect right(340, 30, 200, 30);
        QVERIFY(hasInk(render(document->pages[0]), left));
        QVERIFY(!hasInk(render(document->pages[0]), right));
        QVERIFY(hasInk(render(document->pages[1]), right));
        QVERIFY(!hasInk(render(document->pages[1]), left));
    }

    // Each row lists the expected text of every page and its paper size. An empty string is a
    // blank page.
    void startsSectionsAsTheyAsk_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<QSizeF>>("papers");
        const QSizeF portrait(612, 792), landscape(792, 612);
        QTest::newRow("landscape after portrait")
            << QByteArray("\\sectd one\\sect\\sectd\\lndscpsxn\\pgwsxn15840\\pghsxn12240 two")
            << QStringList{"one", "two"} << QList<QSizeF>{portrait, landscape};
        // A \sect without \sectd keeps the previous section's words, so "two" stays landscape;
        // \sectd resets "three" to portrait.
        QTest::newRow("section words go on into the next section")
            << QByteArray("\\sectd\\lndscpsxn\\pgwsxn15840\\pghsxn12240 one\\sect two\\sect\\sectd three")
            << QStringList{"one", "two", "three"} << QList<QSizeF>{landscape, landscape, portrait};
        QTest::newRow("sbknone: on the same page")
            << QByteArray("one\\par\\sect\\sectd\\sbknone two") << QStringList{"one two"} << QList<QSizeF>{portrait};
        // "one" fills page 1, so page 2 is even and is left blank so that "two" starts on odd page
        // 3.
        QTest::newRow("sbkodd: a blank page before an even one")
            << QByteArray("one\\sect\\sectd\\sbkodd two") << QStringList{"one", "", "two"}
            << QList<QSizeF>{portrait, portrait, portrait};
        QTest::newRow("sbkodd on an odd page")
            << QByteArray("one\\page two\\sect\\sectd\\sbkodd three") << QStringList{"one", "two", "three"}
            << QList<QSizeF>{portrait, portrait, portrait};
        // "two" lands on page 2, already even, so no blank page is added.
        QTest::newRow("sbkeven") << QByteArray("one\\sect\\sectd\\sbkeven two") << QStringList{"one", "two"}
                                 << QList<QSizeF>{portrait, portrait};
        QTest::newRow("sbkcol: in the next column")
            << QByteArray("\\cols2 one\\sect\\sbkcol two") << QStringList{"one two"} << QList<QSizeF>{portrait};
        // With one column, the next column is the next page.
        QTest::newRow("sbkcol without columns: a new page")
            << QByteArray("one\\sect\\sbkcol two") << QStringList{"one", "two"} << QList<QSizeF>{portrait, portrait};
        // An empty section still starts its own page and leaves it blank.
        QTest::newRow("sbkpage and an empty section")
            << QByteArray("one\\sect\\sect three") << QStringList{"one", "", "three"}
            << QList<QSizeF>{portrait, portrait, portrait};
    }
    void startsSectionsAsTheyAsk()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, texts);
        QFETCH(QList<QSizeF>, papers);
        // Letter paper is set explicitly so the sizes come from the file, not from the default
        // layout.
        const auto document = testing::layOutRtfBytes("{\\rtf1\\paperw12240\\paperh15840 " + body + "}", kLetter);
        QVERIFY(document);
        QCOMPARE(pageTexts(*document), texts);
        QList<QSizeF> sizes;
        for (const model::Page &page : document->pages)
            sizes << page.layout.paperSize;
        QCOMPARE(sizes, papers);
    }

    // Page 1 shows "Title" from \headerf and page 2 shows "Head 2". Section two restarts at 1 in
    // lower roman with its own right-page header: "Part i", "Part ii". Section three goes on
    // counting, to page 3 in upper roman: "Part III". Section four restarts at 4 in upper letters
    // under \titlepg: "Title", then page 5 as "E".
    void numbersPagesBySection()
    {
        const QByteArray page = "{\\field{\\*\\fldinst PAGE}{\\fldrslt 9}}";
        const auto document = testing::layOutRtfBytes(
            "{\\rtf1\\sectd\\titlepg{\\headerf\\pard Title\\par}{\\header\\pard Head " + page
                + "\\par}one\\page two\\sect\\sectd\\pgnrestart\\pgnlcrm{\\headerr\\pard Part " + page
                + "\\par}three\\page four\\sect\\sectd\\pgnucrm five\\sect\\sectd\\pgnrestart\\pgnstarts4\\pgnucltr"
                  "\\titlepg six\\page seven}",
            kLetter);
        QVERIFY(document);
        // The second section's own header; the third inherits it and goes on
        // counting; the fourth inherits the first page's header too.
        QCOMPARE(pageTexts(*document), (QStringList{"one Title", "two Head 2", "three Part i", "four Part ii",
                                                    "five Part III", "six Title", "seven Part E"}));
    }

    // \cols2 with \colsx720 leaves a 36-point gap, so each column is (468 − 36) / 2 = 216 points
    // wide. \linebetcol draws a rule in the gap.
    void flowsTextDownColumns()
    {
        const auto document =
            testing::layOutRtfBytes("{\\rtf1\\cols2\\colsx720\\linebetcol " + paragraphs(70) + "}", kLetter);
        QVERIFY(document);
        QVERIFY(document->pages.size() >= 2);
        // Columns 216 points wide, 36 apart: the second starts at 324.
        int lastLeft = -1, firstRight = 1000;
        for (const DrawnText &piece : drawnText(document->pages.front())) {
            // Every piece starts at one of the two column edges, 72 or 72 + 216 + 36 = 324.
            QVERIFY2(std::abs(piece.at.x() - 72) < 1 || std::abs(piece.at.x() - 324) < 1, qPrintable(piece.text));
            const QStringList words = piece.text.split(u' ');
            const int number = words.size() > 1 && words[0] == QLatin1String("Paragraph") ? words[1].toInt() : -1;
            if (number < 0)
                continue;
            if (piece.at.x() < 200)
                lastLeft = std::max(lastLeft, number);
            else
                firstRight = std::min(firstRight, number);
        }
        // The right column starts with the paragraph after the left column's last, or with the
        // same one when a paragraph is split across them.
        QVERIFY2(lastLeft >= 0 && firstRight <= lastLeft + 1,
                 qPrintable(QStringLiteral("%1 %2").arg(lastLeft).arg(firstRight)));
        const QImage image = render(document->pages.front());
        // A thin line between the columns, grey where it falls between pixels.
        auto grey = [&](const QRect &area) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 240)
                        return true;
            return false;
        };
        // The gap runs from 288 to 324, so its middle at 306 holds the rule; the strip from 290 to
        // 299 beside it must be clear.
        QVERIFY(grey(QRect(305, 300, 3, 20)));
        QVERIFY(!grey(QRect(290, 300, 10, 20)));
    }

    void breaksColumnsAndBalancesThem()
    {
        // The first section breaks its column explicitly with \column. The second runs on the same
        // page with twelve paragraphs, and a third continuous section follows.
        const auto document =
            testing::layOutRtfBytes("{\\rtf1\\sectd\\cols2 left\\column right\\par\\sect\\sectd\\sbknone\\cols2 "
                                        + paragraphs(12) + "\\sect\\sectd\\sbknone After}",
                                    kLetter);
        QVERIFY(document);
        QCOMPARE(document->pages.size(), size_t(1));
        const model::Page &page = document->pages.front();
        // "right" starts the second column at the same height as "left".
        QCOMPARE(placeOf(page, "right")->y(), placeOf(page, "left")->y());
        QVERIFY(placeOf(page, "right")->x() > 300);
        // Twelve paragraphs in two columns of about the same height, the next section right below them.
        const double after = placeOf(page, "After")->y();
        double leftBottom = 0, rightBottom = 0;
        for (const DrawnText &piece : drawnText(page))
            if (piece.text.startsWith(QStringLiteral("Paragraph")) || piece.text.contains(QStringLiteral("line")))
                (piece.at.x() < 200 ? leftBottom : rightBottom) =
                    std::max(piece.at.x() < 200 ? leftBottom : rightBottom, piece.at.y());
        // Balanced columns end within 30 points of each other.
        QVERIFY2(std::abs(leftBottom - rightBottom) < 30,
                 qPrintable(QStringLiteral("%1 %2").arg(leftBottom).arg(rightBottom)));
        // The next continuous section starts just below the taller column, within 40 points.
        QVERIFY2(after > std::max(leftBottom, rightBottom) && after < std::max(leftBottom, rightBottom) + 40,
                 qPrintable(QString::number(after)));
    }

    // Two notes on the first page and one on the second. With \ftnrstpg the second page's note is
    // numbered 1 again; without it the count goes on to 3.
    void restartsNoteNumbersOnEachPage()
    {
        const QByteArray note = "{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Note ";
        for (const bool restart : {true, false}) {
            const auto document =
                testing::layOutRtfBytes("{\\rtf1" + QByteArray(restart ? "\\ftnrstpg" : "") + " a" + note + "A.}\\par b"
                                            + note + "B.}\\page c" + note + "C.}}",
                                        kLetter);
            QVERIFY(document);
            const QStringList texts = pageTexts(*document);
            QCOMPARE(texts.size(), 2);
            QCOMPARE(texts[0], QStringLiteral("a 1 b 2 1 Note A. 2 Note B."));
            QCOMPARE(texts[1], restart ? QStringLiteral("c 1 1 Note C.") : QStringLiteral("c 3 3 Note C."));
        }
    }

    void drawsCellBorders()
    {
        // Two 2-inch columns from the margin, borders only around the second cell.
        const auto document =
            testing::layOutRtfBytes("{\\rtf1\\trowd\\cellx2880\\clbrdrt\\brdrs\\brdrw20\\clbrdrl\\brdrs\\brdrw20"
                                    "\\clbrdrb\\brdrs\\brdrw20\\clbrdrr\\brdrs\\brdrw20\\cellx5760"
                                    "\\pard\\intbl a\\cell b\\par b\\par b\\cell\\row after}",
                                    kLetter);
        QVERIFY(document);
        const QImage page = render(document->pages.front());
        QVERIFY(hasInk(page, QRect(215, 100, 3, 10))); // left edge of the second cell, at x = 216
        QVERIFY(hasInk(page, QRect(358, 100, 3, 10))); // right edge, at x = 360
        QVERIFY(!hasInk(page, QRect(65, 80, 4, 30)));  // the first cell has none
        QVERIFY(hasInk(page, QRect(250, 70, 60, 4)));  // top, at the margin
        // The top border sits at the margin, 72, and nothing is drawn a few points below it.
        QVERIFY(!hasInk(page, QRect(250, 76, 60, 4)));
        // The bottom under the third line of the second cell, not under the first cell's one line.
        bool bottom = false;
        for (int y = 110; y < 130 && !bottom; ++y)
            bottom = hasInk(page, QRect(250, y, 60, 1)) && !hasInk(page, QRect(250, y - 6, 60, 1));
        QVERIFY(bottom);
    }

    void keepsTheIndentOfAParagraphThatAPageEdgeCuts()
    {
        // One paragraph longer than a page, indented two inches: its lines on either side of the cut
        // are drawn one by one, at the indent too.
        QByteArray words;
        for (int i = 0; i < 900; ++i)
            words += "word" + QByteArray::number(i) + ' ';
        // \li2880 indents by 144 points, so every line starts at 72 + 144 = 216 on each page, not
        // at the margin.
        const auto document = testing::layOutRtfBytes("{\\rtf1\\pard\\li2880 " + words + "\\par}", kLetter);
        QVERIFY(document);
        QCOMPARE_GE(document->pages.size(), size_t(2));
        for (const model::Page &page : document->pages)
            for (const DrawnText &piece : drawingOf(page).text)
                QVERIFY2(piece.at.x() > 215.5, qPrintable(piece.text + u' ' + QString::number(piece.at.x())));
    }

    // Each row gives paragraph words and the expected counts of horizontal and vertical strokes on
    // the page.
    void drawsParagraphBorders_data()
    {
        QTest::addColumn<QByteArray>("words");
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        // Adjacent paragraphs with the same box settings share one box: two horizontal and two
        // vertical strokes.
        QTest::newRow("one box around equal paragraphs") << QByteArray("\\box\\brdrs\\brdrw20 One\\par Two") << 2 << 2;
        // \brdrbtw adds one line between the paragraphs inside the shared box.
        QTest::newRow("a line between them")
            << QByteArray("\\box\\brdrs\\brdrw20\\brdrbtw\\brdrs One\\par Two") << 3 << 2;
        QTest::newRow("top and bottom") << QByteArray("\\brdrt\\brdrs\\brdrb\\brdrs One\\par Two") << 2 << 0;
        // Different indents give each paragraph its own box: four strokes each way.
        QTest::newRow("other indents, another box") << QByteArray("\\box\\brdrs One\\par\\li720 Two") << 4 << 4;
        // A double border is drawn as two strokes.
        QTest::newRow("double: two strokes") << QByteArray("\\brdrb\\brdrdb One\\par Two") << 2 << 0;
        QTest::newRow("no line") << QByteArray("\\brdrb\\brdrnone One\\par Two") << 0 << 0;
    }

    void drawsParagraphBorders()
    {
        QFETCH(QByteArray, words);
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        const auto document = testing::layOutRtfBytes("{\\rtf1\\pard " + words + "\\par\\pard Three\\par}", kLetter);
        QVERIFY(document);
        const Drawing page = drawingOf(document->pages.front());
        const auto across = page.lines(true);
        const auto down = page.lines(false);
        QCOMPARE(int(across.size()), horizontal);
        QCOMPARE(int(down.size()), vertical);
        const double one = page.baseline(QStringLiteral("One"));
        const double three = page.baseline(QStringLiteral("Three"));
        for (const DrawnLine &line : across) {
            // Horizontal strokes lie above "One"'s text or between "One" and "Three", at least
            // eight points clear of the baseline below.
            QVERIFY2(line.line.y1() < one - 8 || (line.line.y1() > one && line.line.y1() < three - 8),
                     qPrintable(QString::number(line.line.y1())));
            QVERIFY(line.line.x1() > 60 && line.line.x2() < 552);
        }
        // No line runs into a word.
        for (const DrawnLine &line : across)
            for (const DrawnText &piece : page.text)
                QVERIFY(line.line.y1() < piece.at.y() - 9 || line.line.y1() > piece.at.y() + 2);
        for (const DrawnLine &line : down)
            QVERIFY2(qAbs(line.line.x1() - 72) < 3 || qAbs(line.line.x1() - 540) < 3 || qAbs(line.line.x1() - 108) < 3,
                     qPrintable(QString::number(line.line.x1())));
    }

    void drawsParagraphBordersInHeaders()
    {
        const auto document = testing::layOutRtfBytes(
            "{\\rtf1{\\header\\pard\\brdrb\\brdrs\\brdrw15 Head\\par}\\pard Body\\par}", kLetter);
        QVERIFY(document);
        const Drawing page = drawingOf(document->pages.front());
        const auto across = page.lines(true);
        QCOMPARE(int(across.size()), 1);
        QVERIFY(across.front().line.y1() > page.baseline(QStringLiteral("Head")));
        QVERIFY(across.front().line.y1() < page.baseline(QStringLiteral("Body")) - 9);
    }

    void placesAShadedBoxAtTheIndents()
    {
        // \li1440 and \ri1440 put the indents at 144 and 468 points. \brsp40 puts the border two
        // points out from the text, and \cbpat1 fills with the colour table's first colour, red.
        const auto document = testing::layOutRtfBytes("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}"
                                                      "\\pard\\li1440\\ri1440\\box\\brdrs\\brsp40\\cbpat1 Inside\\par"
                                                      "\\pard Outside\\par}",
                                                      kLetter);
        QVERIFY(document);
        const Drawing page = drawingOf(document->pages.front());
        std::vector<double> sides;
        for (const DrawnLine &line : page.lines(false))
            sides.push_back(line.line.x1());
        std::sort(sides.begin(), sides.end());
        // At the indents (144 and 468 points), two points out (\brsp40) and half the line.
        QCOMPARE(int(sides.size()), 2);
        // 144 − 2 − 0.25 = 141.75, the border's centre half a line width out from its space; on
        // the right 468 + 2 + 0.25 = 470.25.
        QVERIFY2(qAbs(sides[0] - 141.75) < 0.5, qPrintable(QStringLiteral("%1 %2").arg(sides[0]).arg(sides[1])));
        QVERIFY(qAbs(sides[1] - 470.25) < 0.5);
        QCOMPARE(int(page.fills.size()), 1);
        const DrawnFill &fill = page.fills.front();
        QCOMPARE(fill.color, QColor(255, 0, 0));
        // The fill reaches from 142 to 470, as far as the border's space.
        QVERIFY(qAbs(fill.rect.left() - 142) < 0.5 && qAbs(fill.rect.right() - 470) < 0.5);
        QVERIFY(fill.rect.contains(200, page.baseline(QStringLiteral("Inside")) - 2));
        QVERIFY(fill.rect.bottom() < page.baseline(QStringLiteral("Outside")) - 8);
    }

    void opensABoxThatAPageEdgeCuts()
    {
        // A shaded box around 90 paragraphs, long enough for a page edge to cut it.
        const auto document =
            testing::layOutRtfBytes("{\\rtf1\\pard\\box\\brdrs\\shading2000 " + paragraphs(90) + "}", kLetter);
        QVERIFY(document);
        QCOMPARE_GE(document->pages.size(), size_t(2));
        for (size_t i = 0; i < document->pages.size(); ++i) {
            const Drawing page = drawingOf(document->pages[i]);
            const auto across = page.lines(true);
            const bool first = i == 0, last = i + 1 == document->pages.size();
            // Only the first page has the box's top line and only the last has its bottom, while
            // every page has both sides and one fill.
            QCOMPARE(int(across.size()), int(first) + int(last));
            if (first)
                QVERIFY(across.front().line.y1() < 80);
            if (last && !first)
                QVERIFY(across.front().line.y1() > 80);
            QCOMPARE(int(page.lines(false).size()), 2);
            QCOMPARE(int(page.fills.size()), 1);
            // Open at the cut: the sides run to the page's last line.
            if (!last) {
                double lowest = 0;
                for (const DrawnText &piece : page.text)
                    lowest = std::max(lowest, piece.at.y());
                // On a page the box continues beyond, the sides run below the page's last line of
                // text.
                QVERIFY(page.lines(false).front().line.y2() > lowest);
            }
        }
    }

    void alignsTextAtTabStops_data()
    {
        QTest::addColumn<QByteArray>("stop");
        QTest::addColumn<QByteArray>("number");
        // \tx4320 is 216 points from the margin, so the stop is at 288. "1234" is 24 points wide:
        // ending at the stop it starts at 264, and centred it starts at 276. With "1234.56" the
        // point sits at the stop, so the digits before it start at 264 too.
        QTest::addColumn<double>("x"); // where the number starts; digits are half an em, 6 points
        QTest::newRow("decimal point at the stop") << QByteArray("\\tqdec\\tx4320") << QByteArray("1234.56") << 264.0;
        QTest::newRow("no point: ends at the stop") << QByteArray("\\tqdec\\tx4320") << QByteArray("1234") << 264.0;
        QTest::newRow("right") << QByteArray("\\tqr\\tx4320") << QByteArray("1234") << 264.0;
        QTest::newRow("centre") << QByteArray("\\tqc\\tx4320") << QByteArray("1234") << 276.0;
        // 10080 twips puts the stop at 576, past the right margin at 540, so the number ends at
        // the margin instead.
        QTest::newRow("right, past the margin: at the margin")
            << QByteArray("\\tqr\\tx10080") << QByteArray("1234") << 515.25;
        // \tx8640 puts the stop at 504, past the right indent at 468, yet the number still ends at
        // the stop: 504 − 24 = 480.
        QTest::newRow("right, past the indent of an indented paragraph")
            << QByteArray("\\ri1440\\tqr\\tx8640") << QByteArray("1234") << 480.0;
    }

    void alignsTextAtTabStops()
    {
        QFETCH(QByteArray, stop);
        QFETCH(QByteArray, number);
        QFETCH(double, x);
        const auto document =
            testing::layOutRtfBytes("{\\rtf1\\pard" + stop + " Total\\tab " + number + "\\par}", kLetter);
        QVERIFY(document);
        const Drawing page = drawingOf(document->pages.front());
        const auto at = placeOf(document->pages.front(), QString::fromLatin1(number));
        QVERIFY(at);
        QVERIFY2(qAbs(at->x() - x) < 1.5, qPrintable(QString::number(at->x())));
        // The number shares the baseline of the text before the tab.
        QCOMPARE(at->y(), page.baseline(QStringLiteral("Total")));
    }

    // Each row gives the leader word, the strokes it draws per tab, and the pen style and cap it
    // uses.
    void drawsTabLeadersAsLines_data()
    {
        QTest::addColumn<QByteArray>("leader");
        QTest::addColumn<int>("strokes");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("cap");
        QTest::newRow("dots") << QByteArray("\\tldot") << 1 << int(Qt::CustomDashLine) << int(Qt::RoundCap);
        QTest::newRow("hyphens") << QByteArray("\\tlhyph") << 1 << int(Qt::CustomDashLine) << int(Qt::FlatCap);
        QTest::newRow("underline") << QByteArray("\\tlul") << 1 << int(Qt::SolidLine) << int(Qt::FlatCap);
        QTest::newRow("thick line") << QByteArray("\\tlth") << 1 << int(Qt::SolidLine) << int(Qt::FlatCap);
        // An equals leader is drawn as two parallel strokes.
        QTest::newRow("equals") << QByteArray("\\tleq") << 2 << int(Qt::SolidLine) << int(Qt::FlatCap);
        QTest::newRow("none") << QByteArray() << 0 << 0 << 0;
    }

    void drawsTabLeadersAsLines()
    {
        QFETCH(QByteArray, leader);
        QFETCH(int, strokes);
        QFETCH(int, style);
        QFETCH(int, cap);
        // A left stop at three inches and a right one at six.
        const auto document = testing::layOutRtfBytes(
            "{\\rtf1\\pard" + leader + "\\tx4320\\tqr" + leader + "\\tx8640 Name\\tab Value\\tab 17\\par}", kLetter);
        QVERIFY(document);
        const Drawing page = drawingOf(document->pages.front());
        const auto lines = page.lines(true);
        QCOMPARE(int(lines.size()), 2 * strokes);
        for (const DrawnText &piece : page.text)
            QVERIFY2(!piece.text.contains(u'.') && !piece.text.contains(u'-'), qPrintable(piece.text));
        const std::optional<QPointF> value = placeOf(document->pages.front(), QStringLiteral("Value"));
        const std::optional<QPointF> number = placeOf(document->pages.front(), QStringLiteral("17"));
        QVERIFY(value && number);
        // "Value" starts at the left stop: 72 + 216 = 288.
        QVERIFY(qAbs(value->x() - 288) < 1);
        // The right stop is at 72 + 432 = 504, and "17" starts about ten points before it so that
        // it ends there.
        QVERIFY(qAbs(number->x() - 504 + 10) < 3); // "17" ends at the right stop
        for (const DrawnLine &line : lines) {
            QCOMPARE(int(line.pen.style()), style);
            QCOMPARE(int(line.pen.capStyle()), cap);
            const double left = std::min(line.line.x1(), line.line.x2());
            const double right = std::max(line.line.x1(), line.line.x2());
            const bool first = right < value->x() + 1;
            // The first leader runs from after "Name" to the left stop; the second runs from past
            // "Value" to before "17".
            QVERIFY(first ? left > 100 && right > 270 : left > value->x() + 20 && right < number->x());
            QVERIFY(qAbs(line.line.y1() - value->y()) < 6);
        }
    }

    void placesLinksOnTheirPage()
    {
        // The link sits on the second page, in a paragraph indented by \li1440 to 144 points.
        const auto document =
            testing::layOutRtfBytes("{\\rtf1 start\\page\\pard\\li1440 go to {\\field{\\*\\fldinst HYPERLINK "
                                    "\"http://example.com/\"}{\\fldrslt the site}} now\\par}",
                                    kLetter);
        QVERIFY(document);
        QCOMPARE(document->pages.size(), size_t(2));
        QVERIFY(document->pages[0].links.empty());
        QCOMPARE(document->pages[1].links.size(), size_t(1));
        const model::PageLink &link = document->pages[1].links.front();
        QCOMPARE(link.url, QStringLiteral("http://example.com/"));
        // After the indent and "go to ", on the first line of the text area.
        QVERIFY2(link.rect.left() > 144 + 20 && link.rect.right() < 300, qPrintable(QString::number(link.rect.left())));
        // On the first line of the text area, whose top is at 72.
        QVERIFY2(link.rect.top() >= 70 && link.rect.bottom() < 95, qPrintable(QString::number(link.rect.top())));
        QVERIFY(link.rect.width() > 20);
    }

    void givesTheTitle()
    {
        // The title's doubled and edge spaces are simplified away.
        const auto document = testing::layOutRtfBytes("{\\rtf1{\\info{\\title  Annual  report }}x}", kLetter);
        QVERIFY(document);
        QCOMPARE(document->title, QStringLiteral("Annual report"));
    }

    void reportsFileErrors()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("missing.rtf");
        auto result = quillary::readers::rtf::readRtfFile(missing);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), ErrorCode::FileNotFound);
        QCOMPARE(result.error().path(), missing);

        // A directory is not a readable file.
        result = quillary::readers::rtf::readRtfFile(dir.path());
        QVERIFY(!result);
        QCOMPARE(result.error().code(), ErrorCode::PathFileAccessError);

        const QString pdf = dir.filePath("report.rtf");
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A PDF named .rtf is refused as not RTF, and the detail names PDF.
        file.write("%PDF-1.4\n%...");
        file.close();
        result = quillary::readers::rtf::readRtfFile(pdf);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), ErrorCode::NotRtf);
        QCOMPARE(result.error().path(), pdf);
        QVERIFY(result.error().detail().contains(QLatin1String("PDF")));

        const QString locked = dir.filePath("locked.rtf");
        QFile lockedFile(locked);
        QVERIFY(lockedFile.open(QIODevice::WriteOnly));
        lockedFile.write("{\\rtf1 x}");
        lockedFile.close();
        // The file is made unreadable. When the test runs with rights that still read it, the case
        // is skipped.
        QVERIFY(lockedFile.setPermissions(QFileDevice::Permissions()));
        if (QFile(locked).open(QIODevice::ReadOnly))
            QSKIP("Running with rights that read any file; no unreadable file to test with.");
        result = quillary::readers::rtf::readRtfFile(locked);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), ErrorCode::PathFileAccessError);
    }

    // Hostile and broken files: each lays out (or fails cleanly) in bounded
    // time and pages, and its first page paints.
    void survivesHostileInput_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<int>("maxSeconds"); // under the sanitizers; release builds take a fifth
        QTest::newRow("fuzz: nested tables timed out") << fixture("fuzz_timeout_nested_tables.rtf") << 5 << 5;
        QTest::newRow("fuzz: tables nested 600 deep took seconds") << fixture("fuzz_slow_nested_tables.rtf") << 2 << 5;
        QTest::newRow("many rows of a table nested eight deep")
            << "{\\rtf1"
                   + repeated("\\pard\\intbl\\itap8 c\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}", 2000)
                   + "\\pard\\intbl\\itap1 top\\cell\\row}"
            << 100 << 20;
        // 200000 nested groups around one character.
        QTest::newRow("deep nesting") << "{\\rtf1 " + QByteArray(200000, '{') + "x" + QByteArray(200000, '}') << 1
                                      << 60;
        // 100000 groups that are never closed.
        QTest::newRow("deep nesting, never closed") << "{\\rtf1 " + repeated("{\\b ", 100000) << 1 << 60;
        QTest::newRow("a million empty groups") << "{\\rtf1 " + repeated("{}", 1000000) + "}" << 1 << 60;
        // \bin claims a payload of 2147483647 bytes while only three follow.
        QTest::newRow("huge \\bin") << QByteArray("{\\rtf1 {\\pict\\bin2147483647 abc}}") << 1 << 60;
        QTest::newRow("absurd numbers") << QByteArray(
            "{\\rtf1\\paperw-5\\paperh0\\margl99999999\\fs999999999\\sl-99999999\\li-99999999"
            "\\fi99999999\\tx-5\\tx99999999\\uc99999999\\u99999999 \\deftab0 x\\par}")
                                        << 2 << 60;
        // Row and cell positions at the int limits.
        QTest::newRow("cellx overflow") << QByteArray(
            "{\\rtf1\\trowd\\trleft-2147483648\\trgaph2147483647\\cellx2147483647\\cellx-2147483648"
            "\\cellx0\\pard\\intbl a\\cell b\\cell c\\cell\\row}")
                                        << 2 << 60;
        QTest::newRow("ten thousand cells in a row") << "{\\rtf1\\trowd" + repeated("\\cellx100", 10000)
                                                            + "\\pard\\intbl" + repeated("x\\cell ", 10000) + "\\row}"
                                                     << 1000 << 60;
        QTest::newRow("deep \\itap") << QByteArray("{\\rtf1\\pard\\intbl\\itap2147483647 deep\\nestcell\\nestrow x}")
                                     << 2 << 60;
        QTest::newRow("rows without a table")
            << "{\\rtf1" + repeated("\\row\\nestrow\\cell\\nestcell", 5000) + "}" << 2000 << 60;
        QTest::newRow("one paragraph of a million characters")
            << "{\\rtf1 " + repeated("word ", 200000) + "}" << 400 << 60;
        QTest::newRow("one word of a million characters")
            << "{\\rtf1 " + repeated("{\\b x}", 200000) + "}" << 100 << 60;
        QTest::newRow("many paragraphs") << "{\\rtf1" + repeated("\\par", 300000) + "}" << 3000 << 60;
        QTest::newRow("thousands of sections") << "{\\rtf1" + repeated("x\\sect ", 3000) + "}" << 3000 << 60;
        QTest::newRow("thousands of continuous sections in columns")
            << "{\\rtf1" + repeated("x\\sect\\sectd\\sbknone\\cols3 ", 5000) + "}" << 200 << 60;
        // A column count at the int limit with negative spacing must still fit one page.
        QTest::newRow("huge column count")
            << QByteArray("{\\rtf1\\cols2147483647\\colsx-5 a\\column b\\column c}") << 1 << 60;
        QTest::newRow("many page breaks") << "{\\rtf1" + repeated("x\\page", 20000) + "}" << 20000 << 60;
        QTest::newRow("picture claiming a huge size")
            << QByteArray("{\\rtf1{\\pict\\pngblip\\picwgoal999999999\\pichgoal-5\\picscalex99999 "
                          "89504e470d0a1a0a0000000d4948445200010000000100000802000000}}")
            << 2 << 60;
        QTest::newRow("picture of huge dimensions")
            << QByteArray("{\\rtf1{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 "
                          "89504e470d0a1a0a0000000d49484452000186a0000186a00802000000}}")
            << 2 << 60;
        // 5000 fields nested inside each other and never closed.
        QTest::newRow("field in field in field")
            << "{\\rtf1" + repeated("{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt ", 5000) + "deep" << 2 << 60;
        // Two styles each based on the other.
        QTest::newRow("style based on itself")
            << QByteArray("{\\rtf1{\\stylesheet{\\s1\\sbasedon2\\b A;}{\\s2\\sbasedon1\\i B;}}\\s1 x\\s2 y}") << 1
            << 60;
        QTest::newRow("list levels out of range")
            << QByteArray("{\\rtf1{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'ff\\'08\\'09\\'07;}}\\listid1}}"
                          "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1\\ilvl99 x\\par}")
            << 1 << 60;
        QTest::newRow("many footnotes") << "{\\rtf1" + repeated("x{\\footnote\\chftn y}", 30000) + "}" << 3000 << 60;
        QTest::newRow("headers in footnotes")
            << QByteArray("{\\rtf1 a{\\footnote{\\header{\\footnote x}}\\page}{\\header\\page\\sect}}") << 2 << 60;
        QTest::newRow("unbalanced and truncated") << QByteArray("{\\rtf1 }}}}{{{\\b x\\'") << 1 << 60;
        QTest::newRow("no content") << QByteArray("{\\rtf1") << 1 << 60;
        // The explicit length keeps the four NUL bytes after the closing brace.
        QTest::newRow("bytes after the last brace") << QByteArray("{\\rtf1 a}\0\0\0\0", 13) << 1 << 60;
    }
    void survivesHostileInput()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(int, maxPages);
        QFETCH(int, maxSeconds);
        QElapsedTimer timer;
        timer.start();
        const auto document = testing::layOutRtfBytes(rtf, kLetter);
        // A failed layout passes only with DamagedRtf.
        if (!document) {
            QVERIFY2(document.error().code() == ErrorCode::DamagedRtf, qPrintable(document.error().message()));
            return;
        }
        QVERIFY(!document->pages.empty());
        QVERIFY2(document->pages.size() <= size_t(maxPages), qPrintable(QString::number(document->pages.size())));
        // Painting the first and last pages must also finish within the time.
        render(document->pages.front());
        render(document->pages.back());
        QVERIFY2(timer.elapsed() < maxSeconds * 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // Inputs the fuzz target found failing, kept as they were found
    // (testdata/fuzz_*): each lays out, and its first and last pages paint
    // onto a raster image at the preview's 100 % and into a PDF.
    void replaysFuzzFindings_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(QStringLiteral(QUILLARY_TESTDATA_DIR));
        // One row for each fuzz_ file in the test data.
        for (const QString &name : dir.entryList({QStringLiteral("fuzz_*")}, QDir::Files))
            QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    void replaysFuzzFindings()
    {
        QFETCH(QString, path);
        auto rtf = quillary::readers::rtf::readRtfFile(path);
        if (!rtf) {
            // The reader may refuse a file, but only as DamagedRtf.
            QVERIFY2(rtf.error().code() == ErrorCode::DamagedRtf, qPrintable(rtf.error().message()));
            return;
        }
        const auto document = layOutRtf(std::move(*rtf), kLetter);
        if (!document) {
            QVERIFY2(document.error().code() == ErrorCode::DamagedRtf, qPrintable(document.error().message()));
            return;
        }
        QVERIFY(!document->pages.empty());
        std::vector<const model::Page *> pages{&document->pages.front()};
        if (document->pages.size() > 1)
            pages.push_back(&document->pages.back());
        QBuffer pdf;
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        QPdfWriter writer(&pdf);
        writer.setResolution(72);
        QPainter printer;
        for (const model::Page *page : pages) {
            // 100 % preview at 96 DPI: pages are painted scaled by 96 / 72.
            const double scale = 96.0 / 72;
            QImage image((page->layout.paperSize * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(scale, scale);
            page->paint(painter);
            painter.end();
            // The page size is set before each new PDF page so that it takes this page's paper.
            writer.setPageSize(QPageSize(page->layout.paperSize, QPageSize::Point));
            // The first page opens the painter on the writer, and later pages call newPage().
            if (printer.isActive())
                QVERIFY(writer.newPage());
            else
                QVERIFY(printer.begin(&writer));
            page->paint(printer);
        }
        QVERIFY(printer.end());
        QVERIFY(pdf.data().startsWith("%PDF"));
    }

    // Every file of the shared corpus lays out, or ends in a clean error.
    void laysOutTheCorpus()
    {
        QUILLARY_REQUIRE_CORPUS("rtf", dir);
        const QStringList files = QDir(dir).entryList({"*.rtf"}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        int laidOut = 0;
        for (const QString &name : files) {
            const auto document = testing::layOutRtfFile(QDir(dir).filePath(name), kLetter);
            if (!document) {
                // Only NotRtf and DamagedRtf count as clean errors, and each must carry the file's
                // path.
                QVERIFY2(document.error().code() == ErrorCode::NotRtf
                             || document.error().code() == ErrorCode::DamagedRtf,
                         qPrintable(name + ": " + document.error().message()));
                QCOMPARE(document.error().path(), QDir(dir).filePath(name));
                continue;
            }
            QVERIFY2(!document->pages.empty(), qPrintable(name));
            render(document->pages.front());
            if (document->pages.size() > 1)
                render(document->pages.back());
            ++laidOut;
        }
        // Every file in the corpus is RTF, the malformed ones included.
        QCOMPARE(laidOut, files.size());
    }
};

// Runs the test class as the executable's main.
QUILLARY_TEST_MAIN(RtfPagesTest)
#include "rtf_pages_test.moc"
