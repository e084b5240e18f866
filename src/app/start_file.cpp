#include "app/start_file.h"

#include <QFileInfo>

namespace quillary::app {

StartFileDialogs::StartFileDialogs(components::FileDialogs &dialogs, const QString &path) : m_dialogs(dialogs)
{
    if (!path.isEmpty())
        m_path = QFileInfo(path).absoluteFilePath();
}

std::optional<QString> StartFileDialogs::openFile(const QString &initialName,
                                                  const QList<components::FileFilter> &filters)
{
    if (m_path) {
        std::optional<QString> path = std::move(m_path);
        m_path.reset();
        return path;
    }
    return m_dialogs.openFile(initialName, filters);
}

std::optional<QString> StartFileDialogs::saveFile(const QString &initialName,
                                                  const QList<components::FileFilter> &filters)
{
    return m_dialogs.saveFile(initialName, filters);
}

QString startButtonFor(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return QStringLiteral("Command1");
    if (suffix == QLatin1String("rtf"))
        return QStringLiteral("Command5");
    return QStringLiteral("Command3");
}

} // namespace quillary::app
