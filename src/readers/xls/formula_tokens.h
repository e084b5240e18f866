#pragma once

#include "model/conditional_format.h"
#include "readers/xls/biff_cursor.h"

#include <QStringList>

namespace quillary::readers::xls {

// What a formula's references are read against: the cell relative
// references of ptgRef and ptgArea count from (ptgRefN and ptgAreaN store
// offsets already), and the sheets 3-D references name.
struct FormulaContext
{
    int anchorRow = 0;
    int anchorColumn = 0;
    // By XTI index (ExternSheet): the sheet's name, empty for a sheet of
    // another workbook.
    QStringList externSheetNames;
};

// A BIFF8 formula (rgce) of `size` bytes at the cursor, in reverse Polish
// order as the file stores it. A token this reader does not know ends the
// formula with an Unknown token (and the cursor skips to the formula's end);
// a formula running past its record throws as the cursor does.
model::FormulaTokens readFormulaTokens(BiffCursor &in, qsizetype size, const FormulaContext &context);

// The name of a built-in function by its index (iftab), and how many
// arguments a fixed-argument call (ptgFunc) takes; an empty name for an
// index this reader does not know.
struct BuiltInFunction
{
    const char *name = "";
    int arguments = 0;
};
BuiltInFunction builtInFunction(quint16 index);

} // namespace quillary::readers::xls
