#pragma once

// Builds sheets by hand for tests and benchmarks (header only; not part of
// the library).

#include "model/sheet.h"
#include "model/sheet_view.h"

#include <algorithm>
#include <map>
#include <memory>

namespace quillary::model::testing {

class SheetBuilder
{
public:
    SheetBuilder(int rows, int columns)
    {
        m_sheet.rowCount = rows;
        m_sheet.columnCount = columns;
        m_sheet.defaultFont.name = QStringLiteral("Arial");
        m_sheet.formats.emplace_back();
        m_sheet.formats.front().font = m_sheet.defaultFont;
        m_sheet.rows.resize(static_cast<size_t>(rows));
        m_sheet.columnWidthsTwips.assign(static_cast<size_t>(columns), 960);
        m_sheet.columnHidden.assign(static_cast<size_t>(columns), false);
        m_sheet.rowHeightsTwips.assign(static_cast<size_t>(rows), 255);
        m_sheet.rowHidden.assign(static_cast<size_t>(rows), false);
    }

    // A new format (index into the sheet's formats), starting from the default.
    quint32 addFormat(const CellFormat &format)
    {
        m_sheet.formats.push_back(format);
        return static_cast<quint32>(m_sheet.formats.size() - 1);
    }
    CellFormat defaultFormat() const { return m_sheet.formats.front(); }

    SheetBuilder &cell(int row, int column, ValueKind kind, const QString &text, quint32 format = 0, double number = 0)
    {
        Cell cell;
        cell.column = column;
        cell.kind = kind;
        cell.text = text;
        cell.format = format;
        cell.number = number;
        m_sheet.rows[static_cast<size_t>(row)].push_back(cell);
        return *this;
    }
    SheetBuilder &text(int row, int column, const QString &text, quint32 format = 0)
    {
        return cell(row, column, ValueKind::Text, text, format);
    }
    SheetBuilder &number(int row, int column, double value, quint32 format = 0)
    {
        return cell(row, column, ValueKind::Number, QString::number(value), format, value);
    }
    SheetBuilder &blank(int row, int column, quint32 format)
    {
        return cell(row, column, ValueKind::Empty, QString(), format);
    }
    SheetBuilder &merge(int firstRow, int firstColumn, int lastRow, int lastColumn)
    {
        m_sheet.merged.push_back({firstRow, lastRow, firstColumn, lastColumn});
        return *this;
    }
    SheetBuilder &columnWidth(int column, int twips)
    {
        m_sheet.columnWidthsTwips[static_cast<size_t>(column)] = twips;
        return *this;
    }
    SheetBuilder &rowHeight(int row, int twips)
    {
        m_sheet.rowHeightsTwips[static_cast<size_t>(row)] = twips;
        return *this;
    }
    SheetBuilder &hideColumn(int column)
    {
        m_sheet.columnHidden[static_cast<size_t>(column)] = true;
        return *this;
    }
    SheetBuilder &hideRow(int row)
    {
        m_sheet.rowHidden[static_cast<size_t>(row)] = true;
        return *this;
    }
    // Traits that the view gives column `column` whatever its cells are.
    SheetBuilder &columnTraits(int column, int alignment, int valueKind = 0)
    {
        m_traits[column] = ColumnTraits{alignment, valueKind};
        return *this;
    }
    Sheet &sheet() { return m_sheet; }

    Sheet build() const
    {
        Sheet sheet = m_sheet;
        for (auto &row : sheet.rows) {
            std::stable_sort(row.begin(), row.end(), [](const Cell &a, const Cell &b) { return a.column < b.column; });
        }
        return sheet;
    }

    std::shared_ptr<SheetView> buildView() const
    {
        std::shared_ptr<SheetView> view = SheetView::build(build());
        for (const auto &[column, traits] : m_traits)
            view->setColumnTraits(column, traits);
        return view;
    }

private:
    Sheet m_sheet;
    std::map<int, ColumnTraits> m_traits;
};

} // namespace quillary::model::testing
