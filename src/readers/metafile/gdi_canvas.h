#pragma once

#include "readers/metafile/metafile.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <variant>
#include <vector>

class QPainter;

namespace quillary::readers::metafile {

// Limits on what one metafile may ask for. A record stream is bounded by
// the file's size, but the state it builds is not, so these are checked.
constexpr int kMaxRecords = 2'000'000;              // records played
constexpr int kMaxObjects = 65536;                  // object table slots (WMF's count is 16-bit)
constexpr int kMaxSavedStates = 1024;               // SaveDC depth
constexpr int kMaxPathElements = 1'000'000;         // elements of the path bracket
constexpr double kMaxCoordinate = 1 << 24;          // device units; beyond is clamped
constexpr qint64 kMaxBitmapBytes = 64ll << 20;      // one decoded bitmap
constexpr qint64 kMaxPlayBitmapBytes = 256ll << 20; // all bitmaps of one play
// Each new font family or size makes Qt load its fallback fonts, which for
// a character no font has means every font installed (a fuzzer finding:
// five text records took 14 s). A play uses at most this many of each;
// further ones take the nearest already in use.
constexpr int kMaxFontFamilies = 8;
constexpr int kMaxFontSizes = 24;
// QFont's range of stretch, in percent.
constexpr int kMinFontStretch = 1;
constexpr int kMaxFontStretch = 4000;

// GDI's logical objects, as the records define them ([MS-WMF] 2.2.1,
// [MS-EMF] 2.2). Sizes are in logical units.
struct GdiPen
{
    quint32 style = 0; // PS_* with end cap and join bits
    double width = 0;
    QColor colour = Qt::black;
};

struct GdiBrush
{
    quint32 style = 0; // BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, BS_PATTERN 3, BS_DIBPATTERN(PT) 5/6
    QColor colour = Qt::white;
    quint32 hatch = 0;
    QImage pattern;
};

struct GdiFont
{
    double height = 0; // < 0: character height; > 0: cell height; 0: a default size
    double width = 0;
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0;
    int pitchAndFamily = 0;
    QString faceName;
};

// A region: the union of rectangles. `logicalUnits` for a WMF region,
// whose coordinates are mapped when it is selected; EMF regions are in
// device units.
struct GdiRegion
{
    QPainterPath area;
    bool logicalUnits = false;
};

struct GdiPalette
{
    std::vector<QRgb> entries;
};

// An object the player does not draw with (a device-dependent bitmap, a
// colour space) still takes its slot.
struct GdiOther
{
};

using GdiObject = std::variant<std::monostate, GdiPen, GdiBrush, GdiFont, GdiRegion, GdiPalette, GdiOther>;

// Thrown when a metafile passes one of the limits above: the play ends there.
struct LimitReached
{
    const char *what;
};

// Everything SaveDC keeps.
struct DeviceContext
{
    int mapMode = 1; // MM_TEXT
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    GdiPen pen;
    GdiBrush brush{0, Qt::white, 0, {}};
    GdiFont font;
    GdiPalette palette;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    int bkMode = 2;       // OPAQUE
    int polyFillMode = 1; // ALTERNATE
    int rop2 = 13;        // R2_COPYPEN
    quint32 textAlign = 0;
    double charExtra = 0;
    bool clockwiseArcs = false;
    QPointF position;                 // logical
    std::optional<QPainterPath> clip; // device units; none: the whole frame
};

// A DIB as a record carries it: BITMAPINFO (header and colours) and bits.
struct Dib
{
    QByteArrayView info;
    QByteArrayView bits;
    int usage = 0;                   // DIB_RGB_COLORS 0, DIB_PAL_COLORS 1
    std::optional<QRgb> transparent; // TransparentBlt: pixels of this colour are not drawn
    bool perPixelAlpha = false;      // AlphaBlend's AC_SRC_ALPHA: 32-bit pixels with premultiplied alpha
    double opacity = 1;              // AlphaBlend's SourceConstantAlpha
};

// The semantics of a Windows device context drawn onto a QPainter: mapping
// modes, objects, paths, clipping, text and bitmaps. The WMF and EMF
// players decode records and call these; every coordinate passed in is
// logical.
class GdiCanvas
{
public:
    // `deviceFrame` (device units) is drawn into `target` (painter units).
    GdiCanvas(QPainter &painter, const QRectF &deviceFrame, const QRectF &target, const PlayOptions &options,
              double devicePixelsPerMm);
    ~GdiCanvas();
    GdiCanvas(const GdiCanvas &) = delete;
    GdiCanvas &operator=(const GdiCanvas &) = delete;

    DeviceContext &dc() { return m_dc; }

    // For the EMF+ player, which draws on the same painter in the same
    // device units: the painter with the frame's (and the EMF's) clip set,
    // the map from device units to the painter, the frame, the options.
    QPainter &preparedPainter()
    {
        applyClip();
        return m_painter;
    }
    const QTransform &deviceToPainter() const { return m_deviceToPainter; }
    const QRectF &frame() const { return m_frame; }
    const PlayOptions &options() const { return m_options; }
    // The family and size (points) a text of this play is drawn in: new
    // ones up to kMaxFontFamilies and kMaxFontSizes, then the nearest.
    QString usableFamily(const QString &family);
    double usableSize(double points);
    // Counts `bytes` of decoded bitmap against the play's budget; false
    // (and nothing counted) where they do not fit.
    bool takeBitmapBytes(qint64 bytes);
    // Texts the EMF+ player could not show, for the note.
    void countTextNotShown(int count = 1) { m_textNotShown += count; }
    void countTextLeftOut(int count = 1) { m_textLeftOut += count; }

    // Objects. WMF puts a new object in the lowest free slot; EMF names it.
    void addObject(GdiObject object);
    void setObject(quint32 index, GdiObject object);
    void selectObject(quint32 index);
    void deleteObject(quint32 index);
    const GdiObject *object(quint32 index) const;
    // The object in slot `index` if it is a T (GdiBrush, GdiRegion ...).
    template <class T> const T *objectOf(quint32 index) const
    {
        const GdiObject *found = object(index);
        return found ? std::get_if<T>(found) : nullptr;
    }

    // State.
    void saveDc();
    void restoreDc(int which);
    void setMapMode(int mode) { m_dc.mapMode = mode; }
    void setWindowOrg(QPointF origin) { m_dc.windowOrg = origin; }
    void setViewportOrg(QPointF origin) { m_dc.viewportOrg = origin; }
    void setWindowExt(QSizeF extent);
    void setViewportExt(QSizeF extent);
    void scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void setWorldTransform(const QTransform &transform);
    void modifyWorldTransform(const QTransform &transform, quint32 mode);

    // Clipping (rectangles are logical; regions as their object says).
    void intersectClipRect(const QRectF &rect);
    void excludeClipRect(const QRectF &rect);
    void selectClipRegion(const GdiRegion *region, int mode);
    void selectClipPath(int mode);
    void offsetClip(QPointF offset);

    // Drawing.
    void moveTo(QPointF point);
    void lineTo(QPointF point);
    void polyline(const QPolygonF &points);
    void polylineTo(const QPolygonF &points);
    void polygon(const QPolygonF &points);
    void polyPolygon(const std::vector<QPolygonF> &polygons);
    void polyPolyline(const std::vector<QPolygonF> &polylines);
    void polyBezier(const QPolygonF &points, bool fromCurrentPosition);
    void polyDraw(const QPolygonF &points, const std::vector<quint8> &types);
    void rectangle(const QRectF &rect);
    void roundRect(const QRectF &rect, QSizeF corner);
    void ellipse(const QRectF &rect);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void arc(ArcKind kind, const QRectF &box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(QPointF point, QColor colour);
    void fillRegion(const GdiRegion &region, const GdiBrush &brush);
    void frameRegion(const GdiRegion &region, const GdiBrush &brush, QSizeF size);
    void patBlt(const QRectF &rect, quint32 rop);

    // Paths.
    void beginPath();
    void endPath() { m_inPath = false; }
    void closeFigure();
    void abortPath();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();

    // Text: `dx` gives each character's advance (logical), or is empty.
    // `rect` is the clipping or opaque rectangle when `options` asks for one.
    void textOut(QPointF reference, const QString &text, const std::vector<double> &dx, quint32 options,
                 const QRectF &rect);
    QString decodeAnsi(QByteArrayView bytes) const;
    // Text stored as glyph numbers of the author's font: the numbers mean
    // nothing in another font, so only the opaque rectangle is drawn, and
    // the text is counted as not shown.
    void glyphIndexTextOut(quint32 options, const QRectF &rect)
    {
        textOut({}, QString(), {}, options, rect);
        ++m_textNotShown;
    }
    int textNotShown() const { return m_textNotShown; }
    // Texts too large or too distorted on the painter to draw at all
    // (painting::TextRoute::LeftOut).
    int textLeftOut() const { return m_textLeftOut; }
    // A record that is not drawn (not known, not supported, or damaged),
    // counted by its name for the note.
    void notDrawn(const QString &name) { ++m_notDrawn[name]; }
    const std::map<QString, int> &recordsNotDrawn() const { return m_notDrawn; }

    // Bitmaps: `source` in the bitmap's pixels (top-left origin, y down).
    void drawDib(const Dib &dib, const QRectF &destination, QRectF source, quint32 rop, bool sourceBottomUp);
    // A DIB as an image, or null; counts against the play's bitmap budget.
    QImage decodeDib(const Dib &dib);
    // A 32-bit DIB with premultiplied alpha (AlphaBlend), or null where it
    // is not one or its alpha is all zero.
    QImage decodeAlphaDib(const Dib &dib);

private:
    QTransform logicalToDevice() const;
    QPointF toDevice(QPointF logical) const;
    QPainterPath toDevice(const QPainterPath &logical) const;
    double deviceScale() const; // logical length to device length
    void applyClip();
    void setClip(std::optional<QPainterPath> clip)
    {
        m_dc.clip = std::move(clip);
        m_clipDirty = true;
    }
    void combineClip(const QPainterPath &area, int mode);
    QPen devicePen() const;
    QBrush deviceBrush(const GdiBrush &brush) const;
    void draw(const QPainterPath &logical, bool fill, bool stroke, bool closeFigures);
    void drawDevicePath(const QPainterPath &device, bool fill, bool stroke);
    QPainterPath arcPath(ArcKind kind, const QRectF &box, QPointF start, QPointF end) const;

    QPainter &m_painter;
    QRectF m_frame; // device units
    QTransform m_deviceToPainter;
    PlayOptions m_options;
    double m_pixelsPerMm;
    DeviceContext m_dc;
    std::vector<DeviceContext> m_saved;
    std::unordered_map<quint32, GdiObject> m_objects; // slots in use
    QPainterPath m_path;                              // device units
    bool m_inPath = false;
    int m_nextUnusedSlot = 0;
    std::set<int> m_freedSlots; // below m_nextUnusedSlot
    bool m_clipDirty = true;
    qint64 m_bitmapBytes = 0;
    std::vector<QString> m_fontFamilies;
    std::vector<double> m_fontSizes; // points, in 1.6 % steps
    int m_textNotShown = 0;
    int m_textLeftOut = 0;
    std::map<QString, int> m_notDrawn;
};

} // namespace quillary::readers::metafile
