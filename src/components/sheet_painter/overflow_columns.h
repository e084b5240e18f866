#pragma once

#include "components/sheet_painter/text_width_meter.h"
#include "model/sheet_view.h"

#include <memory>

namespace quillary::components {

// How many columns past the last in use the left-aligned texts that run
// over to the right reach, up to the format's last column: a sheet printed whole (no
// print area) prints them, as spreadsheets do.
int overflowColumns(const model::SheetView &data, TextWidthMeter &meter, double columnWidth);

// The sheet to print: with the columns past the last in use that texts run
// over to where the whole sheet prints.
std::shared_ptr<const model::SheetView> withOverflowColumns(std::shared_ptr<const model::SheetView> data,
                                                            TextWidthMeter &meter);

} // namespace quillary::components
