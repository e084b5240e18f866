#pragma once

#include "model/picture.h"

#include <QLocale>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace quillary::model {

// The page vocabulary that every layout makes and every writer and viewer
// reads: a sheet's pages, an RTF document's pages and a picture's page are
// all Documents of Pages.

// Paper and margins, in points (1/72 inch).
struct PageLayout
{
    QSizeF paperSize;
    QMarginsF margins;

    QRectF printableRect() const { return QRectF(QPointF(0, 0), paperSize).marginsRemoved(margins); }
};

// Letter where the locale measures in inches, A4 elsewhere; 1-inch margins:
// the paper of whatever brings no page setup of its own.
PageLayout defaultPageLayout(const QLocale &locale);

// A raster picture placed on a page; kept apart from the vector drawing so
// that a PDF can embed the picture's own bytes.
struct PlacedPicture
{
    std::shared_ptr<const Picture> picture;
    QRectF rect; // points, from the page's top-left corner
};

// A link area on a page (for instance a HYPERLINK field of a document).
struct PageLink
{
    QRectF rect; // points
    QString url;
    int page = -1; // where `url` is empty: the page of the same document it goes to (from 0)
};

// One page. `paint` draws the page's vector content with the painter's
// units in points from the page's top-left corner: the painter's device has
// a logical resolution of 72 DPI, so that a font's point size is also its
// size in painter units. Pictures are drawn after `paint`, by the viewer
// or the writer.
struct Page
{
    PageLayout layout;
    std::function<void(QPainter &)> paint;
    std::vector<PlacedPicture> pictures;
    std::vector<PageLink> links;
};

struct Document
{
    QString title;
    std::vector<Page> pages;
    // What the reader of the result should know though it was made, such
    // as characters that no installed font can draw; empty when all is well.
    QString note;
    // What the source's reader skipped or repaired; empty when nothing.
    QStringList warnings;
};

// The size a picture of `natural` size (points) takes with its top-left
// corner at `topLeft`: scaled down, never up, aspect kept, to fit between
// that corner and the printable area's right and bottom edges.
QSizeF placedSize(QSizeF natural, QPointF topLeft, const QRectF &printable);

// Puts `picture` on `page` with its top-left corner at `topLeft` (points),
// at its natural size scaled down to fit (placedSize): a vector drawing
// joins the page's own painting, a raster picture goes with the page's
// pictures. A picture with neither pixels nor bytes is left off: false.
bool placePicture(Page &page, const Picture &picture, QPointF topLeft);

// A picture alone on a page of `layout`, at the top-left corner of the
// printable area (to the twip), titled with its file's name, noted as the
// picture is; a picture left off leaves an empty page without either.
Document pictureDocument(const Picture &picture, const PageLayout &layout);

} // namespace quillary::model
