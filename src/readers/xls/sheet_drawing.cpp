#include "readers/xls/sheet_drawing.h"

#include "readers/metafile/metafile.h"
#include "readers/picture/pict_reader.h"
#include "readers/picture/picture_reader.h"
#include "readers/xls/format_table.h"
#include "readers/xls/office_art.h"
#include "readers/xls/palette.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace quillary::readers::xls {

using model::DrawingKind;
using model::DrawingObject;
namespace oa = officeart;

namespace {

quint16 u16(QByteArrayView data, qsizetype at)
{
    return at + 2 <= data.size() ? qFromLittleEndian<quint16>(data.data() + at) : 0;
}

qint32 i32(QByteArrayView data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromLittleEndian<qint32>(data.data() + at) : 0;
}

double fixed16(quint32 value)
{
    return static_cast<qint32>(value) / 65536.0;
}

// Property numbers of the shape options this reader uses.
enum PropertyId : quint16 {
    Rotation = 0x0004,
    TextLeft = 0x0081,
    TextTop = 0x0082,
    TextRight = 0x0083,
    TextBottom = 0x0084,
    CropTop = 0x0100,
    CropBottom = 0x0101,
    CropLeft = 0x0102,
    CropRight = 0x0103,
    PictureIndex = 0x0104,
    GeoRight = 0x0142,
    GeoBottom = 0x0143,
    Vertices = 0x0145,
    Segments = 0x0146,
    Adjust1 = 0x0147,
    Adjust2 = 0x0148,
    FillType = 0x0180,
    FillColour = 0x0181,
    FillOpacity = 0x0182,
    FillBlip = 0x0186,
    FillBooleans = 0x01BF,
    LineColour = 0x01C0,
    LineWidth = 0x01CB,
    LineDashing = 0x01CE,
    LineStartArrow = 0x01D0,
    LineEndArrow = 0x01D1,
    LineStartArrowWidth = 0x01D2,
    LineStartArrowLength = 0x01D3,
    LineEndArrowWidth = 0x01D4,
    LineEndArrowLength = 0x01D5,
    LineBooleans = 0x01FF,
    ShapeName = 0x0380,
    GroupBooleans = 0x03BF,
};

// Shape types (the Sp record's instance) drawn as more than their box.
enum ShapeType : int {
    NotPrimitive = 0,
    Rectangle = 1,
    RoundRectangle = 2,
    Ellipse = 3,
    Diamond = 4,
    Triangle = 5,
    RightTriangle = 6,
    Arc = 19,
    Line = 20,
    StraightConnector = 32,
    PictureFrame = 75,
    LeftBrace = 87,
    RightBrace = 88,
    HostControl = 201,
    TextBox = 202,
};

constexpr double kEmuPerPoint = 12700;

struct Properties
{
    std::unordered_map<quint16, oa::Property> byId;

    const oa::Property *find(quint16 id) const
    {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &it->second;
    }
    std::optional<quint32> value(quint16 id) const
    {
        if (const oa::Property *p = find(id))
            return p->value;
        return std::nullopt;
    }
    // A boolean of a property set (the flags' "use" bit is 16 above the flag).
    std::optional<bool> flag(quint16 id, int bit) const
    {
        const auto set = value(id);
        if (!set || !(*set & (1u << (bit + 16))))
            return std::nullopt;
        return (*set & (1u << bit)) != 0;
    }
    void add(const oa::RecordHeader &header, QByteArrayView body)
    {
        for (const oa::Property &property : oa::readProperties(header, body))
            byId[property.id] = property;
    }
};

// One shape container's records, gathered.
struct ShapeRecords
{
    int type = 0;
    quint32 flags = 0;
    Properties properties;
    std::optional<QRectF> groupSpace; // Spgr
    std::optional<QRectF> childAnchor;
    std::optional<model::CellAnchor> anchor;
    int obj = -1;  // index into the Obj records
    int text = -1; // index into the TxO records

    bool isGroup() const { return flags & 0x0001; }
    bool isPatriarch() const { return flags & 0x0004; }
    bool isDeleted() const { return flags & 0x0008; }
    bool flipH() const { return flags & 0x0040; }
    bool flipV() const { return flags & 0x0080; }
};

QRectF readRect(QByteArrayView body)
{
    const qint32 left = i32(body, 0), top = i32(body, 4), right = i32(body, 8), bottom = i32(body, 12);
    return QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
}

class Builder
{
public:
    Builder(const SheetDrawingReader::Context &context, const std::vector<SheetDrawingReader::ObjInfo> &objs,
            const std::vector<SheetDrawingReader::TextInfo> &texts,
            const std::vector<SheetDrawingReader::NoteInfo> &notes, QStringList &messages)
        : m_context(context), m_objs(objs), m_texts(texts), m_notes(notes), m_messages(messages)
    {}

    model::Drawing build(QByteArrayView bytes)
    {
        oa::RecordWalker walker(bytes);
        while (auto record = walker.next()) {
            if (record->header.type != oa::DgContainer)
                continue;
            oa::RecordWalker inDg(record->body);
            while (auto child = inDg.next()) {
                if (child->header.type == oa::SpgrContainer)
                    readGroup(child->body, 0, m_drawing.objects, true);
                else if (child->header.type == oa::SpContainer)
                    readShapeInto(child->body, 0, m_drawing.objects, true);
            }
        }
        if (m_tooMany)
            m_messages.append(QStringLiteral("The sheet has more than %1 drawing objects: the rest were left out.")
                                  .arg(SheetDrawingReader::kMaxObjects));
        if (m_tooDeep)
            m_messages.append(QStringLiteral("Drawing groups nested more than %1 deep were left out.")
                                  .arg(SheetDrawingReader::kMaxGroupDepth));
        if (m_farAnchors > 0)
            m_messages.append(
                QStringLiteral("%1 drawing object(s) anchored past the sheet's last row or column were left out.")
                    .arg(m_farAnchors));
        if (m_picturesMissing > 0)
            m_messages.append(
                QStringLiteral("%1 picture(s) could not be read and are left out.").arg(m_picturesMissing));
        m_drawing.picturesLeftOut = m_picturesMissing;
        return std::move(m_drawing);
    }

private:
    // A group container: its first shape is the group itself, the rest its
    // children.
    void readGroup(QByteArrayView body, int depth, std::vector<DrawingObject> &into, bool topLevel)
    {
        if (depth >= SheetDrawingReader::kMaxGroupDepth) {
            m_tooDeep = true;
            countSkipped(body);
            return;
        }
        oa::RecordWalker walker(body);
        std::optional<DrawingObject> group;
        std::vector<DrawingObject> *children = &into;
        bool first = true;
        bool patriarch = false;
        while (auto record = walker.next()) {
            if (record->header.type == oa::SpContainer && first) {
                first = false;
                ShapeRecords shape = gather(record->body);
                if (shape.isPatriarch()) {
                    patriarch = true;
                    continue;
                }
                group = DrawingObject();
                group->kind = DrawingKind::Group;
                if (!place(*group, shape, topLevel)) {
                    countSkipped(body);
                    return;
                }
                group->groupSpace = shape.groupSpace.value_or(QRectF());
                applyCommon(*group, shape);
                children = &group->children;
                continue;
            }
            first = false;
            // The patriarch's children are the sheet's top-level objects.
            const bool childTopLevel = patriarch && topLevel;
            if (record->header.type == oa::SpgrContainer)
                readGroup(record->body, depth + 1, *children, childTopLevel);
            else if (record->header.type == oa::SpContainer)
                readShapeInto(record->body, depth + 1, *children, childTopLevel);
        }
        if (group && !group->children.empty())
            into.push_back(std::move(*group));
    }

    // Counts the client data and text boxes of shapes left out, so that
    // the Obj and TxO records of the shapes after them still match.
    void countSkipped(QByteArrayView body)
    {
        // Without recursion: containers may nest as deep as the data allow.
        std::vector<oa::RecordWalker> walkers{oa::RecordWalker(body)};
        while (!walkers.empty()) {
            const auto record = walkers.back().next();
            if (!record) {
                walkers.pop_back();
                continue;
            }
            if (record->header.type == oa::ClientData)
                ++m_nextObj;
            else if (record->header.type == oa::ClientTextbox)
                ++m_nextText;
            else if (record->header.isContainer())
                walkers.emplace_back(record->body);
        }
    }

    ShapeRecords gather(QByteArrayView body)
    {
        ShapeRecords shape;
        oa::RecordWalker walker(body);
        while (auto record = walker.next()) {
            const QByteArrayView b = record->body;
            switch (record->header.type) {
            case oa::Sp:
                shape.type = record->header.instance;
                shape.flags = static_cast<quint32>(i32(b, 4));
                break;
            case oa::Spgr: shape.groupSpace = readRect(b); break;
            case oa::Opt:
            case oa::TertiaryOpt: shape.properties.add(record->header, b); break;
            case oa::ChildAnchor: shape.childAnchor = readRect(b); break;
            case oa::ClientAnchor:
                if (b.size() >= 18)
                    shape.anchor = cellAnchor(b);
                break;
            case oa::ClientData: shape.obj = m_nextObj++; break;
            case oa::ClientTextbox: shape.text = m_nextText++; break;
            default:
                if (record->header.isContainer())
                    countSkipped(b);
                break;
            }
        }
        return shape;
    }

    // The client anchor: columns and rows with offsets in 1/1024 of the
    // column's width and 1/256 of the row's height.
    model::CellAnchor cellAnchor(QByteArrayView b) const
    {
        const auto point = [&](qsizetype at) {
            model::CellPoint p;
            p.column = u16(b, at);
            p.dxTwips = std::min<int>(u16(b, at + 2), 1024) / 1024.0 * columnWidth(p.column);
            p.row = u16(b, at + 4);
            p.dyTwips = std::min<int>(u16(b, at + 6), 256) / 256.0 * rowHeight(p.row);
            return p;
        };
        return {point(2), point(10)};
    }
    int columnWidth(int column) const { return m_context.columnWidthTwips ? m_context.columnWidthTwips(column) : 0; }
    int rowHeight(int row) const { return m_context.rowHeightTwips ? m_context.rowHeightTwips(row) : 0; }

    // Where the object lies: a top-level one by its cells, a child by its
    // place in the group. False for an object without either, or anchored
    // past the sheet.
    bool place(DrawingObject &object, const ShapeRecords &shape, bool topLevel)
    {
        if (topLevel || !shape.childAnchor) {
            if (!shape.anchor)
                return false;
            model::CellAnchor anchor = *shape.anchor;
            if (anchor.to.row < anchor.from.row
                || (anchor.to.row == anchor.from.row && anchor.to.dyTwips < anchor.from.dyTwips))
                std::swap(anchor.from.row, anchor.to.row);
            if (anchor.to.column < anchor.from.column)
                std::swap(anchor.from.column, anchor.to.column);
            if (anchor.to.row >= kMaxRows || anchor.to.column >= kMaxColumns) {
                ++m_farAnchors;
                return false;
            }
            object.anchor = anchor;
            return true;
        }
        object.childRect = *shape.childAnchor;
        return true;
    }

    model::Rgb colour(quint32 value, model::Rgb automatic) const
    {
        const quint8 flags = quint8(value >> 24);
        if (flags & 0x10) // a system colour: the usual one of its use
            return automatic;
        if (flags & 0x09) { // an index into the workbook's palette
            const quint16 index = quint16(value & 0xFFFF);
            // Past the palette: the system's tool-tip colours, which notes use.
            if (index == kToolTipBackground)
                return 0xFFFFE1;
            if (index == kToolTipText)
                return 0x000000;
            return m_context.palette ? m_context.palette->colour(index, automatic) : automatic;
        }
        return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
    }

    void applyCommon(DrawingObject &object, const ShapeRecords &shape)
    {
        const Properties &p = shape.properties;
        object.flipHorizontal = shape.flipH();
        object.flipVertical = shape.flipV();
        if (auto rotation = p.value(Rotation))
            object.rotationDegrees = fixed16(*rotation);
        if (p.flag(GroupBooleans, 1).value_or(false))
            object.hidden = true;
        if (auto print = p.flag(GroupBooleans, 0))
            object.printed = *print;
        if (const oa::Property *name = p.find(ShapeName); name && name->complex.size() >= 2)
            object.name =
                QString::fromUtf16(reinterpret_cast<const char16_t *>(name->complex.data()), name->complex.size() / 2)
                    .section(QChar(0), 0, 0);
    }

    void applyStyle(DrawingObject &object, const ShapeRecords &shape)
    {
        const Properties &p = shape.properties;
        if (auto c = p.value(FillColour))
            object.fill.colour = colour(*c, 0xFFFFFF);
        if (auto opacity = p.value(FillOpacity))
            object.fill.opacity = std::clamp(fixed16(*opacity), 0.0, 1.0);
        if (auto filled = p.flag(FillBooleans, 4))
            object.fill.shown = *filled;
        if (auto c = p.value(LineColour))
            object.line.colour = colour(*c, 0x000000);
        if (auto width = p.value(LineWidth))
            object.line.widthPoints = std::min(*width / kEmuPerPoint, 100.0);
        if (auto dash = p.value(LineDashing)) {
            using model::LineDash;
            static constexpr LineDash dashes[] = {LineDash::Solid,    LineDash::Dash,       LineDash::Dot,
                                                  LineDash::DashDot,  LineDash::DashDotDot, LineDash::Dot,
                                                  LineDash::Dash,     LineDash::LongDash,   LineDash::DashDot,
                                                  LineDash::LongDash, LineDash::DashDotDot};
            object.line.dash = *dash < std::size(dashes) ? dashes[*dash] : LineDash::Solid;
        }
        const auto arrow = [&](quint16 style, quint16 width, quint16 length) {
            model::ArrowHead head;
            head.style = static_cast<model::ArrowHead::Style>(std::min<quint32>(p.value(style).value_or(0), 5));
            head.width = int(std::min<quint32>(p.value(width).value_or(1), 2));
            head.length = int(std::min<quint32>(p.value(length).value_or(1), 2));
            return head;
        };
        object.line.start = arrow(LineStartArrow, LineStartArrowWidth, LineStartArrowLength);
        object.line.end = arrow(LineEndArrow, LineEndArrowWidth, LineEndArrowLength);
        if (auto line = p.flag(LineBooleans, 3))
            object.line.shown = *line;
    }

    void readShapeInto(QByteArrayView body, int depth, std::vector<DrawingObject> &into, bool topLevel)
    {
        if (m_count >= SheetDrawingReader::kMaxObjects) {
            m_tooMany = true;
            countSkipped(body);
            return;
        }
        const ShapeRecords shape = gather(body);
        if (shape.isDeleted() || shape.isPatriarch())
            return;
        DrawingObject object;
        if (!place(object, shape, topLevel))
            return;
        ++m_count;
        applyCommon(object, shape);
        applyStyle(object, shape);
        const SheetDrawingReader::ObjInfo *obj =
            shape.obj >= 0 && size_t(shape.obj) < m_objs.size() ? &m_objs[size_t(shape.obj)] : nullptr;
        if (obj && !obj->printed)
            object.printed = false;
        object.kind = kindOf(shape, obj);
        if (object.kind == DrawingKind::Note) {
            const auto note =
                std::find_if(m_notes.begin(), m_notes.end(), [&](const auto &entry) { return entry.id == obj->id; });
            object.hidden = note == m_notes.end() || !note->shown;
            // Shown notes print only where the page setup asks for them.
            object.printed = object.printed && m_context.notesPrinted;
            if (note != m_notes.end()) {
                object.noteRow = note->row;
                object.noteColumn = note->column;
            }
        }
        if (object.kind == DrawingKind::Button) {
            object.fill = {true, 0xF0F0F0, 1.0};
            object.line = {};
            object.line.colour = 0x808080;
        }
        if (object.kind == DrawingKind::Picture)
            setPicture(object, shape);
        if (object.kind == DrawingKind::Polygon)
            setPath(object, shape, depth);
        if (object.kind == DrawingKind::Arc) {
            if (auto start = shape.properties.value(Adjust1))
                object.arcStart = -fixed16(*start);
            if (auto end = shape.properties.value(Adjust2))
                object.arcEnd = -fixed16(*end);
        }
        if (shape.text >= 0 && size_t(shape.text) < m_texts.size())
            setText(object, shape, m_texts[size_t(shape.text)]);
        if (obj && (obj->type == kCheckBox || obj->type == kOptionButton))
            object = controlFace(std::move(object), *obj);
        if (obj && obj->type == kListBox) {
            // Its face without its items: a white box with a thin border.
            object.kind = DrawingKind::Rectangle;
            object.fill = {true, 0xFFFFFF, 1.0};
            object.line = {};
            object.line.colour = 0x808080;
            object.line.widthPoints = 0.75;
            object.text.reset();
        }
        into.push_back(std::move(object));
    }

    // Obj types of the form controls drawn as the sheet shows them.
    static constexpr int kCheckBox = 0x0B;
    static constexpr int kOptionButton = 0x0C;
    static constexpr int kListBox = 0x12;

    // The size of a top-level object's anchor, in twips.
    QSizeF anchorSizeTwips(const model::CellAnchor &anchor) const
    {
        double width = 0, height = 0;
        for (int c = anchor.from.column; c < anchor.to.column && c < kMaxColumns; ++c)
            width += columnWidth(c);
        // A control is a line or two high: its rows need no more.
        for (int r = anchor.from.row; r < anchor.to.row && r < anchor.from.row + 1000; ++r)
            height += rowHeight(r);
        return QSizeF(std::max(width - anchor.from.dxTwips + anchor.to.dxTwips, 1.0),
                      std::max(height - anchor.from.dyTwips + anchor.to.dyTwips, 1.0));
    }

    // A check box or option button as a group: its box (a circle) at the
    // left, marked when it is on, and its caption beside it.
    DrawingObject controlFace(DrawingObject control, const SheetDrawingReader::ObjInfo &obj) const
    {
        const QSizeF size = anchorSizeTwips(control.anchor);
        DrawingObject face;
        face.kind = DrawingKind::Group;
        face.anchor = control.anchor;
        face.hidden = control.hidden;
        face.printed = control.printed;
        face.name = control.name;
        face.groupSpace = QRectF(QPointF(0, 0), size);
        const bool option = obj.type == kOptionButton;
        // A box of 10 points, less in a smaller control, 3 points in.
        const double side = std::min({200.0, size.height() * 0.8, size.width()});
        const QRectF boxRect(std::min(60.0, size.width() - side), (size.height() - side) / 2, side, side);
        DrawingObject box;
        box.kind = option ? DrawingKind::Ellipse : DrawingKind::Rectangle;
        box.childRect = boxRect;
        box.fill = {true, obj.checked == 2 ? 0xC0C0C0u : 0xFFFFFFu, 1.0};
        box.line.colour = 0x000000;
        face.children.push_back(box);
        if (obj.checked == 1) {
            DrawingObject mark;
            mark.childRect = boxRect;
            mark.line.shown = !option;
            mark.line.widthPoints = 1.25;
            if (option) {
                mark.kind = DrawingKind::Ellipse;
                mark.childRect = boxRect.adjusted(side * 0.3, side * 0.3, -side * 0.3, -side * 0.3);
                mark.fill.colour = 0x000000;
            } else {
                mark.kind = DrawingKind::Polygon;
                mark.fill.shown = false;
                mark.pathSpace = QRectF(0, 0, 10, 10);
                mark.path.moveTo(2, 5);
                mark.path.lineTo(4.2, 7.5);
                mark.path.lineTo(8, 2.5);
            }
            face.children.push_back(mark);
        }
        if (control.text) {
            DrawingObject caption;
            caption.kind = DrawingKind::TextBox;
            const double left = boxRect.right() + 60;
            caption.childRect = QRectF(left, 0, std::max(size.width() - left, 1.0), size.height());
            caption.fill.shown = false;
            caption.line.shown = false;
            caption.text = std::move(control.text);
            caption.text->vertical = model::VerticalAlignment::Centre;
            caption.text->marginsPoints = QMarginsF();
            face.children.push_back(std::move(caption));
        }
        return face;
    }

    DrawingKind kindOf(const ShapeRecords &shape, const SheetDrawingReader::ObjInfo *obj) const
    {
        if (obj) {
            switch (obj->type) {
            case 5: return DrawingKind::Chart;
            case 7: return DrawingKind::Button;
            case 0x19: return DrawingKind::Note;
            default: break;
            }
        }
        switch (shape.type) {
        case Rectangle: return DrawingKind::Rectangle;
        case RoundRectangle: return DrawingKind::RoundRectangle;
        case Ellipse: return DrawingKind::Ellipse;
        case Arc: return DrawingKind::Arc;
        case Line:
        case StraightConnector: return DrawingKind::Line;
        // Bent and curved connectors: drawn as a straight line from end to end.
        case StraightConnector + 1:
        case StraightConnector + 2:
        case StraightConnector + 3:
        case StraightConnector + 4:
        case StraightConnector + 5:
        case StraightConnector + 6:
        case StraightConnector + 7:
        case StraightConnector + 8: return DrawingKind::Line;
        case PictureFrame: return DrawingKind::Picture;
        case TextBox: return DrawingKind::TextBox;
        case NotPrimitive:
        case Diamond:
        case Triangle:
        case RightTriangle:
        case LeftBrace:
        case RightBrace: return DrawingKind::Polygon;
        case HostControl: return DrawingKind::Other;
        default: return shape.properties.find(PictureIndex) ? DrawingKind::Picture : DrawingKind::Rectangle;
        }
    }

    void setPath(DrawingObject &object, const ShapeRecords &shape, int)
    {
        const Properties &p = shape.properties;
        constexpr double kSpace = 21600;
        if (shape.type != NotPrimitive) {
            object.pathSpace = QRectF(0, 0, kSpace, kSpace);
            if (shape.type == LeftBrace || shape.type == RightBrace) {
                // An open brace: its tips at the right (left), its point
                // at the middle of the other side.
                const double side = shape.type == LeftBrace ? kSpace : 0, x = kSpace - side;
                const double mid = kSpace / 2, q = kSpace / 12;
                object.path.moveTo(side, 0);
                object.path.quadTo(mid, 0, mid, q);
                object.path.lineTo(mid, mid - q);
                object.path.quadTo(mid, mid, x, mid);
                object.path.quadTo(mid, mid, mid, mid + q);
                object.path.lineTo(mid, kSpace - q);
                object.path.quadTo(mid, kSpace, side, kSpace);
                object.fill.shown = false;
                return;
            }
            QPolygonF outline;
            if (shape.type == Diamond)
                outline << QPointF(kSpace / 2, 0) << QPointF(kSpace, kSpace / 2) << QPointF(kSpace / 2, kSpace)
                        << QPointF(0, kSpace / 2);
            else if (shape.type == Triangle)
                outline << QPointF(kSpace / 2, 0) << QPointF(kSpace, kSpace) << QPointF(0, kSpace);
            else
                outline << QPointF(0, 0) << QPointF(kSpace, kSpace) << QPointF(0, kSpace);
            object.path.addPolygon(outline);
            object.path.closeSubpath();
            return;
        }
        object.pathSpace = QRectF(0, 0, p.value(GeoRight).value_or(kSpace), p.value(GeoBottom).value_or(kSpace));
        const oa::Property *vertices = p.find(Vertices);
        if (!vertices || vertices->complex.size() < 6)
            return;
        const QByteArrayView v = vertices->complex;
        const int count = u16(v, 0);
        const int size = u16(v, 4) == 0xFFF0 ? 4 : u16(v, 4);
        if (size != 4 && size != 8)
            return;
        std::vector<QPointF> points;
        for (int i = 0; i < count && 6 + (i + 1) * size <= v.size(); ++i) {
            const qsizetype at = 6 + i * size;
            points.emplace_back(size == 4 ? qint16(u16(v, at)) : i32(v, at),
                                size == 4 ? qint16(u16(v, at + 2)) : i32(v, at + 4));
        }
        if (points.empty())
            return;
        size_t next = 0;
        const auto take = [&]() { return next < points.size() ? points[next++] : points.back(); };
        const oa::Property *segments = p.find(Segments);
        if (!segments || segments->complex.size() < 6) {
            object.path.moveTo(take());
            while (next < points.size())
                object.path.lineTo(take());
            return;
        }
        const QByteArrayView s = segments->complex;
        const int segmentCount = u16(s, 0);
        const int segmentSize = u16(s, 4) == 0xFFF0 ? 2 : u16(s, 4);
        if (segmentSize != 2 && segmentSize != 4)
            return;
        for (int i = 0; i < segmentCount && 6 + (i + 1) * segmentSize <= s.size(); ++i) {
            const quint16 info = u16(s, 6 + i * segmentSize);
            const int kind = info >> 13;
            const int repeat = std::max(1, info & 0x1FFF);
            switch (kind) {
            case 0: // lines
                for (int k = 0; k < repeat && next < points.size(); ++k)
                    object.path.lineTo(take());
                break;
            case 1: // cubic curves
                for (int k = 0; k < repeat && next + 2 < points.size() + 1; ++k) {
                    const QPointF a = take(), b = take(), c = take();
                    object.path.cubicTo(a, b, c);
                }
                break;
            case 2: object.path.moveTo(take()); break;
            case 3: object.path.closeSubpath(); break;
            case 4: return; // the end
            default: break; // escapes: nothing to draw
            }
            if (object.path.elementCount() > 100000)
                return;
        }
    }

    void setText(DrawingObject &object, const ShapeRecords &shape, const SheetDrawingReader::TextInfo &info)
    {
        model::ShapeText text;
        text.text = info.text;
        const FormatTable *formats = m_context.formats;
        text.font = std::make_shared<const model::Font>(formats ? formats->font(0) : model::Font());
        for (const auto &[start, font] : info.runs) {
            if (start >= info.text.size())
                break;
            model::TextRun run;
            run.start = start;
            run.font = formats ? formats->font(font) : model::Font();
            if (!text.runs.empty() && text.runs.back().start == start)
                text.runs.back() = run;
            else
                text.runs.push_back(run);
        }
        switch (info.horizontal) {
        case 2: text.horizontal = model::HorizontalAlignment::Centre; break;
        case 3: text.horizontal = model::HorizontalAlignment::Right; break;
        case 4: text.horizontal = model::HorizontalAlignment::Justify; break;
        case 7: text.horizontal = model::HorizontalAlignment::Distributed; break;
        default: text.horizontal = model::HorizontalAlignment::Left; break;
        }
        switch (info.vertical) {
        case 2: text.vertical = model::VerticalAlignment::Centre; break;
        case 3: text.vertical = model::VerticalAlignment::Bottom; break;
        case 4: text.vertical = model::VerticalAlignment::Justify; break;
        case 7: text.vertical = model::VerticalAlignment::Distributed; break;
        default: text.vertical = model::VerticalAlignment::Top; break;
        }
        text.rotation = info.rotation == 1 ? 255 : info.rotation == 2 ? 90 : info.rotation == 3 ? -90 : 0;
        const Properties &p = shape.properties;
        const auto margin = [&](quint16 id, double fallback) {
            const auto value = p.value(id);
            return value ? std::min(*value / kEmuPerPoint, 200.0) : fallback;
        };
        text.marginsPoints =
            QMarginsF(margin(TextLeft, 7.2), margin(TextTop, 3.6), margin(TextRight, 7.2), margin(TextBottom, 3.6));
        object.text = std::move(text);
    }

    void setPicture(DrawingObject &object, const ShapeRecords &shape)
    {
        const Properties &p = shape.properties;
        const auto index = p.value(PictureIndex);
        object.crop = QMarginsF(fixed16(p.value(CropLeft).value_or(0)), fixed16(p.value(CropTop).value_or(0)),
                                fixed16(p.value(CropRight).value_or(0)), fixed16(p.value(CropBottom).value_or(0)));
        if (!index || *index == 0) {
            ++m_picturesMissing;
            return;
        }
        object.picture = picture(*index - 1);
        if (!object.picture)
            ++m_picturesMissing;
    }

    std::shared_ptr<const model::Picture> picture(quint32 index)
    {
        if (!m_store) {
            m_store = oa::readPictureStore(m_context.drawingGroup);
            m_messages.append(m_store->notes);
            m_pictures.resize(m_store->pictures.size());
            m_tried.resize(m_store->pictures.size());
        }
        if (index >= m_pictures.size())
            return nullptr;
        if (!m_tried[index]) {
            m_tried[index] = true;
            m_pictures[index] = decode(m_store->pictures[index], int(index) + 1);
        }
        return m_pictures[index];
    }

    std::shared_ptr<const model::Picture> decode(const oa::StoredPicture &stored, int number)
    {
        using Format = oa::StoredPicture::Format;
        const QString name = QStringLiteral("picture %1").arg(number);
        switch (stored.format) {
        case Format::Jpeg:
        case Format::Dib: {
            QByteArray bytes = stored.data;
            if (stored.format == Format::Dib)
                bytes = bitmapFile(bytes);
            auto read = picture::readPicture(bytes, name);
            if (!read)
                return nullptr;
            return std::make_shared<const model::Picture>(std::move(*read));
        }
        case Format::Png: {
            QBuffer buffer;
            buffer.setData(stored.data);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "png");
            const QSize size = reader.size();
            if (!size.isValid() || qint64(size.width()) * size.height() > 64ll * 1024 * 1024)
                return nullptr;
            model::Picture result;
            result.sourcePath = name;
            result.image = reader.read();
            if (result.image.isNull())
                return nullptr;
            const double dpmX = result.image.dotsPerMeterX(), dpmY = result.image.dotsPerMeterY();
            const double dpiX = dpmX > 100 ? dpmX * 0.0254 : 96, dpiY = dpmY > 100 ? dpmY * 0.0254 : 96;
            result.sizePoints = QSizeF(size.width() * 72 / dpiX, size.height() * 72 / dpiY);
            return std::make_shared<const model::Picture>(std::move(result));
        }
        case Format::Emf:
        case Format::Wmf: {
            auto parsed = metafile::parseMetafile(stored.data);
            if (!parsed)
                return nullptr;
            auto shared = std::make_shared<const metafile::Metafile>(std::move(*parsed));
            model::Picture result;
            result.sourcePath = name;
            result.sizePoints = shared->sizePoints;
            result.vectorDrawing = [shared](QPainter &painter, const QRectF &target) {
                metafile::drawMetafile(painter, *shared, target);
            };
            return std::make_shared<const model::Picture>(std::move(result));
        }
        case Format::Pict: return pict(stored.data, name);
        default: return nullptr;
        }
    }

    // A Mac PICT picture: the JPEG a QuickTime opcode holds where it has
    // one, else its QuickDraw shapes and text.
    std::shared_ptr<const model::Picture> pict(const QByteArray &data, const QString &name)
    {
        auto parsed = picture::parsePict(data);
        if (!parsed)
            return nullptr;
        if (!parsed->jpeg.isEmpty()) {
            auto read = picture::readPicture(parsed->jpeg, name);
            if (read)
                return std::make_shared<const model::Picture>(std::move(*read));
        }
        if (parsed->items.empty())
            return nullptr;
        if (parsed->leftOut > 0)
            m_messages.append(
                QStringLiteral("Part of a Mac PICT picture (%1 bitmap or region drawing(s)) is not shown.")
                    .arg(parsed->leftOut));
        auto shared = std::make_shared<const picture::PictPicture>(std::move(*parsed));
        model::Picture result;
        result.sourcePath = name;
        result.sizePoints = shared->sizePoints;
        result.vectorDrawing = [shared](QPainter &painter, const QRectF &target) {
            picture::drawPict(painter, *shared, target);
        };
        return std::make_shared<const model::Picture>(std::move(result));
    }

    // A device-independent bitmap as a BMP file: the 14-byte file header
    // before it, pointing past the header and colour table.
    static QByteArray bitmapFile(const QByteArray &dib)
    {
        const quint32 headerSize = dib.size() >= 4 ? qFromLittleEndian<quint32>(dib.data()) : 0;
        quint32 tableSize = 0;
        if (headerSize >= 40 && dib.size() >= 36) {
            const int bits = u16(dib, 14);
            const quint32 compression = quint32(i32(dib, 16));
            const quint32 used = quint32(i32(dib, 32));
            const quint32 colours = used ? std::min<quint32>(used, 256) : (bits <= 8 ? 1u << bits : 0);
            tableSize = colours * 4 + (headerSize == 40 && compression == 3 ? 12 : 0);
        } else if (headerSize == 12 && dib.size() >= 12) {
            const int bits = u16(dib, 10);
            tableSize = bits <= 8 ? (1u << bits) * 3 : 0;
        }
        QByteArray file(14, '\0');
        file[0] = 'B';
        file[1] = 'M';
        qToLittleEndian<quint32>(quint32(14 + dib.size()), file.data() + 2);
        qToLittleEndian<quint32>(14 + headerSize + tableSize, file.data() + 10);
        return file + dib;
    }

    static constexpr quint16 kToolTipBackground = 0x50;
    static constexpr quint16 kToolTipText = 0x51;
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    const SheetDrawingReader::Context &m_context;
    const std::vector<SheetDrawingReader::ObjInfo> &m_objs;
    const std::vector<SheetDrawingReader::TextInfo> &m_texts;
    const std::vector<SheetDrawingReader::NoteInfo> &m_notes;
    QStringList &m_messages;
    model::Drawing m_drawing;
    int m_nextObj = 0;
    int m_nextText = 0;
    int m_count = 0;
    bool m_tooMany = false;
    bool m_tooDeep = false;
    int m_farAnchors = 0;
    int m_picturesMissing = 0;
    std::optional<oa::PictureStore> m_store;
    std::vector<std::shared_ptr<const model::Picture>> m_pictures;
    std::vector<bool> m_tried;
};

} // namespace

void SheetDrawingReader::onDrawing(const BiffRecord &record)
{
    m_bytes.append(record.data().data(), record.data().size());
}

void SheetDrawingReader::onObj(const BiffRecord &record)
{
    ObjInfo info;
    const QByteArrayView data = record.data();
    // ftCmo comes first: its type, object number and flags.
    if (u16(data, 0) == 0x15 && data.size() >= 10) {
        info.type = u16(data, 4);
        info.id = u16(data, 6);
        info.printed = (u16(data, 8) & 0x0010) != 0;
        // The subrecords after it, to ftEnd: a check box's state in ftCbls.
        // ftLbsData gives no true size, and comes last: the walk stops there.
        for (qsizetype at = 22; at + 4 <= data.size();) {
            const quint16 ft = u16(data, at), cb = u16(data, at + 2);
            if (ft == 0x0000 || ft == 0x0013)
                break;
            if (ft == 0x000A && cb >= 2)
                info.checked = u16(data, at + 4);
            at += 4 + cb;
        }
    }
    m_objs.push_back(info);
    // A drawing too long for its MsoDrawing record may go on in CONTINUE
    // records after the Obj record of its last whole shape.
    if (!record.continueStarts().empty()) {
        const qsizetype start = record.continueStarts().front();
        m_bytes.append(data.data() + start, data.size() - start);
    }
}

void SheetDrawingReader::onTxo(const BiffRecord &record)
{
    TextInfo info;
    const QByteArrayView data = record.data();
    const quint16 flags = u16(data, 0);
    info.horizontal = (flags >> 1) & 7;
    info.vertical = (flags >> 4) & 7;
    info.rotation = u16(data, 2);
    const int length = u16(data, 10);
    const std::span<const qsizetype> starts = record.continueStarts();
    // The text in the CONTINUE records after it, each with a flags byte;
    // then its runs, 8 bytes each.
    size_t part = 0;
    qsizetype runsAt = -1;
    while (part < starts.size() && info.text.size() < length) {
        const qsizetype start = starts[part];
        const qsizetype end = part + 1 < starts.size() ? starts[part + 1] : data.size();
        if (start >= end) {
            ++part;
            continue;
        }
        const bool wide = data[start] & 1;
        const qsizetype available = (end - start - 1) / (wide ? 2 : 1);
        const qsizetype count = std::min<qsizetype>(available, length - info.text.size());
        if (wide)
            info.text += QString::fromUtf16(reinterpret_cast<const char16_t *>(data.data() + start + 1), count);
        else
            info.text += QString::fromLatin1(data.data() + start + 1, count);
        ++part;
    }
    if (part < starts.size())
        runsAt = starts[part];
    if (runsAt >= 0) {
        for (qsizetype at = runsAt; at + 8 <= data.size() && info.runs.size() < 4096; at += 8)
            info.runs.emplace_back(u16(data, at), u16(data, at + 2));
    }
    m_texts.push_back(std::move(info));
}

void SheetDrawingReader::onNote(const BiffRecord &record)
{
    const QByteArrayView data = record.data();
    if (data.size() >= 8)
        m_notes.push_back({u16(data, 6), (u16(data, 4) & 0x0002) != 0, u16(data, 0), u16(data, 2)});
}

model::Drawing SheetDrawingReader::finish(const Context &context)
{
    if (m_bytes.isEmpty())
        return {};
    QStringList notes;
    Builder builder(context, m_objs, m_texts, m_notes, notes);
    model::Drawing drawing = builder.build(m_bytes);
    drawing.notes = std::move(notes);
    return drawing;
}

} // namespace quillary::readers::xls
