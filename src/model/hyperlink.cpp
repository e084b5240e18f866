/*
 * Accepts a link only if it parses strictly and is http or https with a host, or a mailto or file
 * URL.
 */
#include "model/hyperlink.h"

#include <QUrl>

namespace quillary::model {

bool isOpenableUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("file");
}

} // namespace quillary::model
