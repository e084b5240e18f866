#pragma once

#include "components/sheet_painter/text_width_meter.h"
#include "model/sheet.h"

#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <span>
#include <vector>

class QPainter;
class QPaintDevice;

namespace quillary::components {

// A cell's text that a page's edge cuts, drawn in pieces so that every
// character is on exactly one page: the one that holds the character's
// middle. A character hidden beyond `clip` (a text longer than the cells
// it may run over, a wrapped line below its cell) counts as lying at the
// clip's nearest edge, so that it still reaches one page's text, though
// unseen. Lines are laid out as the cell painter lays them out (padding,
// indent, alignment, wrapping, the fonts of rich-text runs), so the pieces
// of two pages join where the whole text would be. Rotated and stacked
// texts are drawn whole on the page that holds their middle.
class TextPieces
{
public:
    // Long texts laid out once for all the pages that cut them, so that a
    // text a hundred pages wide is not laid out again for each page. Kept
    // by the pages of one sheet, painted one after another; holds at most
    // kMostCharacters characters, forgetting all when more come.
    class Layouts
    {
    public:
        static constexpr qsizetype kLongText = 1000;
        static constexpr qsizetype kMostCharacters = 1 << 20;

        struct Key
        {
            const model::Cell *cell;
            double width;
            bool wraps;
            const QPaintDevice *device;
            bool operator==(const Key &) const = default;
        };
        // The layout kept for `key`, or nullptr.
        const QTextLayout *find(const Key &key) const;
        const QTextLayout &keep(const Key &key, std::unique_ptr<QTextLayout> layout);

    private:
        std::vector<std::pair<Key, std::unique_ptr<QTextLayout>>> m_kept;
        qsizetype m_characters = 0;
    };

    TextPieces(double pixel, TextWidthMeter &meter, Layouts *layouts = nullptr)
        : m_pixel(pixel), m_meter(meter), m_layouts(layouts)
    {}

    // Draws the characters of the cell's text, laid out in `rect`, whose
    // middles lie in `keep`; clipped to `clip` and `keep`. Hidden
    // characters whose place lies off `paper` (the page's box, in the same
    // units) are drawn from where they are hidden towards the paper's edge,
    // shrunk along the way they run until they fit on it: unseen, but in
    // the page's text once and in order.
    void paint(QPainter &painter, const QRectF &rect, const model::Cell &cell, const model::CellFormat &format,
               const QRectF &clip, const QRectF &keep, const QRectF &paper,
               std::span<const model::TextRun> runs = {}) const;

private:
    double m_pixel;
    TextWidthMeter &m_meter;
    Layouts *m_layouts;
};

} // namespace quillary::components
