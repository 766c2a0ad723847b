/*
 * Drives the simulator through its standard streams. Output handlers connected in the constructor
 * fill the members as the process's signals arrive: the first line of standard output is the
 * device path, and the later ones go to m_lines. The waiting methods therefore only serve the
 * event loop and test those members.
 */
#include "e2e/simprocess.h"

#include <QTest>

SimProcess::SimProcess()
{
    m_process.setProgram(program());
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                     [this] { readLines(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { m_stderr += m_process.readAllStandardError(); });
}

SimProcess::~SimProcess()
{
    // Our members go before m_process does: nothing may reach them while it stops.
    m_process.disconnect();
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // Asks first and kills only after 3 seconds without an exit.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QString SimProcess::program()
{
    return QStringLiteral(MORVANE_BOARD_SIM);
}

bool SimProcess::start(const QStringList &extraArgs, int timeoutMs)
{
    // Our end of stdin closes when this process goes, however it goes, and the
    // simulator then exits instead of being left behind.
    m_process.setArguments(QStringList(QStringLiteral("--stdin-control")) + extraArgs);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        // A program that never ran wrote nothing itself, so errorOutput() gets QProcess's reason.
        m_stderr += m_process.errorString().toLocal8Bit();
        return false;
    }
    // Ends early if the simulator exits instead, e.g. on a bad argument.
    const bool settled = QTest::qWaitFor([this] {
        return !m_devicePath.isEmpty() || m_process.state() == QProcess::NotRunning;
    }, timeoutMs);
    // The wait also succeeds when the simulator exits, so the path has to be checked again.
    return settled && !m_devicePath.isEmpty();
}

void SimProcess::readLines()
{
    // An unfinished line stays in QProcess's buffer until its end arrives.
    while (m_process.canReadLine()) {
        const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (m_devicePath.isEmpty()) {
            m_devicePath = line;
            continue;
        }
        m_lines.append(line);
        if (line.startsWith(QLatin1String("rx ")))
            m_received.append(line);
    }
}

QByteArray SimProcess::junk() const
{
    QByteArray bytes;
    for (const QString &line : m_lines) {
        // "junk 4142" followed by "junk 43" gives the three bytes "ABC".
        if (line.startsWith(QLatin1String("junk ")))
            bytes += QByteArray::fromHex(line.mid(5).toLatin1());
    }
    return bytes;
}

bool SimProcess::waitForReceived(int count, int timeoutMs)
{
    // count is the total since the start, not the number of further commands.
    return QTest::qWaitFor([this, count] { return m_received.size() >= count; }, timeoutMs);
}

bool SimProcess::waitForExit(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; },
                           timeoutMs);
}

QString SimProcess::commandOf(const QString &rxLine)
{
    const QStringList words = rxLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Empty for a line that does not begin with the word "rx", or has nothing after it.
    return words.size() >= 2 && words.first() == QLatin1String("rx") ? words.at(1) : QString();
}

QMap<QString, QString> SimProcess::lineSettingsOf(const QString &rxLine)
{
    QMap<QString, QString> settings;
    const QStringList words = rxLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        // Skips words without "=" or with no name before it. In "speed=19200" eq is 5, which gives
        // "speed" and "19200"; a repeated name keeps its last value.
        if (eq > 0)
            settings.insert(word.left(eq), word.mid(eq + 1));
    }
    return settings;
}

QString withPty(QString text, const QString &device)
{
    // The full path goes first: replacing "pts/5" before "/dev/pts/5" would leave "/dev/<pty>"
    // behind.
    text.replace(device, QStringLiteral("<pty>"));
    if (device.startsWith(QLatin1String("/dev/")))
        text.replace(device.mid(5), QStringLiteral("<pty>"));
    return text;
}
