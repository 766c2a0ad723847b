#pragma once

#include "about/urlopener.h"

// The real opener, over QDesktopServices.
class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl &url, const QString &workingDirectory) override;
};
