#pragma once

// Stand-ins for the port, the store, the clock, the event pump, the message boxes and the
// opener, so that each behaviour can be driven without hardware or a display.

#include "about/urlopener.h"
#include "base/settingsstore.h"
#include "device/boardstate.h"
#include "device/clock.h"
#include "device/devicelister.h"
#include "device/eventpump.h"
#include "device/messageboxes.h"
#include "device/serialport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class FakePort : public SerialPort
{
    Q_OBJECT
public:
    using SerialPort::SerialPort;

    // Every property write, in order, as "name=value" (e.g. "CommPort=3", "PortOpen=1").
    QStringList writes;
    // Bytes handed to output() while open.
    QByteArray sent;
    // Bytes waiting to be read.
    QByteArray rxBuffer;
    // Property name -> error that the next writes of it fail with (until cleared).
    QMap<QString, Error> failing;
    // "name=value" -> error that writes of exactly that value fail with, so that e.g.
    // "PortOpen=1" refuses opening and still lets the port close.
    QMap<QString, Error> failingWrites;
    // Refuse settings strings the way the real port would (format only).
    bool validateSettings = true;
    // The next this many opens are refused as another program's holding the device would
    // be (Error::DeviceBusy), before any failing or failingWrites entry is looked at.
    int busyOpens = 0;

    qint16 number = 1;
    QString settingsText = QStringLiteral("9600,n,8,1");
    int mode = 0;
    bool open = false;
    Error lost;

    void failWith(const QString &property, const QString &description = QString())
    {
        failing.insert(property, Error::make(Error::OpenFailed,
                                             description.isEmpty()
                                                     ? property + QStringLiteral(" refused")
                                                     : description));
    }
    void failWrite(const QString &write, const QString &description)
    {
        failingWrites.insert(write, Error::make(Error::OpenFailed, description));
    }
    // Simulates the line going away: closes the port and reports it.
    void dropLine(const QString &description = QStringLiteral("line gone"));

    qint16 commPort() const override { return number; }
    Error setCommPort(qint16 n) override;
    QString settings() const override { return settingsText; }
    Error setSettings(const QString &s) override;
    int handshaking() const override { return mode; }
    Error setHandshaking(int m) override;
    bool portOpen() const override { return open; }
    Error setPortOpen(bool o) override;
    Error output(const QByteArray &bytes) override;
    int inBufferCount() const override { return int(rxBuffer.size()); }
    QByteArray input() override;
    Error lineError() const override { return lost; }

private:
    Error record(const QString &property, const QString &value);
};

class FakeStore : public SettingsStore
{
public:
    // "app/section/key" -> value
    QMap<QString, QString> values;
    // Keys whose saves fail.
    QStringList failingKeys;
    QStringList saves;  // "key=value" in order, successful or not
    // What unreadable() answers: set, the store's values were left unread as a whole.
    Error unreadableAs;

    static QString path(const QString &app, const QString &section, const QString &key)
    {
        return app + QLatin1Char('/') + section + QLatin1Char('/') + key;
    }
    void put(const QString &section, const QString &key, const QString &value);
    QString value(const QString &section, const QString &key) const;

    QString get(const QString &app, const QString &section, const QString &key,
                const QString &defaultValue) const override;
    Error save(const QString &app, const QString &section, const QString &key,
               const QString &value) override;
    Error remove(const QString &app, const QString &section, const QString &key) override;
    Error unreadable(const QString &) const override { return unreadableAs; }
};

class FakeClock : public Clock
{
public:
    double now = 0.0;
    double secondsSinceMidnight() const override { return now; }
    void advance(double seconds);  // wraps at midnight like the real clock
};

// Each serve() runs the next scripted step, if any, and otherwise advances the clock by
// its step (the wait's maximum, capped), so a wait ends in a handful of passes.
class FakePump : public EventPump
{
public:
    explicit FakePump(FakeClock &clock) : m_clock(clock) {}
    double step = 0.05;
    int passes = 0;
    std::function<void(int pass)> onPass;  // runs on every pass before the clock moves
    std::function<void(int pass)> afterPass;  // runs on every pass after it, to set it exactly
    void serve(double maxWaitSeconds) override;

private:
    FakeClock &m_clock;
};

// The board's record in memory. Its now() stands still unless the test moves it, or
// follows a FakeClock (clock), so that a wait served on that clock moves it as well.
class FakeBoardStates : public BoardStates
{
    Q_OBJECT
public:
    QString program = QStringLiteral("morvane");
    QMap<qint16, BoardState> states;
    QStringList records;   // "COM3=5", in order
    QStringList commands;  // "COM3.L2", in order
    QMap<QString, QDateTime> sent;  // "COM3.L2" -> when
    QDateTime time = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    const FakeClock *clock = nullptr;
    double clockStart = 0.0;  // the clock's reading at time

    static QString commandKey(qint16 com, int output) { return QStringLiteral("COM%1.L%2").arg(com).arg(output); }
    BoardState state(qint16 com) const override;
    void record(qint16 com, qint16 status) override;
    QDateTime lastCommand(qint16 com, int output) const override { return sent.value(commandKey(com, output)); }
    void recordCommand(qint16 com, int output) override;
    QDateTime now() const override;
};

class FakeBoxes : public MessageBoxes
{
public:
    struct Box
    {
        QString title;
        QString text;
    };
    QList<Box> shown;
    std::function<void(const Box &)> onShow;  // runs while the box is "open"
    void warning(const QString &title, const QString &text) override;
};

// Records what would have been opened, so no browser starts.
class FakeOpener : public UrlOpener
{
public:
    struct Call
    {
        QUrl url;
        QString workingDirectory;
    };
    QList<Call> calls;
    void open(const QUrl &url, const QString &workingDirectory) override
    {
        calls.append({url, workingDirectory});
    }
};

// A machine's serial devices as the test lays them out: any path not in states is missing.
// A tree of the kernel's files in a folder of its own, standing in for /sys where the
// port defaults are read (see device/defaultport.h).
class FakeSysfs
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    // root/relative, e.g. "class/tty/console/active".
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    // Writes the file at root/relative, its folders made as needed; false when it cannot.
    bool write(const QString &relative, const QByteArray &content);
    // ttyS<index> reported with this type ("4\n" a 16550A, "0\n" no port).
    bool uart(int index, const QByteArray &type = "4\n");
    // console/active listing these names ("tty0 ttyS0\n").
    bool console(const QByteArray &active) { return write(QStringLiteral("class/tty/console/active"), active); }

private:
    QTemporaryDir m_dir;
};

class FakeLister : public DeviceLister
{
public:
    QList<PortSurvey::FoundDevice> found;
    QMap<QString, PortSurvey::DeviceState> states;
    mutable int scans = 0;  // devices() calls, to see the window refresh

    // A present character device (or one in another state) at path.
    void put(const QString &path, PortSurvey::State state = PortSurvey::State::Present,
             const QString &group = QString(), qint64 holderPid = 0, const QString &holderName = QString());
    // put() and list it among the devices found.
    void add(const QString &path, const QString &description = QString(), const QString &manufacturer = QString(),
             const QString &serialNumber = QString());

    QList<PortSurvey::FoundDevice> devices() const override;
    PortSurvey::DeviceState state(const QString &device) const override;
    // By the port map's rule over sysfs(), never the machine's own /sys.
    PortTarget target(const SettingsStore &store, qint16 number) const override;

    // The machine the port defaults come from: ttyS0 to ttyS15 all UARTs and the console
    // on tty0, until a test changes it. Made when first used.
    FakeSysfs &sysfs() const;

private:
    mutable std::shared_ptr<FakeSysfs> m_sysfs;
};
