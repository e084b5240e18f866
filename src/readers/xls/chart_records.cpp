/*
 * Reads a chart's BIFF records into a chart model, then fills its series from worksheet cells.
 * ChartReader takes each record through onRecord and keeps a stack of open Begin/End blocks, each
 * keyed by the record just before its Begin. Cursor fields for the current series, point, axis,
 * axis line, group, frame, axes side and pending text send each format record to what it
 * describes. finish() commits any pending text, makes sure one group exists, maps each series'
 * group order to a group index and returns ChartRecords. resolveChart then reads values,
 * categories, bubble sizes, names and linked titles through CellSource, falls back to the values
 * cached in the chart records, and adds notes for what cannot be drawn as asked.
 */
#include "readers/xls/chart_records.h"

#include "model/error.h"
#include "model/sheet.h"
#include "readers/xls/biff_cursor.h"
#include "readers/xls/format_table.h"
#include "readers/xls/palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillary::readers::xls {

namespace {

// The chart records this reader knows, by their type numbers.
enum ChartRecordId : quint16 {
    Units = 0x1001,
    ChartRecord = 0x1002,
    Series = 0x1003,
    DataFormat = 0x1006,
    LineFormat = 0x1007,
    MarkerFormat = 0x1009,
    AreaFormat = 0x100A,
    PieFormat = 0x100B,
    AttachedLabel = 0x100C,
    SeriesText = 0x100D,
    ChartFormat = 0x1014,
    Legend = 0x1015,
    Bar = 0x1017,
    Line = 0x1018,
    Pie = 0x1019,
    Area = 0x101A,
    Scatter = 0x101B,
    Axis = 0x101D,
    Tick = 0x101E,
    ValueRange = 0x101F,
    CatSerRange = 0x1020,
    AxisLine = 0x1021,
    DefaultText = 0x1024,
    Text = 0x1025,
    FontX = 0x1026,
    ObjectLink = 0x1027,
    Frame = 0x1032,
    Begin = 0x1033,
    End = 0x1034,
    PlotArea = 0x1035,
    Chart3d = 0x103A,
    Radar = 0x103E,
    Surf = 0x103F,
    RadarArea = 0x1040,
    AxisParent = 0x1041,
    ShtProps = 0x1044,
    SerToCrt = 0x1045,
    AxesUsed = 0x1046,
    IFmtRecord = 0x104E,
    Pos = 0x104F,
    AlRuns = 0x1050,
    Brai = 0x1051,
    SerFmt = 0x105D,
    SIIndex = 0x1065,
    // Cell records that carry a chart's own values after SIIndex.
    ValueNumber = 0x0203,
    ValueLabel = 0x0204,
    ValueBlank = 0x0201,
};

// Converts a 16.16 fixed-point value, read as signed: 0x00018000 gives 98304 / 65536 = 1.5.
double fixed16(quint32 value)
{
    return qint32(value) / 65536.0;
}

// The first stored byte moves to bits 16–23 and the third to bits 0–7, and the top byte is
// dropped: stored 0x00332211 becomes 0x112233.
model::ChartRgb rgbOf(quint32 value)
{
    // Stored as red, green, blue, reserved.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// Type numbers 6 and 7 both map to Dash, and any number above 9 falls back to Square.
model::ChartMarker markerOf(quint16 imk)
{
    switch (imk) {
    case 0: return model::ChartMarker::None;
    case 1: return model::ChartMarker::Square;
    case 2: return model::ChartMarker::Diamond;
    case 3: return model::ChartMarker::Triangle;
    case 4: return model::ChartMarker::X;
    case 5: return model::ChartMarker::Star;
    case 6: return model::ChartMarker::Dash; // short bar
    case 7: return model::ChartMarker::Dash; // long bar
    case 8: return model::ChartMarker::Circle;
    case 9: return model::ChartMarker::Plus;
    default: return model::ChartMarker::Square;
    }
}

} // namespace

// Holds references to the format table, palette and formula context, so these must outlive the
// reader. The chart's base font is font 0; Text records start from it.
ChartReader::ChartReader(const FormatTable &formats, const Palette &palette, const FormulaContext &formulas)
    : m_formats(formats), m_palette(palette), m_formulaContext(formulas)
{
    m_result.chart.font = font(0);
}

model::ChartFont ChartReader::font(int index) const
{
    const model::Font f = m_formats.font(index);
    return {f.name, f.sizePoints, f.bold, f.italic, f.colour};
}

// Notes are kept unique by text and capped at 32, so a fault repeated in many records adds one
// note, and distinct notes past the 32nd are dropped.
void ChartReader::note(const QString &text)
{
    if (!m_result.chart.notes.contains(text) && m_result.chart.notes.size() < 32)
        m_result.chart.notes.append(text);
}

// A model::Error thrown while decoding one record turns into a note and only that record is lost;
// reading goes on with the next one.
void ChartReader::onRecord(const BiffRecord &record)
{
    try {
        this->record(record);
    } catch (const model::Error &error) {
        note(QStringLiteral("A damaged chart record was left out (%1).").arg(error.detail()));
    }
    // Set after record() runs, even when it threw, because begin() and the Frame case need the id
    // of the record before the current one.
    m_last = record.id();
}

// True if any open block, at any depth, was opened after a record with this id; a linear search of
// the stack.
bool ChartReader::inside(quint16 id) const
{
    return std::find(m_stack.begin(), m_stack.end(), id) != m_stack.end();
}

// Pushes the id of the record just before this Begin, so the stack holds owners such as Series or
// Axis. Once the stack reaches kMaxDepth, this Begin and every Begin inside it only raise
// m_ignoredDepth, so their matching Ends are used up without touching the stack.
void ChartReader::begin()
{
    if (m_ignoredDepth > 0 || m_stack.size() >= size_t(kMaxDepth)) {
        ++m_ignoredDepth;
        if (!m_tooDeep)
            note(QStringLiteral("Chart records nested more than %1 deep were left out.").arg(kMaxDepth));
        m_tooDeep = true;
        return;
    }
    m_stack.push_back(m_last);
}

// An End with no open block adds one note and is otherwise ignored. Closing a block resets the
// cursor its owner set, so records after it no longer reach that series, point, axis, group or
// frame.
void ChartReader::end()
{
    if (m_ignoredDepth > 0) {
        --m_ignoredDepth;
        return;
    }
    if (m_stack.empty()) {
        if (!m_outOfOrder)
            note(QStringLiteral("The chart's records are out of order; it is drawn as far as they allow."));
        m_outOfOrder = true;
        return;
    }
    const quint16 closed = m_stack.back();
    m_stack.pop_back();
    switch (closed) {
    case Series: m_series = -1; break;
    // -2 means no DataFormat is open, unlike -1, which means the whole series.
    case DataFormat: m_pointFormat = -2; break;
    case AxisParent: m_secondary = 0; break;
    case Axis:
        m_axis = -1;
        m_axisLine = -1;
        break;
    case ChartFormat: m_group = -1; break;
    // Closing a Text block commits the pending text.
    case Text: finishText(); break;
    case Frame: m_frame = 0; break;
    default: break;
    }
}

model::ChartAxes &ChartReader::currentAxes()
{
    // Only m_secondary == 1 selects the secondary axes.
    return m_secondary ? m_result.chart.secondary : m_result.chart.primary;
}

// m_axis 0 is the category axis and 1 the value axis; any other value, including -1 outside an
// Axis block, gives nullptr, so axis records are dropped.
model::ChartAxis *ChartReader::currentAxis()
{
    if (m_axis == 0)
        return &currentAxes().category;
    if (m_axis == 1)
        return &currentAxes().value;
    return nullptr;
}

// With no valid open ChartFormat, the last group is used, created if there are none, so a chart
// type record outside a ChartFormat still lands in a group.
model::ChartGroup &ChartReader::currentGroup()
{
    std::vector<model::ChartGroup> &groups = m_result.chart.groups;
    if (m_group < 0 || size_t(m_group) >= groups.size()) {
        if (groups.empty())
            groups.emplace_back();
        return groups.back();
    }
    return groups[size_t(m_group)];
}

// Returns where format records write: the series' own format for a whole-series DataFormat (-1),
// or the entry for the open point number.
model::ChartSeriesFormat *ChartReader::currentFormat()
{
    // m_series is -1 outside a Series block and for series past kMaxSeries.
    if (m_series < 0 || m_pointFormat == -2)
        return nullptr;
    model::ChartSeries &series = m_result.chart.series[size_t(m_series)];
    if (m_pointFormat == -1)
        return &series.format;
    for (auto &[point, format] : series.pointFormats) {
        if (point == m_pointFormat)
            return &format;
    }
    // Once kMaxPoints point entries exist, a new point gets nullptr and its format records are
    // dropped.
    if (series.pointFormats.size() >= size_t(kMaxPoints))
        return nullptr;
    // A new point entry starts as a copy of the series format at this moment, so later
    // series-level records do not reach it.
    series.pointFormats.emplace_back(m_pointFormat, series.format);
    return &series.pointFormats.back().second;
}

// Commits the pending text once. Text inside a Legend block only sets the legend font. Otherwise
// ObjectLink 1 targets the chart title, 2 the value axis title and 3 the category axis title; any
// other link discards the text.
void ChartReader::finishText()
{
    if (!m_text)
        return;
    // Moved out and cleared first, so the pending text is committed only once.
    TextBlock text = std::move(*m_text);
    m_text.reset();
    if (text.deleted)
        return;
    model::ChartText *target = nullptr;
    if (inside(Legend)) {
        m_result.chart.legend.font = text.font;
        return;
    }
    switch (text.link) {
    case 1: target = &m_result.chart.title; break;
    case 2: target = &currentAxes().value.title; break;
    case 3: target = &currentAxes().category.title; break;
    default: return;
    }
    target->text = text.text;
    target->font = text.font;
    target->rotation = text.rotation;
    // A chart title with neither text nor a cell reference marks the title as automatic;
    // resolveChart fills it from a lone series' name.
    if (text.link == 1 && text.text.isEmpty() && text.reference.empty())
        m_result.automaticTitle = true;
    // The axes side is captured now, while m_secondary still holds the open AxisParent's value.
    if (text.text.isEmpty() && !text.reference.empty()) {
        // A title linked to a cell: resolved with the series data.
        m_titleSources.push_back({text.link, m_secondary == 1, std::move(text.reference)});
    }
}

void ChartReader::record(const BiffRecord &record)
{
    // The cursor reads fields in order, so each skip stands for fields placed before the ones
    // read.
    BiffCursor in(record);
    model::Chart &chart = m_result.chart;
    switch (record.id()) {
    case Begin: begin(); return;
    case End: end(); return;
    case ChartRecord:
        // Width and height follow 8 skipped bytes, as 16.16 fixed-point values.
        in.skip(8);
        chart.widthPoints = fixed16(in.readU32());
        chart.heightPoints = fixed16(in.readU32());
        return;
    case Series: {
        // Series past kMaxSeries get m_series = -1, so their records have nowhere to go.
        if (int(chart.series.size()) >= kMaxSeries) {
            if (!m_tooManySeries)
                note(QStringLiteral("The chart has more than %1 series; those past it are left out.").arg(kMaxSeries));
            m_tooManySeries = true;
            m_series = -1;
            return;
        }
        chart.series.emplace_back();
        // Sources are kept parallel to chart.series, so one index selects both here and in
        // resolveChart.
        m_result.sources.emplace_back();
        m_series = int(chart.series.size()) - 1;
        return;
    }
    // Formula tokens are parsed only when type is 2 and the size is non-zero; otherwise tokens
    // stays empty. Inside a pending Text the reference goes to that text whatever its id;
    // otherwise the id chooses the series name (0), values (1), categories (2) or bubble sizes
    // (3).
    case Brai: {
        const quint8 id = in.readU8();
        const quint8 type = in.readU8();
        in.skip(4); // flags, ifmt
        const quint16 size = in.readU16();
        model::FormulaTokens tokens;
        if (type == 2 && size > 0)
            tokens = readFormulaTokens(in, size, m_formulaContext);
        if (m_text) {
            m_text->reference = std::move(tokens);
            return;
        }
        if (m_series < 0 || !inside(Series))
            return;
        ChartSeriesSource &source = m_result.sources[size_t(m_series)];
        switch (id) {
        case 0:
            source.name = std::move(tokens);
            // Type 1 marks the name as literal, so resolveChart keeps the SeriesText name and
            // reads no cells for it.
            source.literalName = type == 1;
            break;
        case 1: source.values = std::move(tokens); break;
        case 2: source.categories = std::move(tokens); break;
        case 3: source.bubbleSizes = std::move(tokens); break;
        default: break;
        }
        return;
    }
    case SeriesText: {
        // The string follows 2 skipped bytes; it goes to the pending text if there is one, else to
        // the open series' name.
        in.skip(2);
        const QString text = in.readShortXLUnicodeString(CutString::Keep);
        if (m_text)
            m_text->text = text;
        else if (m_series >= 0 && inside(Series))
            chart.series[size_t(m_series)].name = text;
        return;
    }
    case SerToCrt:
        if (m_series >= 0 && inside(Series))
            chart.series[size_t(m_series)].group = in.readU16(); // mapped to groups in finish()
        return;
    case DataFormat: {
        const quint16 point = in.readU16();
        // A DataFormat outside a Series leaves m_pointFormat as it was, so no series format is
        // written.
        if (!inside(Series))
            return; // a chart group's default format
        // 0xFFFF means the whole series (-1). Point numbers are capped at kMaxPoints, so every
        // higher point shares the entry numbered kMaxPoints.
        m_pointFormat = point == 0xFFFF ? -1 : std::min<int>(point, kMaxPoints);
        return;
    }
    // Pattern 5 hides the line and patterns 1 to 4 mark it dashed. A weight of -1 or less gives
    // 0.25 pt, 0 gives 0.75, 1 gives 1.5 and anything larger 2.25. The target is chosen in order:
    // series or point format, then the axis by m_axisLine, then the chart area frame (1), then the
    // plot area frame (2).
    case LineFormat: {
        model::ChartLine line;
        line.colour = rgbOf(in.readU32());
        const quint16 pattern = in.readU16();
        const qint16 weight = in.readI16();
        const quint16 flags = in.readU16();
        line.automatic = flags & 0x0001;
        line.shown = pattern != 5;
        line.dashed = pattern >= 1 && pattern <= 4;
        line.widthPoints = weight <= -1 ? 0.25 : weight == 0 ? 0.75 : weight == 1 ? 1.5 : 2.25;
        if (model::ChartSeriesFormat *format = currentFormat()) {
            format->line = line;
        } else if (model::ChartAxis *axis = currentAxis()) {
            if (m_axisLine == 0) {
                axis->line = line;
                // The axis line shows only when the pattern is not 5 and bit 0x0004 is set.
                axis->line.shown = line.shown && (flags & 0x0004); // fAxisOn
            } else if (m_axisLine == 1) {
                axis->gridline = line;
                axis->majorGridlines = line.shown;
            } else if (m_axisLine == 2) {
                // For minor gridlines only whether they show is kept, not their style.
                axis->minorGridlines = line.shown;
            }
        } else if (m_frame == 1) {
            chart.chartAreaBorder = line;
        } else if (m_frame == 2) {
            chart.plotAreaBorder = line;
        }
        return;
    }
    // Pattern 0 means no fill. The target order matches LineFormat, except that axes are never a
    // target.
    case AreaFormat: {
        model::ChartFill fill;
        fill.colour = rgbOf(in.readU32());
        in.skip(4);
        const quint16 pattern = in.readU16();
        const quint16 flags = in.readU16();
        fill.automatic = flags & 0x0001;
        fill.shown = pattern != 0;
        if (model::ChartSeriesFormat *format = currentFormat())
            format->fill = fill;
        else if (m_frame == 1)
            chart.chartArea = fill;
        else if (m_frame == 2)
            chart.plotArea = fill;
        return;
    }
    // Only series and point formats take markers.
    case MarkerFormat: {
        model::ChartSeriesFormat *format = currentFormat();
        if (!format)
            return;
        const quint32 fore = in.readU32();
        const quint32 back = in.readU32();
        const quint16 type = in.readU16();
        const quint16 flags = in.readU16();
        in.skip(4);
        // Size is in twentieths of a point; a record too short to hold it gives 100, which is 5
        // points. The clamp keeps 2 to 72 points, so 20 becomes 2.0.
        const quint32 size = in.atEnd() ? 100 : in.readU32();
        format->markerAutomatic = flags & 0x0001;
        format->marker = markerOf(type);
        format->markerColourAutomatic = flags & 0x0001;
        // Bit 0x0020 picks the first colour read, otherwise the second.
        format->markerColour = rgbOf((flags & 0x0020) ? fore : back);
        format->markerSizePoints = std::clamp(size / 20.0, 2.0, 72.0);
        return;
    }
    case PieFormat:
        if (model::ChartSeriesFormat *format = currentFormat())
            format->explosionPercent = std::clamp<int>(in.readU16(), 0, 400);
        return;
    case SerFmt:
        if (model::ChartSeriesFormat *format = currentFormat())
            format->smooth = in.readU16() & 0x0001;
        return;
    // Labels are read only for a whole-series DataFormat; per-point labels are ignored.
    case AttachedLabel:
        if (m_series >= 0 && m_pointFormat == -1) {
            const quint16 flags = in.readU16();
            model::ChartDataLabels &labels = chart.series[size_t(m_series)].labels;
            labels.value = flags & 0x0001;
            // Either 0x0002 or 0x0004 turns percent on, and either 0x0004 or 0x0010 turns category
            // on, so bit 0x0004 sets both.
            labels.percent = flags & 0x0006;
            labels.category = flags & 0x0014;
            labels.seriesName = flags & 0x0040;
        }
        return;
    case ChartFormat: {
        // Past kMaxGroups, m_group becomes -1 and later type records fall to the last group
        // through currentGroup().
        if (int(chart.groups.size()) >= kMaxGroups) {
            m_group = -1;
            return;
        }
        in.skip(16);
        const quint16 flags = in.readU16();
        const quint16 order = in.readU16();
        chart.groups.emplace_back();
        m_group = int(chart.groups.size()) - 1;
        chart.groups.back().varyColours = flags & 0x0001;
        chart.groups.back().secondaryAxes = m_secondary == 1;
        // Maps the order number to the new index for finish(); emplace keeps the first group for a
        // repeated order.
        m_groupByOrder.emplace(order, m_group);
        return;
    }
    case Bar: {
        model::ChartGroup &group = currentGroup();
        group.type = model::ChartType::Bar;
        // Overlap is clamped to -100–100 and gap to 0–500.
        group.overlapPercent = std::clamp<int>(in.readI16(), -100, 100);
        group.gapPercent = std::clamp<int>(in.readU16(), 0, 500);
        const quint16 flags = in.readU16();
        group.horizontal = flags & 0x0001;
        // Bit 0x0004 (percent) wins over 0x0002 (stacked).
        group.stacking = (flags & 0x0004)   ? model::ChartStacking::Percent
                         : (flags & 0x0002) ? model::ChartStacking::Stacked
                                            : model::ChartStacking::None;
        return;
    }
    case Line:
    case Area: {
        model::ChartGroup &group = currentGroup();
        group.type = record.id() == Line ? model::ChartType::Line : model::ChartType::Area;
        const quint16 flags = in.readU16();
        // For Line and Area the bits differ from Bar: 0x0002 is percent and wins over 0x0001,
        // stacked.
        group.stacking = (flags & 0x0002)   ? model::ChartStacking::Percent
                         : (flags & 0x0001) ? model::ChartStacking::Stacked
                                            : model::ChartStacking::None;
        return;
    }
    case Pie: {
        model::ChartGroup &group = currentGroup();
        group.type = model::ChartType::Pie;
        // The first slice angle wraps at 360, so 450 gives 90; the hole is clamped to 0–90
        // percent.
        group.firstSliceAngle = in.readU16() % 360;
        group.holePercent = std::clamp<int>(in.readU16(), 0, 90);
        return;
    }
    case Scatter: {
        model::ChartGroup &group = currentGroup();
        in.skip(4);
        const quint16 flags = in.readU16();
        // Bit 0 turns a scatter group into a bubble group.
        group.type = (flags & 0x0001) ? model::ChartType::Bubble : model::ChartType::Scatter;
        return;
    }
    case Radar:
    case RadarArea:
        currentGroup().type = model::ChartType::Radar;
        currentGroup().filledRadar = record.id() == RadarArea;
        return;
    case Surf:
        currentGroup().type = model::ChartType::Surface;
        note(QStringLiteral("A surface chart is drawn as lines."));
        return;
    case Chart3d:
        chart.threeD = true;
        note(QStringLiteral("A 3-D chart is drawn flat, in its 2-D form."));
        return;
    // Any Legend record shows the legend. Types 3, 5 and above fall to Right.
    case Legend: {
        in.skip(16);
        const quint8 type = in.readU8();
        chart.legend.shown = true;
        switch (type) {
        case 0: chart.legend.position = model::LegendPosition::Bottom; break;
        case 1: chart.legend.position = model::LegendPosition::Corner; break;
        case 2: chart.legend.position = model::LegendPosition::Top; break;
        case 4: chart.legend.position = model::LegendPosition::Left; break;
        default: chart.legend.position = model::LegendPosition::Right; break;
        }
        return;
    }
    // Only the value 1 selects the secondary axes; any other value selects the primary.
    case AxisParent: m_secondary = in.readU16() == 1 ? 1 : 0; return;
    case Axis: {
        // Kept as read, so axis types other than 0 and 1 leave currentAxis() null.
        m_axis = in.readU16();
        if (model::ChartAxis *axis = currentAxis())
            axis->present = true;
        return;
    }
    case Tick:
        if (model::ChartAxis *axis = currentAxis()) {
            in.skip(2);
            axis->labels = in.readU8() != 0;
        }
        return;
    case ValueRange:
        // Bits 0x0001, 0x0002 and 0x0004 mark the minimum, maximum and major unit as automatic. A
        // value is used only when its bit is clear and it is finite, and the major unit must also
        // be positive; otherwise the scale keeps what it had.
        if (model::ChartAxis *axis = currentAxis()) {
            const double minimum = in.readF64();
            const double maximum = in.readF64();
            const double major = in.readF64();
            in.skip(16);
            const quint16 flags = in.readU16();
            model::ChartValueScale &scale = axis->scale;
            if (!(flags & 0x0001) && std::isfinite(minimum))
                scale.minimum = minimum;
            if (!(flags & 0x0002) && std::isfinite(maximum))
                scale.maximum = maximum;
            if (!(flags & 0x0004) && std::isfinite(major) && major > 0)
                scale.majorUnit = major;
            scale.logarithmic = flags & 0x0020;
            scale.reversed = flags & 0x0040;
        }
        return;
    case CatSerRange:
        if (model::ChartAxis *axis = currentAxis()) {
            in.skip(6);
            const quint16 flags = in.readU16();
            axis->between = flags & 0x0001;
            axis->reversed = flags & 0x0004;
        }
        return;
    // Tells the next LineFormat which line it describes; Axis closing resets it to -1.
    case AxisLine: m_axisLine = in.readU16(); return;
    case IFmtRecord:
        if (model::ChartAxis *axis = currentAxis())
            axis->numberFormat = m_formats.formatCode(in.readU16());
        return;
    // A Frame whose owner() is the chart record, outside a text, is the chart area; a Frame right
    // after PlotArea is the plot area. Other frames leave m_frame unchanged.
    case Frame:
        if (owner() == ChartRecord && !m_text)
            m_frame = 1;
        else if (m_last == PlotArea)
            m_frame = 2;
        return;
    // A pending text with no Begin block of its own is committed before the new one starts.
    case Text: {
        if (m_text)
            finishText(); // a Text without a Begin block of its own
        m_text.emplace();
        in.skip(4); // at, vat, wBkgMode
        const quint32 colour = in.readU32();
        in.skip(16);
        const quint16 flags = in.readU16();
        in.skip(4);
        const quint16 rotation = in.atEnd() ? 0 : in.readU16();
        m_text->deleted = flags & 0x0040;
        model::ChartFont f = m_result.chart.font;
        // Bit 0 clear means the record's colour replaces the base font colour.
        if (!(flags & 0x0001))
            f.colour = rgbOf(colour);
        m_text->font = f;
        // Rotation 0–90 is kept, 91–180 becomes 90 minus it (135 gives -45), and anything above
        // 180 gives 0.
        m_text->rotation = rotation <= 90 ? rotation : rotation <= 180 ? 90 - rotation : 0;
        // A Text without a Begin block after it is finished at once.
        return;
    }
    // Switches to the indexed workbook font but keeps the colour the Text record set, unless that
    // colour equals the base font colour.
    case FontX:
        if (m_text) {
            model::ChartFont f = font(in.readU16());
            if (m_text->font)
                f.colour = m_text->font->colour == m_result.chart.font.colour ? f.colour : m_text->font->colour;
            m_text->font = f;
        }
        return;
    case ObjectLink:
        // Kept for finishText() to pick the title.
        if (m_text)
            m_text->link = in.readU16();
        return;
    case ShtProps:
        // Bit 0x0002 of the first field limits series to visible cells; a following byte of 1
        // plots empty cells as zero.
        m_result.visibleCellsOnly = in.readU16() & 0x0002;
        m_result.chart.emptyAsZero = in.readU8() == 1;
        return;
    // Chooses what the following cell records cache: 1 values, 2 categories, 3 bubble sizes,
    // matching the kinds cachedPoints reads. Any other value makes them ignored.
    case SIIndex: m_siIndex = in.readU16(); return;
    case ValueNumber:
    case ValueLabel:
    case ValueBlank: {
        if (m_siIndex < 1 || m_siIndex > 3)
            return;
        const CellRef cell = in.readCellRef();
        // The cell's column is the series index and its row the point index; cells outside the
        // limits are dropped.
        if (cell.row >= kMaxPoints || cell.column >= kMaxSeries)
            return;
        // A later cell at the same place overwrites the earlier one. Labels and blanks store NaN,
        // so only ValueNumber counts as a number.
        auto &slot = m_result.cached[m_siIndex][cell.column][cell.row];
        if (record.id() == ValueNumber)
            slot = {in.readF64(), QString()};
        else if (record.id() == ValueLabel)
            slot = {std::numeric_limits<double>::quiet_NaN(), in.readXLUnicodeString(CutString::Keep)};
        else
            slot = {std::numeric_limits<double>::quiet_NaN(), QString()};
        return;
    }
    // Records read but not used.
    case Units:
    case DefaultText:
    case PlotArea:
    case Pos:
    case AlRuns:
    case AxesUsed: return;
    default:
        // Unhandled ids in the chart range are counted in m_unknown; others are ignored.
        if ((record.id() & 0xF000) == 0x1000)
            ++m_unknown;
        return;
    }
}

// Moves m_result out, so the reader holds no result afterwards.
ChartRecords ChartReader::finish()
{
    if (m_text)
        finishText();
    model::Chart &chart = m_result.chart;
    // At least one group always exists, so group 0 is valid in resolveChart.
    if (chart.groups.empty())
        chart.groups.emplace_back();
    for (model::ChartSeries &series : chart.series) {
        const auto found = m_groupByOrder.find(series.group);
        // A series whose order number has no ChartFormat goes to group 0.
        series.group = found != m_groupByOrder.end() ? found->second : 0;
    }
    m_result.titleSources = std::move(m_titleSources);
    return std::move(m_result);
}

namespace {

// An empty or non-numeric cell gives a NaN value with number false; text keeps the cell's text.
struct Point
{
    double value = std::numeric_limits<double>::quiet_NaN();
    QString text;
    bool number = false;
};

// The cells `tokens` name, in order: each reference's, an area's row by
// row. Hidden rows and columns left out where `visibleOnly`.
class CellSource
{
public:
    // Keeps references to sheetNamed and notes, so both must outlive the CellSource.
    CellSource(const model::Sheet *own, const std::function<const model::Sheet *(const QString &)> &sheetNamed,
               bool visibleOnly, QStringList &notes)
        : m_own(own), m_sheetNamed(sheetNamed), m_visibleOnly(visibleOnly), m_notes(notes)
    {}

    // The points, and the number format of the first number among them.
    std::vector<Point> points(const model::FormulaTokens &tokens, QString *numberFormat = nullptr)
    {
        // Only Reference and Area tokens give cells; a Reference is read as a one-cell area.
        // Corners are sorted, so an area written C5:A3 reads rows 3–5 across columns A–C row by
        // row, nine points. Empty cells still add a point, so positions line up.
        std::vector<Point> result;
        for (const model::FormulaToken &token : tokens) {
            if (token.kind != model::FormulaToken::Kind::Reference && token.kind != model::FormulaToken::Kind::Area)
                continue;
            if (token.otherWorkbook) {
                say(QStringLiteral("A series refers to another workbook: its cells are not read."));
                continue;
            }
            const model::Sheet *sheet = token.sheet.isEmpty() ? m_own : m_sheetNamed(token.sheet);
            if (!sheet) {
                say(QStringLiteral("A series refers to sheet '%1', which is not a worksheet of the workbook.")
                        .arg(token.sheet));
                continue;
            }
            const model::FormulaCellRef last = token.kind == model::FormulaToken::Kind::Area ? token.last : token.first;
            const int top = std::min(token.first.row, last.row), bottom = std::max(token.first.row, last.row);
            const int left = std::min(token.first.column, last.column),
                      right = std::max(token.first.column, last.column);
            for (int row = top; row <= bottom; ++row) {
                // Rows beyond the rowHidden vector count as visible.
                if (m_visibleOnly && size_t(row) < sheet->rowHidden.size() && sheet->rowHidden[size_t(row)])
                    continue;
                for (int column = left; column <= right; ++column) {
                    if (m_visibleOnly && size_t(column) < sheet->columnHidden.size()
                        && sheet->columnHidden[size_t(column)])
                        continue;
                    // At kMaxPoints the function returns at once, so later tokens are not read.
                    if (result.size() >= size_t(kMaxPoints)) {
                        say(QStringLiteral("A series of more than %1 points is cut to its first %1.").arg(kMaxPoints));
                        return result;
                    }
                    Point point;
                    if (const model::Cell *cell = sheet->cellAt(row, column)) {
                        point.text = cell->text;
                        // Booleans count as numbers with their stored number. The number format
                        // comes from the first numeric cell, and only if the caller's string is
                        // empty.
                        if (cell->kind == model::ValueKind::Number || cell->kind == model::ValueKind::Boolean) {
                            point.value = cell->number;
                            point.number = true;
                            if (numberFormat && numberFormat->isEmpty())
                                *numberFormat = sheet->formatOf(*cell).numberFormat;
                        }
                    }
                    result.push_back(std::move(point));
                }
            }
        }
        return result;
    }

private:
    // Keeps notes unique by text but, unlike ChartReader::note, sets no cap.
    void say(const QString &text)
    {
        if (!m_notes.contains(text))
            m_notes.append(text);
    }

    const model::Sheet *m_own;
    const std::function<const model::Sheet *(const QString &)> &m_sheetNamed;
    bool m_visibleOnly;
    QStringList &m_notes;
};

// Rebuilds a series from cached cells of one kind. resize() fills gaps with default points (NaN,
// not numbers), and a number without text gets it from QString::number, so 2.5 gives "2.5".
std::vector<Point> cachedPoints(const ChartRecords &records, int kind, int series)
{
    std::vector<Point> result;
    const auto byKind = records.cached.find(kind);
    if (byKind == records.cached.end())
        return result;
    const auto bySeries = byKind->second.find(series);
    if (bySeries == byKind->second.end())
        return result;
    for (const auto &[index, cell] : bySeries->second) {
        if (index >= kMaxPoints)
            break;
        result.resize(size_t(index) + 1);
        Point &point = result[size_t(index)];
        point.value = cell.first;
        point.text = cell.second;
        point.number = !std::isnan(cell.first);
        if (point.number && point.text.isEmpty())
            point.text = QString::number(cell.first);
    }
    return result;
}

} // namespace

// Cells come first; a series whose reference gives no points falls back to its cached values.
// Values that are not numbers become NaN, and bubble sizes become 0. Categories also give x values
// only when every category is a number.
model::Chart resolveChart(ChartRecords records, const model::Sheet *own,
                          const std::function<const model::Sheet *(const QString &)> &sheetNamed)
{
    model::Chart chart = std::move(records.chart);
    CellSource cells(own, sheetNamed, records.visibleCellsOnly, chart.notes);
    for (size_t i = 0; i < chart.series.size(); ++i) {
        model::ChartSeries &series = chart.series[i];
        // sources is parallel to chart.series, one entry per series.
        const ChartSeriesSource &source = records.sources[i];
        std::vector<Point> values = cells.points(source.values, &series.numberFormat);
        if (values.empty())
            values = cachedPoints(records, 1, int(i));
        std::vector<Point> categories = cells.points(source.categories);
        if (categories.empty())
            categories = cachedPoints(records, 2, int(i));
        std::vector<Point> bubbles = cells.points(source.bubbleSizes);
        if (bubbles.empty())
            bubbles = cachedPoints(records, 3, int(i));
        series.values.reserve(values.size());
        for (const Point &point : values)
            series.values.push_back(point.number ? point.value : std::numeric_limits<double>::quiet_NaN());
        bool numericCategories = !categories.empty();
        for (const Point &point : categories) {
            series.categories.push_back(point.text);
            numericCategories = numericCategories && point.number;
        }
        if (numericCategories) {
            for (const Point &point : categories)
                series.xValues.push_back(point.value);
        }
        for (const Point &point : bubbles)
            series.bubbleSizes.push_back(point.number ? point.value : 0);
        if (!source.literalName && !source.name.empty()) {
            const std::vector<Point> name = cells.points(source.name);
            QStringList parts;
            for (const Point &point : name)
                parts.append(point.text);
            // A linked name joins its cells' texts with spaces; an empty name becomes "Series" and
            // the 1-based index, so the third series is "Series3".
            series.name = parts.join(QLatin1Char(' '));
        }
        if (series.name.isEmpty())
            series.name = QStringLiteral("Series%1").arg(i + 1);
    }
    // A linked title takes only the first cell's text; a link other than 1 or 2 goes to the
    // category axis title.
    for (const ChartRecords::TitleSource &title : records.titleSources) {
        const std::vector<Point> text = cells.points(title.reference);
        if (text.empty())
            continue;
        model::ChartAxes &axes = title.secondary ? chart.secondary : chart.primary;
        model::ChartText &target = title.link == 1   ? chart.title
                                   : title.link == 2 ? axes.value.title
                                                     : axes.category.title;
        target.text = text.front().text;
    }
    // The automatic title is used only when there is exactly one series.
    if (records.automaticTitle && chart.title.text.isEmpty() && chart.series.size() == 1)
        chart.title.text = chart.series.front().name;
    // What the painter cannot show as the chart asks, said once here.
    for (const model::ChartAxes *axes : {&chart.primary, &chart.secondary}) {
        const model::ChartValueScale &scale = axes->value.scale;
        // Appended straight to the notes, so primary and secondary axes can each add it.
        if (scale.minimum && scale.maximum && *scale.minimum >= *scale.maximum)
            chart.notes.append(QStringLiteral("A value axis's minimum is not below its maximum: the axis is scaled "
                                              "from the data."));
    }
    bool logarithmicNonPositive = false, pieOfZeros = false;
    for (const model::ChartSeries &series : chart.series) {
        // !(v <= 0) counts NaN as positive, so empty points do not raise the logarithmic note.
        const bool positive =
            std::all_of(series.values.begin(), series.values.end(), [](double v) { return !(v <= 0); });
        // The group index is clamped into range, so group 7 with two groups uses group 1; finish()
        // made sure groups is not empty.
        const model::ChartGroup &group =
            chart.groups[size_t(std::clamp<int>(series.group, 0, int(chart.groups.size()) - 1))];
        const model::ChartAxes &axes = group.secondaryAxes ? chart.secondary : chart.primary;
        logarithmicNonPositive = logarithmicNonPositive || (axes.value.scale.logarithmic && !positive);
        // A pie series with no finite non-zero value, an empty one included, raises the note.
        pieOfZeros = pieOfZeros
                     || (group.type == model::ChartType::Pie
                         && std::none_of(series.values.begin(), series.values.end(),
                                         [](double v) { return std::isfinite(v) && v != 0; }));
    }
    if (logarithmicNonPositive)
        chart.notes.append(QStringLiteral("Zero and negative values cannot be shown on a logarithmic axis: they "
                                          "are left out."));
    if (pieOfZeros)
        chart.notes.append(QStringLiteral("A pie whose values are all zero or empty has no slices to draw."));
    return chart;
}

} // namespace quillary::readers::xls
