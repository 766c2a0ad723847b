#pragma once

#include "base/settingsstore.h"

#include <optional>

// The user's own store, one per application name. Outside Windows it is the INI file
// $XDG_CONFIG_HOME/<app>/<app>.conf (~/.config/Morvane/Morvane.conf), read and changed
// by this program's own reader and writer of the form QSettings keeps there: nothing at
// that path can make it block, a file larger than SettingsFile::sizeLimit is not read,
// and a change of one key leaves the rest of the file as it was. On Windows it is the
// current user's registry (HKEY_CURRENT_USER\Software\<app>\<app>), through QSettings.
// Values are kept as text.
class UserSettingsStore final : public SettingsStore
{
public:
    // folder holds each application's folder; empty is the user's configuration folder.
    // It means nothing on Windows.
    explicit UserSettingsStore(const QString &folder = QString());

    QString get(const QString &app, const QString &section, const QString &key,
                const QString &defaultValue) const override;
    Error save(const QString &app, const QString &section, const QString &key,
               const QString &value) override;
    Error remove(const QString &app, const QString &section, const QString &key) override;
    Error unreadable(const QString &app) const override;

    // Where the application's values are kept: the file, or on Windows the registry key.
    QString location(const QString &app) const;

private:
    // Saves value, or removes the key when there is none.
    Error change(const QString &app, const QString &section, const QString &key,
                 const std::optional<QString> &value);

    QString m_folder;
};
