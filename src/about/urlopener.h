#pragma once

#include <QString>
#include <QUrl>

// Hands a web address to the desktop, so that the About window can be tested without
// starting a browser. Whether the desktop managed to open it is not reported: the caller
// carries on either way.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl &url, const QString &workingDirectory) = 0;

protected:
    UrlOpener() = default;
    UrlOpener(const UrlOpener &) = default;
    UrlOpener &operator=(const UrlOpener &) = default;
};
