#include "components/grid_view/sheet_table_model.h"

#include "components/sheet_painter/cell_style.h"

#include <algorithm>

namespace quillary::components {

SheetTableModel::SheetTableModel(const SheetGridCore &core, QObject *parent) : QAbstractTableModel(parent), m_core(core)
{}

int SheetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_empty ? 0 : std::max(m_core.RowCount(), m_minimumRows);
}

int SheetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_empty ? 0 : std::max(m_core.ColumnCount(), m_minimumColumns);
}

QVariant SheetTableModel::data(const QModelIndex &index, int role) const
{
    const model::SheetView &data = m_core.sheetView();
    if (!index.isValid() || !data.containsCell(index.row(), index.column()))
        return {};
    const model::Cell *cell = data.sheet().cellAt(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole: return cell ? cell->text : QString();
    case Qt::FontRole: return toQFont(data.formatAt(index.row(), index.column(), cell).font);
    case Qt::ForegroundRole: return toQColor(textColourOf(cell, data.formatAt(index.row(), index.column(), cell)));
    case Qt::BackgroundRole: {
        const model::CellFormat &format = data.formatAt(index.row(), index.column(), cell);
        return format.fill ? QVariant(toQColor(*format.fill)) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const model::ValueKind kind = cell ? cell->kind : model::ValueKind::Empty;
        return QVariant::fromValue(alignmentOf(kind, data.formatAt(index.row(), index.column(), cell)));
    }
    default: return {};
    }
}

QVariant SheetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    return columnName(section);
}

Qt::ItemFlags SheetTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QString SheetTableModel::columnName(int column)
{
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// A header bar keeps its sections' sizes and hidden flags through a reset
// when the count stays the same. Passing through an empty table makes the
// views' headers drop their sections and make new ones of the default size,
// so nothing of the previous sheet's layout remains; both steps are O(sections).
void SheetTableModel::reset()
{
    beginResetModel();
    m_empty = true;
    endResetModel();
    beginResetModel();
    m_empty = false;
    endResetModel();
}

void SheetTableModel::setMinimumExtent(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    const int oldRows = rowCount();
    const int newRows = m_empty ? 0 : std::max(m_core.RowCount(), rows);
    if (newRows > oldRows)
        beginInsertRows({}, oldRows, newRows - 1);
    else if (newRows < oldRows)
        beginRemoveRows({}, newRows, oldRows - 1);
    m_minimumRows = rows;
    if (newRows > oldRows)
        endInsertRows();
    else if (newRows < oldRows)
        endRemoveRows();

    const int oldColumns = columnCount();
    const int newColumns = m_empty ? 0 : std::max(m_core.ColumnCount(), columns);
    if (newColumns > oldColumns)
        beginInsertColumns({}, oldColumns, newColumns - 1);
    else if (newColumns < oldColumns)
        beginRemoveColumns({}, newColumns, oldColumns - 1);
    m_minimumColumns = columns;
    if (newColumns > oldColumns)
        endInsertColumns();
    else if (newColumns < oldColumns)
        endRemoveColumns();
}

} // namespace quillary::components
