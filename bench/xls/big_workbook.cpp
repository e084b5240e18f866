#include "big_workbook.h"

#include "readers/xls/testing/biff_builder.h"

#include <optional>
#include <vector>

namespace quillary::bench {

using namespace readers::xls;
using namespace readers::xls::testing;

namespace {

constexpr int kColumns = 16;

// One cell to write: an RK-able number, another number, a shared string,
// a boolean or a formula with a cached number.
struct CellValue
{
    enum Kind { Number, SharedString, Boolean, Formula } kind = Number;
    double number = 0;
    quint32 sst = 0;
    quint16 xf = 15;
};

} // namespace

QByteArray makeBigWorkbook(int rows)
{
    WorkbookBuilder book;
    book.addFont({QStringLiteral("Arial"), 200});
    book.addFont({QStringLiteral("Arial"), 200, 0x7FFF, true});
    book.addFont({QStringLiteral("Arial"), 200});
    book.addFont({QStringLiteral("Arial"), 200});
    const int bold = book.addFont({QStringLiteral("Arial"), 200, 0x7FFF, true});
    book.addFormat(164, QStringLiteral("yyyy-mm-dd"));
    book.addFormat(165, QStringLiteral("0.00;[Red]-0.00"));
    book.addFormat(166, QStringLiteral("[$\u20ac-407] #,##0.00"));

    auto xf = [&](quint16 format, quint8 align = 0) {
        XfSpec spec;
        spec.format = format;
        spec.horizontal = align;
        return static_cast<quint16>(book.addXf(spec));
    };
    // Number formats by column; 0 = General.
    const quint16 formats[kColumns] = {
        xf(0),   xf(4),    xf(10), xf(164), xf(22), xf(0, 1), xf(11), xf(166),
        xf(165), xf(0, 2), xf(0),  xf(3),   xf(12), xf(21),   xf(0),  xf(2),
    };
    XfSpec header;
    header.font = static_cast<quint16>(bold);
    header.horizontal = 2;
    header.pattern = 1;
    header.patternColour = 22;
    header.bottomLine = 1;
    const auto headerXf = static_cast<quint16>(book.addXf(header));
    // Row and column formats: the header band, every hundredth row, and the
    // last column filled where cells have no record of their own.
    XfSpec band;
    band.pattern = 1;
    band.patternColour = 26;
    const auto bandXf = static_cast<quint16>(book.addXf(band));

    static const char *const kHeadings[kColumns] = {"Id",      "Amount", "Share",  "Date",    "Posted", "City",
                                                    "Measure", "Price",  "Change", "Checked", "Group",  "Units",
                                                    "Ratio",   "Time",   "Item",   "Total"};
    std::vector<quint32> headings;
    for (const char *heading : kHeadings)
        headings.push_back(book.addSharedString(QString::fromLatin1(heading)));
    std::vector<quint32> cities;
    for (const QString &city : {u"Amsterdam"_qs, u"Berlin"_qs, u"Cairo"_qs, u"Dakar"_qs, u"Edinburgh"_qs,
                                u"Z\u00fcrich"_qs, u"Lima"_qs, u"Oslo"_qs})
        cities.push_back(book.addSharedString(city));
    std::vector<quint32> groups;
    for (int g = 0; g < 20; ++g)
        groups.push_back(book.addSharedString(QStringLiteral("Group %1").arg(g + 1)));

    SheetBuilder &sheet = book.addSheet(QStringLiteral("Data"));
    sheet.raw(BiffRecordId::DefColWidth, RecordData().u16(8));
    sheet.raw(BiffRecordId::ColInfo, RecordData().u16(0).u16(0).u16(1800).u16(15).u16(0).u16(0));
    sheet.raw(BiffRecordId::ColInfo, RecordData().u16(14).u16(14).u16(4000).u16(15).u16(0).u16(0));
    sheet.raw(BiffRecordId::ColInfo, RecordData().u16(15).u16(15).u16(2340).u16(bandXf).u16(0).u16(0));
    sheet.raw(BiffRecordId::Dimensions, RecordData().u32(0).u32(quint32(rows)).u16(0).u16(kColumns).u16(0));

    std::vector<CellValue> cells(kColumns);
    for (int row = 0; row < rows; ++row) {
        // fGhostDirty (0x80) with the row's XF, or no row format.
        const bool formatted = row % 100 == 0;
        sheet.raw(BiffRecordId::Row, RecordData()
                                         .u16(quint16(row))
                                         .u16(0)
                                         .u16(kColumns)
                                         .u16(255)
                                         .u16(0)
                                         .u16(0)
                                         .u16(formatted ? 0x0180 : 0x0100)
                                         .u16(row == 0    ? headerXf
                                              : formatted ? bandXf
                                                          : 15));
        if (row == 0) {
            for (int c = 0; c < kColumns; ++c)
                sheet.labelSst(0, c, headings[size_t(c)], headerXf);
            continue;
        }
        const double r = row;
        cells[0] = {CellValue::Number, r, 0, formats[0]};
        cells[1] = {CellValue::Number, (row * 7919 % 100000) / 100.0 + 0.005, 0, formats[1]};
        cells[2] = {CellValue::Number, (row % 1000) / 1000.0, 0, formats[2]};
        cells[3] = {CellValue::Number, 36526.0 + row % 9000, 0, formats[3]};
        cells[4] = {CellValue::Number, 40000.0 + row / 24.0 + 0.013, 0, formats[4]};
        cells[5] = {CellValue::SharedString, 0, cities[size_t(row % 8)], formats[5]};
        cells[6] = {CellValue::Number, 6.02214076e23 / (row + 1), 0, formats[6]};
        cells[7] = {CellValue::Number, row * 1.25, 0, formats[7]};
        cells[8] = {CellValue::Number, (row % 200 - 100) * 0.37, 0, formats[8]};
        cells[9] = {CellValue::Boolean, double(row % 3 == 0), 0, formats[9]};
        cells[10] = {CellValue::SharedString, 0, groups[size_t(row % 20)], formats[10]};
        cells[11] = {CellValue::Number, double(row * 13 % 1000000), 0, formats[11]};
        cells[12] = {CellValue::Number, (row % 97) / 7.0, 0, formats[12]};
        cells[13] = {CellValue::Number, (row % 86400) / 86400.0, 0, formats[13]};
        cells[14] = {CellValue::SharedString, 0, book.addSharedString(QStringLiteral("Item %1").arg(row)), formats[14]};
        cells[15] = {CellValue::Formula, r * 1.5, 0, formats[15]};

        // Runs of RK-able numbers go into MulRk records, as Excel writes them.
        for (int c = 0; c < kColumns;) {
            const CellValue &cell = cells[size_t(c)];
            std::optional<quint32> rk = cell.kind == CellValue::Number ? encodeRk(cell.number) : std::nullopt;
            int end = c + 1;
            while (rk && end < kColumns && cells[size_t(end)].kind == CellValue::Number
                   && encodeRk(cells[size_t(end)].number))
                ++end;
            if (rk && end - c >= 2) {
                RecordData mulRk;
                mulRk.u16(quint16(row)).u16(quint16(c));
                for (int k = c; k < end; ++k)
                    mulRk.u16(cells[size_t(k)].xf).u32(*encodeRk(cells[size_t(k)].number));
                mulRk.u16(quint16(end - 1));
                sheet.raw(BiffRecordId::MulRk, mulRk);
                c = end;
                continue;
            }
            switch (cell.kind) {
            case CellValue::Number:
                if (rk)
                    sheet.rk(row, c, *rk, cell.xf);
                else
                    sheet.number(row, c, cell.number, cell.xf);
                break;
            case CellValue::SharedString: sheet.labelSst(row, c, cell.sst, cell.xf); break;
            case CellValue::Boolean: sheet.boolErr(row, c, quint8(cell.number), false, cell.xf); break;
            case CellValue::Formula:
                // =A<row>*1.5, with its cached result.
                sheet.raw(BiffRecordId::Formula, RecordData()
                                                     .cell(row, c, cell.xf)
                                                     .f64(cell.number)
                                                     .u16(0)
                                                     .u32(0)
                                                     .u16(15)
                                                     .u8(0x24)
                                                     .u16(quint16(row))
                                                     .u16(0xC000)
                                                     .u8(0x1F)
                                                     .f64(1.5)
                                                     .u8(0x05));
                break;
            }
            ++c;
        }
    }
    sheet.raw(BiffRecordId::Window2, RecordData().u16(0x06BE).u16(0).u16(0).u32(0));
    sheet.raw(BiffRecordId::Pane, RecordData().u16(0).u16(1).u16(1).u16(0).u8(2));
    return book.file();
}

} // namespace quillary::bench
