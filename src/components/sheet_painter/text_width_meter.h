#pragma once

#include "model/sheet.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>

#include <array>
#include <memory>

namespace quillary::components {

// Measures cell texts in their fonts at a fixed resolution (96 DPI unless
// told), whatever the screen: column widths are stored in twips, and one
// pixel is 15 twips at 96 DPI.
//
// Fitting a column measures every text in it, up to 65,536 of them, so each
// font's metrics are made once and the advances of its Latin-1 characters
// are kept in a table; only texts with other characters go through the font
// engine. Kerning is ignored, which the cell padding covers.
class TextWidthMeter
{
public:
    // One font with its metrics; valid as long as the meter.
    class Face
    {
    public:
        Face(const QFont &font, const QPaintDevice *device);
        // The font to paint with (sized in points, so it suits any device).
        const QFont &font() const { return m_font; }
        // Pixels of the widest line of `text`.
        double width(const QString &text) const;
        // The width of one indent level: three spaces, as cell formats define it.
        double indentWidth() const { return m_indent; }
        double height() const { return m_metrics.height(); }

    private:
        QFont m_font;
        QFontMetricsF m_metrics;
        std::array<float, 256> m_latin1{};
        double m_indent = 0;
    };

    explicit TextWidthMeter(double dpi = 96.0);
    ~TextWidthMeter();
    TextWidthMeter(const TextWidthMeter &) = delete;
    TextWidthMeter &operator=(const TextWidthMeter &) = delete;

    const Face &face(const model::Font &font);

private:
    struct Key
    {
        QString name;
        double size;
        int style; // bold, italic, strike-out, script and underline kind as bits
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) { return qHashMulti(seed, key.name, key.size, key.style); }

    QImage m_device; // only its resolution is used
    QHash<Key, std::shared_ptr<const Face>> m_faces;
};

} // namespace quillary::components
