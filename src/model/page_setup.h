#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace quillary::model {

enum class PageOrientation : quint8 { Portrait, Landscape };

// The order in which pages are numbered and printed when a sheet is more
// than one page wide and tall.
enum class PageOrder : quint8 { DownThenAcross, AcrossThenDown };

// A block of cells, both ends included; rows and columns count from 0.
struct CellRange
{
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;

    friend bool operator==(const CellRange &, const CellRange &) = default;
};

// A run of whole rows or whole columns, both ends included.
struct LineSpan
{
    int first = 0;
    int last = 0;

    friend bool operator==(const LineSpan &, const LineSpan &) = default;
};

// Print on as many pages as it takes, but no more than `wide` across and
// `tall` down; 0 leaves that direction free.
struct FitToPages
{
    int wide = 1;
    int tall = 1;

    friend bool operator==(const FitToPages &, const FitToPages &) = default;
};

// Where a sheet's cell notes print: not at all, where the sheet shows them
// (shown notes only), or after the sheet (every note with its cell).
enum class NotesPrint : quint8 { None, AsDisplayed, AtEnd };

// What a worksheet prints with where its workbook has no print records: the
// format's defaults, in inches.
constexpr double kDefaultSideMarginInches = 0.75;
constexpr double kDefaultTopBottomMarginInches = 1.0;
constexpr double kDefaultHeaderFooterMarginInches = 0.5;

// How the workbook's author set a sheet up for printing. A value the
// workbook does not give (or gives as undefined) is empty, so that whoever
// prints chooses its own default there.
struct PageSetup
{
    std::optional<int> paperCode; // the printer-driver paper number: 1 Letter, 9 A4 ... (see paperSizeTwips)
    std::optional<PageOrientation> orientation;
    std::optional<int> scalePercent; // 10 to 400
    std::optional<FitToPages> fitTo; // set: scale to fit, scalePercent is not used
    std::optional<int> firstPageNumber;

    // Inches, as the workbook gives them.
    std::optional<double> leftMargin;
    std::optional<double> rightMargin;
    std::optional<double> topMargin;
    std::optional<double> bottomMargin;
    std::optional<double> headerMargin; // from the page's top edge to the header
    std::optional<double> footerMargin; // from the page's bottom edge to the footer

    bool centreHorizontally = false;
    bool centreVertically = false;
    // Empty when the workbook has no PRINTGRIDLINES record: the sheet then
    // prints without grid lines, as the format's default says.
    std::optional<bool> printGridLines;
    bool printHeadings = false; // row numbers and column letters
    NotesPrint notes = NotesPrint::None;
    PageOrder order = PageOrder::DownThenAcross;

    // Empty: the whole sheet. More than one block prints each on its own pages.
    std::vector<CellRange> printArea;
    std::optional<LineSpan> titleRows;    // printed at the top of every page
    std::optional<LineSpan> titleColumns; // printed at the left of every page

    // Manual page breaks: the first row (column) of a new page, ascending.
    std::vector<int> rowBreaks;
    std::vector<int> columnBreaks;

    // With their "&L", "&P" ... codes; see model/header_footer.h.
    QString header;
    QString footer;

    // True when the workbook sets nothing of the above.
    bool isEmpty() const;
};

// Width and height of a paper, portrait, in twips.
struct PaperSize
{
    int widthTwips = 0;
    int heightTwips = 0;
};

// The size of a printer-driver paper number, or nothing for an unknown one.
std::optional<PaperSize> paperSizeTwips(int paperCode);

} // namespace quillary::model
