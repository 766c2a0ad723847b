/*
 * Checks a device name typed by the user before it may be bound to a port. bindable() trims the
 * text, then refuses it when empty, too long or holding invisible characters, and only then hands
 * it to Platform::bindDevice() for the platform's own rules. A refusal here returns with device
 * empty and error set, without calling probeDevice.
 */
#include "device/portbinding.h"

#include "device/portprobe.h"
#include "device/surveyplatform.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace PortSurvey {

QString comPortName(const QString &text)
{
    // An optional "\\.\" before the name, as in the device namespace.
    static const QRegularExpression form(QStringLiteral(R"(^(?:\\\\\.\\)?COM([1-9][0-9]{0,2})$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    return m.hasMatch() ? QStringLiteral("COM") + m.captured(1) : QString();
}

Binding bindable(const QString &typed)
{
    return bindable(typed, [](const QString &device) { return probe(device); });
}

Binding bindable(const QString &typed, const std::function<DeviceState(const QString &)> &probeDevice)
{
    Binding b;
    const QString text = typed.trimmed();
    if (text.isEmpty()) {
        b.error = Error::make(Error::BadDevice, QCoreApplication::translate("Device", "Scegliere o scrivere il dispositivo da assegnare"));
        return b;
    }
    // Measured after trimming, so blanks around the name do not count; exactly maxDeviceLength is
    // still accepted.
    if (text.size() > maxDeviceLength) {
        b.error = Error::make(Error::BadDevice,
                              QCoreApplication::translate("Device", "Nome del dispositivo troppo lungo (%1 caratteri, al massimo %2): \"%3\"")
                                  .arg(text.size())
                                  .arg(maxDeviceLength)
                                  .arg(Error::excerpt(text)));
        return b;
    }
    // Blanks inside the name pass; a tab or newline there is a control character and is refused.
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            b.error = Error::make(Error::BadDevice,
                                  QCoreApplication::translate("Device", "Il nome del dispositivo contiene caratteri non ammessi: \"%1\"")
                                      .arg(Error::excerpt(text)));
            return b;
        }
    }
    return Platform::bindDevice(text, probeDevice);
}

} // namespace PortSurvey
