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
};
