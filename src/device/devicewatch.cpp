#include "device/devicewatch.h"

DeviceWatch::DeviceWatch(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &DeviceWatch::changed);
}

void DeviceWatch::noticed()
{
    // Not restarted by later reports: a stream of them still ends in a read every
    // settleMs, so that a device shows while others keep the system busy.
    if (!m_settle.isActive())
        m_settle.start();
}

void DeviceWatch::follow(const QStringList &) {}
