#pragma once

#include "model/drawing.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <unordered_set>
#include <vector>

class QPainter;

namespace quillary::components {

// Draws a sheet's drawing layer (model/drawing.h) for the grid and the
// pages alike: pictures through their own drawing (pixels or a metafile),
// shapes, lines and text boxes through the painter.
struct DrawingPlacement
{
    // Where a cell corner with its offsets lies, in painter units.
    std::function<QPointF(const model::CellPoint &)> pointOf;
    // Painter units per point: line widths and text margins scale by it.
    double unitsPerPoint = 1;
};

struct DrawingPaintOptions
{
    bool paper = false; // objects not printed are left out
    // Where this painting owns text, in device coordinates: a text line
    // whose middle lies outside is drawn as outlines, so that a text box
    // cut by a page break gives each of its lines as text on one page
    // only. Empty: all text is text.
    QRectF textOwner;
    // Only objects that reach into this rectangle (painter units) are
    // drawn; empty: all.
    QRectF visible;
    // Objects drawn elsewhere (a JPEG placed on the page as it is).
    const std::unordered_set<const model::DrawingObject *> *skip = nullptr;
};

// The rectangle of a top-level object, in painter units.
QRectF objectRect(const model::DrawingObject &object, const DrawingPlacement &placement);

// The same, widened to hold the object turned by its rotation.
QRectF objectBounds(const model::DrawingObject &object, const DrawingPlacement &placement);

void paintDrawings(QPainter &painter, const std::vector<model::DrawingObject> &objects,
                   const DrawingPlacement &placement, const DrawingPaintOptions &options);

// Whether an object shows on `paper` (or the screen): not hidden, and on
// paper marked to print.
inline bool drawnOn(const model::DrawingObject &object, bool paper)
{
    return !object.hidden && (!paper || object.printed);
}

} // namespace quillary::components
