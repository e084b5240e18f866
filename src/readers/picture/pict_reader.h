#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace quillary::readers::picture {

// A Mac PICT picture (version 1 or 2) as the drawing commands it holds: the
// outline shapes, lines and text of QuickDraw, and a JPEG that a compressed
// QuickTime opcode carries. Bitmap opcodes and whatever follows an opcode
// the reader cannot step over are left out and counted.
struct PictPicture
{
    struct Item
    {
        enum class Kind : quint8 { Stroke, Fill, Text };
        Kind kind = Kind::Fill;
        QPainterPath path; // Stroke and Fill
        QColor colour;
        double penWidth = 1;
        QPointF position; // Text: the baseline's start
        QString text;
        double textSize = 12;
    };

    QRectF frame; // the picture's coordinate space
    QSizeF sizePoints;
    std::vector<Item> items;
    QByteArray jpeg; // the first JPEG of a compressed QuickTime opcode, if any
    int leftOut = 0; // opcodes that draw but are not drawn (bitmaps, regions, an unreadable rest)
};

// Reads `data`, with or without the 512-byte header of a PICT file; nullopt
// where it is no PICT. Bounded: at most a fixed number of items and points.
std::optional<PictPicture> parsePict(QByteArrayView data);

// Draws `picture` into `target`.
void drawPict(QPainter &painter, const PictPicture &picture, const QRectF &target);

} // namespace quillary::readers::picture
