/*
 * Qt Test cases for decodeHLink. A data-driven test feeds HLink record bodies and compares the
 * range, kind, target and location decoded with the expected ones. A second test checks that a
 * record whose moniker is cut short throws model::Error. The helper hlink wraps a body in a
 * BiffRecord under the HLink id.
 */
#include "readers/xls/hyperlink_records.h"

#include "model/error.h"
#include "readers/xls/testing/biff_builder.h"

#include <QTest>

using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
namespace model = quillary::model;
using Kind = model::Hyperlink::Kind;

// These declarations let the QTest data columns hold Kind and CellRange values.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(model::CellRange)

namespace {

// Wraps a record body in a BiffRecord under the HLink id, as decodeHLink expects to receive it.
BiffRecord hlink(const QByteArray &data)
{
    return BiffRecord(quint16(BiffRecordId::HLink), 0, data);
}

} // namespace

class HyperlinkRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // HLink records as an office suite writes them (web, in-workbook, mail),
    // and a file moniker with a path two folders up.
    void decodesLinks_data()
    {
        // Every row below must give its values in the order of these columns.
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<model::CellRange>("range");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("location");
        QTest::newRow("web") << QByteArray::fromHex(
            "0000000002000200d0c9ea79f9bace118c8200aa004ba90b0200000017000000090000005700650062002000700061006700650000"
            "00e0c9ea79f9bace118c8200aa004ba90b36000000680074007400700073003a002f002f006500780061006d0070006c0065002e00"
            "6f00720067002f00730063006f007200650073000000")
                             << model::CellRange{0, 0, 2, 2} << Kind::Web
                             << QStringLiteral("https://example.org/scores") << QString();
        QTest::newRow("in the workbook") << QByteArray::fromHex(
            "0100010002000200d0c9ea79f9bace118c8200aa004ba90b020000001c0000000d00000054006f00200074006800650020006e006f"
            "007400650073000000090000004e006f007400650073002100420033000000")
                                         << model::CellRange{1, 1, 2, 2} << Kind::InWorkbook << QString()
                                         << QStringLiteral("Notes!B3");
        QTest::newRow("mail") << QByteArray::fromHex(
            "0200020002000200d0c9ea79f9bace118c8200aa004ba90b0200000017000000050000004d00610069006c000000e0c9ea79f9bace"
            "118c8200aa004ba90b360000006d00610069006c0074006f003a0073006f006d0065006f006e00650040006500780061006d007000"
            "6c"
            "0065002e006f00720067000000")
                              << model::CellRange{2, 2, 2, 2} << Kind::Mail
                              << QStringLiteral("mailto:someone@example.org") << QString();
        // The file row is built field by field. The range is 4, 4, 0, 0, which decodes as
        // CellRange{4, 4, 0, 0}. Then come 16 zero bytes for hlinkClsid, stream version 2, and
        // flags 0x01: a moniker with no string flag, so the class id is read.
        QByteArray file = RecordData().u16(4).u16(4).u16(0).u16(0).bytes(QByteArray(16, '\0')).u32(2).u32(0x01);
        file += QByteArray::fromHex("0303000000000000c000000000000046");
        // Two steps up, then a 9-byte 8-bit path that includes its NUL; the two 16-bit words and
        // the 20 zero bytes after them make the 24 bytes readFileMoniker skips.
        file += RecordData().u16(2).u32(9).bytes(QByteArrayView("data.xls", 9)).u16(0xFFFF).u16(0xDEAD);
        file += QByteArray(20, '\0');
        // A size of 0 keeps the 8-bit path, which becomes "..\..\data.xls" after the two steps.
        file += RecordData().u32(0); // no UTF-16 path
        QTest::newRow("file") << file << model::CellRange{4, 4, 0, 0} << Kind::File
                              << QStringLiteral("..\\..\\data.xls") << QString();
    }
    // Runs once for each row of decodesLinks_data.
    void decodesLinks()
    {
        QFETCH(QByteArray, record);
        QFETCH(model::CellRange, range);
        QFETCH(Kind, kind);
        QFETCH(QString, target);
        QFETCH(QString, location);
        // Each column is compared separately, so a failure names the field that differs.
        const model::Hyperlink link = decodeHLink(hlink(record));
        QCOMPARE(link.range, range);
        QCOMPARE(link.kind, kind);
        QCOMPARE(link.target, target);
        QCOMPARE(link.location, location);
    }

    void refusesDamage()
    {
        // A moniker cut short throws, as every record's overrun does.
        QByteArray cut =
            QByteArray::fromHex("0000000002000200d0c9ea79f9bace118c8200aa004ba90b0200000003000000e0c9ea79f9bace"
                                "118c8200aa004ba90b36000000");
        // This passes only when decodeHLink throws a model::Error; any other outcome fails the
        // test.
        QVERIFY_THROWS_EXCEPTION(model::Error, decodeHLink(hlink(cut)));
    }
};

// The test runs without a GUI application object; the moc include is needed for the Q_OBJECT class
// defined in this file.
QTEST_GUILESS_MAIN(HyperlinkRecordsTest)
#include "hyperlink_records_test.moc"
