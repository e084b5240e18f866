/*
 * Reads one worksheet part of an XLSX package into a model::Sheet, working on the XML as a stream
 * of tokens. read() walks the part's elements and hands each to a reader. readSheetData and
 * readCell append cells row by row through appendCell, which resolves each style index with
 * slot(), a table filled on first use that maps XF indices to entries of the sheet's format list
 * and to shared caches of formatted numbers. Column, row and merge information is gathered into
 * members while reading and applied only in finish(), once the cells have fixed the sheet's row
 * and column counts. finish() also sorts rows whose cells came out of order and hides zeros when
 * the view asks for it.
 */
#include "readers/xlsx/worksheet_reader.h"

#include "model/error.h"
#include "model/merged_block_index.h"
#include "readers/xls/column_width.h"
#include "readers/xls/row_height.h"
#include "readers/xlsx/cell_reference.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcXlsx, "quillary.readers.xlsx")

namespace quillary::readers::xlsx {

using model::Cell;
using model::ValueKind;

namespace {

// Pairs an error cell's text with the code that errorCode stores as the cell's number.
struct ErrorValue
{
    quint8 code;
    const char16_t *text;
};
// errorCode scans this table in order and compares texts exactly, so case matters.
constexpr ErrorValue kErrorValues[] = {
    {0x00, u"#NULL!"}, {0x07, u"#DIV/0!"}, {0x0F, u"#VALUE!"}, {0x17, u"#REF!"},
    {0x1D, u"#NAME?"}, {0x24, u"#NUM!"},   {0x2A, u"#N/A"},    {0x2B, u"#GETTING_DATA"},
};

// ST_Xstring dates of cells of type "d" (ISO 8601) as serial numbers.
std::optional<double> isoDateSerial(QStringView text, bool date1904)
{
    // A full date-time, milliseconds allowed, is tried first; a bare date is the fallback and is
    // taken as midnight UTC.
    QDateTime when = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!when.isValid()) {
        const QDate day = QDate::fromString(text.toString(), Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        when = QDateTime(day, QTime(0, 0), Qt::UTC);
    }
    // Only the time spec is changed: the written date and clock time are kept and any offset is
    // dropped, so the serial counts the clock time as written.
    when.setTimeSpec(Qt::UTC);
    const QDateTime epoch(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Whole days plus a fraction of a day: noon gives .5. In the 1900 system, 1 January 1900 is 2
    // days after the epoch, and the correction below makes it 1; 1 March 1900 is 61 and stays 61.
    double serial = double(epoch.msecsTo(when)) / 86400000.0;
    // The 1900 system counts a 29 February 1900 that never was: serials
    // before 1 March 1900 are one less.
    if (!date1904 && serial < 61)
        serial -= 1;
    return serial;
}

// "C3" for row 2, column 2.
QString cellName(int row, int column)
{
    QString name;
    // Bijective base 26 on column + 1. For column 27, c = 28 gives 'B', then c = 1 gives 'A', so
    // row 0 comes out as "AB1".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name + QString::number(row + 1);
}

} // namespace

// True when the stored number text is what the General format would show anyway: an optional
// minus, a first digit from 1 to 9, an optional fraction that is not empty and does not end in 0,
// and at most kGeneralWidth - 1 digits in all. "-12.5" passes; "0.5", "12.50", "12." and "1E3"
// fail and are formatted instead.
bool isGeneralText(QByteArrayView text)
{
    qsizetype at = text.startsWith('-') ? 1 : 0;
    if (at >= text.size() || text[at] < '1' || text[at] > '9')
        return false;
    int digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        ++digits;
    if (at < text.size()) {
        if (text[at] != '.' || at + 1 >= text.size() || text.back() == '0')
            return false;
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            ++digits;
    }
    return at == text.size() && digits <= numfmt::kGeneralWidth - 1;
}

// Unknown error texts get the same code as "#N/A".
quint8 errorCode(QStringView text)
{
    for (const ErrorValue &value : kErrorValues) {
        if (text == QStringView(value.text))
            return value.code;
    }
    return 0x2A;
}

// A direct-mapped cache of formatted numbers keyed by the double's bit pattern: a multiplicative
// hash keeps the top eight bits of the product to pick an entry, and a different value landing
// there replaces it. 0.0 and -0.0 differ in bits, so each has its own entry; date1904 is not part
// of the key.
numfmt::FormattedValue WorksheetReader::TextCache::format(double value, bool date1904)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    Entry &entry = m_entries[(bits * 0x9E3779B97F4A7C15ull) >> 56];
    if (!entry.used || entry.bits != bits) {
        entry.shown = m_format.format(value, date1904);
        entry.bits = bits;
        entry.used = true;
    }
    return entry.shown;
}

WorksheetReader::WorksheetReader(StyleSheet &styles, const std::vector<RichString> &strings, bool date1904)
    : m_styles(styles), m_strings(strings), m_date1904(date1904)
{}

model::Sheet WorksheetReader::read(const ZipArchive &archive, const QString &partName, const QString &name)
{
    m_partName = partName;
    m_sheet = model::Sheet();
    m_sheet.name = name;
    m_sheet.defaultFont = m_styles.defaultFont();
    // One slot per XF, plus a last slot that catches style indices past cellXfs; slot() maps that
    // one to the default.
    m_slots.assign(size_t(m_styles.xfCount()) + 1, XfSlot());
    // formats[0] is the default format, that of cells without a style: XF 0.
    m_sheet.formats.push_back(m_styles.cellFormat(0));
    // Slot 0 is filled here so that XF 0 is always format 0, and the catch-all slot can copy it.
    m_slots[0] = {0, &m_styles.numberFormat(0), textCache(m_styles.numberFormat(0)),
                  m_styles.numberFormat(0).isGeneral()};
    // What the schema gives where the sheet says nothing.
    m_sheet.pageSetup.printGridLines = false;

    // Only start tags matter here. The container elements named in the last branch are entered
    // rather than skipped, so their children reach this loop; anything else is skipped whole.
    XmlPart part(archive, partName);
    while (part.next()) {
        if (!part.isStart())
            continue;
        const QStringView element = part.local();
        if (element == u"sheetData")
            readSheetData(part);
        else if (element == u"cols")
            readColumns(part);
        else if (element == u"sheetView")
            readSheetView(part);
        else if (element == u"sheetFormatPr") {
            // These are kept for finish(): the layout can only be built once the cells have set
            // the column and row counts.
            m_defaultColumnWidth = part.number(u"defaultColWidth");
            m_baseColumnWidth = int(std::clamp<qint64>(part.integer(u"baseColWidth").value_or(8), 0, 255));
            m_defaultRowHeight = part.number(u"defaultRowHeight");
            m_rowsHiddenByDefault = part.flag(u"zeroHeight");
        } else if (element == u"pageSetUpPr") {
            // In the schema's element order, sheetPr (which holds pageSetUpPr) comes before
            // pageSetup, so readPageSetup sees this flag.
            m_fitToPage = part.flag(u"fitToPage");
        } else if (element == u"mergeCell") {
            // Merges are clipped to the sheet's limits; those the clip gives nothing for are
            // dropped.
            if (const auto range = parseRange(part.attribute(u"ref"))) {
                const model::MergedRange merged{range->firstRow, range->lastRow, range->firstColumn, range->lastColumn};
                if (const auto clipped = model::clipMergedRange(merged, kMaxRows, kMaxColumns))
                    m_merged.push_back(*clipped);
            }
        } else if (element == u"printOptions") {
            model::PageSetup &setup = m_sheet.pageSetup;
            setup.centreHorizontally = part.flag(u"horizontalCentered");
            setup.centreVertically = part.flag(u"verticalCentered");
            setup.printHeadings = part.flag(u"headings");
            setup.printGridLines = part.flag(u"gridLines");
        } else if (element == u"pageMargins") {
            model::PageSetup &setup = m_sheet.pageSetup;
            // A margin outside [0, 100), or NaN, which fails both comparisons, is left unset.
            auto margin = [&](QStringView name) -> std::optional<double> {
                const auto value = part.number(name);
                if (!value || !(*value >= 0 && *value < 100))
                    return std::nullopt;
                return value;
            };
            setup.leftMargin = margin(u"left");
            setup.rightMargin = margin(u"right");
            setup.topMargin = margin(u"top");
            setup.bottomMargin = margin(u"bottom");
            setup.headerMargin = margin(u"header");
            setup.footerMargin = margin(u"footer");
        } else if (element == u"pageSetup") {
            readPageSetup(part);
        } else if (element == u"headerFooter") {
            readHeaderFooter(part);
        } else if (element == u"hyperlink") {
            readHyperlink(part, archive);
        } else if (element == u"rowBreaks") {
            m_sheet.pageSetup.rowBreaks = readBreaks(part);
        } else if (element == u"colBreaks") {
            m_sheet.pageSetup.columnBreaks = readBreaks(part);
        } else if (element != u"worksheet" && element != u"sheetViews" && element != u"sheetPr"
                   && element != u"mergeCells" && element != u"hyperlinks") {
            part.skipElement();
        }
    }
    // finish() must run after all elements: it needs every cell, merge, column and row entry.
    finish();
    return std::move(m_sheet);
}

void WorksheetReader::readSheetData(XmlPart &part)
{
    int row = -1;
    while (part.next() && !part.isEnd(u"sheetData")) {
        if (!part.isStart(u"row"))
            continue;
        // Rows without a number follow the row before.
        const auto number = part.integer(u"r");
        // r counts from 1. It is clamped so that 0 or less gives row -1 and anything too large
        // gives kMaxRows; both lie outside the sheet, so only cells with their own reference in
        // such a row are kept. A row without r follows the previous row, so a first row without r
        // is row 0.
        row = number ? int(std::clamp<qint64>(*number - 1, -1, kMaxRows)) : row + 1;
        RowInfo info;
        info.row = row;
        if (const auto height = part.number(u"ht"); height && *height >= 0 && *height <= 409.5)
            info.heightPoints = height;
        info.hidden = part.flag(u"hidden");
        // A row's style counts only when customFormat is set.
        if (part.flag(u"customFormat"))
            info.xf = int(std::clamp<qint64>(part.integer(u"s").value_or(0), 0, 1 << 24));
        // Only rows with something to lay out are kept; their cells are read either way.
        if (row >= 0 && row < kMaxRows && (info.heightPoints || info.hidden || info.xf))
            m_rows.push_back(info);
        // Reset for each row, so the first cell without a reference lands in column 0.
        int column = -1;
        while (part.next() && !part.isEnd(u"row")) {
            if (part.isStart() && part.isLocal('c'))
                readCell(part, row, column);
            else if (part.isStart())
                part.skipElement();
        }
    }
}

void WorksheetReader::readCell(XmlPart &part, int row, int &column)
{
    // Cells without a reference follow the cell before. The cells are most
    // of a worksheet's bytes: their attributes and values are read as the
    // part stores them, without making strings of them.
    const QByteArrayView reference = part.attributeBytes("r");
    // A valid reference overrides the row and makes the cell inside. An unreadable reference puts
    // the cell outside and leaves column as it was, so the next cell without a reference follows
    // the last good one.
    bool inside = row >= 0 && row < kMaxRows;
    if (reference.isNull()) {
        ++column;
    } else if (const auto position = parseCellReference(reference)) {
        row = position->row;
        column = position->column;
        inside = true;
    } else {
        inside = false;
    }
    inside = inside && column < kMaxColumns;
    const QByteArrayView style = part.attributeBytes("s");
    // Style indices are clamped to 0..2^24; slot() sends any index past cellXfs to the default
    // format.
    const int xf = style.isNull() ? 0 : int(std::clamp<qint64>(parseXmlInteger(style).value_or(0), 0, 1 << 24));
    // The type's view would not outlast the next token.
    enum class Type { Number, Shared, Inline, Formula, Boolean, Error, Date } type = Type::Number;
    // Any other t value, or none, reads the cell as a number.
    if (const QByteArrayView t = part.attributeBytes("t"); !t.isNull()) {
        if (t == "s")
            type = Type::Shared;
        else if (t == "inlineStr")
            type = Type::Inline;
        else if (t == "str")
            type = Type::Formula;
        else if (t == "b")
            type = Type::Boolean;
        else if (t == "e")
            type = Type::Error;
        else if (t == "d")
            type = Type::Date;
    }

    // m_value is a buffer reused across cells; the value's bytes are copied into it because the
    // view from textBytes would not outlast the next token. If a cell has several <v> elements,
    // the last wins.
    m_value.clear();
    bool hasValue = false;
    std::optional<RichString> inlineString;
    while (part.next() && !(part.isEnd() && part.isLocal('c'))) {
        if (!part.isStart())
            continue;
        if (part.isLocal('v')) {
            const QByteArrayView text = part.textBytes();
            m_value.assign(text.data(), size_t(text.size()));
            hasValue = true;
        } else if (part.localBytes() == "is") {
            inlineString = readRichString(part);
        } else {
            part.skipElement(); // f, extLst
        }
    }
    // Cells outside the sheet are still read to their end tag so the part stays in step; they are
    // only counted for the warning in finish().
    if (!inside) {
        ++m_cellsOutside;
        return;
    }
    const QByteArrayView value(m_value.data(), qsizetype(m_value.size()));
    // An <is> without a <v> is taken as an inline string even if t says otherwise; t="inlineStr"
    // without <is> gives empty text.
    if (type == Type::Inline || (inlineString && !hasValue)) {
        const RichString string = inlineString.value_or(RichString());
        if (Cell *cell = appendCell(row, column, xf, ValueKind::Text)) {
            numfmt::FormattedValue shown = slot(xf).numberFormat->formatText(string.text);
            cell->text = std::move(shown.text);
            cell->formatColour = shown.colour;
            // -1: inline strings have no shared index, so their runs are never shared between
            // cells.
            setRuns(*cell, string, -1);
        }
        return;
    }
    if (!hasValue) {
        // A cell with a style and no value formats an empty cell.
        if (xf != 0)
            appendCell(row, column, xf, ValueKind::Empty);
        return;
    }
    // The index must be the whole trimmed value in digits. Anything else, or an index past the
    // table, throws, and the whole read fails.
    if (type == Type::Shared) {
        qint64 parsed = -1;
        const QByteArrayView digits = value.trimmed();
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        const std::optional<qint64> index =
            error == std::errc() && end == digits.data() + digits.size() && !digits.isEmpty() ? std::optional(parsed)
                                                                                              : std::nullopt;
        if (!index || *index < 0 || *index >= qint64(m_strings.size()))
            throw model::Error(model::ErrorCode::DamagedWorkbook, {},
                               QStringLiteral("%1, cell %2: shared string %3 of %4.")
                                   .arg(m_partName, cellName(row, column), QString::fromUtf8(value))
                                   .arg(m_strings.size()));
        const RichString &string = m_strings[size_t(*index)];
        if (Cell *cell = appendCell(row, column, xf, ValueKind::Text)) {
            numfmt::FormattedValue shown = slot(xf).numberFormat->formatText(string.text);
            cell->text = std::move(shown.text);
            cell->formatColour = shown.colour;
            // The index is passed so that every cell showing this shared string in the same format
            // can share one run list.
            setRuns(*cell, string, *index);
        }
    } else if (type == Type::Formula) {
        if (Cell *cell = appendCell(row, column, xf, ValueKind::Text)) {
            numfmt::FormattedValue shown = slot(xf).numberFormat->formatText(unescapeXstring(QString::fromUtf8(value)));
            cell->text = std::move(shown.text);
            cell->formatColour = shown.colour;
        }
    } else if (type == Type::Boolean) {
        if (Cell *cell = appendCell(row, column, xf, ValueKind::Boolean)) {
            const QByteArrayView trimmedValue = value.trimmed();
            // Only "1" and "true" count as true; any other value is false.
            const bool truth = trimmedValue == "1" || trimmedValue == "true";
            cell->number = truth ? 1 : 0;
            cell->text = truth ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
    } else if (type == Type::Error) {
        if (Cell *cell = appendCell(row, column, xf, ValueKind::Error)) {
            // The trimmed text is kept as shown; its code comes from errorCode.
            cell->text = QString::fromUtf8(value.trimmed());
            cell->number = errorCode(cell->text);
        }
    } else {
        // A date cell whose value already parses as a number is taken as a serial; only otherwise
        // is it read as ISO 8601.
        std::optional<double> number = parseXmlDouble(value);
        if (!number && type == Type::Date)
            number = isoDateSerial(QString::fromUtf8(value.trimmed()), m_date1904);
        // An unreadable or infinite number counts as no value: only a styled cell is kept, as
        // empty.
        if (!number || !std::isfinite(*number)) {
            if (xf != 0)
                appendCell(row, column, xf, ValueKind::Empty);
            return;
        }
        if (Cell *cell = appendCell(row, column, xf, ValueKind::Number)) {
            const XfSlot &numberSlot = slot(xf);
            cell->number = *number;
            // For a plain number in General whose stored text is already what General shows, that
            // text is used as it is and formatting is skipped; a date cell always goes through the
            // format.
            if (numberSlot.general && type == Type::Number && isGeneralText(value)) {
                cell->text = QString::fromLatin1(value);
            } else {
                numfmt::FormattedValue shown = numberSlot.texts->format(*number, m_date1904);
                cell->text = std::move(shown.text);
                cell->formatColour = shown.colour;
            }
        }
    }
}

void WorksheetReader::readColumns(XmlPart &part)
{
    while (part.next() && !part.isEnd(u"cols")) {
        if (!part.isStart(u"col"))
            continue;
        ColumnInfo info;
        // min and max count from 1 and are clamped before becoming 0-based. max defaults to min:
        // min="3" alone gives first = last = 2. A range with min past max is dropped.
        info.first = int(std::clamp<qint64>(part.integer(u"min").value_or(1), 1, kMaxColumns)) - 1;
        info.last = int(std::clamp<qint64>(part.integer(u"max").value_or(info.first + 1), 1, kMaxColumns)) - 1;
        if (const auto width = part.number(u"width"); width && *width >= 0 && *width <= 255)
            info.width = width;
        info.hidden = part.flag(u"hidden");
        // Style 0 is the default format, so only positive styles are kept.
        if (const auto style = part.integer(u"style"); style && *style > 0)
            info.xf = int(std::min<qint64>(*style, 1 << 24));
        if (info.first <= info.last)
            m_columns.push_back(info);
    }
}

void WorksheetReader::readSheetView(XmlPart &part)
{
    // Only the first sheetView counts; later ones are skipped whole.
    if (!m_firstView) {
        part.skipElement();
        return;
    }
    m_firstView = false;
    m_sheet.showGridLines = part.flag(u"showGridLines", true);
    // Applied in finish(), once all cells are known.
    m_showZeros = part.flag(u"showZeros", true);
    while (part.next() && !part.isEnd(u"sheetView")) {
        if (!part.isStart(u"pane"))
            continue;
        const QStringView state = part.attribute(u"state");
        if (state == u"frozen" || state == u"frozenSplit") {
            // xSplit and ySplit count the frozen columns and rows; negative values become 0.
            m_sheet.frozenColumns = int(std::clamp(part.number(u"xSplit").value_or(0), 0.0, double(kMaxColumns)));
            m_sheet.frozenRows = int(std::clamp(part.number(u"ySplit").value_or(0), 0.0, double(kMaxRows)));
        }
    }
}

void WorksheetReader::readPageSetup(XmlPart &part)
{
    model::PageSetup &setup = m_sheet.pageSetup;
    // Paper codes from 1 to 65535 are kept; any other value leaves the setup's paper as it was.
    if (const auto paper = part.integer(u"paperSize"); paper && *paper > 0 && *paper < 0x10000)
        setup.paperCode = int(*paper);
    const QStringView orientation = part.attribute(u"orientation");
    if (orientation == u"portrait")
        setup.orientation = model::PageOrientation::Portrait;
    else if (orientation == u"landscape")
        setup.orientation = model::PageOrientation::Landscape;
    if (const auto scale = part.integer(u"scale"))
        setup.scalePercent = int(std::clamp<qint64>(*scale, 10, 400));
    // firstPageNumber counts only when useFirstPageNumber is set, and defaults to 1.
    if (part.flag(u"useFirstPageNumber"))
        setup.firstPageNumber = int(std::clamp<qint64>(part.integer(u"firstPageNumber").value_or(1), -32768, 32767));
    // Relies on pageSetUpPr having come before; fitToWidth or fitToHeight of 0 is kept as 0.
    if (m_fitToPage) {
        model::FitToPages fit;
        fit.wide = int(std::clamp<qint64>(part.integer(u"fitToWidth").value_or(1), 0, 32767));
        fit.tall = int(std::clamp<qint64>(part.integer(u"fitToHeight").value_or(1), 0, 32767));
        setup.fitTo = fit;
    }
    if (part.attribute(u"pageOrder") == u"overThenDown")
        setup.order = model::PageOrder::AcrossThenDown;
    // All settings are attributes; this consumes whatever the element holds.
    part.skipElement();
}

void WorksheetReader::readHeaderFooter(XmlPart &part)
{
    // The model prints one header and footer on every page: the odd pages'.
    while (part.next() && !part.isEnd(u"headerFooter")) {
        // If a header or footer element appears more than once, the last wins.
        if (part.isStart(u"oddHeader"))
            m_sheet.pageSetup.header = unescapeXstring(part.text());
        else if (part.isStart(u"oddFooter"))
            m_sheet.pageSetup.footer = unescapeXstring(part.text());
        else if (part.isStart())
            part.skipElement();
    }
}

void WorksheetReader::readHyperlink(XmlPart &part, const ZipArchive &archive)
{
    const auto range = parseRange(part.attribute(u"ref"));
    if (!range)
        return;
    model::Hyperlink link;
    link.range = *range;
    link.location = part.attribute(u"location").toString();
    link.tooltip = part.attribute(u"tooltip").toString();
    link.kind = model::Hyperlink::Kind::InWorkbook;
    // An address outside the workbook is the target of a relationship of
    // the sheet's part.
    if (const QStringView id = part.attribute(u"id"); !id.isEmpty()) {
        // The sheet's relationships are read only once, by the first hyperlink that needs them.
        if (!m_relationships)
            m_relationships = readRelationships(archive, m_partName);
        for (const Relationship &relationship : *m_relationships) {
            // Only a relationship with a matching id and type "hyperlink" gives the target.
            if (relationship.id != id || relationship.type != QLatin1String("hyperlink"))
                continue;
            link.target = relationship.target;
            const QString lower = link.target.trimmed().toLower();
            if (lower.startsWith(QLatin1String("mailto:")))
                link.kind = model::Hyperlink::Kind::Mail;
            else if (lower.startsWith(QLatin1String("file:")) || !lower.contains(QLatin1String("://")))
                link.kind = model::Hyperlink::Kind::File;
            else
                link.kind = model::Hyperlink::Kind::Web;
            break;
        }
    }
    // A link that found no target and has no location points nowhere and is dropped.
    if (link.kind == model::Hyperlink::Kind::InWorkbook && link.location.isEmpty())
        return;
    m_sheet.hyperlinks.push_back(std::move(link));
}

std::vector<int> WorksheetReader::readBreaks(XmlPart &part)
{
    // brk's id is the first row (column) of the new page, from 0.
    std::vector<int> breaks;
    // Copied, because the view of the element's name changes with each token.
    const QString element = part.local().toString();
    while (part.next() && !part.isEnd(element)) {
        if (!part.isStart(u"brk"))
            continue;
        const auto id = part.integer(u"id");
        // A break at 0, before the first row or column, means nothing and is dropped, as are ids
        // past the limit.
        if (id && *id > 0 && *id < kMaxRows && breaks.size() < size_t(kMaxRows))
            breaks.push_back(int(*id));
    }
    // Sorted and made unique, so duplicate breaks count once.
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    return breaks;
}

WorksheetReader::XfSlot &WorksheetReader::slot(int xf)
{
    // Indices past cellXfs fall on the last slot. For 5 XFs there are 6 slots, so XF 9 uses slot
    // 5, which copies slot 0.
    const size_t index = std::min<size_t>(size_t(xf), m_slots.size() - 1);
    XfSlot &slot = m_slots[index];
    // A negative format marks a slot not yet used. On first use, each XF adds its format to the
    // sheet, so the sheet's formats hold only those used, in order of first use.
    if (slot.format < 0) {
        if (index + 1 == m_slots.size()) {
            // A style index past cellXfs: the default format.
            slot = m_slots[0];
        } else {
            slot.format = int(m_sheet.formats.size());
            m_sheet.formats.push_back(m_styles.cellFormat(int(index)));
            slot.numberFormat = &m_styles.numberFormat(int(index));
            slot.texts = textCache(*slot.numberFormat);
            slot.general = slot.numberFormat->isGeneral();
        }
    }
    return slot;
}

WorksheetReader::TextCache *WorksheetReader::textCache(const numfmt::NumberFormat &format)
{
    // One cache per number format object, keyed by its address, so XFs that share a number format
    // share the formatted texts.
    std::unique_ptr<TextCache> &cache = m_textCaches[&format];
    if (!cache)
        cache = std::make_unique<TextCache>(format);
    return cache.get();
}

Cell *WorksheetReader::appendCell(int row, int column, int xf, ValueKind kind)
{
    // Rows are created up to the cell's row; rows before it that had no cells stay empty.
    if (size_t(row) >= m_sheet.rows.size())
        m_sheet.rows.resize(size_t(row) + 1);
    std::vector<Cell> &cells = m_sheet.rows[size_t(row)];
    // On moving to a new row, capacity is reserved for as many cells as the previous row had.
    if (row != m_currentRow) {
        if (m_currentRow >= 0 && cells.capacity() == 0 && size_t(m_currentRow) < m_sheet.rows.size())
            cells.reserve(m_sheet.rows[size_t(m_currentRow)].size());
        m_currentRow = row;
    }
    // A column not past the row's last cell marks the sheet for sortRows in finish().
    if (!cells.empty() && cells.back().column >= column)
        m_unsorted = true;
    // The pointer returned stays valid only until the next cell is appended to this row.
    Cell &cell = cells.emplace_back();
    cell.column = column;
    cell.kind = kind;
    cell.format = quint32(slot(xf).format);
    m_columnCount = std::max(m_columnCount, column + 1);
    return &cell;
}

void WorksheetReader::setRuns(Cell &cell, const RichString &string, qint64 sharedIndex)
{
    // Runs count characters of the text as stored: only a cell that shows
    // it as it is keeps them.
    if (string.runs.empty() || cell.text != string.text)
        return;
    // Shared string index times 2^24 plus the format: index 3 in format 2 gives 50331650, so one
    // shared string shown in one format builds its runs once.
    const qint64 key = sharedIndex >= 0 ? sharedIndex * (qint64(1) << 24) + cell.format : -1;
    if (key >= 0) {
        if (const auto it = m_richTextByKey.find(key); it != m_richTextByKey.end()) {
            cell.runs = it->second;
            return;
        }
    }
    const model::Font &cellFont = m_sheet.formats[cell.format].font;
    std::vector<model::TextRun> runs;
    for (const RunSpec &run : string.runs) {
        // Runs that start at or past the text's end, or not after the previous kept run, are
        // skipped.
        if (run.start >= string.text.size() || (!runs.empty() && run.start <= runs.back().start))
            continue;
        // A run's font is resolved against the cell's font; a run with no font uses the cell's
        // font itself.
        runs.push_back({run.start, run.font ? m_styles.font(*run.font, cellFont) : cellFont});
    }
    if (runs.empty())
        return;
    m_sheet.richTexts.push_back(std::move(runs));
    // Stored as the 1-based position in richTexts.
    cell.runs = quint32(m_sheet.richTexts.size());
    if (key >= 0)
        m_richTextByKey.emplace(key, cell.runs);
}

void WorksheetReader::sortRows()
{
    for (std::vector<Cell> &cells : m_sheet.rows) {
        // With <= as the comparator, this passes only rows whose columns strictly increase, so
        // rows with duplicate columns are sorted too.
        if (std::is_sorted(cells.begin(), cells.end(),
                           [](const Cell &a, const Cell &b) { return a.column <= b.column; }))
            continue;
        // A stable sort keeps cells of one column in file order, so the loop below keeps the later
        // one.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.column < b.column; });
        // Two cells at one place: the later one wins.
        std::vector<Cell> unique;
        unique.reserve(cells.size());
        for (Cell &cell : cells) {
            if (!unique.empty() && unique.back().column == cell.column)
                unique.back() = std::move(cell);
            else
                unique.push_back(std::move(cell));
        }
        cells = std::move(unique);
    }
}

void WorksheetReader::setColumnLayout()
{
    // Column layout covers only columns up to columnCount; col entries beyond it are cut off or
    // ignored.
    const int columnCount = m_sheet.columnCount;
    const int digitWidth = xls::maxDigitWidth(m_sheet.defaultFont);
    // defaultColWidth counts characters with the padding, as a col's width
    // does; baseColWidth whole characters without it (as DefColWidth).
    const int defaultWidth = m_defaultColumnWidth
                                 ? xls::columnWidthPixels(int(std::lround(*m_defaultColumnWidth * 256)), digitWidth)
                                 : xls::defaultColumnWidthPixels(m_baseColumnWidth, digitWidth);
    m_sheet.defaultColumnWidthTwips = defaultWidth * xls::kTwipsPerPixel;
    m_sheet.columnLimit = kMaxColumns;
    m_sheet.columnWidthsTwips.assign(size_t(columnCount), defaultWidth * xls::kTwipsPerPixel);
    m_sheet.columnHidden.assign(size_t(columnCount), false);
    for (const ColumnInfo &info : m_columns) {
        const int last = std::min(info.last, columnCount - 1);
        if (info.first > last)
            continue;
        std::optional<quint32> format;
        if (info.xf) {
            if (const int slotFormat = slot(*info.xf).format; slotFormat != 0) {
                format = quint32(slotFormat);
                // columnFormats is sized only when some col has a format other than the default.
                m_sheet.columnFormats.resize(size_t(columnCount));
            }
        }
        for (int column = info.first; column <= last; ++column) {
            if (info.width)
                m_sheet.columnWidthsTwips[size_t(column)] =
                    xls::columnWidthPixels(int(std::lround(*info.width * 256)), digitWidth) * xls::kTwipsPerPixel;
            // A width of 0 hides the column too.
            m_sheet.columnHidden[size_t(column)] = info.hidden || (info.width && *info.width == 0);
            if (format)
                m_sheet.columnFormats[size_t(column)] = format;
        }
    }
}

void WorksheetReader::setRowLayout()
{
    const int rowCount = m_sheet.rowCount;
    // The default height is taken in points and converted to twips: 15 points is 300. Without a
    // usable value, it comes from the default font.
    const int defaultHeight = m_defaultRowHeight && *m_defaultRowHeight > 0 && *m_defaultRowHeight <= 409.5
                                  ? int(std::lround(*m_defaultRowHeight * 20))
                                  : xls::defaultRowHeightTwips(m_sheet.defaultFont);
    m_sheet.rowHeightsTwips.assign(size_t(rowCount), defaultHeight);
    m_sheet.rowHidden.assign(size_t(rowCount), m_rowsHiddenByDefault);
    for (const RowInfo &row : m_rows) {
        // Row entries past the last row with cells or a merge are dropped.
        if (row.row >= rowCount)
            continue;
        const auto at = size_t(row.row);
        if (row.heightPoints)
            m_sheet.rowHeightsTwips[at] = int(std::lround(*row.heightPoints * 20));
        m_sheet.rowHidden[at] = row.hidden || (row.heightPoints && *row.heightPoints == 0);
        if (row.xf) {
            // rowFormats is sized only when some row has a format.
            m_sheet.rowFormats.resize(size_t(rowCount));
            m_sheet.rowFormats[at] = quint32(slot(*row.xf).format);
        }
    }
}

void WorksheetReader::finish()
{
    // Only a count is reported; the cells themselves were never stored.
    if (m_cellsOutside > 0)
        qCWarning(lcXlsx) << m_cellsOutside << "cells outside the sheet's 1,048,576 rows and 16,384 columns left out";
    if (m_unsorted)
        sortRows();
    // Trailing rows without cells do not count; merged ranges can still stretch the sheet past the
    // last cell.
    int rowCount = int(m_sheet.rows.size());
    while (rowCount > 0 && m_sheet.rows[size_t(rowCount - 1)].empty())
        --rowCount;
    int columnCount = m_columnCount;
    for (const model::MergedRange &range : m_merged) {
        rowCount = std::max(rowCount, range.lastRow + 1);
        columnCount = std::max(columnCount, range.lastColumn + 1);
    }
    // The row list is resized to match, which can add empty rows for merges.
    m_sheet.rows.resize(size_t(rowCount));
    m_sheet.rowCount = rowCount;
    m_sheet.columnCount = columnCount;
    m_sheet.merged = std::move(m_merged);
    setColumnLayout();
    setRowLayout();
    // Zero numbers lose their shown text but keep their value.
    if (!m_showZeros) {
        for (std::vector<Cell> &cells : m_sheet.rows) {
            for (Cell &cell : cells) {
                if (cell.kind == ValueKind::Number && cell.number == 0)
                    cell.text.clear();
            }
        }
    }
}

} // namespace quillary::readers::xlsx
