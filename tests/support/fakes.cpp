/*
 * Logs what callers do to the in-memory doubles and answers them from fields the test fills in
 * beforehand. Each port setter logs first, then applies any scripted failure and its own checks,
 * and changes state last, so a refused write still shows in the log. Time comes from one number
 * that the pump moves forward on each pass, and the board states can date their records from it.
 * The sysfs double writes real files into a temporary folder, which the lister reads port defaults
 * from.
 */
#include "support/fakes.h"

#include <cerrno>

#include "device/linesettings.h"
#include "device/portmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

Error FakePort::record(const QString &property, const QString &value)
{
    // This text is both the log entry and the key looked up in failingWrites, so a test must spell
    // the value exactly as it is logged.
    const QString write = property + QLatin1Char('=') + value;
    writes << write;
    // A failure set for the whole property wins over one set for an exact value. With neither, the
    // map yields a default Error, which the setters take as success.
    if (failing.contains(property))
        return failing.value(property);
    return failingWrites.value(write);
}

void FakePort::dropLine(const QString &description)
{
    // Closes without record(), so no "PortOpen=0" appears in writes. The reason stays in lost
    // until a closed port is next opened successfully.
    open = false;
    lost = Error::make(Error::LineLost, description);
}

Error FakePort::setCommPort(qint16 n)
{
    if (Error e = record(QStringLiteral("CommPort"), QString::number(n)))
        return e;
    if (n < 1)
        return Error::make(Error::BadPortNumber, QStringLiteral("bad port number"));
    if (open)
        return Error::make(Error::PortAlreadyOpen, QStringLiteral("port already open"));
    number = n;
    return {};
}

Error FakePort::setSettings(const QString &s)
{
    if (Error e = record(QStringLiteral("Settings"), s))
        return e;
    // Without validation the text is kept as given; with it, settings() returns what the parsed
    // settings print, which may be spelled differently.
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

Error FakePort::setHandshaking(int m)
{
    if (Error e = record(QStringLiteral("Handshaking"), QString::number(m)))
        return e;
    if (m < 0 || m > 3)
        return Error::make(Error::BadHandshaking, QStringLiteral("bad mode"));
    mode = m;
    return {};
}

Error FakePort::setPortOpen(bool o)
{
    // The result is held back rather than returned, so that a busy refusal comes first. With
    // busyOpens at 2, two opens of the closed port give DeviceBusy and the third goes on to e.
    // Closing, or opening an open port, uses up none.
    const Error e = record(QStringLiteral("PortOpen"), QString::number(int(o)));
    if (o && !open && busyOpens > 0) {
        --busyOpens;
        return Error::make(Error::DeviceBusy, QStringLiteral("Com%1 occupata").arg(number));
    }
    if (e)
        return e;
    // Only a change from closed to open forgets the lost line, so closing after a drop leaves
    // lineError() readable.
    if (o && !open)
        lost = {};
    open = o;
    return {};
}

Error FakePort::output(const QByteArray &bytes)
{
    // Latin-1 turns each byte into one character, so binary output can be compared in the log.
    if (Error e = record(QStringLiteral("Output"), QString::fromLatin1(bytes)))
        return e;
    sent += bytes;
    return {};
}

QByteArray FakePort::input()
{
    writes << QStringLiteral("Input");
    // Takes the whole buffer and leaves it empty, so a second read returns nothing until the test
    // refills it.
    return std::exchange(rxBuffer, {});
}

void FakeStore::put(const QString &section, const QString &key, const QString &value)
{
    // Seeds a value without touching saves or failingKeys, so test setup never looks like a save
    // by the program.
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

Error FakeStore::save(const QString &app, const QString &section, const QString &key,
                      const QString &value)
{
    // Logged ahead of the refusal, which goes by the key alone, whatever the application or
    // section. A refused save leaves the old value in place.
    saves << key + QLatin1Char('=') + value;
    if (failingKeys.contains(key))
        return Error::make(Error::StoreFailed, QStringLiteral("store refused ") + key);
    values.insert(path(app, section, key), value);
    return {};
}

Error FakeStore::remove(const QString &app, const QString &section, const QString &key)
{
    saves << key + QStringLiteral(" removed");
    if (failingKeys.contains(key))
        return Error::make(Error::StoreFailed, QStringLiteral("store refused ") + key);
    values.remove(path(app, section, key));
    return {};
}

void FakeClock::advance(double seconds)
{
    // At 86399.5, advancing by 1 gives 0.5.
    now = std::fmod(now + seconds, 86400.0);
}

// With step at 0.05, a wait of 2 seconds moves the clock by 0.05, one of 0.01 by 0.01 and one of 0
// by 0.001.
void FakePump::serve(double maxWaitSeconds)
{
    // Passes are numbered from 0, and both hooks of one call get the same number.
    const int pass = passes++;
    if (onPass)
        onPass(pass);
    // Never less than a millisecond, so a wait always moves on.
    m_clock.advance(std::clamp(maxWaitSeconds, 0.001, std::max(step, 0.001)));
    if (afterPass)
        afterPass(pass);
}

void FakeBoxes::warning(const QString &title, const QString &text)
{
    // Stored before onShow runs, so the hook already finds the box in shown.
    shown.append({title, text});
    if (onShow)
        onShow(shown.last());
}

void FakeLister::put(const QString &path, PortSurvey::State state, const QString &group, qint64 holderPid,
                     const QString &holderName)
{
    PortSurvey::DeviceState s;
    s.state = state;
    s.characterDevice = true;
    s.facts.device = path;
    s.facts.group = group;
    s.facts.holderPid = holderPid;
    s.facts.holderName = holderName;
    states.insert(path, s);
}

void FakeLister::add(const QString &path, const QString &description, const QString &manufacturer,
                     const QString &serialNumber)
{
    // A state put earlier is kept, so a held or otherwise unusual device can be listed without
    // being reset to present.
    if (!states.contains(path))
        put(path);
    PortSurvey::FoundDevice d;
    d.path = path;
    d.description = description;
    d.manufacturer = manufacturer;
    d.serialNumber = serialNumber;
    found << d;
}

QList<PortSurvey::FoundDevice> FakeLister::devices() const
{
    ++scans;
    return found;
}

PortSurvey::DeviceState FakeLister::state(const QString &device) const
{
    const auto it = states.find(device);
    if (it != states.end())
        return *it;
    // An unknown path is answered as a failed lookup with ENOENT, not as an empty success.
    PortSurvey::DeviceState missing;
    missing.facts.device = device;
    missing.facts.error = ENOENT;
    return missing;
}

PortTarget FakeLister::target(const SettingsStore &store, qint16 number) const
{
    return portTarget(store, number, sysfs().root());
}

FakeSysfs &FakeLister::sysfs() const
{
    // Built once and then kept, so changes a test makes to the tree survive later calls.
    if (!m_sysfs) {
        m_sysfs = std::make_shared<FakeSysfs>();
        for (int i = 0; i < 16; ++i)
            m_sysfs->uart(i);
        m_sysfs->console("tty0\n");
    }
    return *m_sysfs;
}

bool FakeSysfs::write(const QString &relative, const QByteArray &content)
{
    const QString file = path(relative);
    // The parent folders come first, because opening a file for writing does not create them.
    if (!m_dir.isValid() || !QDir().mkpath(QFileInfo(file).path()))
        return false;
    QFile f(file);
    // Truncating drops the rest of a longer earlier content, and a short write counts as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

bool FakeSysfs::uart(int index, const QByteArray &type)
{
    return write(QStringLiteral("class/tty/ttyS%1/type").arg(index), type);
}

BoardState FakeBoardStates::state(qint16 com) const
{
    BoardState empty;
    // A port with nothing recorded still gets its own number back in the answer.
    empty.com = com;
    return states.value(com, empty);
}

void FakeBoardStates::record(qint16 com, qint16 status)
{
    records << QStringLiteral("COM%1=%2").arg(com).arg(status);
    // Stored before the signal, so a directly connected slot that calls state() sees the new
    // status.
    states.insert(com, BoardState{com, status, now(), program});
    emit changed(com);
}

void FakeBoardStates::recordCommand(qint16 com, int output)
{
    // Repeats pile up in commands, while sent keeps just the latest time for each output.
    commands << commandKey(com, output);
    sent.insert(commandKey(com, output), now());
}

QDateTime FakeBoardStates::now() const
{
    if (!clock)
        return time;
    // With clockStart at 0 and the clock at 1.25, the result is time plus 1250 ms. Rounding keeps
    // a product just under a whole millisecond from losing one.
    return time.addMSecs(qint64(std::llround((clock->now - clockStart) * 1000)));
}
