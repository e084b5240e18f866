#pragma once

#include <QObject>

#include <vector>

class QModelIndex;
class QTableView;
class QWidget;

namespace quillary::components {

// The rows above and the columns left of a frozen split, kept in place
// while the grid's view scrolls. Three more views over the same model,
// selection and delegate lie over the view: the top band (frozen rows,
// scrolled sideways with the view), the left band (frozen columns,
// scrolled up and down with it) and the corner between them (fixed). Each
// shows its own part of the header bars. Its owner sizes their sections
// and spans as it sizes the view's (views()); the panes follow the view's
// later section resizes and scrolling themselves, and the view scrolls back
// where the current cell would be under a pane.
class FrozenPanes : public QObject
{
    Q_OBJECT
public:
    explicit FrozenPanes(QTableView *view);

    // Keeps the first `rows` rows and `columns` columns in place; 0 and 0
    // frees them. Call before the model is reset for a new sheet.
    void freeze(int rows, int columns);
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }

    // The panes in use (none when nothing is frozen), to be sized like the view.
    std::vector<QTableView *> views() const;
    QTableView *topPane() const { return m_top; }
    QTableView *leftPane() const { return m_left; }
    QTableView *cornerPane() const { return m_corner; }

    // Places the panes over the view; after the sections' sizes are set.
    void updateGeometry();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *makePane();
    void uncover(const QModelIndex &current);
    void follow(QTableView *pane, Qt::Orientations scrolled);

    QTableView *m_view;
    QWidget *m_viewport; // the view's, the one whose resizes and wheel turns matter
    QTableView *m_top;
    QTableView *m_left;
    QTableView *m_corner;
    int m_rows = 0;
    int m_columns = 0;
};

} // namespace quillary::components
