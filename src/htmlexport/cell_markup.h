#pragma once

#include "htmlexport/grid_html.h"

#include <QString>

#include <vector>

namespace quillary::htmlexport {

// Composes the TD line that stands for one written cell: its share of the
// table width, colours, alignment, spans, and its text inside font and style
// tags. One object serves one export: it keeps the outline indentation from
// one subtotal row of the tree column to the rows below it.
class CellMarkup
{
public:
    // `tableWidth` is the table's width in pixels scaled by 1.3, as the
    // writer computed it.
    CellMarkup(const model::SheetView &sheet, const GridFrame &frame, const HtmlEnvironment &environment,
               float tableWidth);

    // Appends the line (without line end) of cell (row, column), the
    // top-left cell of the block that ends at (bottom, right). The block's
    // width is summed over the sheet's columns only.
    void appendLine(QString &line, int row, int column, int bottom, int right);

private:
    float blockPixels(int column, int right) const;
    void appendAlignment(QString &line, int column, const QString &displayText) const;
    QString cellText(int row, int column, const QString &displayText);
    const QString *linkOf(int row, int column) const;

    const model::SheetView &m_sheet;
    const GridFrame &m_frame;
    HtmlEnvironment m_environment;
    float m_tableWidth;
    QString m_indentation;
    // The sheet's web and mail links with their HREF values.
    std::vector<std::pair<model::CellRange, QString>> m_links;
};

// The HREF value of a web or mail link (an http, https or mailto URL,
// encoded and escaped for a quoted attribute); empty for any other link.
QString linkHref(const model::Hyperlink &link);

// The deepest outline level an indentation is made for: each level adds 16
// characters to every cell line below the subtotal row.
inline constexpr int kMaxTreeLevel = 32766;

// Helpers of the cell line, open to tests.

// Twips in pixels scaled by 1.3, as a 32-bit float: twips * 1.3 / twips per
// pixel. Throws model::Error (5) for a factor that is not a positive number.
float scaledPixels(float twips, double twipsPerPixel);
// A ratio of widths as a whole percentage followed by "%"; a percentage that
// rounds to 0 writes no digit ("%").
QString percentText(float ratio);
// Whether the number a text begins with is not 0 (decimal with sign, point
// and exponent, or &H hexadecimal, &O octal; blanks, tabs, line feeds skipped).
bool leadingNumberIsNonZero(const QString &text);

} // namespace quillary::htmlexport
