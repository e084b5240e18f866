/*
 * Paints a sheet's drawing objects in a see-through child widget kept at the table view's viewport
 * geometry. Scroll-bar changes and header resizes trigger update(), and a viewport event filter
 * re-fits the geometry. Each paint reads the current sheet through the callback, maps each
 * object's cell anchors to viewport pixels through the view's headers, and hands drawing to
 * paintDrawings.
 */
#include "components/grid_view/drawing_overlay.h"

#include "components/sheet_painter/drawing_painter.h"
#include "model/sheet_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace quillary::components {

namespace {

// Where line `index` plus `offset` twips starts in the viewport, along one
// header bar: past its sections at the default size.
double positionIn(const QHeaderView *header, int index, double offsetTwips, double pixelsPerTwip)
{
    // A negative offset is clamped to 0, and the offset is capped at the section's size so that an
    // anchor never runs into the next row or column.
    const double offset = std::max(offsetTwips * pixelsPerTwip, 0.0);
    const int count = header->count();
    if (index < count) {
        if (header->isSectionHidden(index))
            return header->sectionViewportPosition(index);
        const int size = header->sectionSize(index);
        return header->sectionViewportPosition(index) + std::min<double>(offset, size);
    }
    // Past the header's sections the position is extrapolated at the default size: with sections
    // ending at 300, a default of 100, index 5 in a count of 3 and an offset of 20 pixels, the
    // result is 300 + 2 * 100 + 20 = 520.
    const int last = count - 1;
    const int size = header->defaultSectionSize();
    const double end =
        last >= 0 ? header->sectionViewportPosition(last) + header->sectionSize(last) : -header->offset();
    return end + double(index - count) * size + std::min<double>(offset, size);
}

} // namespace

DrawingOverlay::DrawingOverlay(QTableView *view, std::function<const model::SheetView &()> sheet)
    : QWidget(view), m_view(view), m_sheet(std::move(sheet))
{
    setObjectName(QStringLiteral("drawingOverlay"));
    // Mouse events go through to the table beneath, and no background is filled.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    view->viewport()->installEventFilter(this);
    const auto repaint = [this] { update(); };
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(view->verticalHeader(), &QHeaderView::sectionResized, this, repaint);
    connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, repaint);
    follow();
    show();
}

// Reuses an overlay among the view's direct children, in which case `sheet` goes unused.
DrawingOverlay *DrawingOverlay::of(QTableView *view, const std::function<const model::SheetView &()> &sheet)
{
    if (auto *overlay = view->findChild<DrawingOverlay *>(QString(), Qt::FindDirectChildrenOnly))
        return overlay;
    return new DrawingOverlay(view, sheet);
}

void DrawingOverlay::follow()
{
    setGeometry(m_view->viewport()->geometry());
}

bool DrawingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        follow();
    return QWidget::eventFilter(watched, event);
}

void DrawingOverlay::paintEvent(QPaintEvent *event)
{
    const model::SheetView &data = m_sheet();
    const auto &objects = data.sheet().drawing.objects;
    if (objects.empty())
        return;
    // Twips are 1/1440 inch, so pixels per twip is the logical DPI over 1440, and units per point
    // is the DPI over 72.
    const double perTwipX = logicalDpiX() / 1440.0;
    const double perTwipY = logicalDpiY() / 1440.0;
    const QHeaderView *columns = m_view->horizontalHeader();
    const QHeaderView *rows = m_view->verticalHeader();
    DrawingPlacement placement;
    placement.unitsPerPoint = logicalDpiY() / 72.0;
    placement.pointOf = [&](const model::CellPoint &point) {
        return QPointF(positionIn(columns, point.column, point.dxTwips, perTwipX),
                       positionIn(rows, point.row, point.dyTwips, perTwipY));
    };
    DrawingPaintOptions options;
    options.visible = QRectF(event->rect());
    QPainter painter(this);
    // Painting is clipped to the exposed rect, which is also passed on as the visible area.
    painter.setClipRect(event->rect());
    paintDrawings(painter, objects, placement, options);
}

} // namespace quillary::components
