#include "store/usersettingsstore.h"

// What both platforms share; where the values are kept is in usersettingsstore_posix.cpp
// (the INI file) and usersettingsstore_win.cpp (the registry).

UserSettingsStore::UserSettingsStore(const QString &folder) : m_folder(folder.isEmpty() ? userFolder() : folder), m_cache(makeCache())
{
}

Error UserSettingsStore::save(const QString &app, const QString &section, const QString &key,
                              const QString &value)
{
    return change(app, section, key, value);
}

Error UserSettingsStore::remove(const QString &app, const QString &section, const QString &key)
{
    return change(app, section, key, std::nullopt);
}
