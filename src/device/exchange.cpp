#include "device/exchange.h"

#include "device/channel.h"
#include "device/clock.h"
#include "device/eventpump.h"
#include "device/messageboxes.h"
#include "device/serialport.h"
#include "base/appinfo.h"

#include <cmath>

namespace {

constexpr double secondsPerDay = 86400.0;

// The port number with a blank in front of a non-negative number, as the status texts
// have always shown it ("STATO COM  1: Connesso").
QString portText(qint16 port)
{
    return port >= 0 ? QLatin1Char(' ') + QString::number(port) : QString::number(port);
}

} // namespace

const QString Exchange::noAnswerTitle = QStringLiteral("Attenzione");
const QString Exchange::noAnswerText = QStringLiteral("Nessuna risposta dal BX24 o dal modulo Bluetooth");

Exchange::Exchange(SerialPort &port, ExchangeView &view, Clock &clock, EventPump &pump,
                   MessageBoxes &boxes)
    : m_port(port), m_view(view), m_clock(clock), m_pump(pump), m_boxes(boxes)
{
}

QString Exchange::connectedText(qint16 port)
{
    return QStringLiteral("STATO COM ") + portText(port) + QStringLiteral(": Connesso");
}

QString Exchange::disconnectedText(qint16 port)
{
    return QStringLiteral("STATO COM ") + portText(port) + QStringLiteral(": Disconnesso");
}

ExchangeResult Exchange::run(const QByteArray &cmd)
{
    ExchangeResult result;
    if (m_port.portOpen()) {
        result.outcome = ExchangeResult::AlreadyOpen;
    } else {
        // Goes by the state read back; the error only explains a failure, it shows no box.
        const Error opening = m_port.setPortOpen(true);
        if (!m_port.portOpen()) {
            result.error = opening ? opening
                                   : Error::make(Error::OpenFailed,
                                                 QStringLiteral("La porta Com%1 non si è aperta")
                                                     .arg(m_port.commPort()));
            m_view.setPortStateDetail(result.error.description);
        } else {
            m_view.setPortStateDetail(QString());
            m_view.setPortStateText(connectedText(m_port.commPort()));
            Error error = m_port.output(cmd);
            m_view.buttonLock(false);
            if (!error && !wait()) {
                result.outcome = ExchangeResult::Abandoned;
                return result;
            }
            const QByteArray reply = m_port.input();
            result.reply = reply;
            if (!m_port.portOpen() && !error)
                error = m_port.lineError();
            if (error) {
                result.outcome = ExchangeResult::LineFailed;
                result.error = error;
                m_boxes.warning(AppInfo::title, error.description);
            } else if (reply.isEmpty()) {
                result.outcome = ExchangeResult::NoAnswer;
                m_boxes.warning(noAnswerTitle, noAnswerText);
                // The line may go away while the box is open; say so, as during the wait.
                if (!m_view.exchangeAbandoned() && !m_port.portOpen()) {
                    if (const Error lost = m_port.lineError()) {
                        result.outcome = ExchangeResult::LineFailed;
                        result.error = lost;
                        m_boxes.warning(AppInfo::title, lost.description);
                    }
                }
            } else if (const auto value = Channel::statusValue(QString::fromLatin1(reply))) {
                result.outcome = ExchangeResult::Answered;
                result.value = *value;
                m_view.ledStatus(*value);
            } else {
                result.outcome = ExchangeResult::NoStatusValue;
            }
            if (m_view.exchangeAbandoned())
                return result;
            [[maybe_unused]] Error closed = m_port.setPortOpen(false);
            m_view.buttonLock(true);
        }
    }
    m_view.setPortStateText(disconnectedText(m_port.commPort()));
    return result;
}

bool Exchange::wait()
{
    const double start = m_clock.secondsSinceMidnight();
    // Rounded to the nearest whole second, ties to even, as the wait's timing depends on.
    const qint32 mark = qint32(std::nearbyint(start));
    const auto elapsed = [&] {
        const double e = m_clock.secondsSinceMidnight() - mark;
        // The clock starts again at midnight; a wait across it must still end.
        return e < -secondsPerDay / 2 ? e + secondsPerDay : e;
    };
    for (;;) {
        // Sleeps until an event or the deadline; the small margin lets the clock pass it.
        m_pump.serve(timeLimit - elapsed() + 0.001);
        if (m_view.exchangeAbandoned())
            return false;
        const qint16 waiting = qint16(qMin(m_port.inBufferCount(), 32767));
        if (elapsed() > timeLimit)
            return true;
        if (waiting >= answerThreshold)
            return true;
        // The line went away: nothing more will arrive.
        if (!m_port.portOpen())
            return true;
    }
}
