#pragma once

#include "readers/xls/biff_records.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Writes BIFF records and whole workbooks in memory, for the tests, the fuzz
// seeds and the benchmark's big workbook.
namespace quillary::readers::xls::testing {

// Record data, field by field, little-endian.
class RecordData
{
public:
    RecordData &u8(quint8 value);
    RecordData &u16(quint16 value);
    RecordData &u32(quint32 value);
    RecordData &f64(double value);
    RecordData &bytes(QByteArrayView data);
    // rw, col, ixfe.
    RecordData &cell(int row, int column, quint16 xf);
    // XLUnicodeString (16-bit count) and ShortXLUnicodeString (8-bit count),
    // compressed when every character fits in one byte.
    RecordData &unicodeString(const QString &text);
    RecordData &shortUnicodeString(const QString &text);
    // BIFF5 byte strings.
    RecordData &byteString16(QByteArrayView text);
    RecordData &byteString8(QByteArrayView text);

    const QByteArray &data() const { return m_data; }
    operator QByteArray() const { return m_data; }

private:
    QByteArray m_data;
};

// One record: header and data (no splitting into CONTINUE records).
QByteArray record(quint16 id, const QByteArray &data);
QByteArray record(BiffRecordId id, const QByteArray &data);

// An RK value that holds `value` exactly, or nullopt when RK cannot.
std::optional<quint32> encodeRk(double value);

struct XfSpec
{
    quint16 font = 0;
    quint16 format = 0;
    bool style = false;
    quint8 horizontal = 0; // alc
    quint8 vertical = 2;   // alcV: bottom
    bool wrap = false;
    quint8 rotation = 0;
    quint8 indent = 0;
    quint8 pattern = 0;
    quint8 patternColour = 64;
    quint8 patternBackground = 65;
    quint8 leftLine = 0, rightLine = 0, topLine = 0, bottomLine = 0;
    quint8 leftColour = 64, rightColour = 64, topColour = 64, bottomColour = 64;
    // BIFF8 only.
    bool diagonalDown = false, diagonalUp = false;
    quint8 diagonalLine = 0, diagonalColour = 64;
    bool shrinkToFit = false;
};
QByteArray xfData(const XfSpec &xf, BiffVersion version);

struct FontSpec
{
    QString name = QStringLiteral("Arial");
    quint16 heightTwips = 200;
    quint16 colourIndex = 0x7FFF;
    bool bold = false;
    bool italic = false;
    quint8 underline = 0;
};

// CondFmt: the ranges that the `ruleCount` CF records after it test.
QByteArray condFmtData(const std::vector<model::CellRange> &ranges, int ruleCount);

// CF: a rule (ct 1 cell value with operator cp, ct 2 formula) with its
// formulas' tokens (rgce) and the parts of a differential format given.
struct CfSpec
{
    quint8 type = 1;
    quint8 op = 5; // greater
    QByteArray formula1, formula2;
    std::optional<quint16> fontColour; // palette index
    std::optional<bool> bold, italic, strikeOut;
    std::optional<quint8> underline;      // uls
    std::optional<quint8> fillBackground; // a solid fill (icvBackground)
    std::optional<quint8> bottomLine;     // dgBottom
    quint8 bottomColour = 8;
};
QByteArray cfData(const CfSpec &cf);

// The records of one worksheet between its BOF and EOF.
class SheetBuilder
{
public:
    SheetBuilder(QString name, BiffVersion version, quint8 sheetType);

    SheetBuilder &number(int row, int column, double value, quint16 xf = 15);
    SheetBuilder &rk(int row, int column, quint32 rk, quint16 xf = 15);
    SheetBuilder &labelSst(int row, int column, quint32 index, quint16 xf = 15);
    // Label: BIFF8 unicode, or BIFF5 bytes in the code page (Latin-1 here).
    SheetBuilder &label(int row, int column, const QString &text, quint16 xf = 15);
    SheetBuilder &blank(int row, int column, quint16 xf = 15);
    SheetBuilder &boolErr(int row, int column, quint8 value, bool isError, quint16 xf = 15);
    SheetBuilder &raw(quint16 id, const QByteArray &data);
    SheetBuilder &raw(BiffRecordId id, const QByteArray &data) { return raw(quint16(id), data); }

    const QString &name() const { return m_name; }
    quint8 sheetType() const { return m_sheetType; }
    const QByteArray &body() const { return m_body; }
    BiffVersion version() const { return m_version; }

private:
    QString m_name;
    BiffVersion m_version;
    quint8 m_sheetType;
    QByteArray m_body;
};

// A workbook: globals (code page, fonts, formats, XFs, SST, sheets) and the
// sheets' substreams. Fifteen style XFs and the default cell XF 15 are
// written first, so addXf() returns 16 and up.
class WorkbookBuilder
{
public:
    explicit WorkbookBuilder(BiffVersion version = BiffVersion::Biff8);

    WorkbookBuilder &setCodePage(quint16 codePage);
    WorkbookBuilder &setDate1904(bool date1904);
    // Records longer than this are continued in CONTINUE records (the SST's).
    WorkbookBuilder &setMaxRecordData(int bytes);
    // Font 0 is Arial 10 unless fonts are added; returns the index XFs use.
    int addFont(const FontSpec &font);
    WorkbookBuilder &addFormat(quint16 index, const QString &code);
    int addXf(const XfSpec &xf);
    quint32 addSharedString(const QString &text);
    // Records put into the globals before the sheets (Palette, XFExt, FilePass ...).
    WorkbookBuilder &addGlobalsRecord(quint16 id, const QByteArray &data);
    WorkbookBuilder &addGlobalsRecord(BiffRecordId id, const QByteArray &data)
    {
        return addGlobalsRecord(quint16(id), data);
    }
    // The globals' BOF with this version word and data length (8 or 16),
    // instead of the version's own.
    WorkbookBuilder &setGlobalsBof(quint16 version, int length);
    // The SST's string count as written in its header (defaults to the true one).
    WorkbookBuilder &setSstUniqueCount(quint32 count);

    SheetBuilder &addSheet(const QString &name, quint8 sheetType = kWorksheetType);

    // The workbook stream.
    QByteArray stream() const;
    // The stream inside a compound file ("Workbook" for BIFF8, "Book" for BIFF5).
    QByteArray file(int compoundFileVersion = 3) const;

private:
    QByteArray sstRecords() const;

    BiffVersion m_version;
    quint16 m_codePage;
    bool m_date1904 = false;
    int m_maxRecordData = 8224;
    std::vector<FontSpec> m_fonts;
    std::vector<std::pair<quint16, QString>> m_formats;
    std::vector<XfSpec> m_xfs;
    std::vector<QString> m_sst;
    std::optional<quint32> m_sstUniqueCount;
    std::optional<std::pair<quint16, int>> m_globalsBof;
    QByteArray m_extraGlobals;
    std::vector<SheetBuilder> m_sheets;
};

} // namespace quillary::readers::xls::testing
