#pragma once

#include "components/grid/sheet_grid_core.h"

#include <QWidget>

#include <vector>

class QHeaderView;
class QTableView;

namespace quillary::platform {
class UrlOpener;
}

namespace quillary::components {

class FrozenPanes;
class SheetCellDelegate;
class SheetTableModel;

// SheetGrid1: the grid on the window. It shows the sheet that its core
// holds as a spreadsheet does (column letters and row numbers in header
// bars, sizes from the sheet's twips at the widget's logical DPI, hidden
// rows and columns, merged blocks as spans, frozen rows and columns kept in
// place while it scrolls); every SheetGrid member is the
// core's, except the container properties, which are the widget's.
class SheetGridWidget : public QWidget, public SheetGrid
{
    Q_OBJECT
public:
    explicit SheetGridWidget(QWidget *parent = nullptr);
    ~SheetGridWidget() override;

    SheetGridCore &core() { return m_core; }
    const SheetGridCore &core() const { return m_core; }

    model::Result<void> LoadSheetFile(const QString &path, int format, std::optional<int> sheetIndex = {}) override
    {
        return m_core.LoadSheetFile(path, format, sheetIndex);
    }
    model::Result<void> FitColumnWidth(int column) override { return m_core.FitColumnWidth(column); }
    int ColumnCount() const override { return m_core.ColumnCount(); }
    int RowCount() const override { return m_core.RowCount(); }
    int HeaderRowCount() const override { return m_core.HeaderRowCount(); }
    int HeaderColumnCount() const override { return m_core.HeaderColumnCount(); }
    int ColumnWidthTwips(int column) const override { return m_core.ColumnWidthTwips(column); }
    bool ColumnIsHidden(int column) const override { return m_core.ColumnIsHidden(column); }
    int RowHeightTwips(int row) const override { return m_core.RowHeightTwips(row); }
    bool RowIsHidden(int row) const override { return m_core.RowIsHidden(row); }
    void MergedBlockAt(int row, int column, int &top, int &left, int &bottom, int &right) const override
    {
        m_core.MergedBlockAt(row, column, top, left, bottom, right);
    }
    QVariant CellSetting(int code, int row, int column) const override { return m_core.CellSetting(code, row, column); }
    int ColumnValueKind(int column) const override { return m_core.ColumnValueKind(column); }
    int ColumnAlignment(int column) const override { return m_core.ColumnAlignment(column); }
    int TreeColumn() const override { return m_core.TreeColumn(); }
    int TreeStyle() const override { return m_core.TreeStyle(); }
    bool RowIsTotal(int row) const override { return m_core.RowIsTotal(row); }
    int RowTreeLevel(int row) const override { return m_core.RowTreeLevel(row); }
    QString GridFontName() const override { return m_core.GridFontName(); }
    qint32 GridBackColour() const override { return m_core.GridBackColour(); }
    qint32 LineColour() const override { return m_core.LineColour(); }
    qint32 HeaderBackColour() const override { return m_core.HeaderBackColour(); }
    qint32 HeaderTextColour() const override { return m_core.HeaderTextColour(); }
    qint32 HeaderLineColour() const override { return m_core.HeaderLineColour(); }
    void SetStartSettingA(qint32 value) override { m_core.SetStartSettingA(value); }
    void SetStartSettingB(qint32 value) override { m_core.SetStartSettingB(value); }
    quint32 WindowHandle() const override { return m_core.WindowHandle(); }
    bool Visible() const override { return !isHidden(); }
    void SetVisible(bool visible) override
    {
        setVisible(visible);
        m_core.SetVisible(visible);
    }
    int Width() const override { return m_core.Width(); }
    const model::SheetView &sheetView() const override { return m_core.sheetView(); }

    QTableView *view() const { return m_view; }
    const FrozenPanes &frozenPanes() const { return *m_panes; }

    // What opens the web, mail and file links of cells on Ctrl+click (not
    // owned; nullptr: the desktop's programs).
    void setUrlOpener(platform::UrlOpener *opener);
    // Follows the link of the cell at (row, column), as Ctrl+click does: a
    // web, mail or file URL is opened, a link to a cell of this sheet
    // selects that cell; false where there is nothing to follow.
    bool followLink(int row, int column);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showSheet();
    void fillWindow();
    void showDrawings(const std::vector<QTableView *> &views);
    void showColumnWidth(int column);
    void updateHeaderFont();
    double twipsPerPixel(Qt::Orientation orientation) const;

    SheetGridCore m_core;
    QTableView *m_view;
    SheetTableModel *m_model;
    SheetCellDelegate *m_delegate;
    FrozenPanes *m_panes = nullptr; // a child of m_view
    platform::UrlOpener *m_opener = nullptr;
    int m_drawingRows = 0; // the rows and columns the drawing layer reaches
    int m_drawingColumns = 0;
};

} // namespace quillary::components
