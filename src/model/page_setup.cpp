#include "model/page_setup.h"

#include "model/units.h"

#include <cmath>

namespace quillary::model {

bool PageSetup::isEmpty() const
{
    return !paperCode && !orientation && !scalePercent && !fitTo && !firstPageNumber && !leftMargin && !rightMargin
           && !topMargin && !bottomMargin && !headerMargin && !footerMargin && !centreHorizontally && !centreVertically
           && !printGridLines && !printHeadings && order == PageOrder::DownThenAcross && printArea.empty() && !titleRows
           && !titleColumns && rowBreaks.empty() && columnBreaks.empty() && header.isEmpty() && footer.isEmpty()
           && notes == NotesPrint::None;
}

namespace {

struct PaperEntry
{
    int code;
    double width;
    double height;
    bool millimetres; // else inches
};

// The paper numbers of the Windows printer drivers (DMPAPER_*), as
// spreadsheet files store them, with their portrait sizes.
constexpr PaperEntry kPapers[] = {
    {1, 8.5, 11, false},       // Letter
    {2, 8.5, 11, false},       // Letter small
    {3, 11, 17, false},        // Tabloid
    {4, 17, 11, false},        // Ledger
    {5, 8.5, 14, false},       // Legal
    {6, 5.5, 8.5, false},      // Statement
    {7, 7.25, 10.5, false},    // Executive
    {8, 297, 420, true},       // A3
    {9, 210, 297, true},       // A4
    {10, 210, 297, true},      // A4 small
    {11, 148, 210, true},      // A5
    {12, 257, 364, true},      // B4 (JIS)
    {13, 182, 257, true},      // B5 (JIS)
    {14, 8.5, 13, false},      // Folio
    {15, 215, 275, true},      // Quarto
    {16, 10, 14, false},       // 10 x 14 in
    {17, 11, 17, false},       // 11 x 17 in
    {18, 8.5, 11, false},      // Note
    {19, 3.875, 8.875, false}, // Envelope #9
    {20, 4.125, 9.5, false},   // Envelope #10
    {21, 4.5, 10.375, false},  // Envelope #11
    {22, 4.75, 11, false},     // Envelope #12
    {23, 5, 11.5, false},      // Envelope #14
    {24, 17, 22, false},       // C sheet
    {25, 22, 34, false},       // D sheet
    {26, 34, 44, false},       // E sheet
    {27, 110, 220, true},      // Envelope DL
    {28, 162, 229, true},      // Envelope C5
    {29, 324, 458, true},      // Envelope C3
    {30, 229, 324, true},      // Envelope C4
    {31, 114, 162, true},      // Envelope C6
    {32, 114, 229, true},      // Envelope C65
    {33, 250, 353, true},      // Envelope B4
    {34, 176, 250, true},      // Envelope B5
    {35, 176, 125, true},      // Envelope B6
    {36, 110, 230, true},      // Envelope Italy
    {37, 3.875, 7.5, false},   // Envelope Monarch
    {38, 3.625, 6.5, false},   // Envelope 6 3/4
    {39, 14.875, 11, false},   // US standard fanfold
    {40, 8.5, 12, false},      // German standard fanfold
    {41, 8.5, 13, false},      // German legal fanfold
    {42, 250, 353, true},      // B4 (ISO)
    {43, 100, 148, true},      // Japanese postcard
    {44, 9, 11, false},        // 9 x 11 in
    {45, 10, 11, false},       // 10 x 11 in
    {46, 15, 11, false},       // 15 x 11 in
    {47, 220, 220, true},      // Envelope invite
    {50, 9.5, 12, false},      // Letter extra
    {51, 9.5, 15, false},      // Legal extra
    {52, 11.69, 18, false},    // Tabloid extra
    {53, 236, 322, true},      // A4 extra
    {54, 8.5, 11, false},      // Letter transverse
    {55, 210, 297, true},      // A4 transverse
    {56, 9.5, 12, false},      // Letter extra transverse
    {57, 227, 356, true},      // Super A
    {58, 305, 487, true},      // Super B
    {59, 8.5, 12.69, false},   // Letter plus
    {60, 210, 330, true},      // A4 plus
    {61, 148, 210, true},      // A5 transverse
    {62, 182, 257, true},      // B5 (JIS) transverse
    {63, 322, 445, true},      // A3 extra
    {64, 174, 235, true},      // A5 extra
    {65, 201, 276, true},      // B5 (ISO) extra
    {66, 420, 594, true},      // A2
    {67, 297, 420, true},      // A3 transverse
    {68, 322, 445, true},      // A3 extra transverse
    {70, 105, 148, true},      // A6
};

int twips(double value, bool millimetres)
{
    return int(std::lround(millimetres ? value * kTwipsPerInch / 25.4 : value * kTwipsPerInch));
}

} // namespace

std::optional<PaperSize> paperSizeTwips(int paperCode)
{
    for (const PaperEntry &paper : kPapers) {
        if (paper.code == paperCode)
            return PaperSize{twips(paper.width, paper.millimetres), twips(paper.height, paper.millimetres)};
    }
    return std::nullopt;
}

} // namespace quillary::model
