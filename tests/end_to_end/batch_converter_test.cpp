#include "convert/batch_converter.h"
#include "support/test_support.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using namespace quillary;

namespace {

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

QString readAll(FILE *stream)
{
    std::rewind(stream);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        bytes.append(buffer, static_cast<qsizetype>(n));
    std::fclose(stream);
    return QString::fromLocal8Bit(bytes);
}

Run run(const QStringList &arguments)
{
    FILE *out = std::tmpfile();
    FILE *err = std::tmpfile();
    Run result;
    result.code = convert::run(arguments, out, err);
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

} // namespace

class BatchConverterTest : public QObject
{
    Q_OBJECT

private slots:
    void usage_data();
    void usage();
    void failedConversionNamesTheFile();
    void refusesToWriteOverTheSource();
    void pictureToPdf();
    void namesCharactersNoFontCanDraw();

private:
    QTemporaryDir m_dir;
};

void BatchConverterTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::newRow("help") << QStringList{"--help"} << 0;
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("one file") << QStringList{"a.xls"} << 2;
    QTest::newRow("three files") << QStringList{"a.xls", "b.csv", "c.csv"} << 2;
    QTest::newRow("bad sheet") << QStringList{"--sheet", "x", "a.xls", "b.csv"} << 2;
    QTest::newRow("negative sheet") << QStringList{"--sheet", "-1", "a.xls", "b.csv"} << 2;
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "a.xls", "b.csv"} << 2;
}

void BatchConverterTest::usage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    const Run result = run(arguments);
    QCOMPARE(result.code, code);
    QVERIFY((code == 0 ? result.out : result.err).contains(QStringLiteral("Usage: quillary-convert")));
}

void BatchConverterTest::failedConversionNamesTheFile()
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.xls"));
    const Run result = run({missing, m_dir.filePath(QStringLiteral("out.csv"))});
    QCOMPARE(result.code, 1);
    QVERIFY(result.err.contains(QStringLiteral("Error 53")));
    QVERIFY(result.err.contains(missing));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("out.csv"))));
}

void BatchConverterTest::refusesToWriteOverTheSource()
{
    const QString picture = m_dir.filePath(QStringLiteral("same.bmp"));
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QVERIFY(image.save(picture));
    const Run result = run({picture, picture});
    QCOMPARE(result.code, 1);
    QVERIFY(result.err.contains(QStringLiteral("Error 1303")));
    QImage again(picture);
    QCOMPARE(again.size(), QSize(4, 4));
}

void BatchConverterTest::pictureToPdf()
{
    const QString picture = m_dir.filePath(QStringLiteral("pic.bmp"));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    const QString pdf = m_dir.filePath(QStringLiteral("pic.pdf"));
    const Run result = run({picture, pdf});
    QCOMPARE(result.code, 0);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(5), QByteArray("%PDF-"));
}

void BatchConverterTest::namesCharactersNoFontCanDraw()
{
    // Private-use characters of a symbol font that is not installed: the
    // conversion succeeds and says which characters are not drawn.
    const QString source = m_dir.filePath(QStringLiteral("pua.rtf"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1\\ansi Arrow \\u-3860? here\\par}");
    file.close();
    const QString pdf = m_dir.filePath(QStringLiteral("pua.pdf"));
    const Run result = run({source, pdf});
    QCOMPARE(result.code, 0);
    QVERIFY(QFile::exists(pdf));
    QVERIFY2(result.err.contains(source) && result.err.contains(QStringLiteral("U+F0EC")), qPrintable(result.err));
}

QUILLARY_TEST_MAIN(BatchConverterTest)
#include "batch_converter_test.moc"
