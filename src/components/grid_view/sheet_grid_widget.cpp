/*
 * Shows the core's sheet in a QTableView, together with the model, the delegate and the frozen
 * panes, all reading the same core. showSheet runs at construction and on each sheetReset. It
 * converts the sheet's twips to pixels, sets the panes' freeze, and gives the default section
 * sizes before the model reset. It then applies the sizes that differ and the spans to the view
 * and every pane in use, layers the drawings, and pads the grid to fill the window. Ctrl+click
 * releases on any of the four viewports reach eventFilter, which hands them to followLink.
 * m_drawingRows and m_drawingColumns, set by showDrawings, bound the extent that fillWindow asks
 * of the model.
 */
#include "components/grid_view/sheet_grid_widget.h"

#include "components/grid_view/drawing_overlay.h"
#include "components/grid_view/frozen_panes.h"
#include "components/grid_view/sheet_cell_delegate.h"
#include "components/grid_view/sheet_table_model.h"
#include "components/sheet_painter/cell_links.h"
#include "components/sheet_painter/drawing_painter.h"
#include "platform/url_opener.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quillary::components {

namespace {

// The header bars' font: the widget's face, plain, at this size.
constexpr double kHeaderPointSize = 9;

int toPixels(int twips, double twipsPerPixel)
{
    // Rounds to the nearest pixel: at 15 twips per pixel, 1000 twips is 66.67 and becomes 67.
    return static_cast<int>(std::lround(twips / twipsPerPixel));
}

// Sizes the sections of one header bar (of the view, and the same bar of
// each frozen pane). A sheet of 65,536 rows must not cost a resize per
// section: the most common size becomes the default (given before the
// model's reset creates the sections), and only the sections that differ
// are resized, with the bar's updates off so that no resize recomputes the
// bar's positions (each would cost O(sections)).
class SectionSizer
{
public:
    // `fallback`: the default size when no section shows.
    SectionSizer(std::vector<int> pixels, std::vector<bool> hidden, int fallback)
        : m_pixels(std::move(pixels)), m_hidden(std::move(hidden)), m_default(fallback)
    {
        // Takes the most frequent shown, positive size as the default. Hidden and non-positive
        // sizes are skipped, so with none left the fallback stays.
        std::unordered_map<int, int> counts;
        int bestCount = 0;
        for (size_t i = 0; i < m_pixels.size(); ++i) {
            if (m_hidden[i] || m_pixels[i] <= 0)
                continue;
            const int count = ++counts[m_pixels[i]];
            // The comparison is strict, so on a tie the size that reached the count first wins.
            // For 20, 30, 30, 20, the 30 reaches 2 first and stays the default.
            if (count > bestCount) {
                m_default = m_pixels[i];
                bestCount = count;
            }
        }
    }

    // Must run before the model's reset, which creates the sections at this size.
    void setDefault(QHeaderView *header) const { header->setDefaultSectionSize(m_default); }

    void apply(QHeaderView *header) const
    {
        // The min keeps the loop inside both the sizes and the bar's sections. m_hidden is read at
        // the same indices as m_pixels.
        const int count = std::min(static_cast<int>(m_pixels.size()), header->count());
        // After setDefault this is m_default, so the common size costs no resize.
        const int defaultSize = header->defaultSectionSize();
        for (int i = 0; i < count; ++i) {
            const auto at = static_cast<size_t>(i);
            // Non-positive sizes are hidden, not resized to zero, matching the constructor's
            // skipping them.
            if (m_hidden[at] || m_pixels[at] <= 0)
                header->setSectionHidden(i, true);
            else if (m_pixels[at] != defaultSize)
                header->resizeSection(i, m_pixels[at]);
        }
    }

private:
    std::vector<int> m_pixels;
    std::vector<bool> m_hidden;
    int m_default;
};

} // namespace

SheetGridWidget::SheetGridWidget(QWidget *parent)
    : QWidget(parent)
    , m_view(new QTableView(this))
    , m_model(new SheetTableModel(m_core, this))
    , m_delegate(new SheetCellDelegate(m_core, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The delegate draws grid lines itself: under fills and around texts
    // that run over they must not show.
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setItemDelegate(m_delegate);
    for (QHeaderView *header : {m_view->horizontalHeader(), m_view->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setMinimumSectionSize(1);
        header->setHighlightSections(true);
    }
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_view->setModel(m_model);
    // Made after setModel, so the panes can share the view's model and selection.
    m_panes = new FrozenPanes(m_view);
    // Mouse events reach the viewports, not the views, so each viewport is filtered; eventFilter
    // maps a viewport back to its view through parent().
    for (QTableView *view : {m_view, m_panes->topPane(), m_panes->leftPane(), m_panes->cornerPane()})
        view->viewport()->installEventFilter(this);
    setFocusProxy(m_view);
    // Runs after m_panes exists, so the panes' header bars get the font too.
    updateHeaderFont();
    showSheet();
    connect(&m_core, &SheetGridCore::sheetReset, this, &SheetGridWidget::showSheet);
    connect(&m_core, &SheetGridCore::columnWidthChanged, this, &SheetGridWidget::showColumnWidth);
}

// The view, the model and the delegate read the core: they go before it
// (as children they would outlive it until QWidget's destructor).
SheetGridWidget::~SheetGridWidget()
{
    // The panes filter the view's viewport and hold the view, so they must go while the view is
    // still alive.
    delete m_panes; // before the view it watches
    delete m_view;
    delete m_model;
    delete m_delegate;
}

double SheetGridWidget::twipsPerPixel(Qt::Orientation orientation) const
{
    const int dpi = orientation == Qt::Horizontal ? logicalDpiX() : logicalDpiY();
    // There are 1440 twips to an inch, so 96 DPI gives 15 twips per pixel. A DPI of 0 or less
    // falls back to 96.
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

void SheetGridWidget::showSheet()
{
    const model::SheetView &data = m_core.sheetView();
    const double perPixelX = twipsPerPixel(Qt::Horizontal);
    const double perPixelY = twipsPerPixel(Qt::Vertical);
    std::vector<int> widths(static_cast<size_t>(data.columnCount()));
    for (int c = 0; c < data.columnCount(); ++c)
        widths[static_cast<size_t>(c)] = toPixels(data.columnWidthTwips(c), perPixelX);
    std::vector<int> heights(static_cast<size_t>(data.rowCount()));
    for (int r = 0; r < data.rowCount(); ++r)
        heights[static_cast<size_t>(r)] = toPixels(data.rowHeightTwips(r), perPixelY);
    const SectionSizer columns(std::move(widths), data.sheet().columnHidden,
                               toPixels(model::SheetView::kDefaultColumnWidthTwips, perPixelX));
    const SectionSizer rows(std::move(heights), data.sheet().rowHidden,
                            toPixels(model::SheetView::kDefaultRowHeightTwips, perPixelY));

    // FrozenPanes needs the freeze before the model is reset for a new sheet.
    m_panes->freeze(data.sheet().frozenRows, data.sheet().frozenColumns);
    std::vector<QTableView *> views = m_panes->views();
    views.insert(views.begin(), m_view);
    for (QTableView *view : views) {
        // Spans and defaults are set before the reset, so the new sections start at the common
        // size.
        view->clearSpans();
        columns.setDefault(view->horizontalHeader());
        rows.setDefault(view->verticalHeader());
    }
    m_model->reset();
    for (QTableView *view : views) {
        for (QHeaderView *header : {view->horizontalHeader(), view->verticalHeader()})
            header->setUpdatesEnabled(false);
        columns.apply(view->horizontalHeader());
        rows.apply(view->verticalHeader());
        for (QHeaderView *header : {view->horizontalHeader(), view->verticalHeader()})
            header->setUpdatesEnabled(true);
        for (const model::MergedRange &block : data.blocks()) {
            // Spans count cells inclusively: rows 2 to 4 give a span of 3.
            view->setSpan(block.firstRow, block.firstColumn, block.lastRow - block.firstRow + 1,
                          block.lastColumn - block.firstColumn + 1);
        }
    }
    // Drawings come before fillWindow, which reads the extent they set. updateGeometry comes last,
    // after the sections have their sizes.
    showDrawings(views);
    fillWindow();
    m_view->scrollToTop();
    m_panes->updateGeometry();
}

// The drawing layer over the view and each pane in use; the grid reaches
// as far as the objects do.
void SheetGridWidget::showDrawings(const std::vector<QTableView *> &views)
{
    m_drawingRows = m_drawingColumns = 0;
    for (const model::DrawingObject &object : m_core.sheetView().sheet().drawing.objects) {
        if (!drawnOn(object, false))
            continue;
        // The anchor's last row and column are indices, so +1 turns them into counts.
        m_drawingRows = std::max(m_drawingRows, object.anchor.to.row + 1);
        m_drawingColumns = std::max(m_drawingColumns, object.anchor.to.column + 1);
    }
    // With no drawings and no overlay yet, nothing is made. An overlay from an earlier sheet is
    // still repainted.
    if (m_drawingRows == 0 && !m_view->findChild<DrawingOverlay *>())
        return;
    const auto sheet = [this]() -> const model::SheetView & { return m_core.sheetView(); };
    for (QTableView *view : views) {
        DrawingOverlay *overlay = DrawingOverlay::of(view, sheet);
        if (view == m_view)
            overlay->stackUnder(m_panes->topPane());
        overlay->update();
    }
}

// Empty rows and columns past the sheet's, as many as the window shows
// (the sections' default sizes estimate how many).
void SheetGridWidget::fillWindow()
{
    // The max keeps the divisions below from dividing by zero.
    const int rowHeight = std::max(m_view->verticalHeader()->defaultSectionSize(), 1);
    const int columnWidth = std::max(m_view->horizontalHeader()->defaultSectionSize(), 1);
    // A 600-pixel height with 20-pixel rows asks for 31 rows. This grows to the drawings' reach
    // where they go further.
    m_model->setMinimumExtent(std::max(height() / rowHeight + 1, m_drawingRows),
                              std::max(width() / columnWidth + 1, m_drawingColumns));
}

void SheetGridWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fillWindow();
}

void SheetGridWidget::showColumnWidth(int column)
{
    const int pixels = toPixels(m_core.ColumnWidthTwips(column), twipsPerPixel(Qt::Horizontal));
    // Only the main view's section is resized. Hidden columns and widths that round to 0 are left
    // as they are.
    if (!m_core.ColumnIsHidden(column) && pixels > 0)
        m_view->horizontalHeader()->resizeSection(column, pixels);
}

void SheetGridWidget::updateHeaderFont()
{
    QFont headerFont = font();
    // The header keeps the widget's face but is always plain, at kHeaderPointSize.
    headerFont.setBold(false);
    headerFont.setItalic(false);
    headerFont.setPointSizeF(kHeaderPointSize);
    std::vector<QTableView *> views{m_view};
    // Guards the case where m_panes is still null.
    if (m_panes)
        views.insert(views.end(), {m_panes->topPane(), m_panes->leftPane(), m_panes->cornerPane()});
    for (QTableView *view : views) {
        view->horizontalHeader()->setFont(headerFont);
        view->verticalHeader()->setFont(headerFont);
    }
}

void SheetGridWidget::setUrlOpener(platform::UrlOpener *opener)
{
    m_opener = opener;
}

bool SheetGridWidget::followLink(int row, int column)
{
    const model::Sheet &sheet = m_core.sheetView().sheet();
    const model::Hyperlink *link = hyperlinkAt(sheet.hyperlinks, row, column);
    if (!link)
        return false;
    if (link->kind == model::Hyperlink::Kind::InWorkbook) {
        const std::optional<LinkedCell> place = linkedCell(link->location);
        // A place with no sheet name, or with this sheet's name in any case, counts as this sheet.
        // Cells outside the model's current extent are refused.
        if (!place || (!place->sheet.isEmpty() && place->sheet.compare(sheet.name, Qt::CaseInsensitive) != 0)
            || place->row >= m_model->rowCount() || place->column >= m_model->columnCount())
            return false;
        const QModelIndex target = m_model->index(place->row, place->column);
        m_view->setCurrentIndex(target);
        m_view->scrollTo(target);
        return true;
    }
    const QString url = linkUrl(*link);
    if (url.isEmpty())
        return false;
    // Used by every widget that was given no opener.
    static platform::DesktopUrlOpener desktop;
    return (m_opener ? m_opener : &desktop)->openUrl(QUrl(url));
}

// Ctrl+click on a cell follows its link.
bool SheetGridWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on release rather than press, after the view has handled the press.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *view = qobject_cast<QTableView *>(watched->parent());
        if (view && mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
            const QModelIndex index = view->indexAt(mouse->position().toPoint());
            // The event is consumed only when a link was followed; otherwise the click goes on to
            // the view.
            if (index.isValid() && followLink(index.row(), index.column()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SheetGridWidget::changeEvent(QEvent *event)
{
    // Rebuilds the header font whenever the widget's font changes.
    if (event->type() == QEvent::FontChange)
        updateHeaderFont();
    QWidget::changeEvent(event);
}

} // namespace quillary::components
