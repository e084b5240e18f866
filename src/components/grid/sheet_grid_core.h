#pragma once

#include "components/document_renderer/capturable.h"
#include "components/grid/sheet_grid.h"
#include "htmlexport/grid_html.h"
#include "model/sheet.h"
#include "model/sheet_view.h"

#include <QObject>

#include <memory>

namespace quillary::components {

class TextWidthMeter;

// The grid's state and every member of SheetGrid, without a widget: the
// batch converter uses it as it is, the grid widget shows it.
//
// Choices of this grid:
// - A loaded sheet has no fixed rows or columns: the view shows column
//   letters and row numbers in header bars outside the cells, so
//   HeaderRowCount and HeaderColumnCount are 0 and RowCount/ColumnCount are
//   the sheet's extent.
// - Before any load the grid holds an empty sheet of 0 rows and 0 columns in
//   the window's grid font (12-point bold italic "MS Sans Serif"): an export
//   then writes an empty table, and the view shows an empty sheet.
// - No outlines: TreeColumn -1, TreeStyle 0, no total rows, level 0.
class SheetGridCore : public QObject, public SheetGrid, public Capturable
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidthTwips = htmlexport::GridFrame::kWindowGridWidthTwips;
    // Grid colours as colour values (red in the low byte): a white sheet
    // with light grey lines, and grey header bars with black text and lines.
    static constexpr qint32 kGridBackColour = 0xFFFFFF;
    static constexpr qint32 kLineColour = 0xC0C0C0;
    static constexpr qint32 kHeaderBackColour = 0xC0C0C0;
    static constexpr qint32 kHeaderTextColour = 0x000000;
    static constexpr qint32 kHeaderLineColour = 0x000000;

    explicit SheetGridCore(QObject *parent = nullptr);
    ~SheetGridCore() override;

    // The sheet as the grid shows it (column widths as fitted).
    const model::Sheet &sheet() const { return m_view->sheet(); }
    const model::SheetView &sheetView() const override { return *m_view; }
    // Replaces the grid's contents by `sheet` as a load does (for tests, and
    // for callers that read the sheet themselves).
    void setSheet(model::Sheet sheet, const QString &sourcePath = {});
    // The file the sheet was loaded from (empty before a load).
    QString sourcePath() const { return m_sourcePath; }

    model::Result<void> LoadSheetFile(const QString &path, int format, std::optional<int> sheetIndex = {}) override;
    model::Result<void> FitColumnWidth(int column) override;

    int ColumnCount() const override;
    int RowCount() const override;
    int HeaderRowCount() const override { return 0; }
    int HeaderColumnCount() const override { return 0; }
    int ColumnWidthTwips(int column) const override;
    bool ColumnIsHidden(int column) const override;
    int RowHeightTwips(int row) const override;
    bool RowIsHidden(int row) const override;
    void MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const override;
    QVariant CellSetting(int code, int row, int column) const override;
    int ColumnValueKind(int column) const override;
    int ColumnAlignment(int column) const override;
    int TreeColumn() const override { return -1; }
    int TreeStyle() const override { return 0; }
    bool RowIsTotal(int) const override { return false; }
    int RowTreeLevel(int) const override { return 0; }
    QString GridFontName() const override;
    qint32 GridBackColour() const override { return kGridBackColour; }
    qint32 LineColour() const override { return kLineColour; }
    qint32 HeaderBackColour() const override { return kHeaderBackColour; }
    qint32 HeaderTextColour() const override { return kHeaderTextColour; }
    qint32 HeaderLineColour() const override { return kHeaderLineColour; }
    void SetStartSettingA(qint32 value) override { m_startSettingA = value; }
    void SetStartSettingB(qint32 value) override { m_startSettingB = value; }
    quint32 WindowHandle() const override { return m_handle; }
    bool Visible() const override { return m_visible; }
    void SetVisible(bool visible) override { m_visible = visible; }
    int Width() const override { return m_widthTwips; }
    void setWidthTwips(int twips) { m_widthTwips = twips; }

    std::vector<model::Page> capturePages(const model::PageLayout &layout) const override;
    QString captureSource() const override { return m_sourcePath; }
    // "book.xls - Sheet1"; the sheet's name alone when it was loaded from no file.
    QString captureTitle() const override;

signals:
    // The sheet was replaced or its column widths changed.
    void sheetReset();
    void columnWidthChanged(int column);

private:
    // The view, copied first when a captured page still shares it.
    model::SheetView &mutableView();

    std::shared_ptr<model::SheetView> m_view;
    std::unique_ptr<TextWidthMeter> m_meter; // made at the first fit
    QString m_sourcePath;
    quint32 m_handle;
    bool m_visible = false;
    int m_widthTwips = kDefaultWidthTwips;
    qint32 m_startSettingA = 0;
    qint32 m_startSettingB = 0;
};

} // namespace quillary::components
