#include "components/grid/sheet_grid_core.h"

#include "components/sheet_painter/column_fit.h"
#include "components/sheet_painter/sheet_document.h"
#include "components/sheet_painter/sheet_pages.h"
#include "components/sheet_painter/text_width_meter.h"
#include "model/cell_alignment.h"
#include "model/colour_value.h"
#include "model/error.h"
#include "readers/workbook/workbook_reader.h"

#include <atomic>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

namespace {

quint32 nextHandle()
{
    static std::atomic<quint32> counter{0x1000};
    return ++counter;
}

// The empty sheet shown before any load, in the window's grid font.
model::Sheet startSheet()
{
    model::Sheet sheet;
    sheet.defaultFont.name = QStringLiteral("MS Sans Serif");
    sheet.defaultFont.sizePoints = 12;
    sheet.defaultFont.bold = true;
    sheet.defaultFont.italic = true;
    sheet.formats.emplace_back();
    sheet.formats.front().font = sheet.defaultFont;
    return sheet;
}

} // namespace

SheetGridCore::SheetGridCore(QObject *parent)
    : QObject(parent), m_view(model::SheetView::build(startSheet())), m_handle(nextHandle())
{}

SheetGridCore::~SheetGridCore() = default;

model::Result<void> SheetGridCore::LoadSheetFile(const QString &path, int format, std::optional<int> sheetIndex)
{
    if (format != kExcelWorkbook)
        return Error(ErrorCode::InvalidArgument, path, QStringLiteral("Unknown file format code %1.").arg(format));
    auto result = readers::workbook::readSheet(path, sheetIndex.value_or(0));
    if (!result)
        return result.error();
    setSheet(std::move(*result), path);
    return {};
}

void SheetGridCore::setSheet(model::Sheet sheet, const QString &sourcePath)
{
    m_view = model::SheetView::build(std::move(sheet));
    m_sourcePath = sourcePath;
    emit sheetReset();
}

model::SheetView &SheetGridCore::mutableView()
{
    if (m_view.use_count() > 1)
        m_view = std::make_shared<model::SheetView>(*m_view);
    return *m_view;
}

// Sizes the column as fittedColumnWidthTwips says (never narrower).
model::Result<void> SheetGridCore::FitColumnWidth(int column)
{
    if (column < 0 || column >= ColumnCount())
        return Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No column %1.").arg(column));
    if (!m_meter)
        m_meter = std::make_unique<TextWidthMeter>();
    const int twips = fittedColumnWidthTwips(*m_view, column, *m_meter);
    if (twips == m_view->columnWidthTwips(column))
        return {};
    mutableView().setColumnWidthTwips(column, twips);
    emit columnWidthChanged(column);
    return {};
}

int SheetGridCore::ColumnCount() const
{
    return m_view->columnCount();
}

int SheetGridCore::RowCount() const
{
    return m_view->rowCount();
}

int SheetGridCore::ColumnWidthTwips(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    return m_view->columnWidthTwips(column);
}

bool SheetGridCore::ColumnIsHidden(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return false;
    return m_view->columnHidden(column);
}

int SheetGridCore::RowHeightTwips(int row) const
{
    if (row < 0 || row >= RowCount())
        return 0;
    return m_view->rowHeightTwips(row);
}

bool SheetGridCore::RowIsHidden(int row) const
{
    if (row < 0 || row >= RowCount())
        return false;
    return m_view->rowHidden(row);
}

void SheetGridCore::MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const
{
    if (const model::MergedRange *block = m_view->blockAt(row, column)) {
        top = block->firstRow;
        left = block->firstColumn;
        bottom = block->lastRow;
        right = block->lastColumn;
        return;
    }
    top = bottom = row;
    left = right = column;
}

// Settings of a cell without a record are those of its row's or column's
// format, if the sheet gives one, else the defaults: no text, no colours,
// the workbook's default font.
QVariant SheetGridCore::CellSetting(int code, int row, int column) const
{
    switch (code) {
    case DisplayText:
    case BackColour:
    case TextColour:
    case FontName:
    case Bold:
    case Italic:
    case Underline: break;
    default: throw Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No cell setting %1.").arg(code));
    }
    const model::SheetView &data = *m_view;
    if (!data.containsCell(row, column))
        throw Error(ErrorCode::InvalidArgument, {},
                    QStringLiteral("No cell at row %1, column %2.").arg(row).arg(column));
    const model::Cell *cell = data.cellAt(row, column);
    const model::CellFormat &format = data.formatAt(row, column, cell);
    switch (code) {
    case DisplayText: return cell ? cell->text : QString();
    case BackColour: return model::backColourValue(format);
    // Black text, explicit or automatic, is reported as 0: it shows black anyway.
    case TextColour: return model::colourValue(model::textColourOf(cell, format));
    case FontName: return format.font.name;
    case Bold: return format.font.bold;
    case Italic: return format.font.italic;
    case Underline: return format.font.underline != model::UnderlineStyle::None;
    }
    return {};
}

int SheetGridCore::ColumnValueKind(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    return m_view->columnTraits(column).valueKind;
}

int SheetGridCore::ColumnAlignment(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return model::ColumnTraits::kGeneralAlignment;
    return m_view->columnTraits(column).alignment;
}

QString SheetGridCore::GridFontName() const
{
    return m_view->sheet().defaultFont.name;
}

std::vector<model::Page> SheetGridCore::capturePages(const model::PageLayout &layout) const
{
    return layOutSheetPages(m_view, withWorksheetMargins(layout), SheetPrintInfo{m_sourcePath, {}});
}

QString SheetGridCore::captureTitle() const
{
    return sheetDocumentTitle(*m_view, m_sourcePath);
}

} // namespace quillary::components
