/*
 * Lets code that knows only MessageBoxes show its warnings through Qt.
 */
#pragma once

#include "device/messageboxes.h"

// Modal QMessageBox warnings.
class QtMessageBoxes final : public MessageBoxes
{
public:
    void warning(const QString &title, const QString &text) override;
};
