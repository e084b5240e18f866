#pragma once

#include "model/result.h"
#include "model/sheet_view.h"

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <optional>

namespace quillary::components {

// The grid component as the commands see it: its members are a face over
// sheetView(), the sheet it holds, which the HTML writer and the pages read
// directly. Rows and columns count from 0. The members that can fail on a
// file or a column return a Result; a getter asked for a setting that does
// not exist throws model::Error (a caller's mistake, not a file's).
class SheetGrid
{
public:
    // Codes of CellSetting.
    enum CellSettingCode {
        BackColour = 6,   // qint32 colour value; 0 = none of its own
        TextColour = 7,   // qint32 colour value; 0 = none of its own
        FontName = 11,    // QString
        Bold = 13,        // bool
        Italic = 14,      // bool
        Underline = 15,   // bool
        DisplayText = 19, // QString
    };
    // Values of ColumnValueKind.
    enum ValueKindCode { DateKind = 7, BooleanKind = 11 };
    // Format code of LoadSheetFile for an Excel workbook.
    static constexpr int kExcelWorkbook = 6;

    virtual ~SheetGrid() = default;

    // Replaces the grid's contents by sheet `sheetIndex` (the first when none)
    // of the file. An Error when it cannot, also past the last sheet.
    virtual model::Result<void> LoadSheetFile(const QString &path, int format, std::optional<int> sheetIndex = {}) = 0;
    virtual model::Result<void> FitColumnWidth(int column) = 0;

    // The sheet the grid holds, with the column widths as fitted.
    virtual const model::SheetView &sheetView() const = 0;

    virtual int ColumnCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int HeaderRowCount() const = 0;
    virtual int HeaderColumnCount() const = 0;
    virtual int ColumnWidthTwips(int column) const = 0;
    virtual bool ColumnIsHidden(int column) const = 0;
    virtual int RowHeightTwips(int row) const = 0;
    virtual bool RowIsHidden(int row) const = 0;
    virtual void MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const = 0;
    virtual QVariant CellSetting(int code, int row, int column) const = 0;
    virtual int ColumnValueKind(int column) const = 0;
    virtual int ColumnAlignment(int column) const = 0;
    virtual int TreeColumn() const = 0;
    virtual int TreeStyle() const = 0;
    virtual bool RowIsTotal(int row) const = 0;
    virtual int RowTreeLevel(int row) const = 0;
    virtual QString GridFontName() const = 0;
    virtual qint32 GridBackColour() const = 0;
    virtual qint32 LineColour() const = 0;
    virtual qint32 HeaderBackColour() const = 0;
    virtual qint32 HeaderTextColour() const = 0;
    virtual qint32 HeaderLineColour() const = 0;
    virtual void SetStartSettingA(qint32 value) = 0;
    virtual void SetStartSettingB(qint32 value) = 0;
    // A handle by which the document renderer finds this grid to capture it.
    virtual quint32 WindowHandle() const = 0;

    // Container properties.
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual int Width() const = 0; // twips
};

} // namespace quillary::components
