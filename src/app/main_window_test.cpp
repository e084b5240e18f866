#include "app/main_window.h"
#include "app/start_file.h"
#include "app/wrapping_button.h"
#include "components/grid_view/sheet_grid_widget.h"
#include "components/preview/document_preview.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "version/version.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace quillary;

namespace {

class FixedColours : public platform::SystemColours
{
public:
    qint32 SystemColour(int) const override { return 0; }
};

struct Window
{
    test::ScriptedFileDialogs dialogs;
    test::RecordingUserMessages messages;
    platform::FixedDisplayMetrics display{15.0};
    FixedColours colours;
    app::MainWindow window{{dialogs, messages, display, colours}};
};

QRect twips(int left, int top, int width, int height)
{
    auto px = [](int t) { return qRound(t / 15.0); };
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void buttonsAreLaidOutAsDesigned_data();
    void buttonsAreLaidOutAsDesigned();
    void startsWithNoticeAndHiddenComponents();
    void focusFollowsTheTabIndex();
    void previewFollowsTheWindow();
    void exitClosesTheWindow();
    void messageBoxesKeepThePlainName();
    void opensTheFileItWasStartedWith();
};

void MainWindowTest::buttonsAreLaidOutAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::newRow("Command1") << "Command1"
                              << "Open Excel File" << 0;
    QTest::newRow("btnnextsheet") << "btnnextsheet"
                                  << "Load Next Excel Sheet" << 960;
    QTest::newRow("Command2") << "Command2"
                              << "Save Excel File to PDF" << 1920;
    QTest::newRow("Command6") << "Command6"
                              << "Save Excel File to HTML" << 2880;
    QTest::newRow("Command5") << "Command5"
                              << "Open RTF File" << 3840;
    QTest::newRow("Command7") << "Command7"
                              << "Save RTF File as PDF" << 4680;
    QTest::newRow("Command3") << "Command3"
                              << "Load and Save Picture to PDF" << 5640;
    QTest::newRow("Command4") << "Command4"
                              << "Exit" << 6600;
}

void MainWindowTest::buttonsAreLaidOutAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, left);
    Window w;
    auto *button = qobject_cast<app::WrappingButton *>(w.window.button(name));
    QVERIFY(button);
    QCOMPARE(button->caption(), caption);
    QCOMPARE(button->geometry(), twips(left, 0, 950, 800));
    QVERIFY(button->isEnabled());
    QVERIFY(!button->isDefault());
    QCOMPARE(button->font().pointSizeF(), 8.25);
    QVERIFY(!button->font().bold());
}

void MainWindowTest::startsWithNoticeAndHiddenComponents()
{
    Window w;
    QVERIFY(w.window.load());
    QCOMPARE(w.messages.shown, QStringList{QString::fromUtf8(app::MainWindow::kStartupNotice)});
    QVERIFY(w.messages.shown[0].startsWith(QStringLiteral("Please close the file you are trying to convert.")));
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The title bar carries the project's version (message boxes do not: see
    // messageBoxesKeepThePlainName).
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Quillary ") + QLatin1StringView(kVersion));
    QVERIFY(QRegularExpression(QStringLiteral("^Quillary \\d+(\\.\\d+)+$")).match(w.window.windowTitle()).hasMatch());
    QCOMPARE(w.window.size(), QSize(545, 526)); // 8175 x 7890 twips
    QVERIFY(!w.window.SheetGrid1().isVisible());
    QVERIFY(!w.window.vp().isVisible());
    QCOMPARE(w.window.SheetGrid1().geometry(), twips(0, 2520, 7455, 4095));
    QCOMPARE(w.window.Picture1().geometry(), twips(7800, -120, 4335, 7815));
    QVERIFY(w.window.Picture1().isVisible());
    QCOMPARE(w.window.SheetGrid1().Width(), 7455);
}

void MainWindowTest::focusFollowsTheTabIndex()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QWidget *widget = &w.window.Picture1();
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        order.append(widget->objectName());
        widget = widget->nextInFocusChain();
        while (widget
               && (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || widget->objectName().isEmpty()))
            widget = widget->nextInFocusChain();
    }
    QCOMPARE(order, (QStringList{"Picture1", "Command1", "Command2", "Command3", "Command4", "btnnextsheet", "Command6",
                                 "Command5"}));
}

void MainWindowTest::previewFollowsTheWindow()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QCOMPARE(w.window.vp().geometry(), twips(1560, 1200, 5055, 5130));

    w.window.resize(800, 700);
    QTRY_COMPARE(w.window.vp().geometry(), QRect(104, 80, 800 - 208, 700 - 184));

    // Too small: the preview keeps its last size.
    w.window.resize(200, 150);
    QTRY_COMPARE(w.window.size(), QSize(200, 150));
    QCOMPARE(w.window.vp().geometry(), QRect(104, 80, 800 - 208, 700 - 184));
}

void MainWindowTest::exitClosesTheWindow()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.window.button(QStringLiteral("Command4"))->click();
    QVERIFY(!w.window.isVisible());
}

void MainWindowTest::messageBoxesKeepThePlainName()
{
    Window w;
    w.window.show();
    QString caption;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            caption = box->windowTitle();
            box->close();
        }
    });
    closer.start(10);
    app::QtUserMessages().ShowMessage(QStringLiteral("A notice."));
    QCOMPARE(caption, QStringLiteral("Quillary"));
    QVERIFY(w.window.windowTitle() != caption);
}

// "Open with": the file Quillary was started with answers the first open
// dialog of the button that opens it; later dialogs are the real ones.
void MainWindowTest::opensTheFileItWasStartedWith()
{
    QCOMPARE(app::startButtonFor(QStringLiteral("/a/book.xls")), QStringLiteral("Command1"));
    QCOMPARE(app::startButtonFor(QStringLiteral("BOOK.XLS")), QStringLiteral("Command1"));
    QCOMPARE(app::startButtonFor(QStringLiteral("letter.rtf")), QStringLiteral("Command5"));
    QCOMPARE(app::startButtonFor(QStringLiteral("photo.jpeg")), QStringLiteral("Command3"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("letter.rtf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1 Opened at the start.\\par}");
    file.close();

    test::ScriptedFileDialogs dialogs;
    app::StartFileDialogs start(dialogs, path);
    test::RecordingUserMessages messages;
    platform::FixedDisplayMetrics display{15.0};
    FixedColours colours;
    app::MainWindow window{{start, messages, display, colours}};
    window.show();
    window.button(app::startButtonFor(path))->click();
    QVERIFY(dialogs.shown.isEmpty());
    QVERIFY(window.PreviewVisible());
    QVERIFY(window.renderer().currentDocument());
    QCOMPARE(window.renderer().sourcePath(), path);

    dialogs.cancel();
    window.button(QStringLiteral("Command5"))->click();
    QCOMPARE(dialogs.shown.size(), 1);
    QVERIFY(messages.shown.isEmpty());
}

QUILLARY_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
