#pragma once

#include "model/picture.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace quillary::components {

// Paper and margins, in points (1/72 inch).
struct PageLayout
{
    QSizeF paperSize;
    QMarginsF margins;

    QRectF printableRect() const { return QRectF(QPointF(0, 0), paperSize).marginsRemoved(margins); }
};

// A raster picture placed on a page; kept apart from the vector drawing so
// that a PDF can embed the picture's own bytes.
struct PlacedPicture
{
    std::shared_ptr<const model::Picture> picture;
    QRectF rect; // points, from the page's top-left corner
};

// A link area on a page (for instance a HYPERLINK field of a document).
struct PageLink
{
    QRectF rect; // points
    QString url;
};

// One page. `paint` draws the page's vector content with the painter's
// units in points from the page's top-left corner: the painter's device has
// a logical resolution of 72 DPI, so that a font's point size is also its
// size in painter units. Pictures are drawn after `paint`, by the renderer
// or exporter.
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
};

// Something a renderer can capture into its document: the grid window.
class Capturable
{
public:
    virtual ~Capturable() = default;
    // The pages that show this window's whole contents on paper of `layout`.
    virtual std::vector<Page> capturePages(const PageLayout &layout) const = 0;
    // The file the window shows, and a title for a document of it; empty
    // when it shows none.
    virtual QString captureSource() const { return {}; }
    virtual QString captureTitle() const { return {}; }
};

} // namespace quillary::components
