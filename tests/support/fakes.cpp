#include "fakes.h"

#include "device/linesettings.h"

#include <algorithm>
#include <cmath>
#include <utility>

PortError FakePort::record(const QString &property, const QString &value)
{
    const QString write = property + QLatin1Char('=') + value;
    writes << write;
    if (failing.contains(property))
        return failing.value(property);
    return failingWrites.value(write);
}

void FakePort::dropLine(const QString &description)
{
    open = false;
    lost = PortError::make(PortError::LineLost, description);
    emit lineLost(lost);
}

PortError FakePort::setCommPort(qint16 n)
{
    if (PortError e = record(QStringLiteral("CommPort"), QString::number(n)))
        return e;
    if (n < 1)
        return PortError::make(PortError::BadPortNumber, QStringLiteral("bad port number"));
    if (open)
        return PortError::make(PortError::PortAlreadyOpen, QStringLiteral("port already open"));
    number = n;
    return {};
}

PortError FakePort::setSettings(const QString &s)
{
    if (PortError e = record(QStringLiteral("Settings"), s))
        return e;
    if (!validateSettings) {
        settingsText = s;
        return {};
    }
    const auto parsed = LineSettings::parse(s);
    if (!parsed.error.ok())
        return parsed.error;
    settingsText = parsed.settings.toString();
    return {};
}

PortError FakePort::setHandshaking(int m)
{
    if (PortError e = record(QStringLiteral("Handshaking"), QString::number(m)))
        return e;
    if (m < 0 || m > 3)
        return PortError::make(PortError::BadHandshaking, QStringLiteral("bad mode"));
    mode = m;
    return {};
}

PortError FakePort::setPortOpen(bool o)
{
    if (PortError e = record(QStringLiteral("PortOpen"), QString::number(int(o))))
        return e;
    if (o && !open)
        lost = {};
    open = o;
    return {};
}

PortError FakePort::output(const QByteArray &bytes)
{
    if (PortError e = record(QStringLiteral("Output"), QString::fromLatin1(bytes)))
        return e;
    sent += bytes;
    return {};
}

QByteArray FakePort::input()
{
    writes << QStringLiteral("Input");
    return std::exchange(rxBuffer, {});
}

void FakeStore::put(const QString &section, const QString &key, const QString &value)
{
    values.insert(path(QStringLiteral("Morvane"), section, key), value);
}

QString FakeStore::value(const QString &section, const QString &key) const
{
    return values.value(path(QStringLiteral("Morvane"), section, key));
}

QString FakeStore::get(const QString &app, const QString &section, const QString &key,
                       const QString &defaultValue) const
{
    return values.value(path(app, section, key), defaultValue);
}

PortError FakeStore::save(const QString &app, const QString &section, const QString &key,
                          const QString &value)
{
    saves << key + QLatin1Char('=') + value;
    if (failingKeys.contains(key))
        return PortError::make(PortError::StoreFailed, QStringLiteral("store refused ") + key);
    values.insert(path(app, section, key), value);
    return {};
}

void FakeClock::advance(double seconds)
{
    now = std::fmod(now + seconds, 86400.0);
}

void FakePump::serve(double maxWaitSeconds)
{
    const int pass = passes++;
    if (onPass)
        onPass(pass);
    // Never less than a millisecond, so a wait always moves on.
    m_clock.advance(std::clamp(maxWaitSeconds, 0.001, std::max(step, 0.001)));
}

void FakeBoxes::warning(const QString &title, const QString &text)
{
    shown.append({title, text});
    if (onShow)
        onShow(shown.last());
}
