#include "readers/picture/pict_reader.h"

#include <QPainter>
#include <QtEndian>

#include <algorithm>

namespace quillary::readers::picture {

namespace {

constexpr int kMaxItems = 200000;
constexpr int kMaxOpcodes = 1000000;

// Steps through the opcodes of one picture, keeping QuickDraw's state (pen,
// colours, the last shape for the "same" opcodes).
class PictParser
{
public:
    PictParser(QByteArrayView data, qsizetype start) : m_data(data), m_at(start) {}

    std::optional<PictPicture> parse()
    {
        if (!has(10))
            return std::nullopt;
        const QRectF frame = rect(m_at + 2);
        m_at += 10;
        if (u16(m_at) == 0x0011 && u16(m_at + 2) == 0x02FF) {
            m_wide = true;
            m_at += 4;
        } else if (u8(m_at) == 0x11 && u8(m_at + 1) == 0x01) {
            m_at += 2;
        } else {
            return std::nullopt;
        }
        if (frame.width() <= 0 || frame.height() <= 0)
            return std::nullopt;
        m_picture.frame = frame;
        m_picture.sizePoints = frame.size();
        for (int count = 0; count < kMaxOpcodes && has(m_wide ? 2 : 1); ++count) {
            if (m_wide && (m_at & 1))
                ++m_at;
            const int op = m_wide ? u16(m_at) : u8(m_at);
            m_at += m_wide ? 2 : 1;
            if (op == 0x00FF || !opcode(op))
                break;
        }
        return std::move(m_picture);
    }

private:
    bool has(qsizetype n) const { return m_at >= 0 && n >= 0 && m_at + n <= m_data.size(); }
    int u8(qsizetype at) const { return at < m_data.size() ? quint8(m_data[at]) : 0; }
    int u16(qsizetype at) const { return at + 2 <= m_data.size() ? qFromBigEndian<quint16>(m_data.data() + at) : 0; }
    int s16(qsizetype at) const { return qint16(quint16(u16(at))); }
    quint32 u32(qsizetype at) const
    {
        return at + 4 <= m_data.size() ? qFromBigEndian<quint32>(m_data.data() + at) : 0;
    }
    QPointF point(qsizetype at) const { return QPointF(s16(at + 2), s16(at)); }
    QRectF rect(qsizetype at) const { return QRectF(point(at), point(at + 4)).normalized(); }
    QColor rgb(qsizetype at) const { return QColor(u16(at) >> 8, u16(at + 2) >> 8, u16(at + 4) >> 8); }

    // Skips `n` bytes; false where they run past the data.
    bool skip(qsizetype n)
    {
        if (!has(n))
            return false;
        m_at += n;
        return true;
    }

    void add(PictPicture::Item::Kind kind, const QPainterPath &path)
    {
        if (int(m_picture.items.size()) >= kMaxItems)
            return;
        PictPicture::Item item;
        item.kind = kind;
        item.path = path;
        item.colour = m_foreground;
        item.penWidth = m_penWidth;
        m_picture.items.push_back(std::move(item));
    }

    // A shape opcode's verb: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill.
    void shape(int verb, const QPainterPath &path)
    {
        switch (verb) {
        case 0: add(PictPicture::Item::Kind::Stroke, path); break;
        case 1:
        case 4: add(PictPicture::Item::Kind::Fill, path); break;
        case 2: {
            const QColor keep = m_foreground;
            m_foreground = m_background;
            add(PictPicture::Item::Kind::Fill, path);
            m_foreground = keep;
            break;
        }
        default: break;
        }
    }

    void line(QPointF from, QPointF to)
    {
        QPainterPath path(from);
        path.lineTo(to);
        add(PictPicture::Item::Kind::Stroke, path);
        m_pen = to;
    }

    void text(QPointF position, qsizetype at, int length)
    {
        if (int(m_picture.items.size()) >= kMaxItems)
            return;
        PictPicture::Item item;
        item.kind = PictPicture::Item::Kind::Text;
        item.position = position;
        item.text = QString::fromLatin1(m_data.sliced(at, length));
        item.colour = m_foreground;
        item.textSize = m_textSize;
        m_picture.items.push_back(std::move(item));
        m_textAt = position;
    }

    // A length-prefixed block whose length word counts itself.
    bool selfSized()
    {
        const int size = u16(m_at);
        return size >= 2 && skip(size);
    }

    // Handles one opcode; false where the rest cannot be read.
    bool opcode(int op)
    {
        const qsizetype at = m_at;
        if (op >= 0x30 && op <= 0x5F) { // rectangles, rounded rectangles, ovals
            const int verb = op & 7;
            const bool same = op & 8;
            if (!same && !skip(8))
                return false;
            if (verb > 4)
                return true;
            if (!same)
                m_shape = rect(at);
            QPainterPath path;
            if (op < 0x40)
                path.addRect(m_shape);
            else if (op < 0x50)
                path.addRoundedRect(m_shape, m_oval.width() / 2, m_oval.height() / 2);
            else
                path.addEllipse(m_shape);
            shape(verb, path);
            return true;
        }
        if (op >= 0x60 && op <= 0x6F) { // arcs: a rectangle unless "same", then two angles
            const bool same = op & 8;
            if (!skip(same ? 4 : 12))
                return false;
            if (!same)
                m_shape = rect(at);
            const qsizetype angles = same ? at : at + 8;
            // QuickDraw: degrees clockwise from 12 o'clock.
            const double start = 90 - s16(angles), sweep = -s16(angles + 2);
            QPainterPath path;
            if ((op & 7) == 0) {
                path.arcMoveTo(m_shape, start);
                path.arcTo(m_shape, start, sweep);
            } else {
                path.moveTo(m_shape.center());
                path.arcTo(m_shape, start, sweep);
                path.closeSubpath();
            }
            if ((op & 7) <= 4)
                shape(op & 7, path);
            return true;
        }
        if (op >= 0x70 && op <= 0x7F) { // polygons
            if (!(op & 8)) {
                const int size = u16(at);
                if (size < 10 || !skip(size))
                    return false;
                m_polygon = QPolygonF();
                for (qsizetype p = at + 10; p + 4 <= at + size; p += 4)
                    m_polygon << point(p);
            }
            const int verb = op & 7;
            QPainterPath path;
            path.addPolygon(m_polygon);
            if (verb != 0)
                path.closeSubpath();
            if (verb <= 4)
                shape(verb, path);
            return true;
        }
        if (op >= 0x80 && op <= 0x8F) { // regions: left out
            if (!(op & 8) && !selfSized())
                return false;
            ++m_picture.leftOut;
            return true;
        }
        switch (op) {
        case 0x00:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1C:
        case 0x1E: return true;
        case 0x01: return selfSized(); // clip
        case 0x03:
        case 0x05:
        case 0x08:
        case 0x11:
        case 0x15:
        case 0x16:
        case 0xA0: return skip(2);
        case 0x04: return skip(1);
        case 0x06:
        case 0x0C:
        case 0x0E:
        case 0x0F: return skip(4);
        case 0x02:
        case 0x09:
        case 0x0A:
        case 0x10: return skip(8);
        case 0x1D:
        case 0x1F: return skip(6);
        case 0x0C00:
            if (!skip(24))
                return false;
            // An extended version 2 header: the opcodes' coordinate space
            // and its resolution.
            if (s16(at) == -2 && rect(at + 12).isValid() && !rect(at + 12).isEmpty()) {
                m_picture.frame = rect(at + 12);
                const double hRes = u32(at + 4) / 65536.0, vRes = u32(at + 8) / 65536.0;
                if (hRes >= 1 && vRes >= 1)
                    m_picture.sizePoints =
                        QSizeF(m_picture.frame.width() * 72 / hRes, m_picture.frame.height() * 72 / vRes);
            }
            return true;
        case 0x07:
            if (!skip(4))
                return false;
            m_penWidth = std::max(1, (s16(at) + s16(at + 2)) / 2);
            return true;
        case 0x0B:
            if (!skip(4))
                return false;
            m_oval = QSizeF(s16(at + 2), s16(at));
            return true;
        case 0x0D:
            if (!skip(2))
                return false;
            m_textSize = std::max(1, s16(at));
            return true;
        case 0x1A:
        case 0x1B:
            if (!skip(6))
                return false;
            (op == 0x1A ? m_foreground : m_background) = rgb(at);
            return true;
        case 0x20:
            if (!skip(8))
                return false;
            line(point(at), point(at + 4));
            return true;
        case 0x21:
            if (!skip(4))
                return false;
            line(m_pen, point(at));
            return true;
        case 0x22: {
            if (!skip(6))
                return false;
            const QPointF from = point(at);
            line(from, from + QPointF(qint8(u8(at + 4)), qint8(u8(at + 5))));
            return true;
        }
        case 0x23:
            if (!skip(2))
                return false;
            line(m_pen, m_pen + QPointF(qint8(u8(at)), qint8(u8(at + 1))));
            return true;
        case 0x28: {
            if (!has(5) || !skip(5 + u8(at + 4)))
                return false;
            text(point(at), at + 5, u8(at + 4));
            return true;
        }
        case 0x29:
        case 0x2A: {
            if (!has(2) || !skip(2 + u8(at + 1)))
                return false;
            const double step = u8(at);
            text(m_textAt + (op == 0x29 ? QPointF(step, 0) : QPointF(0, step)), at + 2, u8(at + 1));
            return true;
        }
        case 0x2B: {
            if (!has(3) || !skip(3 + u8(at + 2)))
                return false;
            text(m_textAt + QPointF(u8(at), u8(at + 1)), at + 3, u8(at + 2));
            return true;
        }
        case 0xA1: return has(4) && skip(4 + u16(at + 2));
        case 0x8200: return quickTime(at);
        default: break;
        }
        // Reserved opcodes with a stated length.
        if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0xA2 && op <= 0xAF))
            return has(2) && skip(2 + u16(at));
        if (op >= 0xB0 && op <= 0xCF)
            return true;
        if (op >= 0xD0 && op <= 0xFE)
            return has(4) && skip(4 + qint64(u32(at)));
        if (op >= 0x0100 && op <= 0x7FFF)
            return skip(qsizetype(op >> 8) * 2);
        if (op >= 0x8000 && op <= 0x80FF)
            return true;
        if (op >= 0x8100) {
            ++m_picture.leftOut;
            return has(4) && skip(4 + qint64(u32(at)));
        }
        // Bitmaps (0x90-0x9B) and pixel patterns: their length needs
        // decoding them; they and the rest are left out.
        ++m_picture.leftOut;
        return false;
    }

    // A compressed QuickTime picture: the JPEG inside it, from its SOI
    // marker to the end of the opcode's data.
    bool quickTime(qsizetype at)
    {
        if (!has(4))
            return false;
        const qint64 length = u32(at);
        if (!skip(4 + length))
            return false;
        const QByteArrayView data = m_data.sliced(at + 4, length);
        const qsizetype soi = data.indexOf(QByteArrayView("\xFF\xD8\xFF", 3));
        if (soi >= 0 && m_picture.jpeg.isEmpty())
            m_picture.jpeg = data.sliced(soi).toByteArray();
        else
            ++m_picture.leftOut;
        return true;
    }

    QByteArrayView m_data;
    qsizetype m_at = 0;
    bool m_wide = false;
    PictPicture m_picture;
    QColor m_foreground = Qt::black;
    QColor m_background = Qt::white;
    double m_penWidth = 1;
    double m_textSize = 12;
    QPointF m_pen, m_textAt;
    QRectF m_shape;
    QSizeF m_oval;
    QPolygonF m_polygon;
};

} // namespace

std::optional<PictPicture> parsePict(QByteArrayView data)
{
    if (auto picture = PictParser(data, 0).parse())
        return picture;
    if (data.size() > 512)
        return PictParser(data, 512).parse();
    return std::nullopt;
}

void drawPict(QPainter &painter, const PictPicture &picture, const QRectF &target)
{
    if (picture.frame.isEmpty() || target.isEmpty())
        return;
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.translate(target.topLeft());
    painter.scale(target.width() / picture.frame.width(), target.height() / picture.frame.height());
    painter.translate(-picture.frame.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &item : picture.items) {
        switch (item.kind) {
        case PictPicture::Item::Kind::Stroke:
            painter.strokePath(item.path, QPen(item.colour, item.penWidth, Qt::SolidLine, Qt::SquareCap));
            break;
        case PictPicture::Item::Kind::Fill: painter.fillPath(item.path, item.colour); break;
        case PictPicture::Item::Kind::Text: {
            QFont font = painter.font();
            font.setPixelSize(std::max(1, int(item.textSize + 0.5)));
            painter.setFont(font);
            painter.setPen(item.colour);
            painter.drawText(item.position, item.text);
            break;
        }
        }
    }
    painter.restore();
}

} // namespace quillary::readers::picture
