#pragma once

#include "base/settingsstore.h"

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
};
