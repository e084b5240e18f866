#pragma once

#include "model/conditional_format.h"
#include "model/drawing.h"
#include "model/hyperlink.h"
#include "model/page_setup.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace quillary::model {

// 0x00RRGGBB, as QRgb without alpha.
using Rgb = quint32;

enum class UnderlineStyle : quint8 { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class Script : quint8 { Normal, Superscript, Subscript };

struct Font
{
    QString name = QStringLiteral("Arial");
    double sizePoints = 10.0;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    UnderlineStyle underline = UnderlineStyle::None;
    Script script = Script::Normal;
    Rgb colour = 0x000000; // "automatic" resolves to black
};

enum class HorizontalAlignment : quint8 {
    General,
    Left,
    Centre,
    Right,
    Fill,
    Justify,
    CentreAcrossSelection,
    Distributed
};
enum class VerticalAlignment : quint8 { Top, Centre, Bottom, Justify, Distributed };

// Border line kinds in the order of the XF record's dgLeft/dgRight/... values.
enum class BorderLine : quint8 {
    None,
    Thin,
    Medium,
    Dashed,
    Dotted,
    Thick,
    Double,
    Hair,
    MediumDashed,
    DashDot,
    MediumDashDot,
    DashDotDot,
    MediumDashDotDot,
    SlantedDashDot
};

struct Border
{
    BorderLine line = BorderLine::None;
    Rgb colour = 0x000000;
};

// One resolved cell format (an XF with its font and number format).
struct CellFormat
{
    Font font;
    HorizontalAlignment horizontal = HorizontalAlignment::General;
    VerticalAlignment vertical = VerticalAlignment::Bottom;
    bool wrap = false;
    int indent = 0;          // in character widths
    int rotation = 0;        // degrees, as the XF gives it (255 = stacked)
    std::optional<Rgb> fill; // solid background; patterns approximated by their dominant colour
    Border left, right, top, bottom;
    Border diagonalDown; // top-left to bottom-right
    Border diagonalUp;   // bottom-left to top-right
    bool shrinkToFit = false;
    QString numberFormat = QStringLiteral("General");
    bool isDateFormat = false; // the number format shows dates or times
};

// A change of font inside a cell's text (a rich-text run): `font` from
// UTF-16 position `start` of the display text up to the next run. Text
// before the first run shows in the cell format's font.
struct TextRun
{
    int start = 0;
    Font font;
};

enum class ValueKind : quint8 { Empty, Number, Text, Boolean, Error };

struct Cell
{
    int column = 0;
    ValueKind kind = ValueKind::Empty;
    double number = 0;               // Number; Boolean as 0/1; Error as its BIFF code
    QString text;                    // the display text, as Excel shows it
    quint32 format = 0;              // index into Sheet::formats
    std::optional<Rgb> formatColour; // a number-format colour ([Red]) that overrides the font colour
    quint32 runs = 0;                // 1 + index into Sheet::richTexts; 0: the text has one font
};

struct MergedRange
{
    int firstRow = 0;
    int lastRow = 0;
    int firstColumn = 0;
    int lastColumn = 0;
};

// One worksheet: values, formatting and layout. Rows and columns count from 0.
struct Sheet
{
    QString name;
    int rowCount = 0;                    // rows in use (last used row + 1)
    int columnCount = 0;                 // columns in use
    Font defaultFont;                    // the workbook's default font (font 0)
    std::vector<CellFormat> formats;     // at least one entry: the default format
    std::vector<std::vector<Cell>> rows; // rows[r] holds row r's cells sorted by column; size rowCount
    std::vector<int> columnWidthsTwips;  // size columnCount
    std::vector<bool> columnHidden;      // size columnCount
    std::vector<int> rowHeightsTwips;    // size rowCount
    std::vector<bool> rowHidden;         // size rowCount
    std::vector<MergedRange> merged;
    // Past the columns in use: the width of a column the sheet says nothing
    // of (0: the spreadsheet default) and how many columns the workbook's
    // format has (0: as many as the model allows). A text printed past the
    // last column in use runs on over such columns.
    int defaultColumnWidthTwips = 0;
    int columnLimit = 0;
    // Formats of the cells that have no record of their own (indexes into
    // `formats`): a row's (the ROW record's ixfe where fGhostDirty is set)
    // wins over its column's (the ColInfo record's ixfe). Either vector may
    // be empty or shorter than the extent: no format there.
    std::vector<std::optional<quint32>> rowFormats;    // size rowCount
    std::vector<std::optional<quint32>> columnFormats; // size columnCount
    // The font runs of rich-text cells, shared by cells of the same text
    // (Cell::runs); each sorted by start, every start inside its text.
    std::vector<std::vector<TextRun>> richTexts;
    int frozenRows = 0;
    int frozenColumns = 0;
    bool showGridLines = true;
    PageSetup pageSetup; // how the sheet prints
    Drawing drawing;     // pictures, shapes and text boxes over the cells
    // The conditional formats as the file gives them; the cells they
    // format already point to formats with their changes.
    std::vector<ConditionalFormat> conditionalFormats;
    std::vector<Hyperlink> hyperlinks;
    // What the reader could not show (rules it cannot evaluate), for the user.
    QStringList warnings;

    // The cell at (row, column), or nullptr when it holds nothing. Binary search in the row.
    const Cell *cellAt(int row, int column) const;
    const CellFormat &formatOf(const Cell &cell) const;
    // The font runs of `cell`'s text; empty where it shows in one font.
    std::span<const TextRun> runsOf(const Cell &cell) const;
};

} // namespace quillary::model
