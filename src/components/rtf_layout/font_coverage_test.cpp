/*
 * Checks undrawableCharacters on small RTF inputs, one data row each: the row's RTF goes through
 * readRtf, and the note made from the parsed document is compared with the row's expected text.
 * The expected text is split at '|' into parts that must each occur in the note, so the wording
 * around them is free. An empty expected text demands an empty note. The rows place unassigned
 * code points in the body, a header, a footnote and a later section, and repeat them to show that
 * each is named once.
 */
#include "components/rtf_layout/font_coverage.h"

#include "readers/rtf/rtf_reader.h"
#include "support/test_support.h"

#include <QtTest>

using namespace quillary::components;

// U+0378 is unassigned: no font has a glyph for it.
class FontCoverageTest : public QObject
{
    Q_OBJECT

private slots:
    void namesCharactersNoFontDraws_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("note");
        QTest::newRow("latin and accents") << QByteArray("{\\rtf1 caf\\'e9 na\\u239?ve}") << QString();
        QTest::newRow("in the body") << QByteArray("{\\rtf1 a\\u888?b}") << QStringLiteral("1 character(s)|U+0378");
        QTest::newRow("in a header") << QByteArray("{\\rtf1{\\header h\\u888?}body}")
                                     << QStringLiteral("1 character(s)|U+0378");
        QTest::newRow("in a footnote") << QByteArray("{\\rtf1 a{\\footnote n\\u888?} b}")
                                       << QStringLiteral("1 character(s)|U+0378");
        QTest::newRow("in a later section")
            << QByteArray("{\\rtf1 one\\sect two\\u889?}") << QStringLiteral("1 character(s)|U+0379");
        QTest::newRow("each character once")
            << QByteArray("{\\rtf1 \\u888?\\u889?\\u888?{\\header \\u889?}{\\footer \\u888?}}")
            << QStringLiteral("2 character(s)|U+0378, U+0379.");
    }

    void namesCharactersNoFontDraws()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, note);
        auto document = quillary::readers::rtf::readRtf(rtf);
        QVERIFY(document);
        const QString found = undrawableCharacters(*document);
        if (note.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        // With SkipEmptyParts an empty expected note yields no parts, so only the emptiness check
        // above applies to it.
        for (const QString &part : note.split(u'|', Qt::SkipEmptyParts))
            QVERIFY2(found.contains(part), qPrintable(found));
    }
};

QUILLARY_TEST_MAIN(FontCoverageTest)
#include "font_coverage_test.moc"
