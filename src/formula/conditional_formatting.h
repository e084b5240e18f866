#pragma once

#include "formula/formula_evaluator.h"
#include "model/sheet.h"

#include <QStringList>

namespace quillary::formula {

// Applies the sheet's conditional formats to its cells, once, after
// reading: a cell that rules match gets a format of its own in
// Sheet::formats (its format with the rules' changes), so that whatever
// shows the sheet shows the rules without knowing of them. Rules apply in
// order; a later rule changes only what earlier matching ones left, and
// none after a matching "stop if true" rule applies. Empty positions inside
// the sheet's used rows and columns are tested too (an ISBLANK rule fills
// them); positions past them are not.
//
// Returns what cannot be shown, one sentence per rule: a rule whose formula
// cannot be evaluated (and why), a colour scale, data bar or icon set.
QStringList applyConditionalFormats(model::Sheet &sheet,
                                    const std::function<const model::Sheet *(const QString &)> &otherSheet = {});

// "B2:C10" (A1 notation, from row and column 0); "B2" for one cell.
QString rangeName(const model::CellRange &range);

} // namespace quillary::formula
