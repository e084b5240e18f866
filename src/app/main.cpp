#include "app/main_window.h"
#include "app/user_messages.h"
#include "components/file_chooser/file_chooser.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    // The installed menu entry and icon, which the desktop shows for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillary.Quillary"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillary.Quillary")));

    quillary::components::QtFileDialogs dialogs;
    quillary::app::QtUserMessages messages;
    quillary::platform::ScreenDisplayMetrics display;
    quillary::platform::PaletteSystemColours colours;

    quillary::app::MainWindow window({dialogs, messages, display, colours});
    if (!window.load())
        return 1;
    window.show();
    return application.exec();
}
