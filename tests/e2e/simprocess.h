#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// The board simulator run as a child process for end-to-end tests: it serves one
// pseudo-terminal whose path devicePath() gives, and reports each command it receives.
// The simulator ends with this object, and with the test process if that dies first.
class SimProcess
{
public:
    SimProcess();
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator with extraArgs (e.g. {"--delay", "300"}) and waits for the
    // device path. False if it did not come in time; errorOutput() then says why.
    bool start(const QStringList &extraArgs = QStringList(), int timeoutMs = 10000);

    QString devicePath() const { return m_devicePath; }
    // The "rx ..." lines, one per command received, in order.
    QStringList received() const { return m_received; }
    // Every line after the device path: rx, junk and overflow lines.
    QStringList lines() const { return m_lines; }
    // The bytes of all "junk" lines, joined: whatever reached the board that was not
    // a command.
    QByteArray junk() const;
    QString errorOutput() const { return QString::fromLocal8Bit(m_stderr); }

    // Serves the Qt event loop until count commands have been received, or the time is up.
    bool waitForReceived(int count, int timeoutMs = 10000);
    // Serves the Qt event loop until the simulator has exited, or the time is up.
    bool waitForExit(int timeoutMs = 10000);

    // For the exit status, or to signal or close stdin.
    QProcess &process() { return m_process; }

    // "rx L31 speed=19200 ..." -> "L31"
    static QString commandOf(const QString &rxLine);
    // "rx L31 speed=19200 stop=2 ..." -> {speed: 19200, stop: 2, ...}
    static QMap<QString, QString> lineSettingsOf(const QString &rxLine);
    static QString program();

private:
    void readLines();

    QProcess m_process;
    QString m_devicePath;
    QStringList m_lines;
    QStringList m_received;
    QByteArray m_stderr;
};

// "<pty>" for the line's device in a text, which names it by its path or, as QSerialPort
// does, without "/dev/".
QString withPty(QString text, const QString &device);
