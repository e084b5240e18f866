#pragma once

#include "model/sheet.h"
#include "model/testing/sheet_builder.h"

#include <climits>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace quillary::model::testing {

// Sheets that no reader makes but a damaged file or a bug might: cells
// outside the extent, wild merges, formats and a page setup out of range,
// absurd and negative extents. Everything that shows a sheet must survive
// them.
inline std::vector<std::pair<const char *, Sheet>> damagedSheets()
{
    std::vector<std::pair<const char *, Sheet>> sheets;

    SheetBuilder strayCells(3, 2);
    strayCells.text(0, 5, QStringLiteral("beyond"))
        .text(1, -3, QStringLiteral("before"))
        .text(2, 1, QStringLiteral("x"), 99);
    sheets.push_back({"cells outside the extent, bad format index", strayCells.build()});

    SheetBuilder wild(40, 8);
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i) {
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<>(low, high)(random); };
        wild.merge(pick(-5, 45), pick(-2, 10), pick(-5, 45), pick(-2, 10));
        wild.text(pick(0, 39), pick(0, 7), QString(pick(0, 300), u'w') + QStringLiteral("\n\n"));
    }
    sheets.push_back({"overlapping, reversed and oversized merges", wild.build()});

    SheetBuilder formats(6, 6);
    for (int i = 0; i < 6; ++i) {
        model::CellFormat format = formats.defaultFormat();
        format.font.sizePoints = QList<double>{0, -4, 1e9, std::numeric_limits<double>::quiet_NaN(), 409, 1e-9}[i];
        format.font.name = i % 2 ? QString() : QString(500, u'F');
        format.rotation = QList<int>{-5, 91, 300, 254, 255, 1000}[i];
        format.indent = QList<int>{-1, 16, 1000, 3, 0, INT_MAX}[i];
        format.horizontal = model::HorizontalAlignment(50 + i);
        format.vertical = model::VerticalAlignment(50 + i);
        format.left = format.top = {model::BorderLine(100 + i), 0xFFFFFFFF};
        format.fill = 0xFFFFFFFF;
        format.font.script = model::Script(9);
        format.font.underline = model::UnderlineStyle(42);
        const quint32 index = formats.addFormat(format);
        formats.text(i, i, QString(i * 2000, u'x'), index);
        formats.blank(i, (i + 1) % 6, index);
    }
    sheets.push_back({"formats out of range", formats.build()});

    SheetBuilder setup = SheetBuilder(30, 6);
    for (int r = 0; r < 30; ++r)
        setup.text(r, r % 6, QString(r * 10, u'w'));
    model::PageSetup &page = setup.sheet().pageSetup;
    page.paperCode = 9999;
    page.scalePercent = -7;
    page.leftMargin = -3;
    page.rightMargin = 1e9;
    page.headerMargin = std::numeric_limits<double>::quiet_NaN();
    page.printArea = {{20, 5, 3, 1}, {-4, 1000, -9, 1000}, {29, 29, 5, 5}};
    page.titleRows = model::LineSpan{-5, 100};
    page.titleColumns = model::LineSpan{4, 2};
    page.rowBreaks = {-1, 3, 3, 500};
    page.columnBreaks = {0, 1, 2, 3, 4, 5, 6};
    page.printHeadings = true;
    page.header = QString(5000, u'\n') + QStringLiteral("&P&N&D&T&F&A&Z&G&\"");
    page.footer = QStringLiteral("&99999&K&L&C&R&");
    sheets.push_back({"a page setup out of range", setup.build()});

    model::Sheet huge;
    huge.rowCount = std::numeric_limits<int>::max();
    huge.columnCount = std::numeric_limits<int>::max();
    huge.merged = {{0, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max()}};
    sheets.push_back({"an absurd extent, no layout", huge});

    model::Sheet negative;
    negative.rowCount = -5;
    negative.columnCount = -1;
    negative.rows.resize(3);
    sheets.push_back({"a negative extent", negative});
    return sheets;
}

} // namespace quillary::model::testing
