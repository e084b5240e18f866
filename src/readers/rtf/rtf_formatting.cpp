/*
 * Turns RTF formatting words into character and paragraph properties, and those properties into Qt
 * formats. applyFormatting updates CharProps and ParaProps one word at a time, handing border
 * words to the paragraph's chosen sides. makeCharFormat and makeBlockFormat then read the finished
 * properties, with the font and colour tables, to build QTextCharFormat and QTextBlockFormat
 * values. Lengths in those formats are converted from twips to pixels by px. BoxRun records what a
 * paragraph's border box depends on, and settleDecimalTabs adjusts a block's decimal stops once
 * its text is known.
 */
#include "readers/rtf/rtf_formatting.h"

#include "readers/rtf/rtf_color_table.h"
#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_font_table.h"

#include "painting/text_guard.h"

#include <QHash>
#include <QTextOption>

#include <algorithm>
#include <optional>

namespace quillary::readers::rtf {

using K = RtfKeyword;

// At 96 DPI one twip is 1/15 of a pixel, so 1440 twips (an inch) give 96 pixels.
double px(int twips)
{
    return twips * kPixelsPerTwip;
}

QString substituteFamily(const QString &family)
{
    // Fonts that documents name most, by the installed fonts drawn in their
    // place: Carlito and Caladea have Calibri's and Cambria's metrics, so
    // lines break where the document's writer broke them; the East Asian
    // fonts of Windows by Noto CJK of their style (serif Mincho and Song,
    // sans-serif Gothic and Hei).
    static const QHash<QString, QString> kSubstitutes = [] {
        // The table is built once, on the first call. Its keys are lower case because lookups
        // lower-case the family.
        QHash<QString, QString> table;
        const QString carlito = QStringLiteral("Carlito");
        const QString caladea = QStringLiteral("Caladea");
        const QString serif = QStringLiteral("Noto Serif CJK JP");
        const QString sans = QStringLiteral("Noto Sans CJK JP");
        for (const char16_t *name : {u"calibri", u"calibri light"})
            table.insert(QString::fromUtf16(name), carlito);
        table.insert(QStringLiteral("cambria"), caladea);
        for (const char16_t *name : {u"ms mincho", u"ms pmincho", u"\uff4d\uff53 \u660e\u671d",
                                     u"\uff4d\uff53 \uff50\u660e\u671d", u"simsun", u"nsimsun", u"\u5b8b\u4f53",
                                     u"mingliu", u"pmingliu", u"\u65b0\u7d30\u660e\u9ad4", u"batang", u"yu mincho"})
            table.insert(QString::fromUtf16(name), serif);
        for (const char16_t *name :
             {u"ms gothic", u"ms pgothic", u"\uff4d\uff53 \u30b4\u30b7\u30c3\u30af",
              u"\uff4d\uff53 \uff50\u30b4\u30b7\u30c3\u30af", u"ms ui gothic", u"meiryo", u"yu gothic", u"simhei",
              u"\u9ed1\u4f53", u"microsoft yahei", u"microsoft jhenghei", u"malgun gothic", u"gulim", u"dotum"})
            table.insert(QString::fromUtf16(name), sans);
        return table;
    }();
    // Returns an empty string for a family with no substitute; callers test for that.
    return kSubstitutes.value(family.toLower());
}

namespace {

// \brdrt ... \box choose the sides that the border style words after them describe.
void applyBorderWord(ParaProps &para, RtfKeyword keyword, int param, const ColorTable &colors)
{
    // A side word replaces the previous choice of sides and restarts each chosen side as a single
    // line. Sides not chosen keep their specs but get no further style words.
    auto sides = [&](std::initializer_list<ParaBorderSide> chosen) {
        para.borderSides = 0;
        for (ParaBorderSide side : chosen) {
            para.borderSides |= quint8(1 << int(side));
            para.borders[size_t(side)] = BorderSpec::started();
        }
    };
    using S = ParaBorderSide;
    switch (keyword) {
    case K::BrdrT: sides({S::Top}); return;
    case K::BrdrL: sides({S::Left}); return;
    case K::BrdrB: sides({S::Bottom}); return;
    case K::BrdrR: sides({S::Right}); return;
    case K::BrdrBtw: sides({S::Between}); return;
    case K::Box: sides({S::Top, S::Left, S::Bottom, S::Right}); return;
    // Clearing the sides sends the style words that follow nowhere.
    case K::BrdrBar: para.borderSides = 0; return; // a bar beside the text: not drawn
    default: break;
    }
    // Any other word is applied to every side chosen last. With no side chosen, or for a word that
    // is not a border style word, nothing changes.
    for (int side = 0; side < kParaBorderSides; ++side)
        if (para.borderSides & (1 << side))
            applyBorderStyleWord(para.borders[size_t(side)], keyword, param, colors);
}

// \shading's percent of the pattern colour (\cfpat, black by default)
// over the background (\cbpat, white by default).
QColor shadingColor(const ParaProps &para, const ColorTable &colors)
{
    // para.shading is a colour table index; 0 or a missing entry gives an invalid colour.
    QColor background = colors.color(para.shading);
    // With neither a background colour nor a percent, the paragraph has no shading at all.
    if (!background.isValid() && para.shadingPercent == 0)
        return {};
    if (!background.isValid())
        background = Qt::white;
    QColor pattern = colors.color(para.pattern);
    if (!pattern.isValid())
        pattern = Qt::black;
    // Example: \shading2500 of black over white gives qRound(255 × 0.75) = 191 in each channel.
    const double share = para.shadingPercent / 10000.0;
    auto mix = [share](int under, int over) { return qRound(under * (1 - share) + over * share); };
    return QColor(mix(background.red(), pattern.red()), mix(background.green(), pattern.green()),
                  mix(background.blue(), pattern.blue()));
}

std::optional<ParagraphBox> paragraphBox(const ParaProps &para, const ColorTable &colors)
{
    ParagraphBox box;
    bool any = false;
    // Every side is converted, and undrawn sides come out as None. The box is kept only when some
    // side is drawn or there is shading.
    for (int side = 0; side < kParaBorderSides; ++side) {
        box.edges[size_t(side)] = borderEdge(para.borders[size_t(side)]);
        any = any || box.edges[size_t(side)].isDrawn();
    }
    box.shading = shadingColor(para, colors);
    if (!any && !box.shading.isValid())
        return std::nullopt;
    return box;
}

} // namespace

// Sets one field of chars or para per word and clamps values as it stores them, so the formats
// built later need no range checks.
void applyFormatting(CharProps &chars, ParaProps &para, RtfKeyword keyword, int param, bool hasParam,
                     const ColorTable &colors)
{
    // A toggle word without a parameter (or with a non-zero one) turns on.
    const bool on = !hasParam || param != 0;
    switch (keyword) {
    case K::F: chars.font = param; return;
    case K::B: chars.bold = on; return;
    case K::I: chars.italic = on; return;
    case K::Ul:
    case K::UlTh:
    // Thick and word-only underlines are drawn as single ones.
    case K::UlW: chars.underline = on ? Underline::Single : Underline::None; return;
    case K::UlD: chars.underline = on ? Underline::Dotted : Underline::None; return;
    case K::UlDash: chars.underline = on ? Underline::Dashed : Underline::None; return;
    case K::UlDashD:
    case K::UlDashDD: chars.underline = on ? Underline::DashDot : Underline::None; return;
    case K::UlDb: chars.underline = on ? Underline::Double : Underline::None; return;
    case K::UlWave: chars.underline = on ? Underline::Wave : Underline::None; return;
    case K::UlNone: chars.underline = Underline::None; return;
    case K::Strike:
    case K::StrikeD: chars.strike = on; return;
    // \super and \sub leave raise as it was. makeCharFormat lets the vertical setting win over
    // raise.
    case K::Super: chars.vertical = 1; return;
    case K::Sub: chars.vertical = -1; return;
    case K::NoSuperSub:
        chars.vertical = 0;
        chars.raise = 0;
        return;
    case K::Up: chars.raise = std::clamp(hasParam ? param : 6, -3276, 3276); return;
    case K::Dn: chars.raise = -std::clamp(hasParam ? param : 6, -3276, 3276); return;
    case K::Caps: chars.caps = on; return;
    case K::Scaps: chars.smallCaps = on; return;
    case K::V: chars.hidden = on; return;
    // \fs without a parameter resets the size to 24 half points, which is 12 pt.
    case K::Fs: chars.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24; return;
    case K::Cf: chars.color = std::max(0, param); return;
    case K::Cb:
    case K::Highlight:
    case K::ChCbPat: chars.background = std::max(0, param); return;
    // \expnd counts quarter points, 5 twips each, so both expand words store twips: \expnd4 gives
    // 20 twips, one point.
    case K::Expnd: chars.expand = std::clamp(param, -2000, 2000) * 5; return; // quarter points
    case K::ExpndTw: chars.expand = std::clamp(param, -10000, 10000); return;
    case K::CharScaleX: chars.scaleX = hasParam ? std::clamp(param, 1, 600) : 100; return;

    // Alignment codes: 0 left, 1 right, 2 centre, 3 justified, as makeBlockFormat reads them.
    case K::Ql: para.alignment = 0; return;
    case K::Qr: para.alignment = 1; return;
    case K::Qc: para.alignment = 2; return;
    case K::Qj:
    case K::Qd: para.alignment = 3; return;
    case K::Li:
    case K::Lin: para.li = clampTwips(param); return;
    case K::Ri:
    case K::Rin: para.ri = clampTwips(param); return;
    case K::Fi: para.fi = clampTwips(param); return;
    case K::Sb: para.sb = std::clamp(param, 0, kMaxTwips); return;
    case K::Sa: para.sa = std::clamp(param, 0, kMaxTwips); return;
    // \sl without a parameter returns to automatic spacing. A negative value asks for an exact
    // height.
    case K::Sl: para.sl = hasParam ? std::clamp(param, -kMaxTwips, kMaxTwips) : 0; return;
    case K::SlMult: para.slMult = on; return;
    case K::Tqr: para.pendingTab = TabKind::Right; return;
    case K::Tqc: para.pendingTab = TabKind::Center; return;
    case K::Tqdec: para.pendingTab = TabKind::Decimal; return;
    case K::TlDot: para.pendingLeader = TabLeader::Dots; return;
    case K::TlHyph: para.pendingLeader = TabLeader::Hyphens; return;
    case K::TlUl: para.pendingLeader = TabLeader::Underline; return;
    case K::TlTh: para.pendingLeader = TabLeader::ThickLine; return;
    case K::TlEq: para.pendingLeader = TabLeader::Equals; return;
    // \tx takes the kind and leader words read before it, then resets them so the next stop starts
    // as a plain left tab. A stop past kMaxTabStops is dropped but still resets them.
    case K::Tx:
        if (para.tabs.size() < kMaxTabStops)
            para.tabs.append(TabStop{std::clamp(param, 0, kMaxTwips), para.pendingTab, para.pendingLeader});
        para.pendingTab = TabKind::Left;
        para.pendingLeader = TabLeader::None;
        return;
    // \tb uses up the pending kind and leader without adding a stop.
    case K::Tb: // a bar, not a stop
        para.pendingTab = TabKind::Left;
        para.pendingLeader = TabLeader::None;
        return;
    case K::Keep: para.keep = on; return;
    case K::KeepN: para.keepNext = on; return;
    case K::ContextualSpace: para.contextualSpace = on; return;
    // makeBlockFormat writes the widow property only when this value is 0 or above, so these two
    // words are what set it.
    case K::WidCtlPar: para.widowControl = 1; return;
    case K::NoWidCtlPar: para.widowControl = 0; return;
    case K::PageBB: para.pageBreakBefore = on; return;
    case K::CbPat: para.shading = std::max(0, param); return;
    case K::CfPat: para.pattern = std::max(0, param); return;
    case K::Shading: para.shadingPercent = std::clamp(param, 0, 10000); return;
    // Every other word goes to applyBorderWord, border words included. Words that are neither kind
    // change nothing.
    default: applyBorderWord(para, keyword, param, colors); return;
    }
}

// The family, point size and letter spacing are always set. Other properties are set only when
// chars asks for them, leaving Qt's defaults otherwise.
QTextCharFormat makeCharFormat(const CharProps &chars, const FontTable &fonts, const ColorTable &colors)
{
    QTextCharFormat format;
    const FontDef *font = fonts.font(chars.font);
    // If the table gives no font, or the font has no name, Times New Roman is used.
    QString family = font && !font->name.isEmpty() ? font->name : QStringLiteral("Times New Roman");
    // A symbol font's glyph numbers are already turned into characters;
    // the font itself (or what stands in for it) would show them blank.
    if (font && symbolFontForName(font->name, font->charset) != SymbolFont::None) {
        // fonts.font(-1) is the default font. It is used only when it has a name and is not itself
        // a symbol font.
        const FontDef *text = fonts.font(-1);
        family = text && symbolFontForName(text->name, text->charset) == SymbolFont::None && !text->name.isEmpty()
                     ? text->name
                     : QStringLiteral("Times New Roman");
    }
    // The substitute follows the named family as a fallback, so the named font is still used
    // wherever it is installed.
    QStringList families{family};
    if (const QString substitute = substituteFamily(family); !substitute.isEmpty())
        families.append(substitute);
    format.setFontFamilies(families);
    if (font && font->hint != QFont::AnyStyle)
        format.setFontStyleHint(font->hint);
    // 24 half points gives 12 pt.
    const double points = chars.halfPoints / 2.0;
    format.setFontPointSize(points);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    switch (chars.underline) {
    case Underline::None: break;
    case Underline::Single:
    // A double underline is drawn as a single one.
    case Underline::Double: format.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
    case Underline::Dotted: format.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case Underline::Dashed: format.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    case Underline::DashDot: format.setUnderlineStyle(QTextCharFormat::DashDotLine); break;
    case Underline::Wave: format.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    }
    if (chars.strike)
        format.setFontStrikeOut(true);
    if (chars.vertical > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.vertical < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (chars.raise != 0)
        format.setBaselineOffset(100.0 * chars.raise / chars.halfPoints);
    if (chars.caps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (chars.smallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    // Index 0 and missing entries give invalid colours, which leave the text's colours unset.
    const QColor foreground = colors.color(chars.color);
    if (foreground.isValid())
        format.setForeground(foreground);
    const QColor background = colors.color(chars.background);
    if (background.isValid())
        format.setBackground(background);
    if (chars.expand != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        // expand is in twips, so 20 twips gives about 1.33 px of absolute spacing.
        format.setFontLetterSpacing(px(chars.expand));
    } else {
        // Word sets no ligatures ("fi", "ffi"); Qt drops them when a font
        // has letter spacing, and this much changes no width that shows.
        format.setFontLetterSpacingType(QFont::PercentageSpacing);
        format.setFontLetterSpacing(100.02);
    }
    // Pages are drawn scaled evenly, so an em is as much wider than tall on
    // the screen as its stretch says; past the limit glyphs do not survive
    // the font engine (painting/text_guard.h), and text is kept at it.
    constexpr int kMaxStretch = int(painting::kMaxGlyphAspect * 100);
    // Stretch is capped at kMaxGlyphAspect × 100 percent; narrower scales pass through as given.
    if (chars.scaleX != 100)
        format.setFontStretch(std::min(chars.scaleX, kMaxStretch));
    if (!chars.href.isEmpty()) {
        // A non-empty href makes the run an anchor pointing to it.
        format.setAnchor(true);
        format.setAnchorHref(chars.href);
    }
    return format;
}

QTextBlockFormat makeBlockFormat(const ParaProps &para, const ColorTable &colors)
{
    QTextBlockFormat format;
    // Alignment codes come from applyFormatting: 1 right, 2 centre, 3 justified, and anything else
    // left.
    switch (para.alignment) {
    case 1: format.setAlignment(Qt::AlignRight); break;
    case 2: format.setAlignment(Qt::AlignHCenter); break;
    case 3: format.setAlignment(Qt::AlignJustify); break;
    default: format.setAlignment(Qt::AlignLeft); break;
    }
    // Word lets indents reach into the page margin; here they stop at it.
    const int left = std::max(0, para.li);
    // A first-line indent may hang back no further than the page margin: li 720 with fi -1000
    // gives -720.
    const int firstLine = std::max(-left, para.fi);
    format.setLeftMargin(px(left));
    format.setRightMargin(px(std::max(0, para.ri)));
    format.setTextIndent(px(firstLine));
    // \sl with \slmult counts 240ths of a line, so 360 gives 150%, kept between 50% and 500%. A
    // positive \sl alone is a minimum height, and a negative one an exact height.
    if (para.sl != 0) {
        if (para.slMult && para.sl > 0)
            format.setLineHeight(std::clamp(para.sl * 100.0 / 240.0, 50.0, 500.0),
                                 QTextBlockFormat::ProportionalHeight);
        else if (para.sl > 0)
            format.setLineHeight(px(para.sl), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(px(-para.sl), QTextBlockFormat::FixedHeight);
    }
    // RTF measures tab stops from the page margin; Qt from where the line
    // starts. Measure from the first line's start, where tabs mostly are.
    const int origin = left + firstLine;
    // Stops are placed relative to origin. Example: li 1440 and fi -360 put origin at 1080, so a
    // stop at 2160 twips lands 1080 twips (72 px) past the first line's start.
    QList<QTextOption::Tab> tabs;
    QList<int> leaders;
    double reach = 0;
    auto addTab = [&](int position, TabKind kind, TabLeader leader = TabLeader::None) {
        const int relative = position - origin;
        // Stops at or before the first line's start cannot be reached from it and are dropped.
        if (relative <= 0)
            return;
        QTextOption::Tab tab;
        tab.position = px(relative);
        switch (kind) {
        case TabKind::Left: tab.type = QTextOption::LeftTab; break;
        case TabKind::Right: tab.type = QTextOption::RightTab; break;
        case TabKind::Center: tab.type = QTextOption::CenterTab; break;
        case TabKind::Decimal:
            tab.type = QTextOption::DelimiterTab;
            tab.delimiter = u'.';
            break;
        }
        tabs.append(tab);
        leaders.append(int(leader));
        // Only right, centre and decimal stops count towards the reach written as
        // kTabReachProperty.
        if (kind != TabKind::Left)
            reach = std::max(reach, tab.position);
    };
    // A hanging indent is also a tab stop (list numbers line up on it).
    bool hangingStopAdded = firstLine >= 0;
    // With a hanging indent, a left stop at li is inserted in order among the given stops, unless
    // a given stop sits exactly at li. If no given stop reaches li, the stop is added after them
    // all.
    for (const TabStop &stop : para.tabs) {
        if (!hangingStopAdded && stop.position >= left) {
            if (stop.position > left)
                addTab(left, TabKind::Left);
            hangingStopAdded = true;
        }
        addTab(stop.position, stop.kind, stop.leader);
    }
    if (!hangingStopAdded)
        addTab(left, TabKind::Left);
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    if (reach > 0)
        format.setProperty(kTabReachProperty, reach);
    // Leaders are stored only when at least one stop has one. The list then holds one entry per
    // stop kept, None included, in the order of the tab positions.
    if (std::any_of(leaders.begin(), leaders.end(), [](int leader) { return leader != int(TabLeader::None); }))
        format.setProperty(kTabLeadersProperty, QVariant::fromValue(leaders));
    // The box is stored only when a side is drawn or shading applies.
    if (const std::optional<ParagraphBox> box = paragraphBox(para, colors))
        format.setProperty(kParagraphBoxProperty, QVariant::fromValue(*box));
    if (para.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (para.keep)
        format.setProperty(kKeepTogetherProperty, true);
    if (para.keepNext)
        format.setProperty(kKeepWithNextProperty, true);
    // A value below 0 leaves the property unset.
    if (para.widowControl >= 0)
        format.setProperty(kWidowControlProperty, para.widowControl == 1);
    return format;
}

BoxRun BoxRun::of(const ParaProps &para, int story)
{
    // Copies the story and the paragraph's borders, shading values and left and right indents, the
    // things that decide whether neighbouring paragraphs share one box.
    return BoxRun{story, para.borders, para.shading, para.pattern, para.shadingPercent, para.li, para.ri};
}

int BoxRun::topReach() const
{
    // The top border's reach in twips: its line plus its space, with three widths for a double
    // line.
    return borderReachTwips(borders[size_t(ParaBorderSide::Top)]);
}

int BoxRun::bottomReach() const
{
    return borderReachTwips(borders[size_t(ParaBorderSide::Bottom)]);
}

void settleDecimalTabs(QTextBlockFormat &format, const QString &text)
{
    const qsizetype tab = text.indexOf(u'\t');
    // Decimal stops are turned into right stops only when the text has a tab and no '.' after the
    // first one. "a\t42" changes them; "a\t4.2" keeps them aligning on the point.
    if (tab < 0 || text.indexOf(u'.', tab) >= 0)
        return;
    QList<QTextOption::Tab> tabs = format.tabPositions();
    bool changed = false;
    for (QTextOption::Tab &stop : tabs) {
        if (stop.type == QTextOption::DelimiterTab) {
            stop.type = QTextOption::RightTab;
            stop.delimiter = QChar();
            changed = true;
        }
    }
    // The tab list is written back only if some stop changed.
    if (changed)
        format.setTabPositions(tabs);
}

} // namespace quillary::readers::rtf
