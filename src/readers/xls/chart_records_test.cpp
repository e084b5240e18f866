#include "readers/xls/testing/biff_builder.h"
#include "readers/xls/xls_reader.h"

#include <QBuffer>
#include <QtTest>

using namespace quillary;
using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;

namespace {

// Chart record types.
enum : quint16 {
    Chart = 0x1002,
    Series = 0x1003,
    DataFormat = 0x1006,
    LineFormat = 0x1007,
    AreaFormat = 0x100A,
    SeriesText = 0x100D,
    ChartFormat = 0x1014,
    Legend = 0x1015,
    Bar = 0x1017,
    Line = 0x1018,
    Pie = 0x1019,
    Axis = 0x101D,
    ValueRange = 0x101F,
    Text = 0x1025,
    ObjectLink = 0x1027,
    Begin = 0x1033,
    End = 0x1034,
    AxisParent = 0x1041,
    SerToCrt = 0x1045,
    Brai = 0x1051,
};

QByteArray rec(quint16 id, const QByteArray &data = {})
{
    return record(id, data);
}

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// A BRAI holding a 3-D reference to sheet `ixti` (ptgArea3d).
QByteArray braiArea(quint8 id, int ixti, int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    RecordData formula;
    formula.u8(0x3B)
        .u16(quint16(ixti))
        .u16(quint16(firstRow))
        .u16(quint16(lastRow))
        .u16(quint16(firstColumn))
        .u16(quint16(lastColumn));
    RecordData d;
    d.u8(id).u8(2).u16(0).u16(0).u16(quint16(formula.data().size())).bytes(formula.data());
    return rec(Brai, d);
}

QByteArray text(int link, const QString &words)
{
    RecordData series;
    series.u16(0).shortUnicodeString(words);
    RecordData objectLink;
    objectLink.u16(quint16(link)).u16(0).u16(0);
    return rec(Text, zeros(32)) + rec(Begin) + rec(SeriesText, series) + rec(ObjectLink, objectLink) + rec(End);
}

// One series of a column chart: its name in B1, categories A2:A4 and
// values B2:B4 of sheet 0 (`ixti` 0), red bars.
QByteArray series(int ixti = 0, int lastRow = 3)
{
    RecordData area;
    area.u32(0x0000FF).u32(0).u16(1).u16(0).u16(10).u16(9); // red, solid, not automatic
    RecordData dataFormat;
    dataFormat.u16(0xFFFF).u16(0).u16(0).u16(0);
    RecordData name;
    name.u8(0x3A).u16(quint16(ixti)).u16(0).u16(1); // ptgRef3d B1
    RecordData nameBrai;
    nameBrai.u8(0).u8(2).u16(0).u16(0).u16(quint16(name.data().size())).bytes(name.data());
    return rec(Series, zeros(12)) + rec(Begin) + rec(Brai, nameBrai) + braiArea(1, ixti, 1, lastRow, 1, 1)
           + braiArea(2, ixti, 1, lastRow, 0, 0) + rec(DataFormat, dataFormat) + rec(Begin) + rec(AreaFormat, area)
           + rec(End) + rec(SerToCrt, RecordData().u16(0)) + rec(End);
}

QByteArray axes(quint16 chartType, const QByteArray &typeData)
{
    RecordData range;
    range.f64(0).f64(50).f64(10).f64(0).f64(0).u16(0x0019); // maximum and major fixed
    RecordData legend;
    legend.bytes(zeros(16)).u8(0).u8(1).u16(0); // at the bottom
    return rec(AxisParent, zeros(18)) + rec(Begin) + rec(Axis, zeros(18)) + rec(Begin) + rec(End)
           + rec(Axis, RecordData().u16(1).bytes(zeros(16))) + rec(Begin) + rec(ValueRange, range) + rec(End)
           + text(2, QStringLiteral("Amount")) + rec(ChartFormat, zeros(20)) + rec(Begin) + rec(chartType, typeData)
           + rec(Legend, legend) + rec(Begin) + rec(End) + rec(End) + rec(End);
}

QByteArray columnChart(const QByteArray &seriesRecords = series())
{
    return rec(Chart, zeros(16)) + rec(Begin) + seriesRecords + axes(Bar, RecordData().u16(0).u16(150).u16(0))
           + text(1, QStringLiteral("Sales by region")) + rec(End);
}

// A workbook of a data sheet and one chart sheet holding `chart`.
QByteArray book(const QByteArray &chart, int dataRows = 4)
{
    RecordData externSheet;
    externSheet.u16(1).u16(0).u16(0).u16(0);
    const QStringList regions{"North", "South", "East"};
    WorkbookBuilder real;
    real.addGlobalsRecord(BiffRecordId::ExternSheet, externSheet);
    SheetBuilder &sheet = real.addSheet(QStringLiteral("Data"));
    sheet.label(0, 1, QStringLiteral("Sales"));
    for (int row = 1; row < dataRows; ++row) {
        sheet.label(row, 0, regions.value(row - 1, QStringLiteral("R%1").arg(row)));
        sheet.number(row, 1, row == 3 ? 45 : row * 10);
    }
    SheetBuilder &chartSheet = real.addSheet(QStringLiteral("Chart1"), kChartSheetType);
    for (qsizetype at = 0; at + 4 <= chart.size();) {
        const quint16 id = quint8(chart[at]) | quint16(quint8(chart[at + 1])) << 8;
        const quint16 size = quint8(chart[at + 2]) | quint16(quint8(chart[at + 3])) << 8;
        chartSheet.raw(id, chart.mid(at + 4, size));
        at += 4 + size;
    }
    return real.file();
}

model::Result<model::ChartSheet> readChart(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    auto workbook = readWorkbook(buffer);
    if (!workbook)
        return workbook.error();
    return workbook->readChartSheet(0);
}

} // namespace

class ChartRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void readsColumnChartSheet()
    {
        const auto sheet = readChart(book(columnChart()));
        QVERIFY2(sheet, qPrintable(sheet ? QString() : sheet.error().detail()));
        const model::Chart &chart = sheet->chart;
        QCOMPARE(sheet->name, QStringLiteral("Chart1"));
        QCOMPARE(chart.title.text, QStringLiteral("Sales by region"));
        QCOMPARE(chart.primary.value.title.text, QStringLiteral("Amount"));
        QCOMPARE(chart.groups.size(), size_t(1));
        QCOMPARE(chart.groups[0].type, model::ChartType::Bar);
        QCOMPARE(chart.series.size(), size_t(1));
        const model::ChartSeries &series = chart.series[0];
        QCOMPARE(series.name, QStringLiteral("Sales"));
        QCOMPARE(series.values, (std::vector<double>{10, 20, 45}));
        QCOMPARE(series.categories, (std::vector<QString>{"North", "South", "East"}));
        QVERIFY(!series.format.fill.automatic);
        QCOMPARE(series.format.fill.colour, model::ChartRgb(0xFF0000));
        QCOMPARE(chart.primary.value.scale.maximum, std::optional<double>(50));
        QCOMPARE(chart.primary.value.scale.majorUnit, std::optional<double>(10));
        QVERIFY(!chart.primary.value.scale.minimum); // fAutoMin set
        QVERIFY(chart.legend.shown);
        QCOMPARE(chart.legend.position, model::LegendPosition::Bottom);
        QVERIFY2(chart.notes.isEmpty(), qPrintable(chart.notes.join('|')));
    }

    void listsChartSheets()
    {
        QBuffer buffer;
        buffer.setData(book(columnChart()));
        buffer.open(QIODevice::ReadOnly);
        auto workbook = readWorkbook(buffer);
        QVERIFY(workbook);
        QCOMPARE(workbook->worksheetCount(), 1);
        QCOMPARE(workbook->chartSheetCount(), 1);
        const std::vector<model::SheetEntry> list = workbook->sheetList();
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[1].name, QStringLiteral("Chart1"));
        QCOMPARE(list[1].kind, model::SheetEntry::Kind::Chart);
        QCOMPARE(workbook->readChartSheet(1).error().code(), model::ErrorCode::NoSuchSheet);
    }

    // Damaged and hostile chart records: the chart is read as far as it
    // goes, with a note; never an error for the workbook.
    void badRecords_data()
    {
        QTest::addColumn<QByteArray>("chart");
        QTest::addColumn<QString>("note"); // a part of the note; empty: none
        QTest::addColumn<int>("points");   // of the first series, -1: no series
        QTest::newRow("End before any Begin") << rec(End) + columnChart() << "out of order" << 3;
        QByteArray deep;
        for (int i = 0; i < 100; ++i)
            deep += rec(Begin);
        for (int i = 0; i < 100; ++i)
            deep += rec(End);
        QTest::newRow("nested 100 deep") << rec(Chart, zeros(16)) + rec(Begin) + deep + series() + rec(End)
                                         << "nested more than" << 3;
        QTest::newRow("unknown records") << rec(0x10FF, zeros(7)) + columnChart() + rec(0x1234, zeros(3)) << "" << 3;
        QTest::newRow("short Pie record")
            << rec(Chart, zeros(16)) + rec(Begin) + rec(Pie, zeros(2)) + rec(End) << "damaged" << -1;
        QTest::newRow("other workbook") << columnChart(series(7)) << "another workbook" << 0;
        QTest::newRow("a million cells") << columnChart(series(0, 65535)) << "cut to its first" << 32000;
    }
    void badRecords()
    {
        QFETCH(QByteArray, chart);
        QFETCH(QString, note);
        QFETCH(int, points);
        const auto sheet = readChart(book(chart));
        QVERIFY2(sheet, qPrintable(sheet ? QString() : sheet.error().detail()));
        const QString notes = sheet->chart.notes.join(QLatin1Char('|'));
        if (note.isEmpty())
            QVERIFY2(notes.isEmpty(), qPrintable(notes));
        else
            QVERIFY2(notes.contains(note), qPrintable(notes));
        if (points < 0)
            QVERIFY(sheet->chart.series.empty());
        else
            QCOMPARE(int(sheet->chart.series.at(0).values.size()), points);
    }
};

QTEST_MAIN(ChartRecordsTest)
#include "chart_records_test.moc"
