/*
 * Runs the service as a child process and reads its event stream over HTTP. start() learns the
 * port from the child's standard error, which gathers in m_stderr for errorOutput() as well.
 * EventReader's thread appends to m_events under m_mutex while callers copy the list out, and it
 * is joined before the members it uses are destroyed.
 */
#include "e2e/serviceprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <httplib.h>

#include <csignal>
#include <sys/prctl.h>

ServiceProcess::~ServiceProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ServiceProcess::program()
{
    return QStringLiteral(MORVANED);
}

bool ServiceProcess::start(const QStringList &args, const QStringList &prefix, int timeoutMs)
{
    QStringList all = args;
    if (!all.contains(QStringLiteral("--listen")))
        all << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    // waitForReadyRead() below watches only the current read channel, and the awaited line comes
    // on standard error.
    m_process.setReadChannel(QProcess::StandardError);
    // Ends with the test process, should that die first (an abort on a failed check).
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    if (prefix.isEmpty()) {
        m_process.start(program(), all);
    } else {
        m_process.start(prefix.first(), prefix.mid(1) + QStringList{program()} + all);
    }
    static const QRegularExpression listening(QStringLiteral("in ascolto su http://[^ ]+:([0-9]+)/"));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Also false once the child has exited, so a failed start need not use up the whole
        // timeout.
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        m_stderr += m_process.readAllStandardError();
        // Matches all the text so far, as the line may arrive split over several reads.
        const QRegularExpressionMatch m = listening.match(QString::fromUtf8(m_stderr));
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return true;
        }
    }
    return false;
}

QString ServiceProcess::errorOutput()
{
    m_stderr += m_process.readAllStandardError();
    return QString::fromUtf8(m_stderr);
}

int ServiceProcess::stop(int timeoutMs)
{
    // processId() is 0 when nothing runs, and kill() with 0 would signal the test's own process
    // group.
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

EventReader::EventReader(const QString &host, quint16 port, const QByteArray &token)
    : m_client(std::make_unique<httplib::Client>(host.toStdString(), port))
{
    // Started in the body, not the initialiser list: the thread uses members declared after
    // m_thread.
    m_thread = std::thread([this, token = token.toStdString()] {
        // Bounded: the stream ends after a minute at most, or once stop() is called.
        httplib::Client &client = *m_client;
        client.set_read_timeout(30, 0);
        client.set_connection_timeout(5, 0);
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        QElapsedTimer since;
        since.start();
        for (int tries = 0; tries < 100 && !m_stop && since.elapsed() < 60000; ++tries) {
            // New for each connection, so half an event from a dropped one is not joined to the
            // next.
            std::string buffer;
            client.Get("/api/v1/events", headers, [&](const char *data, size_t size) {
                m_opened = true;
                buffer.append(data, size);
                // A blank line ends an event: "data: a\n\ndata: b" yields "a" and keeps "data: b"
                // until the rest comes.
                for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                    const std::string event = buffer.substr(0, end);
                    buffer.erase(0, end + 2);
                    if (event.rfind("data: ", 0) == 0) {
                        std::lock_guard lock(m_mutex);
                        m_events.append(QByteArray::fromStdString(event.substr(6)));
                    }
                }
                // Returning false makes the client abandon the request.
                return !m_stop && since.elapsed() < 60000;
            });
            // A read timeout ends Get(): read on while the stream was open.
            if (!m_opened)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

EventReader::~EventReader()
{
    stop();
}

void EventReader::stop()
{
    // Set before the client is stopped, or the loop could connect again once Get() returns.
    m_stop = true;
    m_client->stop();  // ends a read in progress
    if (m_thread.joinable())
        m_thread.join();
}

QList<QByteArray> EventReader::events()
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

bool EventReader::waitFor(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls, since the reader thread sends no signal.
    while (events().size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return events().size() >= count;
}
