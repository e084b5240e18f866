#pragma once

#include "model/hyperlink.h"
#include "readers/xls/biff_records.h"

// HLink: a hyperlink over a block of cells (its Hyperlink Object: a URL or
// file moniker, or a location in the workbook), and HLinkTooltip, the text
// shown over it.
namespace quillary::readers::xls {

model::Hyperlink decodeHLink(const BiffRecord &record);

struct HLinkTooltip
{
    model::CellRange range;
    QString text;
};
HLinkTooltip decodeHLinkTooltip(const BiffRecord &record);

} // namespace quillary::readers::xls
