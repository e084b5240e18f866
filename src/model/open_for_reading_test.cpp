/*
 * A data-driven Qt test in which each row names a file in a fresh temporary folder and the error
 * number openForReading must give for it. The test also checks that the file is left open only on
 * success and that every error keeps the path it was given.
 */
#include "model/error.h"
#include "model/open_for_reading.h"
#include "support/test_support.h"

#include <QTemporaryDir>

using namespace quillary::model;

// Every reader opens its file here: each way a file can fail to open gives
// its published number, with the path.
class OpenForReadingTest : public QObject
{
    Q_OBJECT

private slots:
    void opensOrSaysWhyNot_data()
    {
        QTest::addColumn<QString>("name"); // in a fresh folder; "." is the folder
        QTest::addColumn<int>("error");    // 0: opened
        QTest::newRow("a file") << "file.txt" << 0;
        QTest::newRow("no such file") << "missing.txt" << 53;
        QTest::newRow("no name") << QString() << 53;
        QTest::newRow("a folder") << "." << 75;
        QTest::newRow("unreadable") << "locked.txt" << 75;
    }
    void opensOrSaysWhyNot()
    {
        QFETCH(QString, name);
        QFETCH(int, error);
        QTemporaryDir dir;
        for (const char *made : {"file.txt", "locked.txt"}) {
            QFile file(dir.filePath(QLatin1String(made)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // With every permission cleared, reading locked.txt should fail; a process whose rights
        // read any file still opens it, so that row is skipped rather than failed.
        QVERIFY(QFile(dir.filePath("locked.txt")).setPermissions(QFileDevice::Permissions()));
        if (name == QLatin1String("locked.txt") && QFile(dir.filePath(name)).open(QIODevice::ReadOnly))
            QSKIP("Running with rights that read any file; no unreadable file to test with.");
        // No name stays a nameless QFile, and "." becomes the temporary folder's own path.
        const QString path = name.isEmpty() ? QString() : name == QLatin1String(".") ? dir.path() : dir.filePath(name);
        QFile file(path);
        const Result<void> opened = openForReading(file);
        QCOMPARE(opened ? 0 : opened.error().number(), error);
        QCOMPARE(file.isOpen(), error == 0);
        if (!opened) {
            QCOMPARE(opened.error().path(), path);
            // Access errors always carry a detail: either the folder text or the system's reason
            // for refusing.
            if (error == 75)
                QVERIFY(!opened.error().detail().isEmpty());
        }
    }
};

QUILLARY_TEST_MAIN(OpenForReadingTest)
#include "open_for_reading_test.moc"
