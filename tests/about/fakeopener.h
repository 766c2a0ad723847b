#pragma once

#include "about/urlopener.h"

#include <QList>

// Records what would have been opened, so no browser starts.
class FakeOpener : public UrlOpener
{
public:
    struct Call
    {
        QUrl url;
        QString workingDirectory;
    };
    QList<Call> calls;
    void open(const QUrl &url, const QString &workingDirectory) override
    {
        calls.append({url, workingDirectory});
    }
};
