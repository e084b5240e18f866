#pragma once

#include "model/page_setup.h"
#include "readers/xls/biff_records.h"

#include <optional>
#include <vector>

// The records that say how a sheet prints, and the built-in names
// Print_Area and Print_Titles of the globals, into a model::PageSetup.
namespace quillary::readers::xls {

// Setup: the printer settings. Paper, scale and orientation are undefined
// when fNoPls is set, the orientation alone when fNoOrient is.
struct Setup
{
    quint16 paperSize = 0;          // iPaperSize
    quint16 scale = 100;            // iScale, percent
    qint16 pageStart = 1;           // iPageStart, used when fUsePage is set
    quint16 fitWidth = 1;           // iFitWidth, pages across; 0: as many as it takes
    quint16 fitHeight = 1;          // iFitHeight, pages down
    bool leftToRight = false;       // fLeftToRight: across then down
    bool portrait = true;           // fPortrait
    bool noPrinterSettings = false; // fNoPls
    bool noOrientation = false;     // fNoOrient
    bool usePageStart = false;      // fUsePage
    bool notes = false;             // fNotes: cell notes print
    bool endNotes = false;          // fEndNotes: at the end of the sheet, not where they show
    double headerMargin = 0.5;      // numHdr, inches
    double footerMargin = 0.5;      // numFtr, inches
};
Setup decodeSetup(const BiffRecord &record);

// LeftMargin, RightMargin, TopMargin, BottomMargin: inches.
double decodeMargin(const BiffRecord &record);
// HCenter, VCenter, PrintGrid, PrintRowCol: one 16-bit flag.
bool decodeFlagRecord(const BiffRecord &record);
// WsBool: fFitToPage is bit 8.
constexpr quint16 kWsBoolFitToPage = 0x0100;
quint16 decodeWsBool(const BiffRecord &record);
// HorizontalPageBreaks, VerticalPageBreaks: the first row (column) after
// each break. BIFF8 gives each with the span it applies to, BIFF5 bare.
std::vector<int> decodePageBreaks(const BiffRecord &record, const BiffContext &context);
// Header, Footer: the text with its codes; an empty record is no text.
QString decodeHeaderFooter(const BiffRecord &record, const BiffContext &context);

// An area or cell reference of a name's formula: the cells, and for a 3-D
// reference the sheet (BIFF8: an index into ExternSheet's XTI entries;
// BIFF5: the sheet's index, or -2 for another workbook's).
struct NameArea
{
    static constexpr int kUnknown = -1;
    int xti = kUnknown;
    int sheetIndex = kUnknown;
    model::CellRange range;
};

enum class BuiltInNameKind : quint8 { PrintArea, PrintTitles };

// Lbl with fBuiltin for Print_Area (0x06) or Print_Titles (0x07).
struct BuiltInName
{
    BuiltInNameKind kind = BuiltInNameKind::PrintArea;
    int sheet = 0; // itab: 1 + the sheet's index among all BoundSheet8, 0 for the workbook
    std::vector<NameArea> areas;
};
// Nothing for other names; the areas it can read where the formula holds
// more than area references.
std::optional<BuiltInName> decodeBuiltInName(const BiffRecord &record, const BiffContext &context);

// ExternSheet (BIFF8): per XTI entry, the first sheet it refers to (itabFirst),
// -1 for another workbook's sheet.
std::vector<int> decodeExternSheet(const BiffRecord &record);

// Collects a worksheet's page-setup records and makes them a PageSetup.
class PageSetupReader
{
public:
    explicit PageSetupReader(const BiffContext &context) : m_context(context) {}

    // False for a record that is not about page setup. A damaged page-setup
    // record is left out with a warning: the cells still load.
    bool onRecord(const BiffRecord &record);
    model::PageSetup take();

private:
    void read(const BiffRecord &record);

    BiffContext m_context;
    model::PageSetup m_setup;
    std::optional<Setup> m_printer;
    bool m_fitToPage = false;
};

// Sets the print area and titles from the built-in names that belong to
// the sheet at `sheetIndex` (0-based among all BoundSheet8 records).
void applyBuiltInNames(const std::vector<BuiltInName> &names, const std::vector<int> &externSheets, int sheetIndex,
                       model::PageSetup &setup);

} // namespace quillary::readers::xls
