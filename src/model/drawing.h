#pragma once

#include "model/picture.h"

#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace quillary::model {

struct Chart;
struct Font;
struct TextRun;
enum class HorizontalAlignment : quint8;
enum class VerticalAlignment : quint8;

// The objects a sheet draws over its cells: pictures, shapes, text boxes,
// buttons and shown notes. Each reader fills these from its own records;
// the grid and the pages draw them with the same code.

// A corner of an object: a cell and how far into it, in twips from the
// cell's left and top edges. An object moves and sizes with its cells, so
// its rectangle is found from the sheet's column widths and row heights
// when it is drawn.
struct CellPoint
{
    int column = 0;
    int row = 0;
    double dxTwips = 0;
    double dyTwips = 0;
};

struct CellAnchor
{
    CellPoint from; // top-left corner
    CellPoint to;   // bottom-right corner
};

enum class DrawingKind : quint8 {
    Picture,
    Rectangle,
    RoundRectangle,
    Ellipse,
    Line,
    Arc,
    Polygon, // `path` gives the outline, else the bounding rectangle is drawn
    TextBox,
    Button, // a face with its caption
    Note,   // a cell's note shown on the sheet
    Group,  // `children` in the group's own space
    Chart,  // drawn by the chart code; skipped here
    Other,  // a shape not drawn: its text only, where it has some
};

enum class LineDash : quint8 { Solid, Dash, Dot, DashDot, DashDotDot, LongDash };

struct ArrowHead
{
    enum class Style : quint8 { None, Triangle, Stealth, Diamond, Oval, Open };
    Style style = Style::None;
    int width = 1;  // 0 narrow, 1 medium, 2 wide
    int length = 1; // 0 short, 1 medium, 2 long
};

struct ShapeLine
{
    bool shown = true;
    quint32 colour = 0x000000; // 0x00RRGGBB
    double widthPoints = 0.75;
    LineDash dash = LineDash::Solid;
    ArrowHead start;
    ArrowHead end;
};

struct ShapeFill
{
    bool shown = true;
    quint32 colour = 0xFFFFFF; // 0x00RRGGBB; a pattern or picture fill gives its main colour
    double opacity = 1.0;
};

// The text of a shape: runs as in cells, laid out in the shape's rectangle
// less its margins.
struct ShapeText
{
    QString text;
    std::vector<TextRun> runs;        // sorted by start; text before the first run takes `font`
    std::shared_ptr<const Font> font; // never null once read
    HorizontalAlignment horizontal{};
    VerticalAlignment vertical{};
    int rotation = 0; // 0, 90 (turned left), -90 (turned right), 255 stacked
    QMarginsF marginsPoints{7.2, 3.6, 7.2, 3.6};
};

struct DrawingObject
{
    DrawingKind kind = DrawingKind::Rectangle;
    CellAnchor anchor;                   // where a top-level object lies
    QRectF childRect;                    // a group's child: where it lies in the group's space
    QRectF groupSpace;                   // a group: the space its children's rectangles are in
    std::vector<DrawingObject> children; // a group's, in drawing order

    double rotationDegrees = 0; // clockwise, about the centre
    bool flipHorizontal = false;
    bool flipVertical = false;

    ShapeFill fill;
    ShapeLine line;
    std::shared_ptr<const Picture> picture; // Picture: null when the file's picture could not be read
    QMarginsF crop;                         // fractions of the picture cut from each side (negative: room added)
    std::optional<ShapeText> text;
    std::shared_ptr<const Chart> chart; // Chart: null where its records could not be read
    // Polygon: the outline in the coordinates of `pathSpace`, which maps
    // onto the object's rectangle.
    QPainterPath path;
    QRectF pathSpace;
    // Arc: the start and end angles of the quarter ellipse, in degrees
    // counter-clockwise from three o'clock.
    double arcStart = 90;
    double arcEnd = 0;

    bool hidden = false; // the author hid it: not drawn anywhere
    bool printed = true; // drawn on paper
    int noteRow = -1;    // Note: the cell it belongs to
    int noteColumn = -1;
    QString name; // the author's name for it, for tools and tests
};

// What a sheet's drawing layer holds, with what reading it left out.
struct Drawing
{
    std::vector<DrawingObject> objects; // in drawing order, bottom first
    int picturesLeftOut = 0;            // pictures that could not be read (drawn as an empty frame)
    QStringList notes;                  // what reading left out, and why
};

// Objects and pictures of `objects` and their groups' children, for notes
// on outputs that do not show drawings: pictures, and every other drawn
// object but groups and charts.
struct DrawingCount
{
    int pictures = 0;
    int shapes = 0;
    int charts = 0;
};
inline DrawingCount countDrawings(const std::vector<DrawingObject> &objects)
{
    DrawingCount count;
    for (const DrawingObject &object : objects) {
        if (object.hidden)
            continue;
        if (object.kind == DrawingKind::Group) {
            const DrawingCount inner = countDrawings(object.children);
            count.pictures += inner.pictures;
            count.shapes += inner.shapes;
            count.charts += inner.charts;
        } else if (object.kind == DrawingKind::Chart)
            ++count.charts;
        else if (object.kind == DrawingKind::Picture)
            ++count.pictures;
        else if (object.kind != DrawingKind::Chart)
            ++count.shapes;
    }
    return count;
}

} // namespace quillary::model
