#include "platform/url_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace quillary::platform {

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace quillary::platform
