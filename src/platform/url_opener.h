#pragma once

class QUrl;

namespace quillary::platform {

// Opens a URL with the desktop's program for it (a browser, a mail
// program, a file's viewer). Callers decide which URLs may be opened.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};

// Through QDesktopServices.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};

} // namespace quillary::platform
