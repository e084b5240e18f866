#include "readers/common/code_page.h"
#include "support/test_support.h"

#include <QStringDecoder>

using namespace quillary;

class CodePageTest : public QObject
{
    Q_OBJECT

private slots:
    void everyNamedCodePageHasADecoder();
    void decodesAsWindowsSupersets_data();
    void decodesAsWindowsSupersets();
};

void CodePageTest::everyNamedCodePageHasADecoder()
{
    int named = 0;
    for (int number = 0; number <= 0xFFFF; ++number) {
        if (const char *name = readers::codePageDecoderName(number)) {
            ++named;
            QVERIFY2(QStringDecoder(name).isValid(), name);
            QVERIFY(readers::isKnownCodePage(number));
        }
    }
    QVERIFY(named > 50);
    QVERIFY(!readers::isKnownCodePage(0));
    QVERIFY(!readers::isKnownCodePage(1361));
}

void CodePageTest::decodesAsWindowsSupersets_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("932 hiragana") << 932 << QByteArray("\x82\xA0") << QStringLiteral("\u3042");
    // NEC row 13, in windows-932 but not in plain Shift_JIS.
    QTest::newRow("932 circled one") << 932 << QByteArray("\x87\x40") << QStringLiteral("\u2460");
    QTest::newRow("Mac Japanese as 932") << 10001 << QByteArray("\x82\xA0") << QStringLiteral("\u3042");
    // 81 40 is a GBK character that GB2312 lacks.
    QTest::newRow("936 beyond GB2312") << 936 << QByteArray("\x81\x40") << QStringLiteral("\u4E02");
    QTest::newRow("Mac simplified Chinese as 936") << 10008 << QByteArray("\x81\x40") << QStringLiteral("\u4E02");
    QTest::newRow("950") << 950 << QByteArray("\xA4\x40") << QStringLiteral("\u4E00");
    QTest::newRow("Mac Korean as 949") << 10003 << QByteArray("\xB0\xA1") << QStringLiteral("\uAC00");
    QTest::newRow("1252 euro") << 1252 << QByteArray("\x80") << QStringLiteral("\u20AC");
    QTest::newRow("unknown as 1252") << 12345 << QByteArray("\x80") << QStringLiteral("\u20AC");
}

void CodePageTest::decodesAsWindowsSupersets()
{
    QFETCH(int, codePage);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(readers::decodeCodePage(codePage, bytes), text);
    // Each call stands alone.
    QCOMPARE(readers::decodeCodePage(codePage, bytes), text);
}

QUILLARY_TEST_MAIN(CodePageTest)
#include "code_page_test.moc"
