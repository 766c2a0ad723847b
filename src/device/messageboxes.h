#pragma once

#include <QString>

// Modal warning boxes (warning icon, one OK button). Returns when the user closed the box.
class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    virtual void warning(const QString &title, const QString &text) = 0;
};
