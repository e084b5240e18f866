#pragma once

#include "readers/ole2/byte_cursor.h"
#include "readers/xls/biff_record_stream.h"

#include <QString>

#include <vector>

namespace quillary::readers::xls {

class CodePage;

// FormatRun: from character `ich` of a string on, font `ifnt`.
struct FormatRun
{
    quint16 ich = 0;
    quint16 ifnt = 0;
};

// The Cell structure that starts every cell record: row, column, XF index.
struct CellRef
{
    int row = 0;
    int column = 0;
    quint16 xf = 0; // ixfe
};

// How a cell record names its cell: rw, col and a 16-bit ixfe (BIFF3 on),
// or rw, col and three bytes of cell attributes (BIFF2's own records).
enum class CellHeader { Ixfe, Biff2Attributes };
constexpr qsizetype cellHeaderSize(CellHeader header)
{
    return header == CellHeader::Ixfe ? 6 : 7;
}

// What a string read does when the record ends before the characters its
// count promises: refuse the record, or keep the characters that are there
// (for a string that ends its record, where nothing after it is lost).
enum class CutString : quint8 { Refuse, Keep };

// Reads one record's fields: little-endian, bounds-checked (a read past the
// end throws model::Error(DamagedWorkbook) with "LabelSst at 0x1A2F: 6 of 10
// bytes"), and string reads that know where CONTINUE records were joined.
class BiffCursor
{
public:
    explicit BiffCursor(const BiffRecord &record)
        : m_in(record.data(), recordName(record.id()), record.offset()), m_continueStarts(record.continueStarts())
    {}

    qsizetype position() const { return m_in.position(); }
    qsizetype remaining() const { return m_in.remaining(); }
    bool atEnd() const { return m_in.atEnd(); }
    void require(qsizetype count) const { m_in.require(count); }
    void skip(qsizetype count) { m_in.skip(count); }
    quint8 readU8() { return m_in.u8(); }
    quint16 readU16() { return m_in.u16le(); }
    qint16 readI16() { return m_in.i16le(); }
    quint32 readU32() { return m_in.u32le(); }
    qint32 readI32() { return m_in.i32le(); }
    quint64 readU64() { return m_in.u64le(); }
    double readF64() { return m_in.f64le(); }

    // The cell a cell record is about: rw, col, then ixfe; or, in BIFF2's
    // records, three bytes of cell attributes, the first of which holds the
    // XF index in its low 6 bits (63: an Ixfe record before the cell has it).
    CellRef readCellRef(CellHeader header = CellHeader::Ixfe)
    {
        m_in.require(cellHeaderSize(header));
        CellRef cell;
        cell.row = m_in.u16le();
        cell.column = m_in.u16le();
        if (header == CellHeader::Ixfe) {
            cell.xf = m_in.u16le();
        } else {
            cell.xf = m_in.u8() & 0x3F;
            m_in.skip(2);
        }
        return cell;
    }

    // BIFF8 strings: a character count (16-bit in XLUnicodeString, 8-bit in
    // ShortXLUnicodeString), a flags byte, the characters.
    QString readXLUnicodeString(CutString cut = CutString::Refuse);
    QString readShortXLUnicodeString(CutString cut = CutString::Refuse);
    // An SST entry (XLUnicodeRichExtendedString): the text, its formatting
    // runs into `runs` where given, phonetic data skipped.
    QString readRichExtendedString(std::vector<FormatRun> *runs = nullptr);
    // `count` characters as the flags byte says (bit 0: two bytes each, else
    // one Latin-1 byte each). Where a CONTINUE record begins inside them, the
    // rest starts with a fresh flags byte.
    QString readUnicodeChars(qsizetype count, quint8 flags, CutString cut = CutString::Refuse);

    // BIFF5 strings: a character count (16- or 8-bit), then bytes in the
    // workbook's code page.
    QString readByteString16(const CodePage &codePage, CutString cut = CutString::Refuse);
    QString readByteString8(const CodePage &codePage, CutString cut = CutString::Refuse);

    // Throws model::Error(DamagedWorkbook) "<record> at 0x...: <detail>".
    [[noreturn]] void fail(const QString &detail) const;

private:
    qsizetype nextContinueStart(qsizetype position) const;
    QString readBytes(qsizetype count, CutString cut, const CodePage &codePage);
    void warnCut(qsizetype count, qsizetype kept) const;

    ole2::ByteCursor m_in;
    std::span<const qsizetype> m_continueStarts;
};

} // namespace quillary::readers::xls
