/*
 * Turns control word names into RtfKeyword values and sorts those values into groups. The constant
 * table kKeywords is copied into a hash map on the first lookup, and that map is kept for the rest
 * of the run. keywordFor finds a name in the map and returns Unknown when the name is not there.
 * isFormattingKeyword tells whether a word sets character or paragraph formatting, and it uses
 * isBorderSide and isBorderStyle for the border words. The lookup matches names exactly and is
 * case-sensitive, so "mmathPr" matches only with that capital P.
 */
#include "readers/rtf/rtf_keyword.h"

#include <string_view>
#include <unordered_map>

namespace quillary::readers::rtf {

namespace {

using K = RtfKeyword;

// One row of the name table: a control word as it is spelled after the backslash, with no
// parameter, and the keyword it stands for.
struct Entry
{
    // Every row's name is a string literal, which lives for the whole program, so the map can keep
    // these views as keys and they never dangle.
    std::string_view name;
    RtfKeyword keyword;
};

// Many destination names share SkippedDestination, so the rest of the reader sees one keyword for
// all of them. shpinst and shptxt sit in the same block but have keywords of their own. No name in
// the table holds a digit. A name with its parameter still attached, such as "fs24", is therefore
// never found. If a name were listed twice, only its first row would count, because keywordMap
// inserts with emplace.
constexpr Entry kKeywords[] = {
    // Destinations whose text is not part of the page.
    {"author", K::SkippedDestination},
    {"buptim", K::SkippedDestination},
    {"category", K::SkippedDestination},
    {"comment", K::SkippedDestination},
    {"company", K::SkippedDestination},
    {"creatim", K::SkippedDestination},
    {"doccomm", K::SkippedDestination},
    {"hlinkbase", K::SkippedDestination},
    {"keywords", K::SkippedDestination},
    {"manager", K::SkippedDestination},
    {"operator", K::SkippedDestination},
    {"printim", K::SkippedDestination},
    {"revtim", K::SkippedDestination},
    {"subject", K::SkippedDestination},
    {"userprops", K::SkippedDestination},
    {"xe", K::SkippedDestination},
    {"tc", K::SkippedDestination},
    {"txe", K::SkippedDestination},
    {"rxe", K::SkippedDestination},
    {"filetbl", K::SkippedDestination},
    {"revtbl", K::SkippedDestination},
    {"ftnsep", K::SkippedDestination},
    {"ftnsepc", K::SkippedDestination},
    {"ftncn", K::SkippedDestination},
    {"aftnsep", K::SkippedDestination},
    {"aftnsepc", K::SkippedDestination},
    {"aftncn", K::SkippedDestination},
    {"nonshppict", K::SkippedDestination},
    {"pn", K::SkippedDestination},
    {"template", K::SkippedDestination},
    {"objdata", K::SkippedDestination},
    {"objclass", K::SkippedDestination},
    {"objname", K::SkippedDestination},
    {"bkmkstart", K::SkippedDestination},
    {"bkmkend", K::SkippedDestination},
    {"pgdsctbl", K::SkippedDestination},
    {"rsidtbl", K::SkippedDestination},
    {"generator", K::SkippedDestination},
    {"fldtype", K::SkippedDestination},
    {"datafield", K::SkippedDestination},
    {"themedata", K::SkippedDestination},
    {"listname", K::SkippedDestination},
    {"colorschememapping", K::SkippedDestination},
    {"latentstyles", K::SkippedDestination},
    {"datastore", K::SkippedDestination},
    {"xmlnstbl", K::SkippedDestination},
    {"listpicture", K::SkippedDestination},
    {"levelnumbers", K::SkippedDestination},
    {"private", K::SkippedDestination},
    {"picprop", K::SkippedDestination},
    {"blipuid", K::SkippedDestination},
    {"shpinst", K::ShpInst},
    {"shptxt", K::ShpTxt},
    {"annotation", K::SkippedDestination},
    {"atnid", K::SkippedDestination},
    {"atnauthor", K::SkippedDestination},
    {"atrfstart", K::SkippedDestination},
    {"atrfend", K::SkippedDestination},
    {"pntxta", K::SkippedDestination},
    {"pntxtb", K::SkippedDestination},
    {"docvar", K::SkippedDestination},
    {"mmathPr", K::SkippedDestination},
    {"wgrffmtfilter", K::SkippedDestination},
    {"pnseclvl", K::SkippedDestination},
    {"do", K::SkippedDestination},
    {"protusertbl", K::SkippedDestination},
    {"ffdeftext", K::SkippedDestination},
    {"ffname", K::SkippedDestination},
    {"formfield", K::SkippedDestination},

    {"rtf", K::Rtf},
    {"fonttbl", K::FontTable},
    {"colortbl", K::ColorTable},
    {"stylesheet", K::StyleSheet},
    {"info", K::Info},
    {"title", K::Title},
    {"pict", K::Pict},
    {"shppict", K::ShpPict},
    {"field", K::Field},
    {"fldinst", K::FldInst},
    {"fldrslt", K::FldRslt},
    {"header", K::Header},
    {"headerl", K::HeaderL},
    {"headerr", K::HeaderR},
    {"headerf", K::HeaderF},
    {"footer", K::Footer},
    {"footerl", K::FooterL},
    {"footerr", K::FooterR},
    {"footerf", K::FooterF},
    {"footnote", K::Footnote},
    {"listtable", K::ListTable},
    {"list", K::List},
    {"listlevel", K::ListLevel},
    {"leveltext", K::LevelText},
    {"listoverridetable", K::ListOverrideTable},
    {"listoverride", K::ListOverride},
    {"lfolevel", K::LfoLevel},
    {"listtext", K::ListText},
    {"pntext", K::PnText},
    {"object", K::Object},
    {"result", K::Result},
    {"upr", K::Upr},
    {"ud", K::Ud},
    {"nesttableprops", K::NestTableProps},
    {"nonesttables", K::NoNestTables},
    {"defchp", K::DefChp},
    {"defpap", K::DefPap},
    {"shp", K::Shp},
    {"shprslt", K::ShpRslt},

    {"ansi", K::Ansi},
    {"mac", K::Mac},
    {"pc", K::Pc},
    {"pca", K::Pca},
    {"ansicpg", K::AnsiCpg},
    {"deff", K::Deff},
    {"deftab", K::DefTab},
    {"paperw", K::PaperW},
    {"paperh", K::PaperH},
    {"margl", K::MargL},
    {"margr", K::MargR},
    {"margt", K::MargT},
    {"margb", K::MargB},
    {"landscape", K::Landscape},
    {"facingp", K::FacingP},
    {"titlepg", K::TitlePg},
    {"headery", K::HeaderY},
    {"footery", K::FooterY},
    {"pgwsxn", K::PgWSxn},
    {"pghsxn", K::PgHSxn},
    {"marglsxn", K::MargLSxn},
    {"margrsxn", K::MargRSxn},
    {"margtsxn", K::MargTSxn},
    {"margbsxn", K::MargBSxn},
    {"lndscpsxn", K::LndscpSxn},
    {"sectd", K::Sectd},
    {"sect", K::Sect},
    {"sbknone", K::SbkNone},
    {"sbkcol", K::SbkCol},
    {"sbkpage", K::SbkPage},
    {"sbkeven", K::SbkEven},
    {"sbkodd", K::SbkOdd},
    {"pgnstarts", K::PgnStarts},
    {"pgnrestart", K::PgnRestart},
    {"pgncont", K::PgnCont},
    {"pgndec", K::PgnDec},
    {"pgnucrm", K::PgnUcrm},
    {"pgnlcrm", K::PgnLcrm},
    {"pgnucltr", K::PgnUcltr},
    {"pgnlcltr", K::PgnLcltr},
    {"cols", K::Cols},
    {"colsx", K::ColSx},
    {"linebetcol", K::LineBetCol},
    {"widowctrl", K::WidowCtrl},

    {"ftnalt", K::FtnAlt},
    {"ftnbj", K::FtnBj},
    {"ftntj", K::FtnTj},
    {"enddoc", K::EndDoc},
    {"endnotes", K::EndNotes},
    {"ftnstart", K::FtnStart},
    {"aftnstart", K::AftnStart},
    {"ftnrstpg", K::FtnRstPg},
    {"ftnnar", K::FtnNar},
    {"ftnnalc", K::FtnNalc},
    {"ftnnauc", K::FtnNauc},
    {"ftnnrlc", K::FtnNrlc},
    {"ftnnruc", K::FtnNruc},
    {"ftnnchi", K::FtnNchi},
    {"aftnnar", K::AftnNar},
    {"aftnnalc", K::AftnNalc},
    {"aftnnauc", K::AftnNauc},
    {"aftnnrlc", K::AftnNrlc},
    {"aftnnruc", K::AftnNruc},
    {"aftnnchi", K::AftnNchi},

    {"f", K::F},
    {"fcharset", K::FCharset},
    {"cpg", K::Cpg},
    {"fnil", K::FNil},
    {"froman", K::FRoman},
    {"fswiss", K::FSwiss},
    {"fmodern", K::FModern},
    {"fscript", K::FScript},
    {"fdecor", K::FDecor},
    {"ftech", K::FTech},
    {"fbidi", K::FBidi},
    {"red", K::Red},
    {"green", K::Green},
    {"blue", K::Blue},
    {"s", K::S},
    {"cs", K::Cs},
    {"ds", K::Ds},
    {"ts", K::Ts},
    {"sbasedon", K::SBasedOn},

    {"plain", K::Plain},
    {"b", K::B},
    {"i", K::I},
    {"ul", K::Ul},
    {"uld", K::UlD},
    {"uldash", K::UlDash},
    {"uldashd", K::UlDashD},
    {"uldashdd", K::UlDashDD},
    {"uldb", K::UlDb},
    {"ulth", K::UlTh},
    {"ulw", K::UlW},
    {"ulwave", K::UlWave},
    {"ulnone", K::UlNone},
    {"strike", K::Strike},
    {"striked", K::StrikeD},
    {"super", K::Super},
    {"sub", K::Sub},
    {"nosupersub", K::NoSuperSub},
    {"up", K::Up},
    {"dn", K::Dn},
    {"caps", K::Caps},
    {"scaps", K::Scaps},
    {"v", K::V},
    {"fs", K::Fs},
    {"cf", K::Cf},
    {"cb", K::Cb},
    {"highlight", K::Highlight},
    {"chcbpat", K::ChCbPat},
    {"expnd", K::Expnd},
    {"expndtw", K::ExpndTw},
    {"charscalex", K::CharScaleX},

    {"pard", K::Pard},
    {"ql", K::Ql},
    {"qr", K::Qr},
    {"qc", K::Qc},
    {"qj", K::Qj},
    {"qd", K::Qd},
    {"li", K::Li},
    {"ri", K::Ri},
    {"fi", K::Fi},
    {"lin", K::Lin},
    {"rin", K::Rin},
    {"sb", K::Sb},
    {"sa", K::Sa},
    {"sl", K::Sl},
    {"slmult", K::SlMult},
    {"tx", K::Tx},
    {"tb", K::Tb},
    {"tqr", K::Tqr},
    {"tqc", K::Tqc},
    {"tqdec", K::Tqdec},
    {"keep", K::Keep},
    {"keepn", K::KeepN},
    {"contextualspace", K::ContextualSpace},
    {"widctlpar", K::WidCtlPar},
    {"nowidctlpar", K::NoWidCtlPar},
    {"pagebb", K::PageBB},
    {"intbl", K::InTbl},
    {"itap", K::Itap},
    {"ls", K::Ls},
    {"ilvl", K::Ilvl},
    {"cbpat", K::CbPat},
    {"cfpat", K::CfPat},
    {"shading", K::Shading},
    {"brsp", K::Brsp},
    {"tldot", K::TlDot},
    {"tlhyph", K::TlHyph},
    {"tlul", K::TlUl},
    {"tlth", K::TlTh},
    {"tleq", K::TlEq},

    {"par", K::Par},
    {"line", K::Line},
    {"tab", K::Tab},
    {"page", K::Page},
    {"column", K::Column},
    {"cell", K::Cell},
    {"row", K::Row},
    {"nestcell", K::NestCell},
    {"nestrow", K::NestRow},
    {"emdash", K::EmDash},
    {"endash", K::EnDash},
    {"emspace", K::EmSpace},
    {"enspace", K::EnSpace},
    {"qmspace", K::QmSpace},
    {"bullet", K::Bullet},
    {"lquote", K::LQuote},
    {"rquote", K::RQuote},
    {"ldblquote", K::LDblQuote},
    {"rdblquote", K::RDblQuote},
    {"zwj", K::Zwj},
    {"zwnj", K::Zwnj},
    {"ltrmark", K::LtrMark},
    {"rtlmark", K::RtlMark},
    {"zwbo", K::Zwbo},
    {"zwnbo", K::Zwnbo},
    {"chpgn", K::Chpgn},
    {"chftn", K::Chftn},
    {"u", K::U},
    {"uc", K::Uc},

    {"trowd", K::Trowd},
    {"trleft", K::TrLeft},
    {"trgaph", K::TrGaph},
    {"trpaddl", K::TrPaddL},
    {"trpaddr", K::TrPaddR},
    {"trpaddt", K::TrPaddT},
    {"trpaddb", K::TrPaddB},
    {"trpaddfl", K::TrPaddFL},
    {"trpaddfr", K::TrPaddFR},
    {"trpaddft", K::TrPaddFT},
    {"trpaddfb", K::TrPaddFB},
    {"clpadl", K::ClPadL},
    {"clpadt", K::ClPadT},
    {"clpadr", K::ClPadR},
    {"clpadb", K::ClPadB},
    {"clpadfl", K::ClPadFL},
    {"clpadft", K::ClPadFT},
    {"clpadfr", K::ClPadFR},
    {"clpadfb", K::ClPadFB},
    {"trql", K::TrQl},
    {"trqc", K::TrQc},
    {"trqr", K::TrQr},
    {"trhdr", K::TrHdr},
    {"trkeep", K::TrKeep},
    {"cellx", K::Cellx},
    {"clmgf", K::ClMgf},
    {"clmrg", K::ClMrg},
    {"clvmgf", K::ClVmgf},
    {"clvmrg", K::ClVmrg},
    {"clbrdrt", K::ClBrdrT},
    {"clbrdrl", K::ClBrdrL},
    {"clbrdrb", K::ClBrdrB},
    {"clbrdrr", K::ClBrdrR},
    {"trbrdrt", K::TrBrdrT},
    {"trbrdrl", K::TrBrdrL},
    {"trbrdrb", K::TrBrdrB},
    {"trbrdrr", K::TrBrdrR},
    {"trbrdrh", K::TrBrdrH},
    {"trbrdrv", K::TrBrdrV},
    {"brdrt", K::BrdrT},
    {"brdrl", K::BrdrL},
    {"brdrb", K::BrdrB},
    {"brdrr", K::BrdrR},
    {"box", K::Box},
    {"brdrbtw", K::BrdrBtw},
    {"brdrbar", K::BrdrBar},
    {"brdrs", K::BrdrS},
    {"brdrth", K::BrdrTh},
    {"brdrdb", K::BrdrDb},
    {"brdrdot", K::BrdrDot},
    {"brdrdash", K::BrdrDash},
    {"brdrhair", K::BrdrHair},
    {"brdrnone", K::BrdrNone},
    {"brdrnil", K::BrdrNil},
    {"brdrtbl", K::BrdrTbl},
    {"brdrw", K::BrdrW},
    {"brdrcf", K::BrdrCf},
    {"clcbpat", K::ClCbPat},
    {"clcfpat", K::ClCfPat},
    {"clshdng", K::ClShdng},
    {"clvertalt", K::ClVertAlT},
    {"clvertalc", K::ClVertAlC},
    {"clvertalb", K::ClVertAlB},

    {"pngblip", K::PngBlip},
    {"jpegblip", K::JpegBlip},
    {"wmetafile", K::WMetafile},
    {"emfblip", K::EmfBlip},
    {"dibitmap", K::DiBitmap},
    {"wbitmap", K::WBitmap},
    {"macpict", K::MacPict},
    {"pmmetafile", K::PmMetafile},
    {"picw", K::PicW},
    {"pich", K::PicH},
    {"picwgoal", K::PicWGoal},
    {"pichgoal", K::PicHGoal},
    {"picscalex", K::PicScaleX},
    {"picscaley", K::PicScaleY},

    {"levelnfc", K::LevelNfc},
    {"levelnfcn", K::LevelNfcN},
    {"levelstartat", K::LevelStartAt},
    {"levelfollow", K::LevelFollow},
    {"listid", K::ListId},
    {"listoverridestartat", K::ListOverrideStartAt},
};

// Returns the one shared map. It is built from kKeywords the first time this is called and reused
// on every later call, so each lookup hashes the name instead of scanning the table of several
// hundred rows.
const std::unordered_map<std::string_view, RtfKeyword> &keywordMap()
{
    // A function-local static with a lambda initializer runs once. C++ makes its initialization
    // thread-safe, so two threads that look up a word at the same moment still build only one map.
    static const std::unordered_map<std::string_view, RtfKeyword> map = [] {
        std::unordered_map<std::string_view, RtfKeyword> built;
        // emplace leaves an existing key alone, so if a name were repeated, its earlier row would
        // win.
        for (const Entry &entry : kKeywords)
            built.emplace(entry.name, entry.keyword);
        return built;
    }();
    return map;
}

} // namespace

// The caller passes only the letters of the control word, without the backslash or the number. For
// "\fs24" that is "fs", which gives K::Fs. Passing "fs24" gives Unknown. An empty name also gives
// Unknown, because no row has an empty name.
RtfKeyword keywordFor(QByteArrayView name)
{
    const auto &map = keywordMap();
    // The view is built from a pointer and a size, so the name does not need a terminating null
    // and its bytes are not copied. A name is found only when its bytes match an entry exactly.
    const auto found = map.find(std::string_view(name.data(), size_t(name.size())));
    return found == map.end() ? RtfKeyword::Unknown : found->second;
}

// Returns true for the character words from \f through \charscalex, for the paragraph words for
// alignment, indents, spacing, tab stops, tab leaders, keep, widow control, page break before,
// shading and pattern, and for the border words. It also returns true for \plain and \f. Paragraph
// words such as \pard, \intbl, \itap, \ls, \ilvl and \s are not in the list and return false. So
// do all table row and cell words.
bool isFormattingKeyword(RtfKeyword keyword)
{
    switch (keyword) {
    case K::F:
    case K::Plain:
    case K::B:
    case K::I:
    case K::Ul:
    case K::UlD:
    case K::UlDash:
    case K::UlDashD:
    case K::UlDashDD:
    case K::UlDb:
    case K::UlTh:
    case K::UlW:
    case K::UlWave:
    case K::UlNone:
    case K::Strike:
    case K::StrikeD:
    case K::Super:
    case K::Sub:
    case K::NoSuperSub:
    case K::Up:
    case K::Dn:
    case K::Caps:
    case K::Scaps:
    case K::V:
    case K::Fs:
    case K::Cf:
    case K::Cb:
    case K::Highlight:
    case K::ChCbPat:
    case K::Expnd:
    case K::ExpndTw:
    case K::CharScaleX:
    case K::Ql:
    case K::Qr:
    case K::Qc:
    case K::Qj:
    case K::Qd:
    case K::Li:
    case K::Ri:
    case K::Fi:
    case K::Lin:
    case K::Rin:
    case K::Sb:
    case K::Sa:
    case K::Sl:
    case K::SlMult:
    case K::Tx:
    case K::Tb:
    case K::Tqr:
    case K::Tqc:
    case K::Tqdec:
    case K::Keep:
    case K::KeepN:
    case K::ContextualSpace:
    case K::WidCtlPar:
    case K::NoWidCtlPar:
    case K::PageBB:
    case K::CbPat:
    case K::CfPat:
    case K::Shading:
    case K::TlDot:
    case K::TlHyph:
    case K::TlUl:
    case K::TlTh:
    case K::TlEq: return true;
    // Border words are looked up in their own two lists, so isBorderSide and isBorderStyle can
    // also be called alone and the three lists stay in step. Cell and row border words such as
    // ClBrdrT and TrBrdrT are in neither list, so they give false here.
    default: return isBorderSide(keyword) || isBorderStyle(keyword);
    }
}

// Returns true for the words that pick which side the following border words describe: the four
// sides, the whole box, the line between paragraphs and the bar. A group member in ParaProps
// records the sides that are picked.
bool isBorderSide(RtfKeyword keyword)
{
    switch (keyword) {
    case K::BrdrT:
    case K::BrdrL:
    case K::BrdrB:
    case K::BrdrR:
    case K::Box:
    case K::BrdrBtw:
    case K::BrdrBar: return true;
    default: return false;
    }
}

// Returns true for the words that describe how the picked border looks: its line style (single,
// thick, double, dotted, dashed, hairline), its removal (none, nil, tbl), its width (\brdrw), its
// colour index (\brdrcf) and \brsp.
bool isBorderStyle(RtfKeyword keyword)
{
    switch (keyword) {
    case K::BrdrS:
    case K::BrdrTh:
    case K::BrdrDb:
    case K::BrdrDot:
    case K::BrdrDash:
    case K::BrdrHair:
    case K::BrdrNone:
    case K::BrdrNil:
    case K::BrdrTbl:
    case K::BrdrW:
    case K::BrdrCf:
    case K::Brsp: return true;
    default: return false;
    }
}

} // namespace quillary::readers::rtf
