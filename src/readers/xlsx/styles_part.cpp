/*
 * Turns the styles part and the theme's colour scheme into model cell formats. read walks the
 * styles part once, filling the font, fill, border, number-format and XF lists in the order the
 * part holds them, then lets each cell XF take from its cell style what it does not give itself.
 * Colours stay as ColourSpec until a format is asked for, and colour resolves them then against
 * the palette from indexedColors and whatever scheme setTheme last gave, the default one
 * otherwise. cellFormat builds a fresh format on each call, while numberFormat parses each number
 * format once and keeps it.
 */
#include "readers/xlsx/styles_part.h"

#include <algorithm>
#include <array>

namespace quillary::readers::xlsx {

using model::BorderLine;
using model::HorizontalAlignment;
using model::VerticalAlignment;

namespace {

// ST_PatternType in the order of the XF's fls values.
constexpr std::array<const char16_t *, 19> kPatternTypes = {
    u"none",     u"solid",     u"mediumGray",   u"darkGray",    u"lightGray",       u"darkHorizontal", u"darkVertical",
    u"darkDown", u"darkUp",    u"darkGrid",     u"darkTrellis", u"lightHorizontal", u"lightVertical",  u"lightDown",
    u"lightUp",  u"lightGrid", u"lightTrellis", u"gray125",     u"gray0625"};

// ST_BorderStyle in the order of model::BorderLine.
constexpr std::array<const char16_t *, 14> kBorderStyles = {u"none",
                                                            u"thin",
                                                            u"medium",
                                                            u"dashed",
                                                            u"dotted",
                                                            u"thick",
                                                            u"double",
                                                            u"hair",
                                                            u"mediumDashed",
                                                            u"dashDot",
                                                            u"mediumDashDot",
                                                            u"dashDotDot",
                                                            u"mediumDashDotDot",
                                                            u"slantDashDot"};

// Linear search: the position of the first name equal to value, or absent where none is. The
// array's order gives the index its meaning, e.g. "solid" gives 1 in kPatternTypes.
template <size_t N> int indexIn(const std::array<const char16_t *, N> &names, QStringView value, int absent)
{
    for (size_t i = 0; i < N; ++i) {
        if (value == QStringView(names[i]))
            return int(i);
    }
    return absent;
}

// Unknown or absent values give General, as does "general" itself by falling through.
HorizontalAlignment horizontalAlignment(QStringView value)
{
    if (value == u"left")
        return HorizontalAlignment::Left;
    if (value == u"center")
        return HorizontalAlignment::Centre;
    if (value == u"right")
        return HorizontalAlignment::Right;
    if (value == u"fill")
        return HorizontalAlignment::Fill;
    if (value == u"justify")
        return HorizontalAlignment::Justify;
    if (value == u"centerContinuous")
        return HorizontalAlignment::CentreAcrossSelection;
    if (value == u"distributed")
        return HorizontalAlignment::Distributed;
    return HorizontalAlignment::General;
}

// Anything but the four listed values, an absent attribute included, gives Bottom, the XF's
// default.
VerticalAlignment verticalAlignment(QStringView value)
{
    if (value == u"top")
        return VerticalAlignment::Top;
    if (value == u"center")
        return VerticalAlignment::Centre;
    if (value == u"justify")
        return VerticalAlignment::Justify;
    if (value == u"distributed")
        return VerticalAlignment::Distributed;
    return VerticalAlignment::Bottom;
}

// A null view means the u element has no val attribute, which counts as a single underline; "none"
// and unknown values give None.
model::UnderlineStyle underlineStyle(QStringView value)
{
    if (value.isNull() || value == u"single")
        return model::UnderlineStyle::Single;
    if (value == u"double")
        return model::UnderlineStyle::Double;
    if (value == u"singleAccounting")
        return model::UnderlineStyle::SingleAccounting;
    if (value == u"doubleAccounting")
        return model::UnderlineStyle::DoubleAccounting;
    return model::UnderlineStyle::None;
}

// Parses the whole value as hex and keeps the low 24 bits, dropping alpha: "FFC00000" gives
// 0xC00000. A value that is not all hex digits, or overflows an unsigned int, gives nullopt.
std::optional<model::Rgb> hexColour(QStringView value)
{
    bool ok = false;
    const uint argb = value.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return argb & 0xFFFFFF;
}

// Bounds-checked lookup for ids read from the file: negative ids (the -1 that readXfs allows) and
// ids past the list give nullptr, so a cell XF naming a missing font, fill or border keeps the
// defaults.
template <class T> const T *at(const std::vector<T> &items, qint64 index)
{
    return index >= 0 && index < qint64(items.size()) ? &items[size_t(index)] : nullptr;
}

} // namespace

ThemeColours defaultThemeColours()
{
    return {0xFFFFFF, 0x000000, 0xE7E6E6, 0x44546A, 0x4472C4, 0xED7D31,
            0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
}

// Only the first clrScheme counts: reading stops at its end. A scheme-name element (lt1, accent3
// ...) selects a slot, and the next srgbClr or sysClr fills it, sysClr through its lastClr. Slots
// the part leaves out, or whose colour does not parse, keep the default scheme's value; a missing
// part returns the defaults unchanged.
ThemeColours readThemeColours(const ZipArchive &archive, const QString &name)
{
    ThemeColours colours = defaultThemeColours();
    if (!archive.contains(name))
        return colours;
    // clrScheme lists dk1, lt1, dk2, lt2, ...; colour elements count light
    // before dark.
    static constexpr std::array<const char16_t *, 12> kSchemeNames = {u"lt1",     u"dk1",     u"lt2",     u"dk2",
                                                                      u"accent1", u"accent2", u"accent3", u"accent4",
                                                                      u"accent5", u"accent6", u"hlink",   u"folHlink"};
    XmlPart part(archive, name);
    int slot = -1;
    bool inScheme = false;
    while (part.next()) {
        if (part.isStart(u"clrScheme"))
            inScheme = true;
        else if (part.isEnd(u"clrScheme"))
            break;
        else if (inScheme && part.isStart()) {
            const int index = indexIn(kSchemeNames, part.local(), -1);
            if (index >= 0)
                slot = index;
            else if (slot >= 0 && part.local() == u"srgbClr") {
                if (const auto rgb = hexColour(part.attribute(u"val")))
                    colours[size_t(slot)] = *rgb;
            } else if (slot >= 0 && part.local() == u"sysClr") {
                if (const auto rgb = hexColour(part.attribute(u"lastClr")))
                    colours[size_t(slot)] = *rgb;
            }
        }
    }
    return colours;
}

// Attributes are tried in a fixed order, rgb, theme, indexed, auto, and the first present wins, so
// an element with both rgb and theme is an RGB colour. An rgb that does not parse leaves the kind
// None without trying theme. Theme and indexed numbers are clamped to 0..0xFFFF; their range
// against the theme or palette is checked only in colour(). tint is read whatever the kind.
ColourSpec readColour(const XmlPart &part)
{
    ColourSpec spec;
    spec.tint = part.number(u"tint").value_or(0);
    if (const auto rgb = part.attribute(u"rgb"); !rgb.isNull()) {
        if (const auto value = hexColour(rgb)) {
            spec.kind = ColourSpec::Rgb;
            spec.value = *value;
        }
    } else if (const auto theme = part.integer(u"theme")) {
        spec.kind = ColourSpec::Theme;
        spec.value = quint32(std::clamp<qint64>(*theme, 0, 0xFFFF));
    } else if (const auto indexed = part.integer(u"indexed")) {
        spec.kind = ColourSpec::Indexed;
        spec.value = quint32(std::clamp<qint64>(*indexed, 0, 0xFFFF));
    } else if (part.flag(u"auto")) {
        spec.kind = ColourSpec::Automatic;
    }
    return spec;
}

// The element's name is copied because local() changes as the parser moves; font and rPr each end
// at their own name. Each child's attributes are read, then skipElement consumes the child so
// nothing inside it is taken for a sibling. b, i and strike without val mean true; only properties
// met are set, so the optionals record what was given.
FontSpec readFontSpec(XmlPart &part)
{
    FontSpec spec;
    const QString element = part.local().toString();
    while (part.next() && !part.isEnd(element)) {
        if (!part.isStart())
            continue;
        const QStringView name = part.local();
        if (name == u"b")
            spec.bold = part.flag(u"val", true);
        else if (name == u"i")
            spec.italic = part.flag(u"val", true);
        else if (name == u"strike")
            spec.strikeOut = part.flag(u"val", true);
        else if (name == u"u")
            spec.underline = underlineStyle(part.attribute(u"val"));
        else if (name == u"sz")
            spec.size = part.number(u"val");
        else if (name == u"name" || name == u"rFont")
            spec.name = part.attribute(u"val").toString();
        else if (name == u"color")
            spec.colour = readColour(part);
        else if (name == u"vertAlign") {
            const QStringView value = part.attribute(u"val");
            spec.script = value == u"superscript" ? model::Script::Superscript
                          : value == u"subscript" ? model::Script::Subscript
                                                  : model::Script::Normal;
        }
        part.skipElement();
    }
    return spec;
}

// Starts with the default scheme so theme colours resolve even when setTheme is never called.
StyleSheet::StyleSheet() : m_theme(defaultThemeColours()) {}

// Each list's reader consumes it to its end. styleSheet and colors are stepped into rather than
// skipped, so their children, indexedColors inside colors among them, come through this loop.
void StyleSheet::read(const ZipArchive &archive, const QString &name)
{
    XmlPart part(archive, name);
    while (part.next()) {
        if (!part.isStart())
            continue;
        const QStringView element = part.local();
        if (element == u"numFmts")
            readNumFmts(part);
        else if (element == u"fonts")
            readFonts(part);
        else if (element == u"fills")
            readFills(part);
        else if (element == u"borders")
            readBorders(part);
        else if (element == u"cellStyleXfs")
            readXfs(part, m_styleXfs);
        else if (element == u"cellXfs")
            readXfs(part, m_xfs);
        else if (element == u"indexedColors")
            readIndexedColours(part);
        else if (element != u"styleSheet" && element != u"colors")
            part.skipElement(); // cellStyles, dxfs, tableStyles, extLst
    }
    // Runs after the whole part is read, since a cell XF's style can only be looked up once
    // cellStyleXfs is complete, wherever it stands in the part.
    inheritFromStyles();
}

// One level only: cellStyleXfs entries are not themselves resolved. For each cell XF whose xfId
// names an existing style, every group without its kOwn bit is replaced by the style's. Example:
// an XF with fontId="5" applyFont="0" xfId="2" ends with style 2's fontId. Alignment moves as one
// group.
void StyleSheet::inheritFromStyles()
{
    for (Xf &xf : m_xfs) {
        if (xf.styleXf < 0 || size_t(xf.styleXf) >= m_styleXfs.size())
            continue;
        const Xf &style = m_styleXfs[size_t(xf.styleXf)];
        if (!(xf.own & kOwnNumberFormat))
            xf.numFmtId = style.numFmtId;
        if (!(xf.own & kOwnFont))
            xf.fontId = style.fontId;
        if (!(xf.own & kOwnFill))
            xf.fillId = style.fillId;
        if (!(xf.own & kOwnBorder))
            xf.borderId = style.borderId;
        if (!(xf.own & kOwnAlignment)) {
            xf.horizontal = style.horizontal;
            xf.vertical = style.vertical;
            xf.wrap = style.wrap;
            xf.shrinkToFit = style.shrinkToFit;
            xf.indent = style.indent;
            xf.rotation = style.rotation;
        }
    }
}

// Ids outside 0..0xFFFF are dropped; duplicates are all kept, and formatCode returns the first.
void StyleSheet::readNumFmts(XmlPart &part)
{
    while (part.next() && !part.isEnd(u"numFmts")) {
        if (part.isStart(u"numFmt")) {
            if (const auto id = part.integer(u"numFmtId"); id && *id >= 0 && *id < 0x10000)
                m_numFmts.emplace_back(int(*id), part.attribute(u"formatCode").toString());
            part.skipElement();
        }
    }
}

// Fonts are kept in file order so that fontId indexes them; readFontSpec consumes each font to its
// end.
void StyleSheet::readFonts(XmlPart &part)
{
    while (part.next() && !part.isEnd(u"fonts")) {
        if (part.isStart(u"font"))
            m_fonts.push_back(readFontSpec(part));
    }
}

void StyleSheet::readFills(XmlPart &part)
{
    while (part.next() && !part.isEnd(u"fills")) {
        if (part.isStart(u"fill"))
            m_fills.push_back(readFill(part));
    }
}

// A pattern type that is present but unknown counts as none (0); an absent one stays -1 until the
// end. A gradient counts as solid in its first stop's colour, and firstStop keeps later stops from
// overwriting it. A fill with no patternFill or gradientFill keeps pattern 0.
StyleSheet::Fill StyleSheet::readFill(XmlPart &part)
{
    Fill fill;
    bool firstStop = true;
    while (part.next() && !part.isEnd(u"fill")) {
        if (!part.isStart())
            continue;
        const QStringView element = part.local();
        if (element == u"patternFill") {
            // No patternType on a patternFill with colours is a solid one
            // in what some writers make; "none" is none.
            fill.pattern = indexIn(kPatternTypes, part.attribute(u"patternType"), -1);
            if (fill.pattern < 0)
                fill.pattern = part.hasAttribute(u"patternType") ? 0 : -1;
        } else if (element == u"fgColor") {
            fill.foreground = readColour(part);
        } else if (element == u"bgColor") {
            fill.background = readColour(part);
        } else if (element == u"gradientFill") {
            fill.pattern = 1;
        } else if (element == u"color" && firstStop) {
            // A gradient shows as its first stop.
            fill.foreground = readColour(part);
            firstStop = false;
        }
    }
    // Example: a patternFill with no patternType and an fgColor rgb="FFFF0000" reaches here at -1
    // with a foreground, so it becomes solid red; without fgColor it becomes none.
    if (fill.pattern < 0)
        fill.pattern = fill.foreground.kind != ColourSpec::None ? 1 : 0;
    return fill;
}

// diagonalUp and diagonalDown are read from the border element itself, before stepping into its
// sides; a side given twice, as left then start, keeps the later one. Borders are appended in
// order so that borderId indexes them.
void StyleSheet::readBorders(XmlPart &part)
{
    while (part.next() && !part.isEnd(u"borders")) {
        if (!part.isStart(u"border"))
            continue;
        BorderSpec border;
        border.diagonalUp = part.flag(u"diagonalUp");
        border.diagonalDown = part.flag(u"diagonalDown");
        while (part.next() && !part.isEnd(u"border")) {
            if (!part.isStart())
                continue;
            const QStringView side = part.local();
            // The strict schema names left and right start and end.
            if (side == u"left" || side == u"start")
                border.left = readBorderSide(part);
            else if (side == u"right" || side == u"end")
                border.right = readBorderSide(part);
            else if (side == u"top")
                border.top = readBorderSide(part);
            else if (side == u"bottom")
                border.bottom = readBorderSide(part);
            else if (side == u"diagonal")
                border.diagonal = readBorderSide(part);
            else
                part.skipElement();
        }
        m_borders.push_back(border);
    }
}

// An absent or unknown style gives index 0, which is "none" and, by the array's order,
// BorderLine::None. Only the color child is read; the name is copied since the side may be any of
// seven elements.
StyleSheet::BorderSide StyleSheet::readBorderSide(XmlPart &part)
{
    BorderSide side;
    side.line = BorderLine(indexIn(kBorderStyles, part.attribute(u"style"), 0));
    const QString element = part.local().toString();
    while (part.next() && !part.isEnd(element)) {
        if (part.isStart(u"color"))
            side.colour = readColour(part);
    }
    return side;
}

// Serves both cellXfs and cellStyleXfs, so the list's own name marks its end. Ids default to 0 and
// are clamped to fit an int, negatives becoming -1, which at() rejects. xfId defaults to -1: no
// cell style.
void StyleSheet::readXfs(XmlPart &part, std::vector<Xf> &xfs)
{
    const QString list = part.local().toString();
    while (part.next() && !part.isEnd(list)) {
        if (!part.isStart(u"xf"))
            continue;
        Xf xf;
        xf.numFmtId = int(std::clamp<qint64>(part.integer(u"numFmtId").value_or(0), 0, 0xFFFF));
        xf.fontId = int(std::clamp<qint64>(part.integer(u"fontId").value_or(0), -1, 1 << 24));
        xf.fillId = int(std::clamp<qint64>(part.integer(u"fillId").value_or(0), -1, 1 << 24));
        xf.borderId = int(std::clamp<qint64>(part.integer(u"borderId").value_or(0), -1, 1 << 24));
        xf.styleXf = int(std::clamp<qint64>(part.integer(u"xfId").value_or(-1), -1, 1 << 24));
        // An attribute the XF gives is its own unless apply* says it is
        // not applied; one it leaves out is its cell style's.
        auto own = [&](QStringView attribute, QStringView apply, quint8 bit) {
            if (part.hasAttribute(attribute) && part.flag(apply, true))
                xf.own |= bit;
        };
        own(u"numFmtId", u"applyNumberFormat", kOwnNumberFormat);
        own(u"fontId", u"applyFont", kOwnFont);
        own(u"fillId", u"applyFill", kOwnFill);
        own(u"borderId", u"applyBorder", kOwnBorder);
        // applyAlignment defaults to true and decides only whether alignment is the XF's own. The
        // alignment values are read either way, and inheritFromStyles replaces them with the
        // style's only where the XF has a valid style.
        const bool applyAlignment = part.flag(u"applyAlignment", true);
        while (part.next() && !part.isEnd(u"xf")) {
            if (!part.isStart(u"alignment"))
                continue;
            if (applyAlignment)
                xf.own |= kOwnAlignment;
            xf.horizontal = horizontalAlignment(part.attribute(u"horizontal"));
            xf.vertical = verticalAlignment(part.attribute(u"vertical"));
            xf.wrap = part.flag(u"wrapText");
            xf.shrinkToFit = part.flag(u"shrinkToFit");
            // Indent is clamped to 0..250. textRotation keeps 255 as it is and clamps other values
            // to 0..180, so 200 becomes 180 and a negative value 0.
            xf.indent = int(std::clamp<qint64>(part.integer(u"indent").value_or(0), 0, 250));
            const qint64 rotation = part.integer(u"textRotation").value_or(0);
            xf.rotation = rotation == 255 ? 255 : int(std::clamp<qint64>(rotation, 0, 180));
        }
        xfs.push_back(xf);
    }
}

// Entries whose rgb does not parse become black so that later ones keep their positions. Example:
// 64 entries give the palette 56 colours, from file index 8 on; eight or fewer leave the palette
// as it was.
void StyleSheet::readIndexedColours(XmlPart &part)
{
    std::vector<model::Rgb> colours;
    while (part.next() && !part.isEnd(u"indexedColors")) {
        if (part.isStart(u"rgbColor"))
            colours.push_back(hexColour(part.attribute(u"rgb")).value_or(0));
    }
    // The list starts at index 0; the palette's own part starts at 8.
    if (colours.size() > 8)
        m_palette.setColours(std::vector<model::Rgb>(colours.begin() + 8, colours.end()));
}

// automatic is what None and Automatic resolve to, chosen by the caller: black for text and
// borders, white for pattern backgrounds. Indexed colours go to the palette with the same
// fallback; theme numbers past the twelve slots give automatic untinted. Tint is applied last, to
// the resolved colour.
model::Rgb StyleSheet::colour(const ColourSpec &spec, model::Rgb automatic) const
{
    switch (spec.kind) {
    case ColourSpec::None:
    case ColourSpec::Automatic: return automatic;
    case ColourSpec::Rgb: return xls::applyTint(spec.value, spec.tint);
    case ColourSpec::Indexed: return xls::applyTint(m_palette.colour(quint16(spec.value), automatic), spec.tint);
    case ColourSpec::Theme:
        if (spec.value >= m_theme.size())
            return automatic;
        return xls::applyTint(m_theme[spec.value], spec.tint);
    }
    return automatic;
}

// Lays what spec gives over base: an empty name or a size outside 1..409 points keeps base's, so
// sz="0" or sz="500" leaves the size unchanged. A colour of kind None keeps base's colour, while
// auto gives black.
model::Font StyleSheet::font(const FontSpec &spec, const model::Font &base) const
{
    model::Font font = base;
    if (spec.name && !spec.name->isEmpty())
        font.name = *spec.name;
    if (spec.size && *spec.size >= 1 && *spec.size <= 409)
        font.sizePoints = *spec.size;
    font.bold = spec.bold.value_or(font.bold);
    font.italic = spec.italic.value_or(font.italic);
    font.strikeOut = spec.strikeOut.value_or(font.strikeOut);
    font.underline = spec.underline.value_or(font.underline);
    font.script = spec.script.value_or(font.script);
    if (spec.colour.kind != ColourSpec::None)
        font.colour = colour(spec.colour, 0x000000);
    return font;
}

// With no fonts listed the result is Calibri 11; otherwise font 0's given properties over Calibri
// 11.
model::Font StyleSheet::defaultFont() const
{
    // A font element without a size or name has the schema's defaults.
    model::Font base;
    base.name = QStringLiteral("Calibri");
    base.sizePoints = 11;
    if (m_fonts.empty())
        return base;
    model::Font plain;
    plain.name = base.name;
    plain.sizePoints = base.sizePoints;
    return font(m_fonts.front(), plain);
}

// nullopt means no fill, so the cell keeps its own background. A pattern with colours is flattened
// to one colour: foreground (black if automatic) and background (white if automatic) blended by
// the share that patternCoverage gives for the pattern's index.
std::optional<model::Rgb> StyleSheet::fillColour(const Fill &fill) const
{
    if (fill.pattern <= 0)
        return std::nullopt;
    // As in the .xls reader: a solid fill in the automatic colour paints nothing.
    if (fill.pattern == 1
        && (fill.foreground.kind == ColourSpec::Automatic || fill.foreground.kind == ColourSpec::None))
        return std::nullopt;
    const model::Rgb fore = colour(fill.foreground, 0x000000);
    if (fill.pattern == 1)
        return fore;
    const model::Rgb back = colour(fill.background, 0xFFFFFF);
    return xls::blend(fore, back, xls::patternCoverage(fill.pattern));
}

// Custom formats from numFmts win over built-in ones with the same id; an id for which
// builtInFormatCode returns empty shows as General.
QString StyleSheet::formatCode(int numFmtId) const
{
    for (const auto &[id, code] : m_numFmts) {
        if (id == numFmtId)
            return code;
    }
    const QString builtIn = numfmt::builtInFormatCode(numFmtId);
    return builtIn.isEmpty() ? QStringLiteral("General") : builtIn;
}

// Builds the format afresh and reparses its number format for isDateFormat on each call. Ids that
// at() rejects leave the defaults: the default font, no fill, default borders. The XF's font is
// laid over one holding only the default name and size, so other properties font 0 sets do not
// carry over.
model::CellFormat StyleSheet::cellFormat(int index) const
{
    model::CellFormat format;
    const model::Font base = defaultFont();
    format.font = base;
    const Xf *xf = at(m_xfs, index);
    if (!xf)
        xf = at(m_xfs, 0);
    if (!xf)
        return format;
    if (const FontSpec *spec = at(m_fonts, xf->fontId))
        format.font = font(*spec, model::Font{base.name, base.sizePoints});
    format.horizontal = xf->horizontal;
    format.vertical = xf->vertical;
    format.wrap = xf->wrap;
    format.indent = xf->indent;
    format.rotation = xf->rotation;
    format.shrinkToFit = xf->shrinkToFit;
    if (const Fill *fill = at(m_fills, xf->fillId))
        format.fill = fillColour(*fill);
    if (const BorderSpec *border = at(m_borders, xf->borderId)) {
        auto side = [&](const BorderSide &spec) { return model::Border{spec.line, colour(spec.colour, 0x000000)}; };
        format.left = side(border->left);
        format.right = side(border->right);
        format.top = side(border->top);
        format.bottom = side(border->bottom);
        // One diagonal line serves both directions; each direction is set only where its flag is
        // on.
        if (border->diagonalDown)
            format.diagonalDown = side(border->diagonal);
        if (border->diagonalUp)
            format.diagonalUp = side(border->diagonal);
    }
    format.numberFormat = formatCode(xf->numFmtId);
    format.isDateFormat = numfmt::NumberFormat::parse(format.numberFormat).isDate();
    return format;
}

// Not const because it fills m_parsed. Parses are cached by numFmtId, not by XF, so XFs sharing an
// id share one; an out-of-range XF uses id 0. The returned reference stays valid through later
// calls, since inserting into an unordered_map does not move its elements.
const numfmt::NumberFormat &StyleSheet::numberFormat(int index)
{
    const Xf *xf = at(m_xfs, index);
    const int id = xf ? xf->numFmtId : 0;
    auto it = m_parsed.find(id);
    if (it == m_parsed.end())
        it = m_parsed.emplace(id, numfmt::NumberFormat::parse(formatCode(id))).first;
    return it->second;
}

} // namespace quillary::readers::xlsx
