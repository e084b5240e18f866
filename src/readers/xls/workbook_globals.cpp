#include "readers/xls/workbook_globals.h"

#include "model/error.h"

Q_LOGGING_CATEGORY(lcXls, "quillary.readers.xls", QtWarningMsg)

namespace quillary::readers::xls {

using model::Error;
using model::ErrorCode;

namespace {

// FilePass names its method: XOR obfuscation, RC4, or RC4 through CryptoAPI.
QString encryptionMethod(const BiffRecord &record, BiffVersion version)
{
    if (version == BiffVersion::Biff5)
        return QStringLiteral("XOR obfuscation");
    BiffCursor in(record);
    if (in.remaining() < 4)
        return QStringLiteral("an unknown method");
    if (in.readU16() == 0)
        return QStringLiteral("XOR obfuscation");
    return in.readU16() == 1 ? QStringLiteral("RC4") : QStringLiteral("RC4 CryptoAPI");
}

// Whether a BoundSheet8 record's name fits BIFF8's layout (lbPlyPos,
// hsState, dt, then a ShortXLUnicodeString filling the record exactly) or
// BIFF5's (the same with an 8-bit count and bytes).
std::optional<BiffVersion> versionOfBoundSheet(const BiffRecord &record)
{
    BiffCursor in(record);
    if (in.remaining() < 7 || !record.continueStarts().empty())
        return std::nullopt;
    in.skip(6);
    const quint8 count = in.readU8();
    const qsizetype rest = in.remaining();
    if (rest == count)
        return BiffVersion::Biff5;
    const quint8 flags = in.readU8();
    if ((flags == 0 || flags == 1) && rest - 1 == qsizetype(count) * (flags + 1))
        return BiffVersion::Biff8;
    return std::nullopt;
}

// For a BOF whose version word is unusual: the version the globals'
// BoundSheet8 records fit, when they all fit one.
std::optional<BiffVersion> versionByContent(BiffRecordStream stream)
{
    std::optional<BiffVersion> found;
    while (!stream.atEnd()) {
        const BiffRecord record = stream.next();
        if (record.recordId() == BiffRecordId::Eof)
            break;
        if (record.recordId() != BiffRecordId::BoundSheet8)
            continue;
        const std::optional<BiffVersion> version = versionOfBoundSheet(record);
        if (!version || (found && *found != *version))
            return std::nullopt;
        found = version;
    }
    return found;
}

class GlobalsReader
{
public:
    GlobalsReader(BiffVersion version, GlobalsDetail detail) : m_detail(detail)
    {
        m_globals.version = version;
        m_context.version = version;
        m_context.codePage = &m_globals.codePage;
    }

    // False once the substream's EOF is reached.
    bool onRecord(const BiffRecord &record)
    {
        switch (record.recordId()) {
        case BiffRecordId::Eof: return false;
        case BiffRecordId::FilePass: rejectEncryption(record); break;
        case BiffRecordId::CodePage: setCodePage(decodeCodePage(record)); break;
        case BiffRecordId::BoundSheet8: m_globals.sheets.push_back(decodeBoundSheet8(record, m_context)); break;
        default:
            if (m_detail == GlobalsDetail::Everything)
                onFormattingRecord(record);
            break;
        }
        return true;
    }

    WorkbookGlobals take() { return std::move(m_globals); }

private:
    void onFormattingRecord(const BiffRecord &record)
    {
        switch (record.recordId()) {
        case BiffRecordId::Date1904: m_globals.date1904 = decodeDate1904(record); break;
        case BiffRecordId::Font: m_globals.fonts.push_back(decodeFont(record, m_context)); break;
        case BiffRecordId::Format: addFormat(decodeFormat(record, m_context)); break;
        case BiffRecordId::Xf: m_globals.xfs.push_back(decodeXf(record, m_context)); break;
        case BiffRecordId::Font3:
        case BiffRecordId::FontColor2:
        case BiffRecordId::Format2:
        case BiffRecordId::Xf2:
        case BiffRecordId::Xf3:
        case BiffRecordId::Xf4:
            if (isBeforeBiff5(m_globals.version))
                onFormattingRecordBefore5(record);
            break;
        case BiffRecordId::Palette: m_globals.palette.setColours(decodePalette(record)); break;
        case BiffRecordId::XfExt: addXfExt(decodeXfExt(record)); break;
        case BiffRecordId::Sst: m_globals.sst = decodeSst(record, &m_globals.sstRuns); break;
        case BiffRecordId::MsoDrawingGroup: m_globals.drawingGroup.append(record.data()); break;
        case BiffRecordId::Lbl:
        case BiffRecordId::ExternSheet: onPrintingRecord(record); break;
        default: break;
        }
    }

    // The records of Excel 4 and earlier that later versions replaced.
    void onFormattingRecordBefore5(const BiffRecord &record)
    {
        switch (record.recordId()) {
        case BiffRecordId::Font3: m_globals.fonts.push_back(decodeFont(record, m_context)); break;
        case BiffRecordId::FontColor2:
            if (!m_globals.fonts.empty())
                m_globals.fonts.back().colourIndex = decodeFontColor2(record);
            break;
        case BiffRecordId::Format2: addFormat(decodeFormat(record, m_context)); break;
        default: m_globals.xfs.push_back(decodeXf(record, m_context)); break;
        }
    }

    // Names and references tell only the print area and titles: a damaged
    // one is left out with a warning, the workbook still loads.
    void onPrintingRecord(const BiffRecord &record)
    {
        try {
            if (record.recordId() == BiffRecordId::Lbl) {
                if (auto name = decodeBuiltInName(record, m_context))
                    m_globals.printNames.push_back(std::move(*name));
            } else if (m_globals.version == BiffVersion::Biff8) {
                m_globals.externSheets = decodeExternSheet(record);
            }
        } catch (const Error &error) {
            qCWarning(lcXls) << "print area or titles left out:" << error.detail();
        }
    }

    [[noreturn]] void rejectEncryption(const BiffRecord &record)
    {
        throw Error(ErrorCode::EncryptedWorkbook, {},
                    QStringLiteral("FilePass at 0x%1: the workbook is encrypted with %2.")
                        .arg(record.offset(), 0, 16)
                        .arg(encryptionMethod(record, m_globals.version)));
    }

    void setCodePage(quint16 number)
    {
        m_globals.codePage = CodePage(number);
        if (!m_globals.codePage.isKnown())
            qCWarning(lcXls) << "unknown code page" << number << "- reading 8-bit text as Windows-1252";
    }

    void addFormat(FormatRecord format)
    {
        // Before Excel 5 formats have no index of their own: XFs count them in file order.
        if (isBeforeBiff5(m_globals.version))
            format.index = m_formatsBefore5++;
        m_globals.formats[format.index] = std::move(format.code);
    }
    void addXfExt(XfExtRecord ext) { m_globals.xfExts[ext.xf] = ext; }

    GlobalsDetail m_detail;
    quint16 m_formatsBefore5 = 0;
    WorkbookGlobals m_globals;
    BiffContext m_context;
};

} // namespace

std::vector<BoundSheet8> WorkbookGlobals::worksheets() const
{
    std::vector<BoundSheet8> result;
    for (const BoundSheet8 &sheet : sheets) {
        if (sheet.sheetType == kWorksheetType)
            result.push_back(sheet);
    }
    return result;
}

BiffVersion biffVersion(const BiffRecord &firstRecord, std::optional<BiffVersion> streamVersion)
{
    switch (firstRecord.recordId()) {
    case BiffRecordId::Bof2: return BiffVersion::Biff2;
    case BiffRecordId::Bof3: return BiffVersion::Biff3;
    case BiffRecordId::Bof4: return BiffVersion::Biff4;
    case BiffRecordId::Bof: break;
    default:
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("The workbook stream starts with record 0x%1, not with BOF.")
                        .arg(firstRecord.id(), 4, 16, QLatin1Char('0')));
    }
    const Bof bof = decodeBof(firstRecord);
    if (bof.version == kBiff8Version)
        return BiffVersion::Biff8;
    if (isBiff5Version(bof.version))
        return BiffVersion::Biff5;
    // A vers of zero or an odd one is read all the same. No workbook stream
    // of the corpus has one (its BIFF2-4 sheets with vers 0,
    // sheetjs__CRLFX5_3.XLS and the like, do not come here); xls_reader_test
    // toleratesWhatWritersDo "BOF version 0" and "BOF version 7, ..." pin
    // it. What the workbook holds or the stream's name implies tells (a
    // "Book" stream is what Excel 5 and 95 wrote); else the BOF's length:
    // BIFF8's has 16 bytes, BIFF5's 8.
    if (streamVersion) {
        qCWarning(lcXls) << "BOF with version" << Qt::hex << bof.version << "- going by the workbook's records";
        return *streamVersion;
    }
    qCWarning(lcXls) << "BOF with version" << Qt::hex << bof.version << "- going by its length";
    return firstRecord.data().size() >= 16 ? BiffVersion::Biff8 : BiffVersion::Biff5;
}

namespace {

// Excel 4 and earlier wrote one worksheet per file, its formats in its own
// stream: the whole stream is read for them, and the one sheet starts at 0.
WorkbookGlobals readWorksheetFile(BiffRecordStream &stream, BiffVersion version, const Bof &bof)
{
    const int number = version == BiffVersion::Biff2 ? 2 : version == BiffVersion::Biff3 ? 3 : 4;
    if (bof.substreamType != kWorksheetSubstream)
        throw Error(ErrorCode::UnsupportedWorkbookVersion, {},
                    QStringLiteral("The file is an Excel %1 %2, not a worksheet.")
                        .arg(number)
                        .arg(bof.substreamType == 0x0100   ? QStringLiteral("workbook of several sheets")
                             : bof.substreamType == 0x0020 ? QStringLiteral("chart")
                             : bof.substreamType == 0x0040
                                 ? QStringLiteral("macro sheet")
                                 : QStringLiteral("file of type 0x%1").arg(bof.substreamType, 0, 16)));
    GlobalsReader reader(version, GlobalsDetail::Everything);
    while (!stream.atEnd()) {
        if (!reader.onRecord(stream.next()))
            break;
    }
    WorkbookGlobals globals = reader.take();
    BoundSheet8 sheet;
    sheet.name = QStringLiteral("Sheet1");
    globals.sheets.push_back(sheet);
    return globals;
}

} // namespace

WorkbookGlobals readGlobals(BiffRecordStream &stream, GlobalsDetail detail, std::optional<BiffVersion> streamVersion)
{
    if (stream.atEnd())
        throw Error(ErrorCode::DamagedWorkbook, {}, QStringLiteral("The workbook stream is empty."));
    const BiffRecord first = stream.next();
    if (first.recordId() == BiffRecordId::Bof) {
        const quint16 vers = decodeBof(first).version;
        if (vers != kBiff8Version && !isBiff5Version(vers)) {
            try {
                if (const auto byContent = versionByContent(stream))
                    streamVersion = byContent;
            } catch (const Error &) {
                // Damage further on is for the reading proper to report.
            }
        }
    }
    const BiffVersion version = biffVersion(first, streamVersion);
    const Bof bof = decodeBof(first);
    if (isBeforeBiff5(version))
        return readWorksheetFile(stream, version, bof);
    if (bof.substreamType != kGlobalsSubstream)
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("BOF at 0x0: the first substream is of type 0x%1, not the workbook globals.")
                        .arg(bof.substreamType, 0, 16));

    GlobalsReader reader(version, detail);
    // A globals substream without EOF ends with the stream.
    while (!stream.atEnd()) {
        if (!reader.onRecord(stream.next()))
            break;
    }
    return reader.take();
}

} // namespace quillary::readers::xls
