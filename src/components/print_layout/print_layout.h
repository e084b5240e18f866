#pragma once

#include "model/page_setup.h"

#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

// Where a sheet's rows and columns go on paper, as a spreadsheet program
// prints them, before anything is drawn: paper, orientation and margins,
// the scale (given, or found to fit N pages wide by M tall), the print
// area, the repeated title rows and columns, manual page breaks and the
// page order. Knows nothing of cells, fonts or painters.
//
// Positions along the sheet are "sheet points": twips / 20 with hidden rows
// and columns counting 0, from the sheet's top-left corner. A page shows
// one band of rows and one band of columns, each a range [from, to) of
// sheet points; a page's band ends after the last whole line that fits,
// or, where a single line (a column wider than the page) does not fit,
// where it meets the page's edge, the next page going on from there.
//
// How to print with it:
//   const PrintLayout layout = layOutPrint(sheet, setup, defaults);
//   for each PageRef in layout.pagesInOrder() (or the refs of the pages
//   that have something on them, put in order with sortPages()):
//       const PagePlacement page = layout.place(ref);
//       draw the sheet's part x in [page.columns.from, page.columns.to),
//       y in [page.rows.from, page.rows.to), scaled by layout.scale, with
//       its top-left at page.bodyOrigin (paper points, from the paper's
//       top-left), clipped to that part;
//       where page.repeatsTitleRows, draw layout.titleRows' part above it
//       (ending at bodyOrigin.y), and titleColumns' part left of it;
//       row and column headings, when layout.headingsShown, go in the
//       strips left of and above those, starting at page.origin.
namespace quillary::components {

// The sheet's geometry: what the layout needs of it.
struct PrintSheet
{
    std::vector<int> columnWidthsTwips; // every column up to the last in use
    std::vector<bool> columnHidden;     // shorter than the widths: the rest show
    std::vector<int> rowHeightsTwips;
    std::vector<bool> rowHidden;
    // The row-number and column-letter strips, in sheet points; printed
    // only where the page setup asks for headings.
    double rowHeadingWidth = 0;
    double columnHeadingHeight = 0;
};

// What to use where the workbook sets nothing.
struct PrintDefaults
{
    model::PaperSize paper{11906, 16838}; // A4, portrait
    double marginInches = 1.0;
    double headerMarginInches = 0.5;
    // Margins of each side in points, where they differ; else marginInches.
    std::optional<QMarginsF> margins;
};

// Lines printed on a page along one direction: the lines at least partly
// in [from, to), in sheet points.
struct PrintBand
{
    int first = 0;
    int last = 0;
    double from = 0;
    double to = 0;

    double length() const { return to - from; }
    friend bool operator==(const PrintBand &, const PrintBand &) = default;
};

// One block of the print area, cut into bands.
struct PrintAreaBands
{
    model::CellRange cells;
    std::vector<PrintBand> rows;
    std::vector<PrintBand> columns;
};

// A page: which block, which band of its rows and of its columns.
struct PageRef
{
    int area = 0;
    int rowBand = 0;
    int columnBand = 0;

    friend bool operator==(const PageRef &, const PageRef &) = default;
};

// Where one page's parts go on its paper, in paper points.
struct PagePlacement
{
    PrintBand rows;
    PrintBand columns;
    bool repeatsTitleRows = false;
    bool repeatsTitleColumns = false;
    QPointF origin;     // top-left of what the page prints: headings, titles and body (centring applied)
    QPointF bodyOrigin; // where (columns.from, rows.from) goes
};

struct PrintLayout
{
    QSizeF paperSize;         // points, as oriented
    QMarginsF margins;        // points
    double headerMargin = 36; // points from the paper's top to the header's top
    double footerMargin = 36; // points from the paper's bottom to the footer's bottom
    double scale = 1;         // paper points per sheet point
    int scalePercent = 100;
    bool headingsShown = false;
    double rowHeadingWidth = 0;            // sheet points, 0 when not shown
    double columnHeadingHeight = 0;        // sheet points, 0 when not shown
    std::optional<PrintBand> titleRows;    // repeated above pages whose rows start after them
    std::optional<PrintBand> titleColumns; // repeated left of pages whose columns start after them
    std::vector<PrintAreaBands> areas;     // in the print area's order; no area when nothing shows
    model::PageOrder order = model::PageOrder::DownThenAcross;
    bool centreHorizontally = false;
    bool centreVertically = false;

    // Every page, in print order: area by area, then down the rows first or
    // across the columns first as `order` says.
    std::vector<PageRef> pagesInOrder() const;
    // Puts pages (say, those with something to print) in print order.
    void sortPages(std::vector<PageRef> &pages) const;
    PagePlacement place(const PageRef &page) const;
};

// At most this many bands in one direction: more only comes from absurd
// sizes or margins (a 65,536-row sheet of tall rows is about 10,000 pages).
constexpr int kMaxPrintBands = 50000;

// Throws model::Error: InvalidArgument when the margins leave no room to
// print on, Overflow past kMaxPrintBands.
PrintLayout layOutPrint(const PrintSheet &sheet, const model::PageSetup &setup, const PrintDefaults &defaults);

} // namespace quillary::components
