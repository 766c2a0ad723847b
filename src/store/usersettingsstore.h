#pragma once

#include "base/settingsstore.h"

#include <memory>
#include <optional>

// The user's own store, one per application name. Outside Windows it is the INI file
// <app>/<app>.conf in userFolder() (~/.config/Morvane/Morvane.conf), read and changed
// by this program's own reader and writer of the form QSettings keeps there: nothing at
// that path can make it block, a file larger than SettingsFile::sizeLimit is not read,
// and a change of one key leaves the rest of the file as it was. The file is read once and
// kept, and read again only when its identity, size or times say it changed, so that a
// run costs one read whatever the number of keys it asks for. On Windows it is the
// current user's registry (HKEY_CURRENT_USER\Software\<app>\<app>), through QSettings.
// Values are kept as text.
class UserSettingsStore final : public SettingsStore
{
public:
    // folder holds each application's folder; empty is userFolder(). It means nothing on
    // Windows.
    explicit UserSettingsStore(const QString &folder = QString());

    // The user's configuration folder by the XDG base-directory rules, the one place that
    // decides it: $XDG_CONFIG_HOME when it is an absolute path (a relative one is ignored,
    // as the rules say), else $HOME/.config when $HOME is one. Empty without a home
    // (HOME unset, empty or relative): then nothing is read and every save fails, saying
    // so. QStandardPaths would give "//.config" for no home, and follow a relative path
    // to wherever the program was started. Always empty on Windows, which has no folder
    // for the values.
    static QString userFolder();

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

    // What was last read of each file, and when it can be trusted; one per platform (none
    // for the registry).
    struct Cache;
    static std::shared_ptr<Cache> makeCache();

    QString m_folder;
    std::shared_ptr<Cache> m_cache;
};
