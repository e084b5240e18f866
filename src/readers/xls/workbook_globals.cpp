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
        case BiffRecordId::Palette: m_globals.palette.setColours(decodePalette(record)); break;
        case BiffRecordId::XfExt: addXfExt(decodeXfExt(record)); break;
        case BiffRecordId::Sst: m_globals.sst = decodeSst(record); break;
        case BiffRecordId::Lbl:
        case BiffRecordId::ExternSheet: onPrintingRecord(record); break;
        default: break;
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

    void addFormat(FormatRecord format) { m_globals.formats[format.index] = std::move(format.code); }
    void addXfExt(XfExtRecord ext) { m_globals.xfExts[ext.xf] = ext; }

    GlobalsDetail m_detail;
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

BiffVersion biffVersion(const BiffRecord &firstRecord)
{
    switch (firstRecord.recordId()) {
    case BiffRecordId::Bof2:
    case BiffRecordId::Bof3:
    case BiffRecordId::Bof4: {
        const int version = firstRecord.id() == quint16(BiffRecordId::Bof2)   ? 2
                            : firstRecord.id() == quint16(BiffRecordId::Bof3) ? 3
                                                                              : 4;
        throw Error(ErrorCode::UnsupportedWorkbookVersion, {},
                    QStringLiteral("The workbook is in BIFF%1, the format of Excel %2.").arg(version).arg(version));
    }
    case BiffRecordId::Bof: break;
    default:
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("The workbook stream starts with record 0x%1, not with BOF.")
                        .arg(firstRecord.id(), 4, 16, QLatin1Char('0')));
    }
    const Bof bof = decodeBof(firstRecord);
    if (bof.version == kBiff8Version)
        return BiffVersion::Biff8;
    if (bof.version == kBiff5Version)
        return BiffVersion::Biff5;
    // Some writers leave vers zero or odd; the record's length still tells:
    // BIFF8's BOF has 16 bytes, BIFF5's 8.
    qCWarning(lcXls) << "BOF with version" << Qt::hex << bof.version << "- going by its length";
    return firstRecord.data().size() >= 16 ? BiffVersion::Biff8 : BiffVersion::Biff5;
}

WorkbookGlobals readGlobals(BiffRecordStream &stream, GlobalsDetail detail)
{
    if (stream.atEnd())
        throw Error(ErrorCode::DamagedWorkbook, {}, QStringLiteral("The workbook stream is empty."));
    const BiffRecord first = stream.next();
    const BiffVersion version = biffVersion(first);
    const Bof bof = decodeBof(first);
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
