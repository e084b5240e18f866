#include "model/document.h"

#include "model/units.h"

#include <QFileInfo>
#include <QPageSize>

#include <algorithm>

namespace quillary::model {

PageLayout defaultPageLayout(const QLocale &locale)
{
    // Letter where paper is measured in inches (the US system); A4
    // elsewhere, the United Kingdom included: its "imperial" measures do not
    // extend to paper.
    const bool inches = locale.measurementSystem() == QLocale::ImperialUSSystem;
    const QPageSize size(inches ? QPageSize::Letter : QPageSize::A4);
    return PageLayout{size.size(QPageSize::Point), QMarginsF(72, 72, 72, 72)};
}

QSizeF placedSize(QSizeF natural, QPointF topLeft, const QRectF &printable)
{
    if (natural.width() <= 0 || natural.height() <= 0)
        return natural;
    // The room from the top-left corner to the printable area's right and
    // bottom edges, never more than the area itself. A corner at or past
    // an edge leaves no room: the picture then fits the area's size, so
    // that it still shows.
    auto room = [](double edge, double from, double whole) {
        const double left = edge - from;
        return left > 0 ? std::min(left, whole) : whole;
    };
    const double roomX = room(printable.right(), topLeft.x(), printable.width());
    const double roomY = room(printable.bottom(), topLeft.y(), printable.height());
    const double scale = std::min({1.0, roomX / natural.width(), roomY / natural.height()});
    return natural * scale;
}

bool placePicture(Page &page, const Picture &picture, QPointF topLeft)
{
    // A JPEG read without its pixels (for a PDF only) still has its bytes.
    if (picture.isNull() && picture.encoded.isEmpty())
        return false;
    const QSizeF size = placedSize(picture.sizePoints, topLeft, page.layout.printableRect());
    const QRectF rect(topLeft, size);
    if (picture.vectorDrawing) {
        // Vector drawing goes with the page's own, so the PDF keeps it as vector and text.
        page.paint = [before = std::move(page.paint), draw = picture.vectorDrawing, rect](QPainter &painter) {
            if (before)
                before(painter);
            draw(painter, rect);
        };
    } else {
        page.pictures.push_back(PlacedPicture{std::make_shared<const Picture>(picture), rect});
    }
    return true;
}

Document pictureDocument(const Picture &picture, const PageLayout &layout)
{
    Document document;
    document.pages.push_back(Page{layout, {}, {}, {}});
    // Placed as the window's picture command places it: at the margins, in whole twips.
    const QPointF corner(twipsToPoints(static_cast<int>(pointsToTwips(layout.margins.left()))),
                         twipsToPoints(static_cast<int>(pointsToTwips(layout.margins.top()))));
    if (!placePicture(document.pages.back(), picture, corner))
        return document;
    if (!picture.sourcePath.isEmpty())
        document.title = QFileInfo(picture.sourcePath).fileName();
    document.note = picture.note;
    return document;
}

} // namespace quillary::model
