// One cell drawn by the shared cell painter onto an image at 96 DPI, its
// pixels read back: rich-text runs, the drawn underlines, diagonal lines,
// shrinking to fit and numbers too wide for their cell.
#include "components/sheet_painter/cell_painter.h"
#include "support/test_support.h"
#include "support/text_recorder.h"

#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

using namespace quillary;
using components::CellPainter;
using components::TextWidthMeter;

namespace {

// The ink colour under test; isRed tells it apart from the cell's default dark text.
constexpr model::Rgb kRed = 0xFF0000;

// The canvas is wider than the cell so that text running past it shows.
const QRect kCanvas(0, 0, 400, 80);

// The painted canvas and the cell's rectangle on it, so that checks can compare ink with the cell.
struct Drawing
{
    QImage image;
    QRect cell;
};

// Paints at one unit per pixel, with the cell at (120, 20) and the whole canvas as the clip. Text
// that is not held to the cell shows beside it, so tests can check containment.
Drawing draw(const model::Cell &cell, const model::CellFormat &format, std::vector<model::TextRun> runs = {},
             QSize size = {150, 40})
{
    Drawing drawing{QImage(kCanvas.size(), QImage::Format_RGB32), QRect(QPoint(120, 20), size)};
    // 3780 dots per metre is 3780 * 0.0254 ≈ 96 dots per inch, which matches the pixel size of 1
    // given to the painter.
    drawing.image.setDotsPerMeterX(3780); // 96 DPI
    drawing.image.setDotsPerMeterY(3780);
    drawing.image.fill(Qt::white);
    TextWidthMeter meter;
    const CellPainter painter(1, meter);
    QPainter on(&drawing.image);
    // Diagonals go first, so text drawn afterwards lies on top of them.
    painter.paintDiagonals(on, drawing.cell, format);
    painter.paintText(on, drawing.cell, cell, format, kCanvas, runs);
    return drawing;
}

// The text that the cell shows, as drawn.
QString shownText(const model::Cell &cell, const model::CellFormat &format, std::vector<model::TextRun> runs = {},
                  QSize size = {150, 40})
{
    // Takes the same rectangle, clip and runs as draw, so paintText goes down the same branch in
    // both.
    quillary::testing::TextRecorder recorder(kCanvas.size());
    TextWidthMeter meter;
    const CellPainter painter(1, meter);
    QPainter on(&recorder);
    painter.paintText(on, QRect(QPoint(120, 20), size), cell, format, kCanvas, runs);
    // The painter is ended before the recorded texts are read.
    on.end();
    return recorder.texts().join(QString());
}

bool isRed(QColor colour)
{
    // Loose thresholds so that antialiased edge pixels of red ink still count as red.
    return colour.red() > 160 && colour.green() < 110 && colour.blue() < 110;
}

bool isDark(QColor colour)
{
    // Red is left out so that a red run never widens the dark ink's rectangle.
    return colour.lightness() < 110 && !isRed(colour);
}

// The smallest rectangle around the pixels that `match`; null when none do.
QRect inkOf(const QImage &image, const std::function<bool(QColor)> &match)
{
    // Starts null. Uniting a null rectangle with a pixel's rectangle gives that pixel, so the
    // result stays null only if no pixel matches.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (match(image.pixelColor(x, y)))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// How many separate runs of red pixels a vertical scan at `x` crosses.
int redBandsAt(const QImage &image, int x)
{
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        const bool red = isRed(image.pixelColor(x, y));
        // Counts the rising edges only. For example, white, red, red, white, red gives 2.
        bands += red && !inBand;
        inBand = red;
    }
    return bands;
}

// The same count along row y, over x from `from` up to but not including `to`.
int redBandsAlongRow(const QImage &image, int y, int from, int to)
{
    int bands = 0;
    bool inBand = false;
    for (int x = from; x < to; ++x) {
        const bool red = isRed(image.pixelColor(x, y));
        bands += red && !inBand;
        inBand = red;
    }
    return bands;
}

bool redNear(const QImage &image, QPoint at)
{
    // Looks over a 7×7 square around the point, so a line that rounds a pixel or two away is still
    // found.
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            if (isRed(image.pixelColor(at + QPoint(dx, dy))))
                return true;
        }
    }
    return false;
}

model::Cell textCell(const QString &text)
{
    model::Cell cell;
    cell.kind = model::ValueKind::Text;
    cell.text = text;
    return cell;
}

// The display text and the numeric value are set separately. The General reformatting works from
// `number`, and the width checks measure `text`.
model::Cell numberCell(const QString &text, double value)
{
    model::Cell cell;
    cell.kind = model::ValueKind::Number;
    cell.text = text;
    cell.number = value;
    return cell;
}

// How a run's font differs from the cell's, and what that must show.
enum class RunCase { Colour, Size, Superscript, Subscript, StrikeOut, Underline, DoubleUnderline };

} // namespace

// These types travel through QTest data columns and QFETCH, which need them registered as
// metatypes.
Q_DECLARE_METATYPE(RunCase)
Q_DECLARE_METATYPE(model::UnderlineStyle)
Q_DECLARE_METATYPE(model::BorderLine)
Q_DECLARE_METATYPE(model::CellFormat)

class CellPainterTest : public QObject
{
    Q_OBJECT

private slots:
    // Each test has a _data slot that fills its table; QtTest runs the test once per row.
    void showsRunsInTheirFonts_data();
    void showsRunsInTheirFonts();
    void drawsUnderlineKinds_data();
    void drawsUnderlineKinds();
    void drawsDiagonals_data();
    void drawsDiagonals();
    void shrinksTextToFitNeverUp_data();
    void shrinksTextToFitNeverUp();
    void fillsTooWideNumbersWithHashes_data();
    void fillsTooWideNumbersWithHashes();
    void survivesAFlatteningPainter_data();
    void survivesAFlatteningPainter();
};

void CellPainterTest::showsRunsInTheirFonts_data()
{
    QTest::addColumn<RunCase>("kind");
    QTest::newRow("colour") << RunCase::Colour;
    QTest::newRow("size") << RunCase::Size;
    QTest::newRow("superscript") << RunCase::Superscript;
    QTest::newRow("subscript") << RunCase::Subscript;
    QTest::newRow("strike-out over spaces") << RunCase::StrikeOut;
    QTest::newRow("underline under spaces") << RunCase::Underline;
    QTest::newRow("double underline under spaces") << RunCase::DoubleUnderline;
}

// "xx" in the cell's black font, then a red run, then black "xx" again.
// Runs of spaces show only their lines.
void CellPainterTest::showsRunsInTheirFonts()
{
    QFETCH(RunCase, kind);
    // Strike-out and underline runs are spaces, which have no glyph ink. All the red ink then
    // comes from the lines.
    const bool spaces = kind == RunCase::StrikeOut || kind == RunCase::Underline || kind == RunCase::DoubleUnderline;
    const QString middle = spaces ? QStringLiteral("      ") : QStringLiteral("22");
    model::CellFormat format;
    format.font.sizePoints = 12;
    model::Font red = format.font;
    red.colour = kRed;
    switch (kind) {
    case RunCase::Colour: break;
    case RunCase::Size: red.sizePoints = 24; break;
    case RunCase::Superscript: red.script = model::Script::Superscript; break;
    case RunCase::Subscript: red.script = model::Script::Subscript; break;
    case RunCase::StrikeOut: red.strikeOut = true; break;
    case RunCase::Underline: red.underline = model::UnderlineStyle::Single; break;
    case RunCase::DoubleUnderline: red.underline = model::UnderlineStyle::Double; break;
    }
    // The run ends after the middle: at 8 for six spaces, or at 4 for "22".
    const int end = 2 + int(middle.size());
    const QString text = QStringLiteral("xx") + middle + QStringLiteral("xx");
    // The red font starts at index 2. The cell's font returns at `end`, so only the middle is in
    // the run.
    const std::vector<model::TextRun> runs{{2, red}, {end, format.font}};
    // The recorder must see each character exactly once and in order. Nothing is duplicated or
    // dropped where the fonts change.
    QCOMPARE(shownText(textCell(text), format, runs, {200, 50}), text); // each character once, in order
    const Drawing drawing = draw(textCell(text), format, runs, {200, 50});
    const QRect black = inkOf(drawing.image, isDark);
    const QRect redInk = inkOf(drawing.image, isRed);
    QVERIFY(!black.isNull());
    QVERIFY(!redInk.isNull());
    // The canvas is the clip, so any ink outside the cell would show up here.
    QVERIFY2(drawing.cell.contains(black | redInk), "the text stays in its cell");
    switch (kind) {
    case RunCase::Colour:
        QVERIFY(redInk.left() > black.left() && redInk.right() < black.right());
        // A colour-only run keeps the size: the heights of the red and dark ink differ by at most
        // half plus a pixel.
        QVERIFY(qAbs(redInk.height() - black.height()) <= black.height() / 2 + 1);
        break;
    // The run is 24 points against 12, so its ink must be more than 1.5 times as tall.
    case RunCase::Size: QVERIFY(redInk.height() > black.height() * 3 / 2); break;
    case RunCase::Superscript: QVERIFY(redInk.top() < black.top() - 1); break;
    case RunCase::Subscript: QVERIFY(redInk.bottom() > black.bottom() + 1); break;
    case RunCase::StrikeOut:
        QVERIFY(redInk.top() > black.top() && redInk.bottom() < black.bottom());
        QVERIFY(redInk.width() > 10);
        break;
    case RunCase::Underline:
    case RunCase::DoubleUnderline:
        // Lines under the spaces must start no more than 2 pixels above the bottom of the dark
        // text.
        QVERIFY(redInk.top() > black.bottom() - 2);
        QVERIFY(redInk.width() > 10);
        // A single underline crosses a vertical scan once; a double one crosses it twice.
        QCOMPARE(redBandsAt(drawing.image, redInk.center().x()), kind == RunCase::Underline ? 1 : 2);
        break;
    }
}

void CellPainterTest::drawsUnderlineKinds_data()
{
    QTest::addColumn<model::UnderlineStyle>("underline");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("cellWide");
    // Each row gives the number of separate lines expected, and whether they span the cell or only
    // the text.
    QTest::newRow("single") << model::UnderlineStyle::Single << 1 << false;
    QTest::newRow("double") << model::UnderlineStyle::Double << 2 << false;
    QTest::newRow("single accounting") << model::UnderlineStyle::SingleAccounting << 1 << true;
    QTest::newRow("double accounting") << model::UnderlineStyle::DoubleAccounting << 2 << true;
}

// A cell's font underlines four no-break spaces (no glyph ink), left
// aligned: plain and double lines run under the text, accounting ones
// under the width of the cell, and lower.
void CellPainterTest::drawsUnderlineKinds()
{
    QFETCH(model::UnderlineStyle, underline);
    QFETCH(int, lines);
    QFETCH(bool, cellWide);
    model::CellFormat format;
    format.font.colour = kRed;
    format.font.sizePoints = 12;
    format.font.underline = underline;
    format.horizontal = model::HorizontalAlignment::Left;
    // The text is four no-break spaces, so only the underline lines leave red ink.
    const Drawing drawing = draw(textCell(QString(4, QChar(0x00A0))), format);
    const QRect ink = inkOf(drawing.image, isRed);
    QVERIFY(!ink.isNull());
    QVERIFY(drawing.cell.contains(ink));
    // The scan runs 3 pixels inside the ink's left end, where every drawn line is present.
    QCOMPARE(redBandsAt(drawing.image, ink.left() + 3), lines);
    QVERIFY(ink.left() <= drawing.cell.left() + 3);
    // Accounting underlines reach within 3 pixels of the cell's right edge. Others stop before its
    // middle, under the short text.
    if (cellWide)
        QVERIFY(ink.right() >= drawing.cell.right() - 3);
    else
        QVERIFY(ink.right() < drawing.cell.left() + drawing.cell.width() / 2);
}

void CellPainterTest::drawsDiagonals_data()
{
    QTest::addColumn<model::BorderLine>("down");
    QTest::addColumn<model::BorderLine>("up");
    QTest::addColumn<int>("linesAcrossTheMiddle");
    QTest::newRow("down") << model::BorderLine::Thin << model::BorderLine::None << 1;
    QTest::newRow("up") << model::BorderLine::None << model::BorderLine::Medium << 1;
    // Thin lines in both directions cross at the centre, so the middle row meets a single band
    // there.
    QTest::newRow("both") << model::BorderLine::Thin << model::BorderLine::Thin << 1; // they cross there
    // A double diagonal is two thin lines, offset one pixel to each side, and they meet the middle
    // row as two bands.
    QTest::newRow("double down") << model::BorderLine::Double << model::BorderLine::None << 2;
    QTest::newRow("dashed up") << model::BorderLine::None << model::BorderLine::Dashed << 1;
}

void CellPainterTest::drawsDiagonals()
{
    QFETCH(model::BorderLine, down);
    QFETCH(model::BorderLine, up);
    QFETCH(int, linesAcrossTheMiddle);
    model::CellFormat format;
    format.diagonalDown = {down, kRed};
    format.diagonalUp = {up, kRed};
    // The cell has no text, so paintText draws nothing and only the diagonals give ink. The cell
    // is 120 by 60.
    const Drawing drawing = draw(model::Cell{}, format, {}, {120, 60});
    const QRect cell = drawing.cell;
    const QRect ink = inkOf(drawing.image, isRed);
    QVERIFY(cell.contains(ink));
    // Maps fractions of the cell to pixels. For example, at(0.25, 0.25) on the cell at (120, 20)
    // gives (150, 35).
    const auto at = [&cell](double x, double y) {
        return QPoint(cell.left() + int(x * cell.width()), cell.top() + int(y * cell.height()));
    };
    const bool hasDown = down != model::BorderLine::None;
    const bool hasUp = up != model::BorderLine::None;
    // The top-left and bottom-right quarters lie on the down diagonal; the other two lie on the up
    // diagonal.
    QCOMPARE(redNear(drawing.image, at(0.25, 0.25)), hasDown);
    QCOMPARE(redNear(drawing.image, at(0.75, 0.75)), hasDown);
    QCOMPARE(redNear(drawing.image, at(0.25, 0.75)), hasUp);
    QCOMPARE(redNear(drawing.image, at(0.75, 0.25)), hasUp);
    const int middle = cell.top() + cell.height() / 2;
    QCOMPARE(redBandsAlongRow(drawing.image, middle, cell.left(), cell.right()), linesAcrossTheMiddle);
}

void CellPainterTest::shrinksTextToFitNeverUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::newRow("long, general") << QStringLiteral("A rather long heading for a narrow column")
                                   << int(model::HorizontalAlignment::General);
    QTest::newRow("long, centred") << QStringLiteral("A rather long heading for a narrow column")
                                   << int(model::HorizontalAlignment::Centre);
    QTest::newRow("long, right") << QStringLiteral("A rather long heading for a narrow column")
                                 << int(model::HorizontalAlignment::Right);
    // "Fits" is narrower than the cell, so shrinking must leave it alone.
    QTest::newRow("short") << QStringLiteral("Fits") << int(model::HorizontalAlignment::General);
}

void CellPainterTest::shrinksTextToFitNeverUp()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    model::CellFormat format;
    format.font.colour = kRed;
    format.horizontal = static_cast<model::HorizontalAlignment>(alignment);
    const Drawing plain = draw(textCell(text), format);
    format.shrinkToFit = true;
    // The same cell drawn again with shrink-to-fit on, to compare with the plain drawing.
    const Drawing shrunk = draw(textCell(text), format);
    const QRect before = inkOf(plain.image, isRed);
    const QRect after = inkOf(shrunk.image, isRed);
    QVERIFY(!after.isNull());
    // When the plain text is more than 4 pixels narrower than the cell, nothing may change: the
    // images must match pixel for pixel, because text is never scaled up.
    if (before.width() < plain.cell.width() - 4) {
        QCOMPARE(shrunk.image, plain.image);
        return;
    }
    QVERIFY2(shrunk.cell.contains(after), "the shrunk text stays in its cell");
    // Shrinking scales the text by the cell's width over the text's width, so the ink should span
    // at least four-fifths of the cell.
    QVERIFY2(after.width() > shrunk.cell.width() * 4 / 5, "and fills its width");
    // Scaling is uniform, so a narrower text is also shorter.
    QVERIFY(after.height() < before.height());
}

void CellPainterTest::fillsTooWideNumbersWithHashes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<int>("cellWidth");
    // The value "#" means the drawn text must consist only of "#" signs; any other value is a
    // prefix the drawn text must start with.
    QTest::addColumn<QString>("shown"); // "#": only "#" signs
    QTest::addColumn<int>("alignment");
    const int generalAlignment = int(model::HorizontalAlignment::General);
    const int number = int(model::ValueKind::Number);
    const QString general = QStringLiteral("General");
    const QString fixed = QStringLiteral("0");
    const QString date = QStringLiteral("dddd, d mmmm yyyy");
    QTest::newRow("number fits") << number << QStringLiteral("1234") << fixed << 64 << QStringLiteral("1234")
                                 << generalAlignment;
    QTest::newRow("number too wide") << number << QStringLiteral("1234567890123") << fixed << 40 << QStringLiteral("#")
                                     << generalAlignment;
    QTest::newRow("date too wide") << number << QStringLiteral("Wednesday, 30 December 2026") << date << 64
                                   << QStringLiteral("#") << generalAlignment;
    // In a 40-pixel cell, the General number must fall back to fewer digits and show as "0.33".
    QTest::newRow("General in fewer digits")
        << number << QStringLiteral("0.333333333") << general << 40 << QStringLiteral("0.33") << generalAlignment;
    // At 52 pixels, the twelve-digit number fits only in scientific form.
    QTest::newRow("General in scientific")
        << number << QStringLiteral("123456789012") << general << 52 << QStringLiteral("1E+11") << generalAlignment;
    // At 12 pixels, no General form fits, so the cell falls back to "#" signs.
    QTest::newRow("General too narrow for any")
        << number << QStringLiteral("123456789012") << general << 12 << QStringLiteral("#") << generalAlignment;
    QTest::newRow("text runs over") << int(model::ValueKind::Text) << QStringLiteral("1234567890123") << general << 40
                                    << QStringLiteral("1234567890123") << generalAlignment;
    // A fixed-format number that is too wide but centred across a selection is not turned into
    // hashes; it runs past its cell as text does.
    QTest::newRow("number centred across a selection")
        << number << QStringLiteral("1234567890123") << fixed << 40 << QStringLiteral("1234567890123")
        << int(model::HorizontalAlignment::CentreAcrossSelection);
}

// A number too wide shows as "#" signs across its cell (ink from edge to
// edge, none outside), a General one in fewer digits while they fit; text,
// and a number centred across a selection, run past the cell.
void CellPainterTest::fillsTooWideNumbersWithHashes()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, numberFormat);
    QFETCH(int, cellWidth);
    QFETCH(QString, shown);
    QFETCH(int, alignment);
    // Number cells get their value parsed from the text, so the General reformatting has a number
    // to work from.
    model::Cell cell = kind == int(model::ValueKind::Number) ? numberCell(text, text.toDouble()) : textCell(text);
    model::CellFormat format;
    format.font.colour = kRed;
    format.numberFormat = numberFormat;
    format.horizontal = static_cast<model::HorizontalAlignment>(alignment);
    const QString drawn = shownText(cell, format, {}, {cellWidth, 20});
    const Drawing drawing = draw(cell, format, {}, {cellWidth, 20});
    const QRect ink = inkOf(drawing.image, isRed);
    QVERIFY(!ink.isNull());
    const bool inside = drawing.cell.contains(ink);
    if (shown == QStringLiteral("#")) {
        QVERIFY2(!drawn.isEmpty() && drawn == QString(drawn.size(), u'#'), qPrintable(drawn));
        QVERIFY(inside);
        // The hash ink must begin and end close to both cell edges: within the padding plus less
        // than one "#".
        QVERIFY(ink.left() <= drawing.cell.left() + 4 + 6); // less than one "#" from either edge
        QVERIFY(ink.right() >= drawing.cell.right() - 4 - 6);
    } else {
        QVERIFY2(drawn.startsWith(shown), qPrintable(drawn));
        // A shorter form must be drawn with fewer characters than the original text; only rows
        // whose expected text is unchanged may keep its full length.
        QVERIFY2(shown == text || drawn.size() < text.size(), qPrintable(drawn));
        const bool runsOver =
            kind == int(model::ValueKind::Text) || alignment == int(model::HorizontalAlignment::CentreAcrossSelection);
        // Text, and a number centred across a selection, must leave the cell; every other row must
        // stay inside it.
        QCOMPARE(inside, !runsOver);
    }
}

// A painter that flattens the text as a metafile's window can: drawn as
// glyphs, the font engine failed on such ems (SIGSEGV); the painter's
// every form of text (one line, wrapped, turned, in runs) goes through the
// text guard and is drawn as outlines.
void CellPainterTest::survivesAFlatteningPainter_data()
{
    QTest::addColumn<model::CellFormat>("format");
    QTest::addColumn<bool>("runs");
    model::CellFormat plain;
    model::CellFormat wrapped;
    // Each of these formats sends paintText down a different branch: plain single line, wrapped,
    // or rotated.
    wrapped.wrap = true;
    model::CellFormat turned;
    turned.rotation = 30;
    QTest::newRow("one line") << plain << false;
    QTest::newRow("wrapped") << wrapped << false;
    QTest::newRow("turned") << turned << false;
    QTest::newRow("in runs") << plain << true;
}

void CellPainterTest::survivesAFlatteningPainter()
{
    QFETCH(model::CellFormat, format);
    QFETCH(bool, runs);
    QImage image(2000, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    TextWidthMeter meter;
    const CellPainter painter(1, meter);
    QPainter on(&image);
    // Scales 60 times across and 0.08 times down. The 30 by 400 cell becomes 1800 by 32 pixels,
    // and the text is flattened.
    on.scale(60, 0.08);
    std::vector<model::TextRun> textRuns;
    if (runs) {
        model::TextRun run;
        // A run from index 2 sends the text through paintLayout, the rich-text branch.
        run.start = 2;
        run.font.colour = kRed;
        textRuns.push_back(run);
    }
    const model::Cell cell = textCell(QStringLiteral("WWW WWW"));
    // The clip equals the cell, so this test only exercises drawing under the scale; it does not
    // check overflow.
    painter.paintText(on, QRect(0, 0, 30, 400), cell, format, QRect(0, 0, 30, 400), textRuns);
    on.end();
    // The test passes if painting returns and leaves any pixel darker than near-white.
    QVERIFY(!inkOf(image, [](QColor c) { return c.lightness() < 250; }).isNull());
}

QUILLARY_TEST_MAIN(CellPainterTest)
#include "cell_painter_test.moc"
