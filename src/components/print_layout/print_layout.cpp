#include "components/print_layout/print_layout.h"

#include "model/error.h"
#include "model/units.h"

#include <QRectF>

#include <algorithm>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

namespace {

// Rounding slack when lines are matched to the paper.
constexpr double kSlack = 1e-6;
// Fit to pages tries scales from here up to 100 %, as spreadsheet programs do.
constexpr int kMinFitPercent = 10;
// Title rows or columns are repeated only where they leave at least this
// share of the page to the rest of the sheet.
constexpr double kMinBodyShare = 0.25;
// Margins that leave less than this (points) either way give way to the
// defaults: a damaged file's margins must not make a page per pixel.
constexpr double kMinRoom = 72;

// The start of every line and the end of the last, in sheet points.
std::vector<double> edgesOf(const std::vector<int> &sizesTwips, const std::vector<bool> &hidden)
{
    std::vector<double> edges(sizesTwips.size() + 1, 0);
    for (size_t i = 0; i < sizesTwips.size(); ++i) {
        const bool shows = !(i < hidden.size() && hidden[i]) && sizesTwips[i] > 0;
        edges[i + 1] = edges[i] + (shows ? model::twipsToPoints(sizesTwips[i]) : 0.0);
    }
    return edges;
}

// Lines `first` to `last` cut into pages of `room` sheet points: whole
// lines while they fit, a line larger than the room cut at the page's edge
// and continued on the next page, a new page at each manual break. Pages
// after the title lines leave room for them.
std::vector<PrintBand> bandsOf(const std::vector<double> &edges, int first, int last, double room,
                               const std::optional<PrintBand> &titles, const std::vector<int> &breaks)
{
    std::vector<PrintBand> bands;
    double position = edges[static_cast<size_t>(first)];
    const double end = edges[static_cast<size_t>(last) + 1];
    int line = first;
    auto edge = [&](int i) { return edges[static_cast<size_t>(i)]; };
    while (position < end - kSlack) {
        // Hidden lines (no length) before the page's first shown line.
        while (edge(line + 1) <= position + kSlack)
            ++line;
        const double limit = position + room - (titles && line > titles->last ? titles->length() : 0);
        const auto nextBreak = std::upper_bound(breaks.begin(), breaks.end(), line);
        const int stop = nextBreak != breaks.end() && *nextBreak <= last ? *nextBreak : last + 1;
        PrintBand band{line, line, position, 0};
        if (edge(line + 1) > limit + kSlack) {
            band.to = limit;
        } else {
            int j = line;
            while (j + 1 < stop && edge(j + 2) <= limit + kSlack)
                ++j;
            band.to = edge(j + 1);
            // Hidden lines at the end belong to the next page.
            while (j > line && edge(j) >= band.to - kSlack)
                --j;
            band.last = j;
        }
        bands.push_back(band);
        if (bands.size() > static_cast<size_t>(kMaxPrintBands))
            throw Error(ErrorCode::Overflow, {},
                        QStringLiteral("The sheet would print more than %1 pages across or down.").arg(kMaxPrintBands));
        position = band.to;
    }
    return bands;
}

std::optional<PrintBand> titleBand(const std::optional<model::LineSpan> &span, const std::vector<double> &edges)
{
    const int count = static_cast<int>(edges.size()) - 1;
    if (!span || span->first > span->last || span->first >= count || span->last < 0)
        return std::nullopt;
    const int first = std::max(span->first, 0);
    const int last = std::min(span->last, count - 1);
    const PrintBand band{first, last, edges[static_cast<size_t>(first)], edges[static_cast<size_t>(last) + 1]};
    if (band.length() <= kSlack)
        return std::nullopt;
    return band;
}

double inchesToPoints(double inches)
{
    return inches * model::kPointsPerInch;
}

struct Geometry
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<model::CellRange> areas;
};

// Pages across and down of every block at a scale; the most of any block.
std::pair<qsizetype, qsizetype> pagesAt(const Geometry &sheet, const PrintLayout &layout, QSizeF printable,
                                        double scale)
{
    const double roomX = printable.width() / scale - layout.rowHeadingWidth;
    const double roomY = printable.height() / scale - layout.columnHeadingHeight;
    qsizetype across = 0;
    qsizetype down = 0;
    for (const model::CellRange &area : sheet.areas) {
        across = std::max(
            across,
            qsizetype(bandsOf(sheet.x, area.firstColumn, area.lastColumn, roomX, layout.titleColumns, {}).size()));
        down = std::max(down,
                        qsizetype(bandsOf(sheet.y, area.firstRow, area.lastRow, roomY, layout.titleRows, {}).size()));
    }
    return {across, down};
}

// The largest whole percentage up to 100 at which every block fits the
// pages asked for (0: any number that way); the smallest when none does.
int fitPercent(const Geometry &sheet, const PrintLayout &layout, QSizeF printable, model::FitToPages fit)
{
    auto fits = [&](int percent) {
        try {
            const auto [across, down] = pagesAt(sheet, layout, printable, percent / 100.0);
            return (fit.wide <= 0 || across <= fit.wide) && (fit.tall <= 0 || down <= fit.tall);
        } catch (const Error &) {
            return false; // too many pages
        }
    };
    if (fits(100))
        return 100;
    int low = kMinFitPercent; // the answer is at least this
    int high = 100;           // and below this
    if (!fits(low))
        return low;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

} // namespace

std::vector<PageRef> PrintLayout::pagesInOrder() const
{
    std::vector<PageRef> pages;
    for (size_t a = 0; a < areas.size(); ++a) {
        const int rows = static_cast<int>(areas[a].rows.size());
        const int columns = static_cast<int>(areas[a].columns.size());
        for (int outer = 0; outer < (order == model::PageOrder::DownThenAcross ? columns : rows); ++outer) {
            for (int inner = 0; inner < (order == model::PageOrder::DownThenAcross ? rows : columns); ++inner) {
                if (order == model::PageOrder::DownThenAcross)
                    pages.push_back({static_cast<int>(a), inner, outer});
                else
                    pages.push_back({static_cast<int>(a), outer, inner});
            }
        }
    }
    return pages;
}

void PrintLayout::sortPages(std::vector<PageRef> &pages) const
{
    const bool down = order == model::PageOrder::DownThenAcross;
    std::sort(pages.begin(), pages.end(), [down](const PageRef &a, const PageRef &b) {
        if (a.area != b.area)
            return a.area < b.area;
        if (down)
            return std::pair(a.columnBand, a.rowBand) < std::pair(b.columnBand, b.rowBand);
        return std::pair(a.rowBand, a.columnBand) < std::pair(b.rowBand, b.columnBand);
    });
}

PagePlacement PrintLayout::place(const PageRef &ref) const
{
    const PrintAreaBands &area = areas.at(static_cast<size_t>(ref.area));
    PagePlacement page;
    page.rows = area.rows.at(static_cast<size_t>(ref.rowBand));
    page.columns = area.columns.at(static_cast<size_t>(ref.columnBand));
    page.repeatsTitleRows = titleRows && page.rows.first > titleRows->last;
    page.repeatsTitleColumns = titleColumns && page.columns.first > titleColumns->last;
    const double left = rowHeadingWidth + (page.repeatsTitleColumns ? titleColumns->length() : 0);
    const double top = columnHeadingHeight + (page.repeatsTitleRows ? titleRows->length() : 0);
    const QRectF printable = QRectF(QPointF(0, 0), paperSize).marginsRemoved(margins);
    const double width = (left + page.columns.length()) * scale;
    const double height = (top + page.rows.length()) * scale;
    page.origin = printable.topLeft();
    if (centreHorizontally)
        page.origin.rx() += std::max(0.0, (printable.width() - width) / 2);
    if (centreVertically)
        page.origin.ry() += std::max(0.0, (printable.height() - height) / 2);
    page.bodyOrigin = page.origin + QPointF(left * scale, top * scale);
    return page;
}

PrintLayout layOutPrint(const PrintSheet &sheet, const model::PageSetup &setup, const PrintDefaults &defaults)
{
    PrintLayout layout;
    const model::PaperSize paper =
        setup.paperCode ? model::paperSizeTwips(*setup.paperCode).value_or(defaults.paper) : defaults.paper;
    layout.paperSize = QSizeF(model::twipsToPoints(paper.widthTwips), model::twipsToPoints(paper.heightTwips));
    if (setup.orientation == model::PageOrientation::Landscape)
        layout.paperSize.transpose();

    const double all = inchesToPoints(defaults.marginInches);
    const QMarginsF fallback = defaults.margins.value_or(QMarginsF(all, all, all, all));
    auto margin = [&](const std::optional<double> &inches, double otherwise) {
        return inches ? inchesToPoints(*inches) : otherwise;
    };
    layout.margins =
        QMarginsF(margin(setup.leftMargin, fallback.left()), margin(setup.topMargin, fallback.top()),
                  margin(setup.rightMargin, fallback.right()), margin(setup.bottomMargin, fallback.bottom()));
    QSizeF printable = QRectF(QPointF(0, 0), layout.paperSize).marginsRemoved(layout.margins).size();
    if (!(printable.width() >= kMinRoom && printable.height() >= kMinRoom)) {
        layout.margins = fallback;
        printable = QRectF(QPointF(0, 0), layout.paperSize).marginsRemoved(layout.margins).size();
        if (!(printable.width() > 0 && printable.height() > 0))
            throw Error(ErrorCode::InvalidArgument, {}, QStringLiteral("The paper leaves no room to print on."));
    }
    layout.headerMargin = inchesToPoints(setup.headerMargin.value_or(defaults.headerMarginInches));
    layout.footerMargin = inchesToPoints(setup.footerMargin.value_or(defaults.headerMarginInches));
    layout.order = setup.order;
    layout.centreHorizontally = setup.centreHorizontally;
    layout.centreVertically = setup.centreVertically;
    layout.headingsShown = setup.printHeadings;
    if (setup.printHeadings) {
        layout.rowHeadingWidth = std::max(0.0, sheet.rowHeadingWidth);
        layout.columnHeadingHeight = std::max(0.0, sheet.columnHeadingHeight);
    }

    Geometry geometry{
        edgesOf(sheet.columnWidthsTwips, sheet.columnHidden), edgesOf(sheet.rowHeightsTwips, sheet.rowHidden), {}};
    const int rowCount = static_cast<int>(sheet.rowHeightsTwips.size());
    const int columnCount = static_cast<int>(sheet.columnWidthsTwips.size());
    std::vector<model::CellRange> wanted = setup.printArea;
    if (wanted.empty())
        wanted.push_back({0, rowCount - 1, 0, columnCount - 1});
    for (model::CellRange area : wanted) {
        area.firstRow = std::max(area.firstRow, 0);
        area.firstColumn = std::max(area.firstColumn, 0);
        area.lastRow = std::min(area.lastRow, rowCount - 1);
        area.lastColumn = std::min(area.lastColumn, columnCount - 1);
        if (area.firstRow > area.lastRow || area.firstColumn > area.lastColumn)
            continue;
        // A block of hidden lines only prints nothing.
        if (geometry.x[size_t(area.lastColumn) + 1] - geometry.x[size_t(area.firstColumn)] <= kSlack
            || geometry.y[size_t(area.lastRow) + 1] - geometry.y[size_t(area.firstRow)] <= kSlack)
            continue;
        geometry.areas.push_back(area);
    }

    layout.titleRows = titleBand(setup.titleRows, geometry.y);
    layout.titleColumns = titleBand(setup.titleColumns, geometry.x);

    if (setup.fitTo)
        layout.scalePercent = fitPercent(geometry, layout, printable, *setup.fitTo);
    else
        layout.scalePercent = std::clamp(setup.scalePercent.value_or(100), 10, 400);
    layout.scale = layout.scalePercent / 100.0;

    const double roomX = printable.width() / layout.scale - layout.rowHeadingWidth;
    const double roomY = printable.height() / layout.scale - layout.columnHeadingHeight;
    if (layout.titleRows && layout.titleRows->length() > (1 - kMinBodyShare) * roomY)
        layout.titleRows.reset();
    if (layout.titleColumns && layout.titleColumns->length() > (1 - kMinBodyShare) * roomX)
        layout.titleColumns.reset();
    // Fit to pages leaves out the manual breaks, as spreadsheet programs do.
    const std::vector<int> noBreaks;
    const std::vector<int> &rowBreaks = setup.fitTo ? noBreaks : setup.rowBreaks;
    const std::vector<int> &columnBreaks = setup.fitTo ? noBreaks : setup.columnBreaks;
    for (const model::CellRange &area : geometry.areas) {
        PrintAreaBands bands;
        bands.cells = area;
        bands.rows = bandsOf(geometry.y, area.firstRow, area.lastRow, roomY, layout.titleRows, rowBreaks);
        bands.columns =
            bandsOf(geometry.x, area.firstColumn, area.lastColumn, roomX, layout.titleColumns, columnBreaks);
        layout.areas.push_back(std::move(bands));
    }
    return layout;
}

} // namespace quillary::components
