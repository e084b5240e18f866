#include "components/grid/sheet_grid_core.h"

#include "components/grid/cell_style.h"
#include "components/grid/sheet_pages.h"
#include "components/grid/text_width_meter.h"
#include "model/error.h"
#include "readers/xls/xls_reader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>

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

// A fill reported as a colour value. 0 means "no colour of its own" to the
// HTML writer, so a black fill is reported as 0x000001, the least step from
// black, and still shows as black.
qint32 fillValue(const model::CellFormat &format)
{
    if (!format.fill)
        return 0;
    const qint32 value = colourValue(*format.fill);
    return value == 0 ? 0x000001 : value;
}

} // namespace

SheetGridCore::SheetGridCore(QObject *parent)
    : QObject(parent), m_data(SheetData::build(startSheet())), m_handle(nextHandle())
{}

SheetGridCore::~SheetGridCore() = default;

void SheetGridCore::LoadSheetFile(const QString &path, int format, std::optional<int> sheetIndex)
{
    if (format != kExcelWorkbook)
        throw Error(ErrorCode::InvalidArgument, path, QStringLiteral("Unknown file format code %1.").arg(format));
    if (path.isEmpty())
        throw Error(ErrorCode::FileNotFound, path, QStringLiteral("No file name was given."));
    QFile file(path);
    if (!QFileInfo::exists(path))
        throw Error(ErrorCode::FileNotFound, path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::PathFileAccessError, path, file.errorString());
    auto result = readers::xls::readSheet(file, sheetIndex.value_or(0));
    if (!result)
        throw result.error().withPath(path);
    setSheet(std::move(*result), path);
}

void SheetGridCore::setSheet(model::Sheet sheet, const QString &sourcePath)
{
    m_data = SheetData::build(std::move(sheet));
    m_sourcePath = sourcePath;
    emit sheetReset();
}

SheetData &SheetGridCore::mutableData()
{
    if (m_data.use_count() > 1)
        m_data = std::make_shared<SheetData>(*m_data);
    return *m_data;
}

// Sizes the column to its widest display text, each in its cell's font,
// plus padding. Cells of merged blocks do not count (their text spreads over
// the block), nor do hidden rows. The column never becomes narrower than the
// sheet made it: fitting makes room for texts that would be cut, and keeps
// the widths of the sheet's own layout otherwise. Hidden columns stay hidden.
void SheetGridCore::FitColumnWidth(int column)
{
    if (column < 0 || column >= ColumnCount())
        throw Error(ErrorCode::InvalidArgument, {}, QStringLiteral("No column %1.").arg(column));
    const SheetData &data = *m_data;
    if (!data.columnShows(column))
        return;
    if (!m_meter)
        m_meter = std::make_unique<TextWidthMeter>();

    const model::Sheet &sheet = data.sheet;
    std::vector<const TextWidthMeter::Face *> faces(sheet.formats.size(), nullptr);
    double widest = 0;
    const int rows = static_cast<int>(sheet.rows.size());
    for (int row = 0; row < rows; ++row) {
        const model::Cell *cell = sheet.cellAt(row, column);
        if (!cell || cell->kind == model::ValueKind::Empty || cell->text.isEmpty() || !data.rowShows(row)
            || data.merges.blockAt(row, column))
            continue;
        const size_t formatIndex = cell->format < faces.size() ? cell->format : 0;
        const TextWidthMeter::Face *&face = faces[formatIndex];
        const model::CellFormat &format = sheet.formats[formatIndex];
        if (!face)
            face = &m_meter->face(format.font);
        widest = std::max(widest, face->width(cell->text) + std::clamp(format.indent, 0, 15) * face->indentWidth());
    }
    if (widest <= 0)
        return;
    const double pixels = std::ceil(widest) + kFitPaddingPixels;
    const int twips = std::min(static_cast<int>(pixels) * kTwipsPerPixel, SheetData::kMaxColumnWidthTwips);
    if (twips <= data.columnWidthTwips(column))
        return;
    mutableData().sheet.columnWidthsTwips[static_cast<size_t>(column)] = twips;
    emit columnWidthChanged(column);
}

int SheetGridCore::ColumnCount() const
{
    return m_data->columnCount();
}

int SheetGridCore::RowCount() const
{
    return m_data->rowCount();
}

int SheetGridCore::ColumnWidthTwips(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return 0;
    return m_data->columnWidthTwips(column);
}

bool SheetGridCore::ColumnIsHidden(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return false;
    return m_data->sheet.columnHidden[static_cast<size_t>(column)];
}

int SheetGridCore::RowHeightTwips(int row) const
{
    if (row < 0 || row >= RowCount())
        return 0;
    return m_data->rowHeightTwips(row);
}

bool SheetGridCore::RowIsHidden(int row) const
{
    if (row < 0 || row >= RowCount())
        return false;
    return m_data->sheet.rowHidden[static_cast<size_t>(row)];
}

void SheetGridCore::MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const
{
    if (const model::MergedRange *block = m_data->merges.blockAt(row, column)) {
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
    const SheetData &data = *m_data;
    if (!data.containsCell(row, column))
        throw Error(ErrorCode::InvalidArgument, {},
                    QStringLiteral("No cell at row %1, column %2.").arg(row).arg(column));
    const model::Cell *cell = data.sheet.cellAt(row, column);
    const model::CellFormat &format = data.formatAt(row, column, cell);
    switch (code) {
    case DisplayText: return cell ? cell->text : QString();
    case BackColour: return fillValue(format);
    // Black text, explicit or automatic, is reported as 0: it shows black anyway.
    case TextColour: return colourValue(textColourOf(cell, format));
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
    return m_data->columns[static_cast<size_t>(column)].valueKind;
}

int SheetGridCore::ColumnAlignment(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return ColumnTraits::kGeneralAlignment;
    return m_data->columns[static_cast<size_t>(column)].alignment;
}

QString SheetGridCore::GridFontName() const
{
    return m_data->sheet.defaultFont.name;
}

std::vector<Page> SheetGridCore::capturePages(const PageLayout &layout) const
{
    return layOutSheetPages(m_data, layout);
}

QString SheetGridCore::captureTitle() const
{
    if (m_sourcePath.isEmpty())
        return m_data->sheet.name;
    const QString file = QFileInfo(m_sourcePath).fileName();
    return m_data->sheet.name.isEmpty() ? file : QStringLiteral("%1 - %2").arg(file, m_data->sheet.name);
}

} // namespace quillary::components
