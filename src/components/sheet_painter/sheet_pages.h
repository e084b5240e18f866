#pragma once

#include "model/document.h"
#include "model/sheet_view.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace quillary::components {

// At most this many pages for one sheet: a 65,536-row sheet filled across
// 256 wide columns prints on about 35,000 pages; more than this only comes
// from absurd row heights or paper sizes.
constexpr int kMaxSheetPages = 50000;

// What the fields of a page's header and footer show besides the page
// numbers and the sheet's name.
struct SheetPrintInfo
{
    QString filePath;  // the workbook (&F, &Z); empty when there is none
    QDateTime printed; // &D, &T; invalid: the time of the layout
};

// The sheet on pages as a spreadsheet prints it, following the sheet's
// page setup (print_layout.h): paper, orientation, margins, scale or fit
// to pages, print area, repeated title rows and columns, manual breaks,
// page order, centring, grid lines and headings where the sheet asks for
// them, header and footer. Where the sheet's setup gives no paper or
// margins, `defaults` give them. A column or row larger than a page goes
// on over the next pages; a text that a page's edge cuts is drawn in
// pieces, each character on one page; pages with nothing on them are left
// out. The pages share `data`, so they stay valid whatever the grid loads
// later. An empty sheet gives one empty page. Throws model::Error
// (Overflow) past kMaxSheetPages, (InvalidArgument) when the paper leaves
// no room to print on.
// `paper` with the margins a worksheet prints with where its workbook sets
// none: the format's (0.75 inch at the sides, 1 inch at top and bottom),
// whatever the paper. The defaults to pass to layOutSheetPages.
model::PageLayout withWorksheetMargins(model::PageLayout paper);

std::vector<model::Page> layOutSheetPages(std::shared_ptr<const model::SheetView> data,
                                          const model::PageLayout &defaults, const SheetPrintInfo &info = {});

} // namespace quillary::components
