// Stands in for quillary-convert as the batch form's child, to show what the
// batch does with a child that misbehaves. By the source's name: "hang..."
// never ends, "crash..." aborts, "hog..." takes address space until it is
// refused; any other source is converted as quillary-convert converts it.

#include "convert/batch_converter.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString source = arguments.size() >= 2 ? QFileInfo(arguments[arguments.size() - 2]).fileName() : QString();
    if (source.startsWith(QLatin1String("hang"))) {
        for (;;)
            pause();
    }
    if (source.startsWith(QLatin1String("crash")))
        std::abort();
    if (source.startsWith(QLatin1String("hog"))) {
        // Untouched blocks: address space, not memory. Without a limit it
        // stops at 16 GB and says so.
        std::vector<std::unique_ptr<char[]>> blocks;
        for (int i = 0; i < 256; ++i)
            blocks.emplace_back(new char[64 << 20]);
        std::fputs("no memory limit\n", stderr);
        return 3;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return quillary::convert::run(arguments, stdout, stderr);
}
