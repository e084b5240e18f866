#pragma once

#include "components/grid/sheet_grid_core.h"
#include "components/sheet_painter/text_width_meter.h"

#include <QStyledItemDelegate>

namespace quillary::components {

// Paints the cells of the grid's view as a spreadsheet shows them: fills,
// light grid lines (hidden under fills and where text runs over), texts in
// their fonts, colours, alignments, indents and wrapping, texts running into
// empty neighbours, and borders.
//
// Each cell paints only inside its own rectangle, everything that shows
// there included: the part of a neighbour's text that runs over it, and its
// half of each border line (the stronger of the two borders that the cells
// beside an edge give). So any part of the view can be repainted alone, as
// scrolling does, and look the same.
class SheetCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SheetCellDelegate(const SheetGridCore &core, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static void paintSelection(QPainter *painter, const QStyleOptionViewItem &option);
    static void paintBeyondSheet(QPainter *painter, const QStyleOptionViewItem &option, bool gridLines);

    const SheetGridCore &m_core;
    mutable TextWidthMeter m_meter;
};

} // namespace quillary::components
