#pragma once

#include "model/sheet_view.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"

#include <QIODevice>
#include <QString>

#include <vector>

namespace quillary::htmlexport {

// What the writer asks of the platform: system colours and the display's
// twips per pixel, both read anew at each use.
struct HtmlEnvironment
{
    const platform::SystemColours &colours;
    const platform::DisplayMetrics &display;
};

// "#RRGGBB" in quotation marks for a colour value (red in the low byte);
// system colour references are looked up. Throws model::Error (5) for a
// value of neither form.
QString HtmlColorText(qint32 value, const platform::SystemColours &colours);
QString HtmlEscapeText(const QString &text);
bool IsNumberText(const QString &text);
QString ReplaceText(const QString &target, const QString &sought, const QString &replacement);

// What the grid puts around the sheet it shows: fixed rows and columns,
// its font and colours (colour values, red in the low byte, or system
// colour references), its width on the window, and an outline tree.
struct GridFrame
{
    // The width of the window's grid control as the window lays it out.
    static constexpr int kWindowGridWidthTwips = 7455;

    struct RowOutline
    {
        bool total = false; // a subtotal row
        int level = 0;
    };

    int headerRowCount = 0;
    int headerColumnCount = 0;
    QString fontName;
    qint32 gridBackColour = 0xFFFFFF;
    qint32 lineColour = 0xC0C0C0;
    qint32 headerBackColour = 0xC0C0C0;
    qint32 headerTextColour = 0;
    qint32 headerLineColour = 0;
    int widthTwips = 0;
    // The tree shows in column `treeColumn` when `treeStyle` is above 0.
    int treeColumn = -1;
    int treeStyle = 0;
    std::vector<RowOutline> outline; // by row; rows past its end are no subtotal rows

    RowOutline outlineOf(int row) const
    {
        return row >= 0 && static_cast<size_t>(row) < outline.size() ? outline[static_cast<size_t>(row)] : RowOutline{};
    }
};

// The frame the window's grid puts around a sheet it has loaded: no fixed
// rows or columns, the sheet's default font, the grid's colours (the
// defaults above), the grid's width on the window, no outline. What "Save
// Excel File to HTML" writes a loaded sheet in, and so the batch converter.
GridFrame loadedSheetFrame(const model::SheetView &sheet);

// Writes the sheet in its frame as an HTML table. False, touching nothing,
// for an empty path or a target that cannot be opened; true once the whole
// file is in place. A failure after the open throws model::Error and leaves
// any earlier file of that name as it was.
bool writeHtml(const model::SheetView &sheet, const GridFrame &frame, const QString &path,
               const HtmlEnvironment &environment);

} // namespace quillary::htmlexport
