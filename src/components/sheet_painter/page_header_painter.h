#pragma once

#include "model/header_footer.h"
#include "model/sheet.h"

#include <QMarginsF>
#include <QSizeF>

class QPainter;

namespace quillary::components {

// Draws a page's header or footer as spreadsheets print them: the left
// section from the left margin, the centre one centred on the paper, the
// right one ending at the right margin; each line in its runs' fonts. A
// header's top is `edgeDistance` points below the paper's top edge, a
// footer's bottom as far above its bottom edge. Runs without a font of
// their own take `defaultFont`. Font sizes are scaled by `fontScale`, the
// sheet's print scale, as spreadsheets scale headers with the sheet.
class PageHeaderPainter
{
public:
    enum class Place { Header, Footer };

    PageHeaderPainter(model::HeaderFooter codes, Place place, double edgeDistance, model::Font defaultFont,
                      double fontScale = 1)
        : m_codes(std::move(codes))
        , m_place(place)
        , m_edgeDistance(edgeDistance)
        , m_defaultFont(std::move(defaultFont))
        , m_fontScale(fontScale > 0 ? fontScale : 1)
    {}

    bool isEmpty() const { return m_codes.isEmpty(); }
    void paint(QPainter &painter, QSizeF paper, const QMarginsF &margins, const model::HeaderContext &context) const;

private:
    model::HeaderFooter m_codes;
    Place m_place;
    double m_edgeDistance;
    model::Font m_defaultFont;
    double m_fontScale;
};

} // namespace quillary::components
