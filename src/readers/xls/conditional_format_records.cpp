#include "readers/xls/conditional_format_records.h"

#include "readers/xls/biff_record_id.h"

namespace quillary::readers::xls {

namespace {

using model::ConditionKind;

constexpr qsizetype kFrtHeaderSize = 12;  // FrtRefHeader(U): rt, grbitFrt, ref8
constexpr qsizetype kFontBlockSize = 118; // DXFFntD
constexpr quint32 kUnchanged = 0xFFFFFFFF;

// DXFN's flags: a bit set for a part that stays as the cell has it
// (…Ninch), and a bit for each block that follows.
enum DxfnFlag : quint32 {
    GlLeftNinch = 1u << 10,
    GlRightNinch = 1u << 11,
    GlTopNinch = 1u << 12,
    GlBottomNinch = 1u << 13,
    FlsNinch = 1u << 16,
    IcvFNinch = 1u << 17,
    IcvBNinch = 1u << 18,
    AtrNum = 1u << 25,
    AtrFnt = 1u << 26,
    AtrAlc = 1u << 27,
    AtrBdr = 1u << 28,
    AtrPat = 1u << 29,
    AtrProt = 1u << 30,
};
constexpr quint16 kIfmtUser = 0x0001;

std::optional<model::UnderlineStyle> underline(quint8 uls)
{
    switch (uls) {
    case 0x00: return model::UnderlineStyle::None;
    case 0x01: return model::UnderlineStyle::Single;
    case 0x02: return model::UnderlineStyle::Double;
    case 0x21: return model::UnderlineStyle::SingleAccounting;
    case 0x22: return model::UnderlineStyle::DoubleAccounting;
    default: return std::nullopt;
    }
}

// DXFFntD: only what a rule may change of the cell's font.
void readFont(BiffCursor &in, const Palette &palette, model::DifferentialFormat &format)
{
    in.require(kFontBlockSize);
    in.skip(64 + 4); // cchFont, stFontName, twpHeight (a rule keeps the cell's size)
    const quint32 ts = in.readU32();
    const quint16 bls = in.readU16();
    in.skip(2); // sss
    const quint8 uls = in.readU8();
    in.skip(3); // bCharSet, unused
    const quint32 colour = in.readU32();
    in.skip(4);
    const quint32 tsNinch = in.readU32();
    in.skip(4); // fSssNinch
    const quint32 ulsNinch = in.readU32();
    const quint32 blsNinch = in.readU32();
    in.skip(4 + 4 + 4 + 2); // unused, ich, cch, iFnt
    if (!(tsNinch & 0x02))
        format.italic = (ts & 0x02) != 0;
    if (!(tsNinch & 0x80))
        format.strikeOut = (ts & 0x80) != 0;
    if (!blsNinch && bls >= 100 && bls <= 1000)
        format.bold = bls >= 600;
    if (!ulsNinch)
        format.underline = underline(uls);
    if (colour != kUnchanged)
        format.fontColour = palette.colour(quint16(std::min<quint32>(colour, 0x7FFF)));
}

void readBorders(BiffCursor &in, quint32 flags, const Palette &palette, model::DifferentialFormat &format)
{
    const quint32 a = in.readU32();
    const quint32 b = in.readU32();
    const auto border = [&](quint32 line, quint32 colour) {
        return model::BorderChange{model::BorderLine(line > 13 ? 1 : line), palette.colour(quint16(colour))};
    };
    if (!(flags & GlLeftNinch))
        format.left = border(a & 0xF, (a >> 16) & 0x7F);
    if (!(flags & GlRightNinch))
        format.right = border((a >> 4) & 0xF, (a >> 23) & 0x7F);
    if (!(flags & GlTopNinch))
        format.top = border((a >> 8) & 0xF, b & 0x7F);
    if (!(flags & GlBottomNinch))
        format.bottom = border((a >> 12) & 0xF, (b >> 7) & 0x7F);
}

// DXFPat. A solid fill shows its background colour (icvBackground), as the
// rules' formats of the office suite's files and of Excel's agree; a rule
// that names only a colour means a solid fill of it.
void readPattern(BiffCursor &in, quint32 flags, const Palette &palette, model::DifferentialFormat &format)
{
    const quint16 fls = (in.readU16() >> 10) & 0x3F;
    const quint16 colours = in.readU16();
    const std::optional<quint16> fore = flags & IcvFNinch ? std::nullopt : std::optional<quint16>(colours & 0x7F);
    const std::optional<quint16> back =
        flags & IcvBNinch ? std::nullopt : std::optional<quint16>((colours >> 7) & 0x7F);
    const bool solid = (flags & FlsNinch) || fls == 1;
    if (!(flags & FlsNinch) && fls == 0)
        return;
    if (solid) {
        if (back && !Palette::isAutomatic(*back))
            format.fill = palette.colour(*back);
        else if (fore && !Palette::isAutomatic(*fore))
            format.fill = palette.colour(*fore);
        return;
    }
    if (fore)
        format.fill =
            blend(palette.colour(*fore), palette.colour(back.value_or(Palette::kWindowBackground), 0xFFFFFF), 0.5);
}

// DXFN: 6 bytes of flags, then the blocks they announce.
model::DifferentialFormat readDxfn(BiffCursor &in, const Palette &palette)
{
    model::DifferentialFormat format;
    const quint32 flags = in.readU32();
    const quint16 more = in.readU16();
    if (flags & AtrNum) {
        if (more & kIfmtUser) {
            const quint16 size = in.readU16(); // cb, itself included
            in.skip(std::max<qsizetype>(size - 2, 0));
        } else {
            in.skip(2);
        }
    }
    if (flags & AtrFnt)
        readFont(in, palette, format);
    if (flags & AtrAlc)
        in.skip(8);
    if (flags & AtrBdr)
        readBorders(in, flags, palette, format);
    if (flags & AtrPat)
        readPattern(in, flags, palette, format);
    if (flags & AtrProt)
        in.skip(2);
    return format;
}

model::ComparisonOperator comparison(quint8 cp)
{
    switch (cp) {
    case 2: return model::ComparisonOperator::NotBetween;
    case 3: return model::ComparisonOperator::Equal;
    case 4: return model::ComparisonOperator::NotEqual;
    case 5: return model::ComparisonOperator::Greater;
    case 6: return model::ComparisonOperator::Less;
    case 7: return model::ComparisonOperator::GreaterOrEqual;
    case 8: return model::ComparisonOperator::LessOrEqual;
    default: return model::ComparisonOperator::Between;
    }
}

ConditionKind conditionKind(quint8 ct)
{
    switch (ct) {
    case 1: return ConditionKind::CellValue;
    case 2: return ConditionKind::Formula;
    case 3: return ConditionKind::ColourScale;
    case 4: return ConditionKind::DataBar;
    case 6: return ConditionKind::IconSet;
    default: return ConditionKind::Other;
    }
}

} // namespace

std::vector<model::CellRange> decodeCondFmt(const BiffRecord &record)
{
    BiffCursor in(record);
    if (record.recordId() == BiffRecordId::CondFmt12)
        in.skip(kFrtHeaderSize);
    in.skip(2 + 2 + 8); // ccf, fToughRecalc and nID, refBound
    const quint16 count = in.readU16();
    std::vector<model::CellRange> ranges;
    for (quint16 i = 0; i < count; ++i)
        ranges.push_back(readRef8(in));
    return ranges;
}

model::ConditionalRule decodeCf(const BiffRecord &record, const FormulaContext &context, const Palette &palette)
{
    BiffCursor in(record);
    const bool cf12 = record.recordId() == BiffRecordId::Cf12;
    if (cf12)
        in.skip(kFrtHeaderSize);
    model::ConditionalRule rule;
    const quint8 ct = in.readU8();
    rule.kind = conditionKind(ct);
    rule.op = comparison(in.readU8());
    const quint16 size1 = in.readU16();
    const quint16 size2 = in.readU16();
    if (cf12) {
        // DXFN12: its size, then a DXFN and an XFExtNoFRT (left alone).
        const quint32 size = in.readU32();
        if (size > 0) {
            in.require(size);
            const qsizetype end = in.position() + size;
            rule.format = readDxfn(in, palette);
            in.skip(end - in.position());
        }
    } else {
        rule.format = readDxfn(in, palette);
    }
    rule.first = readFormulaTokens(in, size1, context);
    rule.second = readFormulaTokens(in, size2, context);
    if (cf12) {
        const quint16 activeSize = in.readU16(); // fmlaActive: when the rule is on
        in.skip(activeSize);
        rule.stopIfTrue = in.readU8() & 0x02;
    }
    if (rule.kind != ConditionKind::CellValue && rule.kind != ConditionKind::Formula)
        rule.format = {};
    return rule;
}

} // namespace quillary::readers::xls
