#include "convert/batch_converter.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

namespace {

// Our own messages (categories "quillary.*") and anything critical pass; the
// toolkit's notices about the desktop session (XDG_RUNTIME_DIR, platform
// plug-ins, fonts) mean nothing to a command without a window.
void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool ours = context.category != nullptr && qstrncmp(context.category, "quillary.", 9) == 0;
    if (!ours && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    qInstallMessageHandler(filterMessages);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    std::unique_ptr<QCoreApplication> application;
    if (quillary::convert::needsGui(arguments)) {
        // No window is shown: fonts and painting need a platform, not a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    return quillary::convert::run(arguments, stdout, stderr);
}
