/*
 * Turns a Sheet as read into a SheetView whose extent, row order and per-column vectors can be
 * relied on, then indexes its merged blocks and works out each column's shared alignment and value
 * kind. build normalises in a fixed order: it clamps the counts, fills in formats, trims and sorts
 * rows, and sizes and clamps widths and heights. Only then does it store the sheet and derive the
 * index and traits from the stored copy. formatAt resolves a format with fallbacks, and the two
 * setters change a column only inside the extent.
 */
#include "model/sheet_view.h"

#include "model/cell_alignment.h"

#include <QLocale>

#include <algorithm>

namespace quillary::model {

namespace {

// Pads with fill or cuts off, so the vector ends up exactly count long.
template <typename T> void fitSize(std::vector<T> &values, int count, T fill)
{
    values.resize(static_cast<size_t>(count), fill);
}

// A column's alignment code of one cell: left, centre, right in groups of
// three, each group top, middle, bottom.
int alignmentCode(ValueKind kind, const CellFormat &format)
{
    const Qt::Alignment horizontal = horizontalAlignmentOf(kind, format);
    const Qt::Alignment vertical = verticalAlignmentOf(format);
    // Anything neither left nor centred counts as right; for example, centre and bottom gives 1 *
    // 3 + 2 = 5.
    const int group = horizontal == Qt::AlignLeft ? 0 : horizontal == Qt::AlignHCenter ? 1 : 2;
    const int place = vertical == Qt::AlignTop ? 0 : vertical == Qt::AlignVCenter ? 1 : 2;
    return group * 3 + place;
}

bool isNumberText(const QString &text)
{
    bool ok = false;
    // The C locale makes a text read as a number the same way whatever the user's locale is.
    QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// One pass over the cells: a column keeps an alignment code while every
// non-empty cell agrees on it, and a value kind while every non-empty cell
// is of it.
std::vector<ColumnTraits> columnTraitsOf(const Sheet &sheet)
{
    struct Tally
    {
        int cells = 0;
        int alignment = -1;
        bool mixed = false;
        bool allDates = true;
        bool allNumericBooleans = true;
    };
    std::vector<Tally> tallies(static_cast<size_t>(sheet.columnCount));
    for (const auto &row : sheet.rows) {
        for (const Cell &cell : row) {
            // Skipping columns outside the extent keeps the tallies index in range.
            if (cell.kind == ValueKind::Empty || cell.column < 0 || cell.column >= sheet.columnCount)
                continue;
            const CellFormat &format = sheet.formatOf(cell);
            Tally &tally = tallies[static_cast<size_t>(cell.column)];
            const int code = alignmentCode(cell.kind, format);
            // The first cell sets the code; any later cell that differs marks the column mixed for
            // good.
            if (tally.cells++ == 0)
                tally.alignment = code;
            else if (tally.alignment != code)
                tally.mixed = true;
            if (cell.kind != ValueKind::Number || !format.isDateFormat)
                tally.allDates = false;
            // The HTML writer turns a boolean column's texts into "Y" or
            // nothing by their numeric value: only a column whose booleans
            // all show as numbers keeps its texts that way.
            if (tally.allNumericBooleans && (cell.kind != ValueKind::Boolean || !isNumberText(cell.text)))
                tally.allNumericBooleans = false;
        }
    }
    std::vector<ColumnTraits> traits(tallies.size());
    for (size_t c = 0; c < tallies.size(); ++c) {
        const Tally &tally = tallies[c];
        // A column with no non-empty cell keeps default traits.
        if (tally.cells == 0)
            continue;
        if (!tally.mixed)
            traits[c].alignment = tally.alignment;
        if (tally.allDates)
            traits[c].valueKind = ColumnTraits::kDateKind;
        else if (tally.allNumericBooleans)
            traits[c].valueKind = ColumnTraits::kBooleanKind;
    }
    return traits;
}

} // namespace

std::shared_ptr<SheetView> SheetView::build(Sheet sheet)
{
    auto view = std::make_shared<SheetView>();
    // Clamped first, because every vector below is sized from these counts.
    sheet.rowCount = std::clamp(sheet.rowCount, 0, kMaxRows);
    sheet.columnCount = std::clamp(sheet.columnCount, 0, kMaxColumns);
    // Keeps the at-least-one-format rule that Sheet::formats states.
    if (sheet.formats.empty())
        sheet.formats.emplace_back();
    if (sheet.rows.size() > static_cast<size_t>(sheet.rowCount))
        sheet.rows.resize(static_cast<size_t>(sheet.rowCount));
    for (auto &row : sheet.rows) {
        const auto byColumn = [](const Cell &a, const Cell &b) { return a.column < b.column; };
        // cellAt binary-searches each row, so cells must be in column order; a stable sort keeps
        // file order among equal columns, and lower_bound then finds the first of them.
        if (!std::is_sorted(row.begin(), row.end(), byColumn))
            std::stable_sort(row.begin(), row.end(), byColumn);
    }
    fitSize(sheet.columnWidthsTwips, sheet.columnCount, kDefaultColumnWidthTwips);
    fitSize(sheet.columnHidden, sheet.columnCount, false);
    fitSize(sheet.rowHeightsTwips, sheet.rowCount, kDefaultRowHeightTwips);
    fitSize(sheet.rowHidden, sheet.rowCount, false);
    for (int &width : sheet.columnWidthsTwips)
        width = std::clamp(width, 0, kMaxColumnWidthTwips);
    for (int &height : sheet.rowHeightsTwips)
        height = std::clamp(height, 0, kMaxRowHeightTwips);

    view->m_sheet = std::move(sheet);
    // Built from the stored sheet, after the move, so it sees the clamped counts.
    view->m_merges = MergedBlockIndex(view->m_sheet.merged, view->m_sheet.rowCount, view->m_sheet.columnCount);
    view->m_columns = columnTraitsOf(view->m_sheet);
    // Cells with no record and no row or column format show in the workbook's default font.
    view->m_defaultFormat.font = view->m_sheet.defaultFont;
    return view;
}

const CellFormat &SheetView::formatAt(int row, int column, const Cell *cell) const
{
    if (cell)
        return m_sheet.formatOf(*cell);
    // A missing vector entry, an empty entry or an index past the formats all count as no format.
    const auto lookUp = [this](const std::vector<std::optional<quint32>> &formats, int at) -> const CellFormat * {
        if (at < 0 || static_cast<size_t>(at) >= formats.size())
            return nullptr;
        const std::optional<quint32> &index = formats[static_cast<size_t>(at)];
        if (!index || *index >= m_sheet.formats.size())
            return nullptr;
        return &m_sheet.formats[*index];
    };
    if (const CellFormat *format = lookUp(m_sheet.rowFormats, row))
        return *format;
    if (const CellFormat *format = lookUp(m_sheet.columnFormats, column))
        return *format;
    return m_defaultFormat;
}

void SheetView::setColumnWidthTwips(int column, int twips)
{
    // A column outside the extent is ignored, and the width is clamped as build clamps it.
    if (column >= 0 && column < columnCount())
        m_sheet.columnWidthsTwips[static_cast<size_t>(column)] = std::clamp(twips, 0, kMaxColumnWidthTwips);
}

void SheetView::setColumnTraits(int column, ColumnTraits traits)
{
    if (column >= 0 && column < columnCount())
        m_columns[static_cast<size_t>(column)] = traits;
}

} // namespace quillary::model
