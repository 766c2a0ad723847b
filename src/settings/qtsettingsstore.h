#pragma once

#include "base/settingsstore.h"

#include <optional>

// The per-user store over QSettings: one store per application name, with organisation
// and application both that name (on Linux $XDG_CONFIG_HOME/Morvane/Morvane.conf, on
// Windows the current user's registry). Values are kept as text.
class QtSettingsStore final : public SettingsStore
{
public:
    QString get(const QString &app, const QString &section, const QString &key,
                const QString &defaultValue) const override;
    Error save(const QString &app, const QString &section, const QString &key,
               const QString &value) override;
    Error remove(const QString &app, const QString &section, const QString &key) override;

private:
    // Saves value, or removes the key when there is none.
    static Error change(const QString &app, const QString &section, const QString &key,
                        const std::optional<QString> &value);
};
