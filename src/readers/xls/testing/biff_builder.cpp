/*
 * Builds BIFF byte streams in memory for the reader's tests. RecordData appends little-endian
 * fields, record() puts the 4-byte header in front of them, and the free helpers pack XF, CF,
 * CondFmt and RK data. SheetBuilder gathers one worksheet's records. WorkbookBuilder::stream()
 * writes the globals substream and then each sheet's BOF, body and EOF, filling in each
 * BoundSheet8's stream offset once that sheet's position is known; file() wraps the stream in a
 * compound file.
 */
#include "readers/xls/testing/biff_builder.h"

#include "readers/common/testing/byte_writer.h"
#include "readers/ole2/testing/compound_file_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillary::readers::xls::testing {

using readers::testing::ByteWriter;

namespace {

// True for empty text too. The answer picks between one byte and two bytes per character.
bool fitsLatin1(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// Writes only the characters; callers write the count and flags byte first. Each caller here sets
// wide from fitsLatin1, so the narrow cast keeps every character's value.
void appendChars(QByteArray &out, const QString &text, bool wide)
{
    ByteWriter w(out);
    for (QChar c : text) {
        if (wide)
            w.u16(c.unicode());
        else
            w.u8(static_cast<quint8>(c.unicode()));
    }
}

} // namespace

// Each writer appends through a temporary ByteWriter over m_data and returns *this, so fields
// chain in file order.
RecordData &RecordData::u8(quint8 value)
{
    ByteWriter(m_data).u8(value);
    return *this;
}
RecordData &RecordData::u16(quint16 value)
{
    ByteWriter(m_data).u16(value);
    return *this;
}
RecordData &RecordData::u32(quint32 value)
{
    ByteWriter(m_data).u32(value);
    return *this;
}
RecordData &RecordData::f64(double value)
{
    ByteWriter(m_data).f64(value);
    return *this;
}
RecordData &RecordData::bytes(QByteArrayView data)
{
    ByteWriter(m_data).bytes(data);
    return *this;
}
// The casts keep only the low 16 bits of row and column.
RecordData &RecordData::cell(int row, int column, quint16 xf)
{
    return u16(static_cast<quint16>(row)).u16(static_cast<quint16>(column)).u16(xf);
}
RecordData &RecordData::unicodeString(const QString &text)
{
    // The count is in characters, not bytes. For example, "é" fits Latin-1 and comes out as 01 00
    // 00 E9: count 1, flags 0, one byte.
    const bool wide = !fitsLatin1(text);
    u16(static_cast<quint16>(text.size())).u8(wide ? 1 : 0);
    appendChars(m_data, text, wide);
    return *this;
}
RecordData &RecordData::shortUnicodeString(const QString &text)
{
    const bool wide = !fitsLatin1(text);
    u8(static_cast<quint8>(text.size())).u8(wide ? 1 : 0);
    appendChars(m_data, text, wide);
    return *this;
}
// The count is the byte length of text that is already encoded, not a character count.
RecordData &RecordData::byteString16(QByteArrayView text)
{
    return u16(static_cast<quint16>(text.size())).bytes(text);
}
RecordData &RecordData::byteString8(QByteArrayView text)
{
    return u8(static_cast<quint8>(text.size())).bytes(text);
}

// The header is the id, then the data length, each as 16 bits. The data is never split, so callers
// keep it short enough for one record.
QByteArray record(quint16 id, const QByteArray &data)
{
    QByteArray out;
    ByteWriter(out).u16(id).u16(static_cast<quint16>(data.size())).bytes(data);
    return out;
}

QByteArray record(BiffRecordId id, const QByteArray &data)
{
    return record(quint16(id), data);
}

// Layout: rule count, a zero word, the box around all ranges, the range count, then each range.
// The box starts at the first range and grows; for example, rows 0-1/cols 0-1 and rows 4-4/cols
// 2-2 give rows 0-4, cols 0-2. With no ranges, a default CellRange is written with a count of 0.
QByteArray condFmtData(const std::vector<model::CellRange> &ranges, int ruleCount)
{
    RecordData d;
    d.u16(quint16(ruleCount)).u16(0);
    model::CellRange bound = ranges.empty() ? model::CellRange() : ranges.front();
    for (const model::CellRange &range : ranges) {
        bound.firstRow = std::min(bound.firstRow, range.firstRow);
        bound.lastRow = std::max(bound.lastRow, range.lastRow);
        bound.firstColumn = std::min(bound.firstColumn, range.firstColumn);
        bound.lastColumn = std::max(bound.lastColumn, range.lastColumn);
    }
    d.u16(quint16(bound.firstRow)).u16(quint16(bound.lastRow)).u16(quint16(bound.firstColumn));
    d.u16(quint16(bound.lastColumn)).u16(quint16(ranges.size()));
    for (const model::CellRange &range : ranges)
        d.u16(quint16(range.firstRow))
            .u16(quint16(range.lastRow))
            .u16(quint16(range.firstColumn))
            .u16(quint16(range.lastColumn));
    return d;
}

QByteArray cfData(const CfSpec &cf)
{
    const bool font = cf.fontColour || cf.bold || cf.italic || cf.strikeOut || cf.underline;
    // DXFN flags: every "not changed" bit set, then cleared for what is given.
    quint32 flags = 0x003FFC00; // glLeftNinch .. fIfntNinch
    // Bits 26, 28 and 29 go with the font, border and fill blocks written below; each block's bit
    // is set exactly when that block is written.
    if (font)
        flags |= 1u << 26;
    if (cf.bottomLine) {
        flags |= 1u << 28;
        flags &= ~(1u << 13);
    }
    if (cf.fillBackground) {
        flags |= 1u << 29;
        flags &= ~((1u << 16) | (1u << 18));
    }
    RecordData d;
    // Fixed part: type, operator, both formulas' byte lengths, the flags, and a zero word. Then
    // come the font, border and fill blocks in that order, and last the formula tokens.
    d.u8(cf.type).u8(cf.op).u16(quint16(cf.formula1.size())).u16(quint16(cf.formula2.size()));
    d.u32(flags).u16(0);
    if (font) {
        // A zeroed 64-byte name area and a height of 0xFFFFFFFF come first. Weight is 700 or 400
        // when bold is given and 0xFFFF when it is not; a colour that is not given is 0xFFFFFFFF.
        d.bytes(QByteArray(64, '\0')).u32(0xFFFFFFFF);
        const quint32 ts = (cf.italic.value_or(false) ? 0x02 : 0) | (cf.strikeOut.value_or(false) ? 0x80 : 0);
        d.u32(ts).u16(cf.bold ? (*cf.bold ? 700 : 400) : 0xFFFF).u16(0).u8(cf.underline.value_or(0)).u8(0).u16(0);
        d.u32(cf.fontColour ? *cf.fontColour : 0xFFFFFFFF).u32(0);
        // A style bit is set here when that style is left unset. For example, italic=false with
        // strikeOut unset gives ts 0 and tsNinch 0x80. The following words do the same for the
        // other font parts, 0 meaning given.
        const quint32 tsNinch = (cf.italic ? 0 : 0x02) | (cf.strikeOut ? 0 : 0x80);
        d.u32(tsNinch).u32(1).u32(cf.underline ? 0 : 1).u32(cf.bold ? 0 : 1).u32(0).u32(0).u32(0).u16(1);
    }
    // The bottom line style sits from bit 12 of the first word; its colour sits from bit 7 of the
    // second.
    if (cf.bottomLine)
        d.u32(quint32(*cf.bottomLine) << 12).u32(quint32(cf.bottomColour) << 7);
    // The first word puts the value 1 at bit 10 as the solid pattern; the background colour index
    // starts at bit 7 of the second word.
    if (cf.fillBackground)
        d.u16(quint16(1) << 10).u16(quint16(quint16(*cf.fillBackground) << 7));
    d.bytes(cf.formula1).bytes(cf.formula2);
    return d;
}

// The unscaled value is tried first, then ×100; ×100 is accepted only if dividing by 100 gives
// back the exact value. The integer form is a signed 30-bit number shifted left by 2 with bit 1
// set: 3 becomes 0x0E. The double form keeps the top 32 bits; the low 34 must be zero, because the
// low two bits of the kept word hold the flags. For example, 0.5 (0x3FE0000000000000) gives
// 0x3FE00000.
std::optional<quint32> encodeRk(double value)
{
    // A 30-bit integer, possibly after x100; or a double whose low 34 bits are zero.
    for (int times100 = 0; times100 < 2; ++times100) {
        const double scaled = times100 ? value * 100 : value;
        if (std::trunc(scaled) == scaled && scaled >= -(1 << 29) && scaled < (1 << 29)
            && (!times100 || scaled / 100 == value)) {
            const auto integer = static_cast<qint32>(scaled);
            return (static_cast<quint32>(integer) << 2) | 0x02u | (times100 ? 0x01u : 0u);
        }
        quint64 bits;
        std::memcpy(&bits, &scaled, sizeof bits);
        if ((bits & 0x3FFFFFFFFull) == 0 && (!times100 || scaled / 100 == value))
            return static_cast<quint32>(bits >> 32) | (times100 ? 0x01u : 0u);
    }
    return std::nullopt;
}

// Masks keep each value inside its own bit field, so a value that is too large cannot spill into
// its neighbour. The alignment byte holds horizontal in bits 0-2, wrap in bit 3 and vertical in
// bits 4-6.
QByteArray xfData(const XfSpec &xf, BiffVersion version)
{
    RecordData d;
    d.u16(xf.font).u16(xf.format).u16(xf.style ? 0xFFF5 : 0x0001); // style XFs: parent 0xFFF
    d.u8(static_cast<quint8>((xf.horizontal & 7) | (xf.wrap ? 8 : 0) | ((xf.vertical & 7) << 4)));
    if (version == BiffVersion::Biff8) {
        // BIFF8 packs four line styles of 4 bits each and 7-bit colours into two words, with the
        // pattern colours in a final 16-bit field.
        d.u8(xf.rotation).u8((xf.indent & 0x0F) | (xf.shrinkToFit ? 0x10 : 0)).u8(0);
        d.u32(quint32(xf.leftLine & 0xF) | quint32(xf.rightLine & 0xF) << 4 | quint32(xf.topLine & 0xF) << 8
              | quint32(xf.bottomLine & 0xF) << 12 | quint32(xf.leftColour & 0x7F) << 16
              | quint32(xf.rightColour & 0x7F) << 23 | quint32(xf.diagonalDown) << 30 | quint32(xf.diagonalUp) << 31);
        d.u32(quint32(xf.topColour & 0x7F) | quint32(xf.bottomColour & 0x7F) << 7
              | quint32(xf.diagonalColour & 0x7F) << 14 | quint32(xf.diagonalLine & 0xF) << 21
              | quint32(xf.pattern & 0x3F) << 26);
        d.u16(static_cast<quint16>((xf.patternColour & 0x7F) | (xf.patternBackground & 0x7F) << 7));
    } else {
        // BIFF5 has only an orientation code: rotation 255, 90 and 180 map to 1, 2 and 3, and any
        // other value to 0. Its line styles are 3 bits wide and its fields come in a different
        // order.
        const quint8 orientation = xf.rotation == 255 ? 1 : xf.rotation == 90 ? 2 : xf.rotation == 180 ? 3 : 0;
        d.u8(orientation);
        d.u32(quint32(xf.patternColour & 0x7F) | quint32(xf.patternBackground & 0x7F) << 7
              | quint32(xf.pattern & 0x3F) << 16 | quint32(xf.bottomLine & 7) << 22
              | quint32(xf.bottomColour & 0x7F) << 25);
        d.u32(quint32(xf.topLine & 7) | quint32(xf.leftLine & 7) << 3 | quint32(xf.rightLine & 7) << 6
              | quint32(xf.topColour & 0x7F) << 9 | quint32(xf.leftColour & 0x7F) << 16
              | quint32(xf.rightColour & 0x7F) << 23);
    }
    return d;
}

SheetBuilder::SheetBuilder(QString name, BiffVersion version, quint8 sheetType)
    : m_name(std::move(name)), m_version(version), m_sheetType(sheetType)
{}

// Every other SheetBuilder writer ends here, adding one complete record to the body.
SheetBuilder &SheetBuilder::raw(quint16 id, const QByteArray &data)
{
    m_body.append(record(id, data));
    return *this;
}

SheetBuilder &SheetBuilder::number(int row, int column, double value, quint16 xf)
{
    return raw(BiffRecordId::Number, RecordData().cell(row, column, xf).f64(value));
}

SheetBuilder &SheetBuilder::rk(int row, int column, quint32 rk, quint16 xf)
{
    return raw(BiffRecordId::Rk, RecordData().cell(row, column, xf).u32(rk));
}

SheetBuilder &SheetBuilder::labelSst(int row, int column, quint32 index, quint16 xf)
{
    return raw(BiffRecordId::LabelSst, RecordData().cell(row, column, xf).u32(index));
}

// BIFF5 text goes through toLatin1 and gets a 16-bit byte count.
SheetBuilder &SheetBuilder::label(int row, int column, const QString &text, quint16 xf)
{
    RecordData d;
    d.cell(row, column, xf);
    if (m_version == BiffVersion::Biff8)
        d.unicodeString(text);
    else
        d.byteString16(text.toLatin1());
    return raw(BiffRecordId::Label, d);
}

SheetBuilder &SheetBuilder::blank(int row, int column, quint16 xf)
{
    return raw(BiffRecordId::Blank, RecordData().cell(row, column, xf));
}

SheetBuilder &SheetBuilder::boolErr(int row, int column, quint8 value, bool isError, quint16 xf)
{
    // The value byte comes first, then 1 when it is an error code or 0 when it is a boolean.
    return raw(BiffRecordId::BoolErr, RecordData().cell(row, column, xf).u8(value).u8(isError ? 1 : 0));
}

WorkbookBuilder::WorkbookBuilder(BiffVersion version)
    : m_version(version), m_codePage(version == BiffVersion::Biff8 ? 1200 : 1252)
{}

WorkbookBuilder &WorkbookBuilder::setCodePage(quint16 codePage)
{
    m_codePage = codePage;
    return *this;
}

WorkbookBuilder &WorkbookBuilder::setDate1904(bool date1904)
{
    m_date1904 = date1904;
    return *this;
}

WorkbookBuilder &WorkbookBuilder::setMaxRecordData(int bytes)
{
    m_maxRecordData = bytes;
    return *this;
}

int WorkbookBuilder::addFont(const FontSpec &font)
{
    m_fonts.push_back(font);
    const int position = static_cast<int>(m_fonts.size()) - 1;
    // For example, the fifth font added sits at position 4 and is returned as 5. When no fonts are
    // added, stream() writes four default fonts, indices 0-3.
    return position >= 4 ? position + 1 : position; // index 4 does not exist
}

WorkbookBuilder &WorkbookBuilder::addFormat(quint16 index, const QString &code)
{
    m_formats.emplace_back(index, code);
    return *this;
}

int WorkbookBuilder::addXf(const XfSpec &xf)
{
    m_xfs.push_back(xf);
    // The first XF added returns 16, after the 16 fixed XFs that stream() writes.
    return 16 + static_cast<int>(m_xfs.size()) - 1;
}

quint32 WorkbookBuilder::addSharedString(const QString &text)
{
    m_sst.push_back(text);
    // Each call adds a new entry, so adding the same text twice gives two indices.
    return static_cast<quint32>(m_sst.size() - 1);
}

WorkbookBuilder &WorkbookBuilder::addGlobalsRecord(quint16 id, const QByteArray &data)
{
    m_extraGlobals.append(record(id, data));
    return *this;
}

WorkbookBuilder &WorkbookBuilder::setGlobalsBof(quint16 version, int length)
{
    m_globalsBof = {version, length};
    return *this;
}

WorkbookBuilder &WorkbookBuilder::setSstUniqueCount(quint32 count)
{
    m_sstUniqueCount = count;
    return *this;
}

SheetBuilder &WorkbookBuilder::addSheet(const QString &name, quint8 sheetType)
{
    // The reference points into m_sheets, so a later addSheet may move it. Finish one sheet's
    // records before adding the next.
    m_sheets.emplace_back(name, m_version, sheetType);
    return m_sheets.back();
}

QByteArray WorkbookBuilder::sstRecords() const
{
    // Strings are cut where a record fills up; the rest goes on in a
    // CONTINUE record that starts with a fresh flags byte.
    QByteArray out;
    QByteArray current;
    quint16 currentId = quint16(BiffRecordId::Sst);
    auto flush = [&] {
        out.append(record(currentId, current));
        current.clear();
        currentId = quint16(BiffRecordId::Continue);
    };
    ByteWriter(current).u32(static_cast<quint32>(m_sst.size())).u32(m_sstUniqueCount.value_or(m_sst.size()));
    for (const QString &text : m_sst) {
        const bool wide = !fitsLatin1(text);
        const int charSize = wide ? 2 : 1;
        // A string starts in a record only if its 3-byte header and at least one character fit
        // there. This keeps the header whole and next to its first character.
        if (current.size() + 3 + charSize > m_maxRecordData)
            flush();
        ByteWriter(current).u16(static_cast<quint16>(text.size())).u8(wide ? 1 : 0);
        qsizetype done = 0;
        while (done < text.size()) {
            // Room is counted in whole characters, so a two-byte character never splits across
            // records. For example, with a limit of 12, the 8-byte count header and "abcdef"
            // narrow: the header reaches 11 and "a" reaches 12. Then room is 0, so a CONTINUE
            // starts with flags byte 0 and takes "bcdef".
            const qsizetype room = (m_maxRecordData - current.size()) / charSize;
            if (room <= 0) {
                flush();
                ByteWriter(current).u8(wide ? 1 : 0);
                continue;
            }
            const qsizetype take = std::min(room, text.size() - done);
            appendChars(current, text.mid(done, take), wide);
            done += take;
        }
    }
    // The last record is always written, even one that holds only the counts.
    flush();
    return out;
}

QByteArray WorkbookBuilder::stream() const
{
    const bool biff8 = m_version == BiffVersion::Biff8;
    auto bof = [&](quint16 type) {
        RecordData d;
        // BIFF8's BOF carries 8 more bytes than BIFF5's 8-byte one.
        d.u16(biff8 ? kBiff8Version : kBiff5Version).u16(type).u16(0x0DBB).u16(0x07CC);
        if (biff8)
            d.u32(0).u32(0x06);
        return record(BiffRecordId::Bof, d);
    };

    QByteArray globals = bof(kGlobalsSubstream);
    if (m_globalsBof) {
        RecordData d;
        d.u16(m_globalsBof->first).u16(kGlobalsSubstream).u16(0x0DBB).u16(0x07CC);
        // A length below 16 gives the short 8-byte BOF, whatever the version word.
        if (m_globalsBof->second >= 16)
            d.u32(0).u32(0x06);
        globals = record(BiffRecordId::Bof, d);
    }
    globals.append(record(BiffRecordId::CodePage, RecordData().u16(m_codePage)));
    globals.append(record(BiffRecordId::Date1904, RecordData().u16(m_date1904 ? 1 : 0)));
    std::vector<FontSpec> fonts = m_fonts;
    if (fonts.empty())
        fonts.assign(4, FontSpec());
    for (const FontSpec &font : fonts) {
        RecordData d;
        d.u16(font.heightTwips).u16(font.italic ? 2 : 0).u16(font.colourIndex).u16(font.bold ? 700 : 400).u16(0);
        d.u8(font.underline).u8(0).u8(0).u8(0);
        if (biff8)
            d.shortUnicodeString(font.name);
        else
            d.byteString8(font.name.toLatin1());
        globals.append(record(BiffRecordId::Font, d));
    }
    for (const auto &[index, code] : m_formats) {
        RecordData d;
        d.u16(index);
        if (biff8)
            d.unicodeString(code);
        else
            d.byteString8(code.toLatin1());
        globals.append(record(BiffRecordId::Format, d));
    }
    XfSpec style;
    style.style = true;
    // XF 15 is the default xf of SheetBuilder's cell writers.
    for (int i = 0; i < 15; ++i)
        globals.append(record(BiffRecordId::Xf, xfData(style, m_version)));
    globals.append(record(BiffRecordId::Xf, xfData(XfSpec(), m_version)));
    for (const XfSpec &xf : m_xfs)
        globals.append(record(BiffRecordId::Xf, xfData(xf, m_version)));
    globals.append(m_extraGlobals);

    // BoundSheet8 records hold where each sheet's BOF lands: sizes first.
    std::vector<qsizetype> boundSheetPatch;
    for (const SheetBuilder &sheet : m_sheets) {
        RecordData d;
        d.u32(0).u8(0).u8(sheet.sheetType());
        if (biff8)
            d.shortUnicodeString(sheet.name());
        else
            d.byteString8(sheet.name().toLatin1());
        // The position of the offset field: 4 bytes past this record's start, so just after its
        // header. The offset is written as 0 for now.
        boundSheetPatch.push_back(globals.size() + 4);
        globals.append(record(BiffRecordId::BoundSheet8, d));
    }
    // Only BIFF8 gets an SST, and only when strings were added.
    if (biff8 && !m_sst.empty())
        globals.append(sstRecords());
    globals.append(record(BiffRecordId::Eof, {}));

    QByteArray out = globals;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        // out begins with the whole globals, so each patch position still holds. out.size() is
        // exactly where this sheet's BOF is about to go.
        qToLittleEndian(static_cast<quint32>(out.size()), out.data() + boundSheetPatch[i]);
        out.append(bof(kWorksheetSubstream));
        out.append(m_sheets[i].body());
        out.append(record(BiffRecordId::Eof, {}));
    }
    return out;
}

QByteArray WorkbookBuilder::file(int compoundFileVersion) const
{
    ole2::testing::CompoundFileWriter writer(compoundFileVersion);
    // The stream name follows the version: "Workbook" for BIFF8 and "Book" otherwise.
    writer.addStream(m_version == BiffVersion::Biff8 ? QStringLiteral("Workbook") : QStringLiteral("Book"), stream());
    return writer.build();
}

} // namespace quillary::readers::xls::testing
