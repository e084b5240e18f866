#pragma once

#include "model/page_setup.h"

#include <QString>

#include <optional>
#include <vector>

// A1-style references as SpreadsheetML writes them: cells ("B7", "$B$7"),
// ranges ("A1:C3"), whole rows ("$1:$2") and columns ("$A:$B"), and the
// areas of a defined name ("'My sheet'!$A$1:$C$9,Sheet2!$1:$1").
namespace quillary::readers::xlsx {

// The format's grid: 1,048,576 rows by 16,384 columns.
constexpr int kMaxRows = 1 << 20;
constexpr int kMaxColumns = 1 << 14;

struct CellPosition
{
    int row = 0; // from 0
    int column = 0;
};

// The cell that `reference` names; nothing where it is not a cell
// reference or lies outside the grid. Row or column may be left out
// ("C", "7") where `partial` allows it: then -1.
std::optional<CellPosition> parseCellReference(QStringView reference, bool partial = false);
std::optional<CellPosition> parseCellReference(QByteArrayView reference, bool partial = false);

// "A1:C3", "B2" (one cell), "$1:$3" (whole rows), "$A:$B" (whole columns).
std::optional<model::CellRange> parseRange(QStringView reference);

// One area of a defined name: the sheet it names (empty where it names none).
struct NameArea
{
    QString sheet;
    model::CellRange range;
};
// The areas of a defined name's formula, those it can read.
std::vector<NameArea> parseNameAreas(QStringView formula);

} // namespace quillary::readers::xlsx
