#include "readers/xls/format_table.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quillary::readers::xls {

namespace {

constexpr int kFirstCellXf = 15;
constexpr int kMissingFontIndex = 4;

// Theme colours by their index in FullColorExt (light 1 and dark 1 come
// first, then light 2 and dark 2, the six accents and the two hyperlink
// colours) in the default themes of Excel 2007-2010, 2013 and 2016 onward.
// A workbook's own theme is not read; the default theme that fits the
// palette colours of its XFs is taken, or none when none fits.
constexpr std::array<std::array<model::Rgb, 12>, 3> kDefaultThemes = {{
    {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D, 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF,
     0x800080},
    {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x5B9BD5, 0xED7D31, 0xA5A5A5, 0xFFC000, 0x4472C4, 0x70AD47, 0x0563C1,
     0x954F72},
    {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31, 0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1,
     0x954F72},
}};

} // namespace

FormatTable::FormatTable(const WorkbookGlobals &globals) : m_globals(globals), m_theme(chooseTheme()) {}

int FormatTable::chooseTheme() const
{
    // Each theme colour of an XFExt votes for the theme whose tinted colour
    // lies nearest to the XF's palette colour (Excel's choice of that colour
    // does not follow a plain RGB distance, so only the nearest counts).
    std::array<int, kDefaultThemes.size()> votes{};
    int themeColours = 0;
    auto vote = [&](const std::optional<ExtColour> &colour, quint16 paletteIndex) {
        if (!colour || colour->type != ExtColour::Theme || colour->value >= kDefaultThemes[0].size()
            || Palette::isAutomatic(paletteIndex))
            return;
        ++themeColours;
        const model::Rgb approximation = m_globals.palette.colour(paletteIndex);
        size_t nearest = 0;
        int nearestDistance = std::numeric_limits<int>::max();
        for (size_t t = 0; t < kDefaultThemes.size(); ++t) {
            const int distance =
                colourDistance(applyTint(kDefaultThemes[t][colour->value], colour->tint), approximation);
            if (distance < nearestDistance) {
                nearest = t;
                nearestDistance = distance;
            }
        }
        ++votes[nearest];
    };
    for (const auto &[xf, ext] : m_globals.xfExts) {
        if (xf >= m_globals.xfs.size())
            continue;
        const XfRecord &record = m_globals.xfs[xf];
        vote(ext.patternColour, record.patternColour);
        vote(ext.patternBackground, record.patternBackground);
        vote(ext.left, record.left.colourIndex);
        vote(ext.right, record.right.colourIndex);
        vote(ext.top, record.top.colourIndex);
        vote(ext.bottom, record.bottom.colourIndex);
    }
    const auto best = std::max_element(votes.begin(), votes.end());
    // Most theme colours must agree; a workbook with a theme of its own keeps
    // the palette colours.
    if (themeColours == 0 || *best * 2 < themeColours)
        return themeColours == 0 ? 0 : -1;
    return static_cast<int>(best - votes.begin());
}

int FormatTable::defaultXf() const
{
    // Before Excel 5 the first XF is the Normal one (BIFF2 has no styles).
    if (isBeforeBiff5(m_globals.version))
        return xfCount() > 0 ? 0 : -1;
    if (xfCount() > kFirstCellXf)
        return kFirstCellXf;
    return xfCount() > 0 ? 0 : -1;
}

model::Font FormatTable::font(int index) const
{
    const int position = index > kMissingFontIndex ? index - 1 : index;
    if (position < 0 || position >= static_cast<int>(m_globals.fonts.size()) || index == kMissingFontIndex) {
        if (index != 0 && !m_globals.fonts.empty())
            return font(0);
        return model::Font();
    }
    const FontRecord &record = m_globals.fonts[static_cast<size_t>(position)];
    model::Font result = record.font;
    result.colour = m_globals.palette.colour(record.colourIndex);
    return result;
}

QString FormatTable::formatCode(int formatIndex) const
{
    const auto it = m_globals.formats.find(static_cast<quint16>(formatIndex));
    if (it != m_globals.formats.end())
        return it->second;
    // Before Excel 5 every format a file uses is in it: no built-in ones.
    if (isBeforeBiff5(m_globals.version))
        return QStringLiteral("General");
    const QString builtIn = numfmt::builtInFormatCode(formatIndex);
    return builtIn.isEmpty() ? QStringLiteral("General") : builtIn;
}

const numfmt::NumberFormat &FormatTable::numberFormat(int xf)
{
    const int formatIndex = xf >= 0 && xf < xfCount() ? m_globals.xfs[static_cast<size_t>(xf)].formatIndex : 0;
    auto it = m_numberFormats.find(formatIndex);
    if (it == m_numberFormats.end())
        it = m_numberFormats.emplace(formatIndex, numfmt::NumberFormat::parse(formatCode(formatIndex))).first;
    return it->second;
}

std::optional<model::Rgb> FormatTable::exactColour(const std::optional<ExtColour> &colour, quint16 paletteIndex) const
{
    if (!colour)
        return std::nullopt;
    const Palette &palette = m_globals.palette;
    switch (colour->type) {
    case ExtColour::Rgb: {
        const quint32 v = colour->value; // red, green, blue bytes
        return applyTint(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF), colour->tint);
    }
    case ExtColour::Indexed:
        if (colour->value < 64)
            return applyTint(palette.colour(static_cast<quint16>(colour->value)), colour->tint);
        return std::nullopt;
    case ExtColour::Theme:
        if (m_theme < 0 || colour->value >= kDefaultThemes[0].size())
            return std::nullopt;
        Q_UNUSED(paletteIndex);
        return applyTint(kDefaultThemes[size_t(m_theme)][colour->value], colour->tint);
    default: return std::nullopt;
    }
}

std::optional<model::Rgb> FormatTable::fill(const XfRecord &xf, const XfExtRecord *ext) const
{
    if (xf.pattern == 0)
        return std::nullopt;
    const std::optional<model::Rgb> exactFore = ext ? exactColour(ext->patternColour, xf.patternColour) : std::nullopt;
    const std::optional<model::Rgb> exactBack =
        ext ? exactColour(ext->patternBackground, xf.patternBackground) : std::nullopt;
    // A solid fill in the automatic colour is what some writers put in every
    // XF for "no fill"; painting it in window-text black would hide the sheet.
    // Excel leaves one such XF in parseexcel__FmtTest.xls and
    // phpspreadsheet__47_xlsfill.xls of the corpus (xls_reader_test
    // resolvesCellFormats, `automaticSolid`).
    if (xf.pattern == 1 && !exactFore && Palette::isAutomatic(xf.patternColour))
        return std::nullopt;
    const model::Rgb fore = exactFore.value_or(m_globals.palette.colour(xf.patternColour));
    if (xf.pattern == 1)
        return fore;
    const model::Rgb back = exactBack.value_or(m_globals.palette.colour(xf.patternBackground, 0xFFFFFF));
    return blend(fore, back, patternCoverage(xf.pattern));
}

model::CellFormat FormatTable::cellFormat(int xf)
{
    if (xf < 0 || xf >= xfCount()) {
        const int fallback = defaultXf();
        if (fallback < 0 || fallback == xf) {
            model::CellFormat format;
            format.font = defaultFont();
            return format;
        }
        return cellFormat(fallback);
    }
    const XfRecord &record = m_globals.xfs[static_cast<size_t>(xf)];
    const auto extIt = m_globals.xfExts.find(static_cast<quint16>(xf));
    const XfExtRecord *ext = extIt != m_globals.xfExts.end() ? &extIt->second : nullptr;
    const Palette &palette = m_globals.palette;

    model::CellFormat format;
    format.font = font(record.fontIndex);
    if (ext) {
        const int position = record.fontIndex > kMissingFontIndex ? record.fontIndex - 1 : record.fontIndex;
        const quint16 fontColourIndex = position >= 0 && position < int(m_globals.fonts.size())
                                            ? m_globals.fonts[size_t(position)].colourIndex
                                            : Palette::kWindowText;
        if (const auto exact = exactColour(ext->fontColour, fontColourIndex))
            format.font.colour = *exact;
    }
    format.horizontal = record.horizontal;
    format.vertical = record.vertical;
    format.wrap = record.wrap;
    format.indent = record.indent;
    format.rotation = record.rotation;
    format.fill = fill(record, ext);
    auto border = [&](const XfBorder &side, const std::optional<ExtColour> &exact) {
        model::Border result;
        result.line = side.line;
        result.colour = exactColour(exact, side.colourIndex).value_or(palette.colour(side.colourIndex));
        return result;
    };
    format.left = border(record.left, ext ? ext->left : std::nullopt);
    format.right = border(record.right, ext ? ext->right : std::nullopt);
    format.top = border(record.top, ext ? ext->top : std::nullopt);
    format.bottom = border(record.bottom, ext ? ext->bottom : std::nullopt);
    if (record.diagonalDown || record.diagonalUp) {
        const model::Border diagonal = border(record.diagonal, ext ? ext->diagonal : std::nullopt);
        if (record.diagonalDown)
            format.diagonalDown = diagonal;
        if (record.diagonalUp)
            format.diagonalUp = diagonal;
    }
    format.shrinkToFit = record.shrinkToFit;
    format.numberFormat = formatCode(record.formatIndex);
    format.isDateFormat = numberFormat(xf).isDate();
    return format;
}

} // namespace quillary::readers::xls
