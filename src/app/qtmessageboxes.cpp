/*
 * Shows a warning in a modal box and returns once dismissed.
 */
#include "app/qtmessageboxes.h"

#include <QMessageBox>

void QtMessageBoxes::warning(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.exec();
}
