#pragma once

// Test doubles shared by the htmlexport tests.

#include "htmlexport/grid_html.h"
#include "model/testing/sheet_builder.h"
#include "platform/system_colours.h"

#include <QHash>

#include <functional>

namespace quillary::htmlexport::testing {

// System colours from a table; an index not in it gives black.
class FixedSystemColours : public platform::SystemColours
{
public:
    qint32 SystemColour(int index) const override { return m_colours.value(index, 0); }
    void set(int index, qint32 colour) { m_colours.insert(index, colour); }

private:
    QHash<int, qint32> m_colours{{5, 0xF0E0D0}, {8, 0x102030}};
};

// A sheet in a frame, as the writer takes them: `rows` x `columns` cells
// without values in "Arial", columns 1500 twips wide and rows 300 high,
// every column of general alignment and of no particular kind (as a column
// whose cells disagree); a frame in "Arial" without fixed rows or columns,
// a white table with grey lines, header colours 0 and no width of its own.
struct TestSheet
{
    TestSheet(int rows, int columns) : builder(rows, columns)
    {
        for (int column = 0; column < columns; ++column)
            builder.columnWidth(column, 1500).columnTraits(column, model::ColumnTraits::kGeneralAlignment);
        for (int row = 0; row < rows; ++row)
            builder.rowHeight(row, 300);
        frame.fontName = QStringLiteral("Arial");
        frame.headerBackColour = 0;
    }

    // A format of the default font with these changes.
    quint32 format(const std::function<void(model::CellFormat &)> &change)
    {
        model::CellFormat format = builder.defaultFormat();
        change(format);
        return builder.addFormat(format);
    }

    std::shared_ptr<model::SheetView> view() const { return builder.buildView(); }

    model::testing::SheetBuilder builder;
    GridFrame frame;
};

// The sheet of the worked example: 2 x 2, one fixed row, columns of 1500
// twips on a control 2800 twips wide; bold "Name" and "Qty" over
// "Tom & Jerry" and "12".
inline TestSheet workedExample()
{
    TestSheet sheet(2, 2);
    sheet.frame.headerRowCount = 1;
    sheet.frame.widthTwips = 2800;
    sheet.frame.headerBackColour = 0xFFCC99;
    const quint32 bold = sheet.format([](model::CellFormat &format) { format.font.bold = true; });
    sheet.builder.text(0, 0, QStringLiteral("Name"), bold)
        .text(0, 1, QStringLiteral("Qty"), bold)
        .text(1, 0, QStringLiteral("Tom & Jerry"))
        .number(1, 1, 12);
    return sheet;
}

} // namespace quillary::htmlexport::testing
