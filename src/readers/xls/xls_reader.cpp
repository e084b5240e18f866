#include "readers/xls/xls_reader.h"

#include "formula/conditional_formatting.h"
#include "model/guarded.h"
#include "model/open_for_reading.h"
#include "readers/ole2/compound_file.h"
#include "readers/xls/biff_record_stream.h"
#include "readers/xls/file_sniffer.h"
#include "readers/xls/format_table.h"
#include "readers/xls/sheet_reader.h"
#include "readers/xls/workbook_globals.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <memory>
#include <new>

namespace quillary::readers::xls {

using model::Error;
using model::ErrorCode;

namespace {

QByteArray readDevice(QIODevice &device)
{
    if (!device.isOpen() || !device.isReadable())
        throw Error(ErrorCode::PathFileAccessError, {}, QStringLiteral("The file is not open for reading."));
    if (!device.isSequential())
        device.seek(0);
    return device.readAll();
}

// Other binary Office files are compound files too: say which one it is.
[[noreturn]] void rejectCompoundFile(const ole2::CompoundFile &file)
{
    const QStringList streams = file.streamNames();
    auto has = [&](const char *name) { return streams.contains(QLatin1String(name), Qt::CaseInsensitive); };
    if (has("EncryptedPackage"))
        throw Error(ErrorCode::EncryptedWorkbook, {},
                    QStringLiteral("The file is a password-protected Excel 2007 or later workbook."));
    QString kind;
    if (has("WordDocument"))
        kind = QStringLiteral("a Word 97-2003 document (.doc)");
    else if (has("PowerPoint Document"))
        kind = QStringLiteral("a PowerPoint 97-2003 presentation (.ppt)");
    if (!kind.isEmpty())
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is %1, not a workbook.").arg(kind));
    throw Error(ErrorCode::NotAWorkbook, {},
                QStringLiteral("The compound file holds no Workbook or Book stream (its streams: %1).")
                    .arg(streams.isEmpty() ? QStringLiteral("none") : streams.join(QStringLiteral(", "))));
}

// The BIFF workbook stream of a file: the Workbook (BIFF8) or Book (BIFF5)
// stream of a compound file, or the whole file when it is a bare BIFF stream
// as Excel 4 and earlier wrote them. `stream` may refer to the bytes the
// compound file holds.
struct WorkbookStream
{
    std::optional<ole2::CompoundFile> compound;
    QByteArray stream;
    std::optional<BiffVersion> version; // what the stream's name implies
};

WorkbookStream workbookStream(QIODevice &device)
{
    WorkbookStream result;
    QByteArray file = readDevice(device);
    if (ole2::CompoundFile::hasSignature(file)) {
        const ole2::CompoundFile &compound = result.compound.emplace(std::move(file));
        if (auto stream = compound.readStream(u"Workbook"))
            result.stream = std::move(*stream);
        else if (auto book = compound.readStream(u"Book")) {
            result.stream = std::move(*book);
            result.version = BiffVersion::Biff5;
        } else
            rejectCompoundFile(compound);
        return result;
    }
    if (startsWithBof(file)) {
        result.stream = std::move(file);
        return result;
    }
    if (file.isEmpty())
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is empty."));
    const QString kind = recogniseOtherFormat(file);
    if (!kind.isEmpty())
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is %1, not a workbook.").arg(kind));
    throw Error(ErrorCode::NotAWorkbook, {},
                QStringLiteral("The file starts with %1, neither a compound-file signature nor a BIFF record.")
                    .arg(QString::fromLatin1(file.first(std::min<qsizetype>(file.size(), 8)).toHex(' '))));
}

const QString kOutOfMemory = QStringLiteral("Reading the workbook ran out of memory.");

QString noSuchSheet(size_t count, int index)
{
    return QStringLiteral("The workbook has %1 worksheet(s); worksheet %2 was asked for.").arg(count).arg(index + 1);
}

} // namespace

model::Result<QStringList> readSheetNames(QIODevice &device)
{
    return model::guarded(kOutOfMemory, [&] {
        const WorkbookStream workbook = workbookStream(device);
        BiffRecordStream records(workbook.stream);
        const WorkbookGlobals globals = readGlobals(records, GlobalsDetail::SheetNames, workbook.version);
        QStringList names;
        for (const BoundSheet8 &sheet : globals.worksheets())
            names.append(sheet.name);
        return names;
    });
}

struct Workbook::Parts
{
    WorkbookStream workbook;
    WorkbookGlobals globals;
};

model::Result<Workbook> readWorkbook(QIODevice &device)
{
    return model::guarded(kOutOfMemory, [&] {
        auto parts = std::make_shared<Workbook::Parts>();
        parts->workbook = workbookStream(device);
        BiffRecordStream records(parts->workbook.stream);
        parts->globals = readGlobals(records, GlobalsDetail::Everything, parts->workbook.version);
        Workbook workbook;
        workbook.m_parts = std::move(parts);
        return workbook;
    });
}

int Workbook::worksheetCount() const
{
    return static_cast<int>(m_parts->globals.worksheets().size());
}

namespace {

// Worksheet `index` as the file has it, its conditional formats not applied.
model::Sheet readWorksheet(const Workbook::Parts &parts, int index)
{
    const WorkbookGlobals &globals = parts.globals;
    BiffRecordStream records(parts.workbook.stream);
    const std::vector<BoundSheet8> worksheets = globals.worksheets();
    if (index < 0 || static_cast<size_t>(index) >= worksheets.size())
        throw Error(ErrorCode::NoSuchSheet, {}, noSuchSheet(worksheets.size(), index));

    const BoundSheet8 &sheet = worksheets[static_cast<size_t>(index)];
    records.seek(sheet.streamPosition);
    if (sheet.streamPosition >= records.size() || !isBof(records.peekId()))
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("BoundSheet8 '%1' points to 0x%2, where no BOF record starts.")
                        .arg(sheet.name)
                        .arg(sheet.streamPosition, 0, 16));
    FormatTable formats(globals);
    SheetReader reader(globals, formats);
    model::Sheet result = reader.read(records, sheet.name);
    const auto position = std::find_if(globals.sheets.begin(), globals.sheets.end(), [&](const BoundSheet8 &entry) {
        return entry.streamPosition == sheet.streamPosition;
    });
    applyBuiltInNames(globals.printNames, globals.externSheets, int(position - globals.sheets.begin()),
                      result.pageSetup);
    return result;
}

} // namespace

model::Result<model::Sheet> Workbook::readSheet(int index) const
{
    return model::guarded(kOutOfMemory, [&] {
        model::Sheet sheet = readWorksheet(*m_parts, index);
        // Rules may read other worksheets' cells: those are read as they are
        // asked for, each once.
        const std::vector<BoundSheet8> worksheets = m_parts->globals.worksheets();
        std::map<QString, std::optional<model::Sheet>> others;
        const auto otherSheet = [&](const QString &name) -> const model::Sheet * {
            auto found = others.find(name);
            if (found == others.end()) {
                std::optional<model::Sheet> other;
                for (size_t i = 0; i < worksheets.size(); ++i) {
                    if (worksheets[i].name.compare(name, Qt::CaseInsensitive) != 0)
                        continue;
                    try {
                        other = readWorksheet(*m_parts, int(i));
                    } catch (const model::Error &) {
                        // Left unread: the rule says it cannot be shown.
                    }
                    break;
                }
                found = others.emplace(name, std::move(other)).first;
            }
            return found->second ? &*found->second : nullptr;
        };
        sheet.warnings.append(formula::applyConditionalFormats(sheet, otherSheet));
        return sheet;
    });
}

model::Result<model::Sheet> readSheet(QIODevice &device, int index)
{
    auto workbook = readWorkbook(device);
    if (!workbook)
        return workbook.error();
    return workbook->readSheet(index);
}

model::Result<QStringList> readSheetNames(const QString &path)
{
    QFile file(path);
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    auto names = readSheetNames(file);
    if (!names)
        return names.error().withPath(path);
    return names;
}

model::Result<Workbook> readWorkbook(const QString &path)
{
    QFile file(path);
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    auto workbook = readWorkbook(file);
    if (!workbook)
        return workbook.error().withPath(path);
    return workbook;
}

model::Result<model::Sheet> readSheet(const QString &path, int index)
{
    auto workbook = readWorkbook(path);
    if (!workbook)
        return workbook.error();
    auto sheet = workbook->readSheet(index);
    if (!sheet)
        return sheet.error().withPath(path);
    return sheet;
}

} // namespace quillary::readers::xls
