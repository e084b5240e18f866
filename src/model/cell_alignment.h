#pragma once

#include "model/sheet.h"

#include <QtGlobal>

namespace quillary::model {

// How a cell's format places its value, shared by everything that shows a
// sheet (the grid's view, the pages, the HTML writer's column traits) so
// that all of them agree.

// Where a cell's text goes, with General resolved as a spreadsheet shows
// it: numbers (dates too) right, text left, booleans and errors centred.
// The other kinds map to the nearest of left, centre and right: Fill and
// Justify start at the left, CentreAcrossSelection and Distributed centre.
Qt::Alignment horizontalAlignmentOf(ValueKind kind, const CellFormat &format);
// Justify starts at the top, Distributed centres.
Qt::Alignment verticalAlignmentOf(const CellFormat &format);
inline Qt::Alignment alignmentOf(ValueKind kind, const CellFormat &format)
{
    return horizontalAlignmentOf(kind, format) | verticalAlignmentOf(format);
}

// The text wraps inside its cell: the format says so, or Justify and
// Distributed, which always wrap.
bool wrapsText(const CellFormat &format);

// The text colour of a cell: its number format's colour ([Red]) if any,
// else its font's.
inline Rgb textColourOf(const Cell *cell, const CellFormat &format)
{
    return cell && cell->formatColour ? *cell->formatColour : format.font.colour;
}

} // namespace quillary::model
