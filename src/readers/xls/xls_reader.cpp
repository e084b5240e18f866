/*
 * Reads legacy Excel files. The workbook stream is the Workbook or Book stream of a compound file,
 * or the whole file when it starts with a BIFF record; its globals are read once. A Workbook keeps
 * the stream bytes and the globals in a shared Parts object, so copies of it share them. Each
 * readSheet or readChartSheet call then seeks a fresh BiffRecordStream to the sheet's BoundSheet8
 * position and reads that substream. Rules and charts can read other worksheets by name, and each
 * of those is read at most once per call. Every entry point runs inside model::guarded with
 * kOutOfMemory; the path overloads add the path to any reading error.
 */
#include "readers/xls/xls_reader.h"

#include "formula/conditional_formatting.h"
#include "model/chart.h"
#include "model/guarded.h"
#include "model/open_for_reading.h"
#include "readers/ole2/compound_file.h"
#include "readers/xls/biff_record_stream.h"
#include "readers/xls/chart_records.h"
#include "readers/xls/file_sniffer.h"
#include "readers/xls/format_table.h"
#include "readers/xls/formula_tokens.h"
#include "readers/xls/sheet_reader.h"
#include "readers/xls/workbook_globals.h"

#include <QFile>

#include <algorithm>
#include <functional>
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
    // Random-access devices are rewound so that bytes an earlier read took are not lost from the
    // start; a sequential device is read on from where it stands.
    if (!device.isSequential())
        device.seek(0);
    return device.readAll();
}

// Other binary Office files are compound files too: say which one it is.
[[noreturn]] void rejectCompoundFile(const ole2::CompoundFile &file)
{
    const QStringList streams = file.streamNames();
    // Stream names are compared without regard to case.
    auto has = [&](const char *name) { return streams.contains(QLatin1String(name), Qt::CaseInsensitive); };
    // Tested first: a password-protected Excel 2007 or later file is itself a compound file, and
    // it has no Workbook stream.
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
    // The fallback lists the streams that were found, or "none" when there are none.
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
    // Set only when the Book stream is used; readGlobals otherwise goes by the BOF's version word
    // and the BoundSheet8 layouts.
    std::optional<BiffVersion> version; // what the stream's name implies
};

WorkbookStream workbookStream(QIODevice &device)
{
    WorkbookStream result;
    QByteArray file = readDevice(device);
    if (ole2::CompoundFile::hasSignature(file)) {
        const ole2::CompoundFile &compound = result.compound.emplace(std::move(file));
        // Workbook wins when a file holds both streams.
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
    // Checked after the BOF test so that an empty file gets its own message rather than an empty
    // hex dump.
    if (file.isEmpty())
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is empty."));
    const QString kind = recogniseOtherFormat(file);
    if (!kind.isEmpty())
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is %1, not a workbook.").arg(kind));
    // Shows at most the first 8 bytes; a 3-byte file shows all 3.
    throw Error(ErrorCode::NotAWorkbook, {},
                QStringLiteral("The file starts with %1, neither a compound-file signature nor a BIFF record.")
                    .arg(QString::fromLatin1(file.first(std::min<qsizetype>(file.size(), 8)).toHex(' '))));
}

const QString kOutOfMemory = QStringLiteral("Reading the workbook ran out of memory.");

QString noSuchSheet(size_t count, int index)
{
    // The index is 0-based but the message counts from 1: asking for index 2 of 2 worksheets says
    // "worksheet 3".
    return QStringLiteral("The workbook has %1 worksheet(s); worksheet %2 was asked for.").arg(count).arg(index + 1);
}

} // namespace

model::Result<QStringList> readSheetNames(QIODevice &device)
{
    return model::guarded(kOutOfMemory, [&] {
        const WorkbookStream workbook = workbookStream(device);
        BiffRecordStream records(workbook.stream);
        // With SheetNames the globals reader handles only EOF, FilePass, CodePage and BoundSheet8,
        // so an encrypted file is still rejected here.
        const WorkbookGlobals globals = readGlobals(records, GlobalsDetail::SheetNames, workbook.version);
        QStringList names;
        for (const BoundSheet8 &sheet : globals.worksheets())
            names.append(sheet.name);
        return names;
    });
}

// Held through shared_ptr; each sheet read makes its own BiffRecordStream over workbook.stream, so
// reads never share a cursor.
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
    // Only sheets of worksheet type are counted, so readSheet's indices skip chart and macro
    // sheets.
    return static_cast<int>(m_parts->globals.worksheets().size());
}

namespace {

// Worksheet `index` as the file has it, its conditional formats not applied
// and its charts (into `charts` where given) without their data.
// Seeks to the BOF record that starts `sheet`'s substream.
void seekToSheet(BiffRecordStream &records, const BoundSheet8 &sheet)
{
    records.seek(sheet.streamPosition);
    // A position at or past the stream's end, or one where no BOF starts, is reported as damage
    // rather than read.
    if (sheet.streamPosition >= records.size() || !isBof(records.peekId()))
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("BoundSheet8 '%1' points to 0x%2, where no BOF record starts.")
                        .arg(sheet.name)
                        .arg(sheet.streamPosition, 0, 16));
}

model::Sheet readWorksheet(const Workbook::Parts &parts, int index, std::vector<ChartRecords> *charts = nullptr)
{
    const WorkbookGlobals &globals = parts.globals;
    BiffRecordStream records(parts.workbook.stream);
    // `index` counts worksheets only, in workbook order.
    const std::vector<BoundSheet8> worksheets = globals.worksheets();
    if (index < 0 || static_cast<size_t>(index) >= worksheets.size())
        throw Error(ErrorCode::NoSuchSheet, {}, noSuchSheet(worksheets.size(), index));

    const BoundSheet8 &sheet = worksheets[static_cast<size_t>(index)];
    seekToSheet(records, sheet);
    FormatTable formats(globals);
    SheetReader reader(globals, formats);
    model::Sheet result = reader.read(records, sheet.name);
    if (charts)
        *charts = reader.takeCharts();
    // printNames and externSheets refer to positions in the full sheet list, charts and macro
    // sheets included, so that position is found by stream offset. Example: with sheets [chart,
    // worksheet], worksheet 0 is position 1.
    const auto position = std::find_if(globals.sheets.begin(), globals.sheets.end(), [&](const BoundSheet8 &entry) {
        return entry.streamPosition == sheet.streamPosition;
    });
    applyBuiltInNames(globals.printNames, globals.externSheets, int(position - globals.sheets.begin()),
                      result.pageSetup);
    return result;
}

// Gives the chart objects of `drawing` their charts: the Nth chart object
// in drawing order is the Nth chart substream of the sheet (each follows
// its object's Obj record).
void attachCharts(model::Drawing &drawing, std::vector<std::shared_ptr<const model::Chart>> charts)
{
    // Counts the charts handed out so far, in substream order.
    size_t next = 0;
    // Depth-first in drawing order, without recursion.
    std::vector<std::pair<std::vector<model::DrawingObject> *, size_t>> stack{{&drawing.objects, 0}};
    while (!stack.empty()) {
        // Bound again on each pass, because emplace_back below may move the stack's elements.
        auto &[objects, at] = stack.back();
        if (at >= objects->size()) {
            stack.pop_back();
            continue;
        }
        model::DrawingObject &object = (*objects)[at++];
        // A chart object beyond the number of charts stays without one; groups are entered so that
        // their children keep drawing order.
        if (object.kind == model::DrawingKind::Chart && next < charts.size())
            object.chart = std::move(charts[next++]);
        else if (object.kind == model::DrawingKind::Group && !object.children.empty())
            stack.emplace_back(&object.children, 0);
    }
    // E.g. 3 chart substreams but 2 chart objects adds "1 chart(s) ...".
    if (next < charts.size())
        drawing.notes.append(
            QStringLiteral("%1 chart(s) without a chart object on the sheet are not drawn.").arg(charts.size() - next));
}

// Other worksheets, read by name as conditional-format rules and charts ask for
// them, each once; a sheet that cannot be read is nullptr (the caller says so).
class WorksheetsByName
{
public:
    explicit WorksheetsByName(const Workbook::Parts &parts) : m_parts(parts), m_worksheets(parts.globals.worksheets())
    {}

    const model::Sheet *operator()(const QString &name)
    {
        // The cache is keyed by the exact name asked, misses included, so a sheet that failed or
        // is absent is not sought again.
        auto found = m_read.find(name);
        if (found == m_read.end()) {
            std::optional<model::Sheet> other;
            for (size_t i = 0; i < m_worksheets.size(); ++i) {
                if (m_worksheets[i].name.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                try {
                    // Read without charts and without conditional formats applied, so one lookup
                    // never leads to others.
                    other = readWorksheet(m_parts, int(i));
                } catch (const model::Error &) {
                    // Left unread.
                }
                // Only the first case-insensitive match is tried.
                break;
            }
            found = m_read.emplace(name, std::move(other)).first;
        }
        // std::map nodes do not move on insert, so pointers given out stay valid while this object
        // lives.
        return found->second ? &*found->second : nullptr;
    }

private:
    const Workbook::Parts &m_parts;
    std::vector<BoundSheet8> m_worksheets;
    std::map<QString, std::optional<model::Sheet>> m_read;
};

} // namespace

model::Result<model::Sheet> Workbook::readSheet(int index) const
{
    return model::guarded(kOutOfMemory, [&] {
        std::vector<ChartRecords> charts;
        model::Sheet sheet = readWorksheet(*m_parts, index, &charts);
        // Rules and charts may read other worksheets' cells.
        WorksheetsByName otherSheet(*m_parts);
        // std::ref shares the one cache with the chart lookups below, so a sheet read for a rule
        // is not read again for a chart.
        sheet.warnings.append(formula::applyConditionalFormats(sheet, std::ref(otherSheet)));
        if (!charts.empty()) {
            const auto sheetNamed = [&](const QString &name) -> const model::Sheet * {
                // The sheet's own name resolves to this sheet, with its conditional formats
                // already applied, rather than to a fresh read.
                return name.compare(sheet.name, Qt::CaseInsensitive) == 0 ? &sheet : otherSheet(name);
            };
            std::vector<std::shared_ptr<const model::Chart>> resolved;
            for (ChartRecords &chart : charts) {
                model::Chart read = resolveChart(std::move(chart), &sheet, sheetNamed);
                // What reading a chart left out is said with the drawing's notes.
                for (const QString &note : read.notes)
                    sheet.drawing.notes.append(QStringLiteral("Chart %1: %2").arg(resolved.size() + 1).arg(note));
                resolved.push_back(std::make_shared<const model::Chart>(std::move(read)));
            }
            attachCharts(sheet.drawing, std::move(resolved));
        }
        return sheet;
    });
}

std::vector<model::SheetEntry> Workbook::sheetList() const
{
    std::vector<model::SheetEntry> list;
    // Macro sheets and other sheet types are left out of the list.
    for (const BoundSheet8 &sheet : m_parts->globals.sheets) {
        if (sheet.sheetType == kWorksheetType)
            list.push_back({sheet.name, model::SheetEntry::Kind::Worksheet});
        else if (sheet.sheetType == kChartSheetType)
            list.push_back({sheet.name, model::SheetEntry::Kind::Chart});
    }
    return list;
}

int Workbook::chartSheetCount() const
{
    return int(std::count_if(m_parts->globals.sheets.begin(), m_parts->globals.sheets.end(),
                             [](const BoundSheet8 &sheet) { return sheet.sheetType == kChartSheetType; }));
}

model::Result<model::ChartSheet> Workbook::readChartSheet(int index) const
{
    return model::guarded(kOutOfMemory, [&] {
        const WorkbookGlobals &globals = m_parts->globals;
        std::vector<BoundSheet8> charts;
        for (const BoundSheet8 &sheet : globals.sheets)
            if (sheet.sheetType == kChartSheetType)
                charts.push_back(sheet);
        // `index` counts chart sheets only, in workbook order.
        if (index < 0 || size_t(index) >= charts.size())
            throw Error(ErrorCode::NoSuchSheet, {},
                        QStringLiteral("The workbook has %1 chart sheet(s); chart sheet %2 was asked for.")
                            .arg(charts.size())
                            .arg(index + 1));
        const BoundSheet8 &sheet = charts[size_t(index)];
        BiffRecordStream records(m_parts->workbook.stream);
        seekToSheet(records, sheet);
        FormatTable formats(globals);
        FormulaContext formulas;
        // An entry outside the sheet list becomes an empty name so that XTI indices stay aligned.
        for (int entry : globals.externSheets)
            formulas.externSheetNames.append(
                entry >= 0 && size_t(entry) < globals.sheets.size() ? globals.sheets[size_t(entry)].name : QString());
        ChartReader reader(formats, globals.palette, formulas);
        // The chart's records, from its BOF to the matching EOF; substreams
        // nested inside are skipped.
        int depth = 0;
        // The chart's own BOF raises depth to 1. Example: BOF, A, BOF, B, EOF, C, EOF passes A and
        // C to the reader, skips B and stops at the last EOF.
        while (!records.atEnd()) {
            const BiffRecord record = records.next();
            if (isBof(record.id())) {
                ++depth;
                continue;
            }
            if (record.recordId() == BiffRecordId::Eof) {
                if (--depth <= 0)
                    break;
                continue;
            }
            if (depth == 1)
                reader.onRecord(record);
        }
        WorksheetsByName sheetNamed(*m_parts);
        model::ChartSheet result;
        result.name = sheet.name;
        // No host sheet is given, so every reference the chart makes is resolved by name.
        result.chart = resolveChart(reader.finish(), nullptr, sheetNamed);
        return result;
    });
}

model::Result<model::Sheet> readSheet(QIODevice &device, int index)
{
    // Reads the whole workbook's globals on each call.
    auto workbook = readWorkbook(device);
    if (!workbook)
        return workbook.error();
    return workbook->readSheet(index);
}

model::Result<QStringList> readSheetNames(const QString &path)
{
    QFile file(path);
    // An opening error comes back as it is; errors from reading get the path added.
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
    // readWorkbook(path) has already added the path, so its error is passed on unchanged.
    auto workbook = readWorkbook(path);
    if (!workbook)
        return workbook.error();
    auto sheet = workbook->readSheet(index);
    if (!sheet)
        return sheet.error().withPath(path);
    return sheet;
}

} // namespace quillary::readers::xls
