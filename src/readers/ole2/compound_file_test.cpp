#include "readers/ole2/compound_file.h"

#include "model/error.h"
#include "readers/ole2/testing/compound_file_writer.h"
#include "support/test_support.h"

#include <QtEndian>

using quillary::model::Error;
using quillary::model::ErrorCode;
using quillary::readers::ole2::CompoundFile;
using quillary::readers::ole2::testing::CompoundFileWriter;

namespace {

QByteArray pattern(qsizetype size, char seed)
{
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + i * 7 + i / 251);
    return data;
}

void putU32(QByteArray &file, qint64 offset, quint32 value)
{
    qToLittleEndian(value, file.data() + offset);
}

// A version 3 file with a regular stream "Workbook" (3 sectors) and a mini
// stream "Small" (2 mini sectors), to be damaged by the failure cases.
struct Sample
{
    QByteArray file;
    CompoundFileWriter::Layout layout;
    qint64 fatEntry(quint32 sector) const { return qint64(layout.fatSectors[0] + 1) * layout.sectorSize + 4 * sector; }
};

Sample sample()
{
    CompoundFileWriter writer(3);
    writer.addStream(QStringLiteral("Workbook"), pattern(5000, 1));
    writer.addStream(QStringLiteral("Small"), pattern(100, 2));
    Sample s;
    s.file = writer.build();
    s.layout = writer.layout();
    return s;
}

} // namespace

class CompoundFileTest : public QObject
{
    Q_OBJECT

private slots:
    void readsStreams_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("lookup");
        QTest::newRow("v3 regular") << 3 << 10000 << "Workbook";
        QTest::newRow("v3 mini") << 3 << 300 << "WORKBOOK";
        QTest::newRow("v3 empty") << 3 << 0 << "workbook";
        QTest::newRow("v3 exactly the cutoff") << 3 << 4096 << "Workbook";
        QTest::newRow("v4 regular") << 4 << 70000 << "Workbook";
        QTest::newRow("v4 mini") << 4 << 4095 << "workBook";
        // More than 109 FAT sectors: the DIFAT continues in its own sectors.
        QTest::newRow("v3 with DIFAT sectors") << 3 << 8 * 1024 * 1024 << "Workbook";
    }
    void readsStreams()
    {
        QFETCH(int, version);
        QFETCH(int, size);
        QFETCH(QString, lookup);
        CompoundFileWriter writer(version);
        const QByteArray data = pattern(size, 3);
        writer.addStream(QStringLiteral("\x05SummaryInformation"), pattern(200, 9));
        writer.addStream(QStringLiteral("Workbook"), data);
        writer.addStream(QStringLiteral("Other"), pattern(5000, 5));
        const CompoundFile file(writer.build());
        QCOMPARE(file.majorVersion(), version);
        QCOMPARE(file.streamNames().size(), 3);
        const auto stream = file.readStream(lookup);
        QVERIFY(stream.has_value());
        QCOMPARE(stream->size(), data.size());
        QVERIFY(*stream == data);
        QCOMPARE(*file.readStream(u"other"), pattern(5000, 5));
        QVERIFY(!file.readStream(u"Book").has_value());
    }

    void ignoresVersion3SizeHighBits()
    {
        Sample s = sample();
        // Directory entry 1 ("Workbook"): its size's high 32 bits are garbage.
        const qint64 entry = qint64(s.layout.firstDirectorySector + 1) * 512 + 128;
        putU32(s.file, entry + 124, 0xDEADBEEF);
        QCOMPARE(CompoundFile(s.file).readStream(u"Workbook")->size(), 5000);
    }

    void readsAVersionFieldThatDisagrees()
    {
        // A version 3 file (512-byte sectors) whose header says version 4.
        Sample s = sample();
        s.file[26] = 4;
        const CompoundFile file(s.file);
        QCOMPARE(file.majorVersion(), 3);
        QCOMPARE(*file.readStream(u"Workbook"), pattern(5000, 1));
    }

    void readsALastSectorCutShort()
    {
        // Some writers end the file inside its last sector (here the FAT,
        // whose tail lists free sectors): the missing bytes read as zeros.
        Sample s = sample();
        s.file.chop(400);
        const CompoundFile file(s.file);
        QCOMPARE(*file.readStream(u"Workbook"), pattern(5000, 1));
        QCOMPARE(*file.readStream(u"Small"), pattern(100, 2));
    }

    void rejectsDamage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("stream");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("detail");

        QTest::newRow("not a compound file")
            << QByteArray("PK\x03\x04 and more") << "Workbook" << int(ErrorCode::NotAWorkbook) << "signature";
        {
            Sample s = sample();
            QTest::newRow("header cut short") << s.file.left(300) << "Workbook" << int(ErrorCode::DamagedWorkbook)
                                              << "compound file header at 0x0: 300 of 512 bytes";
        }
        {
            Sample s = sample();
            s.file[30] = 10;
            QTest::newRow("odd sector size") << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "2^10";
        }
        {
            Sample s = sample();
            putU32(s.file, 76, 5000);
            QTest::newRow("FAT sector past the end")
                << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "FAT sector 1 of 1 is sector 0x1388";
        }
        {
            Sample s = sample();
            putU32(s.file, s.fatEntry(1), 0); // sector 1 links back to sector 0
            QTest::newRow("stream chain loops")
                << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "loops at sector 0x0";
        }
        {
            Sample s = sample();
            putU32(s.file, s.fatEntry(0), 0xFFFFFFFE); // chain ends after one sector
            QTest::newRow("stream chain too short")
                << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "holds only 512";
        }
        {
            Sample s = sample();
            putU32(s.file, s.fatEntry(1), 0x7FFFFFFF);
            QTest::newRow("stream chain leaves the file")
                << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "sector 0x7fffffff";
        }
        {
            Sample s = sample();
            putU32(s.file, s.fatEntry(s.layout.firstDirectorySector), s.layout.firstDirectorySector);
            QTest::newRow("directory chain loops")
                << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "directory: the sector chain loops";
        }
        {
            Sample s = sample();
            const qint64 entry = qint64(s.layout.firstDirectorySector + 1) * 512 + 128;
            putU32(s.file, entry + 120, 0x7FFFFFFF);
            QTest::newRow("stream larger than the file")
                << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "claims 2147483647 bytes";
        }
        {
            Sample s = sample();
            const qint64 miniFat = qint64(s.layout.firstMiniFatSector + 1) * 512;
            putU32(s.file, miniFat, 0); // mini sector 0 links to itself
            QTest::newRow("mini chain loops")
                << s.file << "Small" << int(ErrorCode::DamagedWorkbook) << "mini stream: the sector chain loops";
        }
        {
            Sample s = sample();
            s.file.truncate(s.file.size() - 512 * 2); // loses the directory's last sectors and the FAT
            QTest::newRow("file truncated") << s.file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "FAT";
        }
        {
            CompoundFileWriter writer(3);
            writer.addStream(QStringLiteral("Workbook"), pattern(8 * 1024 * 1024, 1));
            QByteArray file = writer.build();
            const auto &difat = writer.layout().difatSectors;
            // The header claims more FAT sectors than one DIFAT sector lists, and
            // that sector links to itself instead of ending the chain.
            putU32(file, 44, 400);
            const qint64 sector = writer.sectorOffset(difat.front());
            for (int i = 0; i < 127; ++i)
                putU32(file, sector + 4 * i, writer.layout().fatSectors.front());
            putU32(file, sector + 508, difat.front());
            QTest::newRow("DIFAT chain loops")
                << file << "Workbook" << int(ErrorCode::DamagedWorkbook) << "DIFAT: the sector chain loops";
        }
    }
    void rejectsDamage()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, stream);
        QFETCH(int, code);
        QFETCH(QString, detail);
        try {
            const CompoundFile compound(file);
            compound.readStream(stream);
            QFAIL("no error");
        } catch (const Error &error) {
            QCOMPARE(error.number(), code);
            QVERIFY2(error.detail().contains(detail), qPrintable(error.detail()));
        }
    }
};

QUILLARY_TEST_MAIN(CompoundFileTest)
#include "compound_file_test.moc"
