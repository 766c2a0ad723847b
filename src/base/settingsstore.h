#pragma once

#include "base/error.h"

#include <QString>

// Per-user store of texts by application, section and key.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    virtual QString get(const QString &app, const QString &section, const QString &key,
                        const QString &defaultValue) const = 0;
    [[nodiscard]] virtual Error save(const QString &app, const QString &section,
                                     const QString &key, const QString &value) = 0;
    // Takes the key away, so that get() answers its default again; a key that is not
    // there is no failure.
    [[nodiscard]] virtual Error remove(const QString &app, const QString &section,
                                       const QString &key) = 0;
    // Why the application's values were left unread as a whole, when that is something to
    // tell the user at start-up (a settings file too large to read); no error otherwise.
    virtual Error unreadable(const QString &app) const
    {
        Q_UNUSED(app)
        return {};
    }
};
