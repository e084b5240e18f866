/*
 * Turns a model font into a cached Face that measures text in pixels at the meter's fixed
 * resolution. The meter's 1×1 image carries only that resolution, and each Face builds its metrics
 * against it, so widths do not depend on the screen. A Face fills its Latin-1 advance table once;
 * width() sums table entries and falls back to the metrics for other lines. Faces are keyed by
 * name, point size and style bits, so each font is built once per meter.
 */
#include "components/sheet_painter/text_width_meter.h"

#include "components/sheet_painter/cell_style.h"

#include <QStringView>

#include <algorithm>
#include <cmath>

namespace quillary::components {

namespace {

constexpr double kInchesPerMetre = 1 / 0.0254;

} // namespace

TextWidthMeter::Face::Face(const QFont &font, const QPaintDevice *device) : m_font(font), m_metrics(font, device)
{
    for (int code = 0; code < 256; ++code)
        m_latin1[static_cast<size_t>(code)] = static_cast<float>(m_metrics.horizontalAdvance(QChar(code)));
    // Taken from the table, so this must follow the loop that fills it.
    m_indent = 3 * m_latin1[static_cast<size_t>(u' ')];
}

double TextWidthMeter::Face::width(const QString &text) const
{
    double widest = 0;
    qsizetype lineStart = 0;
    // `<=` makes an empty text, or one ending in a newline, still measure a last empty line:
    // "ab\n" measures "ab" and then "".
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
        double width = 0;
        bool latin1 = true;
        for (QChar ch : line) {
            // One character above 0xFF sends the whole line to the metrics, discarding the partial
            // sum.
            if (ch.unicode() > 0xFF) {
                latin1 = false;
                break;
            }
            width += m_latin1[ch.unicode()];
        }
        if (!latin1)
            width = m_metrics.horizontalAdvance(line.toString());
        widest = std::max(widest, width);
        lineStart = lineEnd + 1;
    }
    return widest;
}

TextWidthMeter::TextWidthMeter(double dpi) : m_device(1, 1, QImage::Format_RGB32)
{
    // 96 DPI gives 96 / 0.0254 ≈ 3779.5, rounded to 3780, since QImage takes whole dots per metre.
    const int dotsPerMetre = static_cast<int>(std::lround(dpi * kInchesPerMetre));
    m_device.setDotsPerMeterX(dotsPerMetre);
    m_device.setDotsPerMeterY(dotsPerMetre);
}

TextWidthMeter::~TextWidthMeter() = default;

const TextWidthMeter::Face &TextWidthMeter::face(const model::Font &font)
{
    // Bold, italic and strike-out take bits 0 to 2, the script value starts at bit 3 and the
    // underline kind at bit 5.
    const Key key{font.name, pointSizeOf(font),
                  int(font.bold) | int(font.italic) << 1 | int(font.strikeOut) << 2 | int(font.script) << 3
                      | int(font.underline) << 5};
    auto it = m_faces.find(key);
    if (it == m_faces.end()) {
        QFont qfont = toQFont(font);
        // Superscripts and subscripts are set smaller.
        if (font.script != model::Script::Normal)
            qfont.setPointSizeF(qfont.pointSizeF() * 2 / 3);
        // Held by shared_ptr so the returned reference stays valid when the hash grows and moves
        // its values.
        it = m_faces.insert(key, std::make_shared<const Face>(qfont, &m_device));
    }
    return **it;
}

} // namespace quillary::components
