#pragma once

#include "model/conditional_format.h"
#include "readers/xls/biff_records.h"
#include "readers/xls/formula_tokens.h"
#include "readers/xls/palette.h"

#include <vector>

// The conditional-format records of a worksheet: CondFmt (and CondFmt12,
// which newer writers put beside it) names the ranges, each CF (CF12) after
// it one rule, with the formulas that test the cells and the differential
// format (DXFN) that a matching cell takes.
namespace quillary::readers::xls {

// CondFmt, CondFmt12: the ranges (sqref) the rules after it apply to.
std::vector<model::CellRange> decodeCondFmt(const BiffRecord &record);

// CF, CF12: one rule, its colours looked up in `palette`, its formulas read
// against `context` (the anchor is the top-left cell of the CondFmt's first
// range). Colour scales, data bars, icon sets and filters (CF12) come back
// with their kind and no format.
model::ConditionalRule decodeCf(const BiffRecord &record, const FormulaContext &context, const Palette &palette);

} // namespace quillary::readers::xls
