#include "app/main_window.h"
#include "app/start_file.h"
#include "app/user_messages.h"
#include "components/file_chooser/file_chooser.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"

#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    // The installed menu entry and icon, which the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillary.Quillary"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillary.Quillary")));

    // A file named on the command line ("Open with") is opened once the window shows.
    const QStringList arguments = QApplication::arguments();
    const QString startFile = arguments.size() > 1 ? arguments.at(1) : QString();
    quillary::components::QtFileDialogs qtDialogs;
    quillary::app::StartFileDialogs dialogs(qtDialogs, startFile);
    quillary::app::QtUserMessages messages;
    quillary::platform::ScreenDisplayMetrics display;
    quillary::platform::PaletteSystemColours colours;

    quillary::app::MainWindow window({dialogs, messages, display, colours});
    if (!window.load())
        return 1;
    window.show();
    if (!startFile.isEmpty())
        QTimer::singleShot(0, &window,
                           [&window, &startFile] { window.button(quillary::app::startButtonFor(startFile))->click(); });
    return application.exec();
}
