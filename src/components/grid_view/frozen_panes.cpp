#include "components/grid_view/frozen_panes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace quillary::components {

namespace {

// Where the first `count` sections of `header` end, in pixels.
int extentOf(const QHeaderView *header, int count)
{
    count = std::min(count, header->count());
    return count > 0 ? header->sectionPosition(count - 1) + header->sectionSize(count - 1) : 0;
}

// Shows `model` in `pane` with the view's selection (`selection`), or
// nothing: a pane not in use has no model, so that a new sheet costs it
// nothing.
void attach(QTableView *pane, QAbstractItemModel *model, QItemSelectionModel *selection)
{
    if (pane->model() == model)
        return;
    pane->setModel(model);
    QItemSelectionModel *own = pane->selectionModel();
    if (model)
        pane->setSelectionModel(selection);
    // setModel makes a selection model that setSelectionModel does not delete.
    if (own && own != pane->selectionModel() && own->parent() == pane)
        delete own;
}

} // namespace

FrozenPanes::FrozenPanes(QTableView *view)
    : QObject(view)
    , m_view(view)
    , m_viewport(view->viewport())
    , m_top(makePane())
    , m_left(makePane())
    , m_corner(makePane())
{
    m_top->horizontalHeader()->hide();
    m_left->verticalHeader()->hide();
    m_corner->horizontalHeader()->hide();
    m_corner->verticalHeader()->hide();
    follow(m_top, Qt::Horizontal);
    follow(m_left, Qt::Vertical);
    follow(m_corner, {});
    m_viewport->installEventFilter(this);
    // Sections the user (or a fitted width) resizes later. Sizing a whole
    // sheet is done with the bars' updates off, and sizes the panes too.
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QHeaderView *header = orientation == Qt::Horizontal ? m_view->horizontalHeader() : m_view->verticalHeader();
        connect(header, &QHeaderView::sectionResized, this, [this, header, orientation](int section, int, int size) {
            if (!header->updatesEnabled())
                return;
            for (QTableView *pane : views()) {
                (orientation == Qt::Horizontal ? pane->horizontalHeader() : pane->verticalHeader())
                    ->resizeSection(section, size);
            }
            updateGeometry();
        });
        connect(header, &QHeaderView::geometriesChanged, this, &FrozenPanes::updateGeometry);
    }
    // After the view has scrolled to its new current cell.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &FrozenPanes::uncover);
}

// The view scrolls to show its current cell, but under a pane it would stay
// hidden: scroll back, a row or column at a time, until it is beside them.
void FrozenPanes::uncover(const QModelIndex &current)
{
    if (!current.isValid())
        return;
    if (m_rows > 0 && current.row() >= m_rows) {
        const int height = extentOf(m_view->verticalHeader(), m_rows);
        QScrollBar *bar = m_view->verticalScrollBar();
        while (bar->value() > bar->minimum() && m_view->rowViewportPosition(current.row()) < height)
            bar->setValue(bar->value() - 1);
    }
    if (m_columns > 0 && current.column() >= m_columns) {
        const int width = extentOf(m_view->horizontalHeader(), m_columns);
        QScrollBar *bar = m_view->horizontalScrollBar();
        while (bar->value() > bar->minimum() && m_view->columnViewportPosition(current.column()) < width)
            bar->setValue(bar->value() - 1);
    }
}

QTableView *FrozenPanes::makePane()
{
    auto *pane = new QTableView(m_view);
    pane->hide();
    pane->setFrameShape(QFrame::NoFrame);
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setAutoScroll(false);
    pane->setShowGrid(m_view->showGrid());
    pane->setWordWrap(m_view->wordWrap());
    pane->setEditTriggers(m_view->editTriggers());
    pane->setSelectionMode(m_view->selectionMode());
    pane->setSelectionBehavior(m_view->selectionBehavior());
    pane->setItemDelegate(m_view->itemDelegate());
    for (QHeaderView *header : {pane->horizontalHeader(), pane->verticalHeader()}) {
        // Sections are resized on the view's bars only.
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
        header->setHighlightSections(true);
        header->setDefaultAlignment(Qt::AlignCenter);
    }
    pane->viewport()->installEventFilter(this);
    return pane;
}

// The pane scrolls with the view along `scrolled` and stays at the start
// along the other direction.
void FrozenPanes::follow(QTableView *pane, Qt::Orientations scrolled)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QScrollBar *own = orientation == Qt::Horizontal ? pane->horizontalScrollBar() : pane->verticalScrollBar();
        QScrollBar *view = orientation == Qt::Horizontal ? m_view->horizontalScrollBar() : m_view->verticalScrollBar();
        if (scrolled & orientation) {
            connect(view, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
            connect(own, &QScrollBar::valueChanged, view, &QScrollBar::setValue);
        } else {
            connect(own, &QScrollBar::valueChanged, own, [own] { own->setValue(own->minimum()); });
        }
    }
}

void FrozenPanes::freeze(int rows, int columns)
{
    m_rows = std::max(rows, 0);
    m_columns = std::max(columns, 0);
    const struct
    {
        QTableView *pane;
        bool used;
    } panes[] = {{m_top, m_rows > 0}, {m_left, m_columns > 0}, {m_corner, m_rows > 0 && m_columns > 0}};
    for (const auto &[pane, used] : panes) {
        attach(pane, used ? m_view->model() : nullptr, m_view->selectionModel());
        pane->setVisible(used);
    }
}

std::vector<QTableView *> FrozenPanes::views() const
{
    std::vector<QTableView *> result;
    if (m_rows > 0)
        result.push_back(m_top);
    if (m_columns > 0)
        result.push_back(m_left);
    if (m_rows > 0 && m_columns > 0)
        result.push_back(m_corner);
    return result;
}

void FrozenPanes::updateGeometry()
{
    if (m_rows == 0 && m_columns == 0)
        return;
    const QRect viewport = m_view->viewport()->geometry();
    const QHeaderView *columnBar = m_view->horizontalHeader();
    const QHeaderView *rowBar = m_view->verticalHeader();
    const int width = std::min(extentOf(columnBar, m_columns), viewport.width());
    const int height = std::min(extentOf(rowBar, m_rows), viewport.height());
    if (m_columns > 0) {
        // Over the column bar too, which shows the frozen columns' letters.
        const int top = columnBar->isHidden() ? viewport.top() : columnBar->geometry().top();
        m_left->horizontalHeader()->setFixedHeight(columnBar->height());
        m_left->setGeometry(viewport.left(), top, width, viewport.bottom() - top + 1);
        m_left->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
        m_left->raise();
    }
    if (m_rows > 0) {
        const int left = rowBar->isHidden() ? viewport.left() : rowBar->geometry().left();
        m_top->verticalHeader()->setFixedWidth(rowBar->width());
        m_top->setGeometry(left, viewport.top(), viewport.right() - left + 1, height);
        m_top->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->value());
        m_top->raise();
    }
    if (m_rows > 0 && m_columns > 0) {
        m_corner->setGeometry(viewport.left(), viewport.top(), width, height);
        m_corner->raise();
    }
}

bool FrozenPanes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize)
            updateGeometry();
        return false;
    }
    // The wheel over a pane scrolls the view (and so the panes with it).
    if (event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(m_viewport, event);
        return true;
    }
    return false;
}

} // namespace quillary::components
