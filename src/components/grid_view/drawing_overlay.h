#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QTableView;

namespace quillary::model {
class SheetView;
}

namespace quillary::components {

// The sheet's drawing layer over a table view's cells: a see-through
// widget over the view's viewport that draws the objects where the view's
// sections put their cells, so that they scroll and size with them. Each
// frozen pane has one of its own, under the panes as the cells are.
class DrawingOverlay : public QWidget
{
    Q_OBJECT

public:
    // `sheet` gives the sheet shown; the overlay follows `view`'s viewport.
    DrawingOverlay(QTableView *view, std::function<const model::SheetView &()> sheet);

    // The overlay of `view`, made on first use.
    static DrawingOverlay *of(QTableView *view, const std::function<const model::SheetView &()> &sheet);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QTableView *m_view;
    std::function<const model::SheetView &()> m_sheet;
};

} // namespace quillary::components
