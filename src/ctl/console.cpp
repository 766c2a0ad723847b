/*
 * Carries a run's results and messages to their two sinks, and turns text and raw bytes into forms
 * fit to print. A failed write interrupts nothing: the stream remembers the loss, and outputLoss()
 * puts it into words once the run has written its results.
 */
#include "ctl/console.h"

#include "base/appinfo.h"

#include <QCoreApplication>

namespace Console {

// The platform's own write of a whole text to a stream (console_posix.cpp,
// console_win.cpp): false when it did not all arrive.
bool writeWhole(std::FILE *stream, const QString &text);

bool Stream::write(const QString &text)
{
    // An empty text on a closed stream loses nothing. m_lost is never reset, so the return value
    // covers the earlier writes too.
    if (m_closed ? !text.isEmpty() : !writeWhole(m_file, text))
        m_lost = true;
    return !m_lost;
}

namespace {

QString jsonOrNull(const std::optional<QString> &text)
{
    return text ? jsonString(*text) : QStringLiteral("null");
}

} // namespace

void Terminal::out(const QString &text)
{
    m_out.write(text);
}

void Terminal::error(const QString &text)
{
    m_lastError = text;
    m_err.write(QStringLiteral("morvane-ctl: %1\n").arg(text));
}

void Terminal::hint(const QString &text)
{
    m_err.write(text + QLatin1Char('\n'));
}

QString Terminal::outputLoss() const
{
    // Comes before the test for closed: a closed output to which nothing was written has lost
    // nothing.
    if (m_out.intact())
        return QString();
    return m_out.closed() ? QCoreApplication::translate("Ctl", "lo standard output era chiuso: il risultato non è stato scritto")
                          : QCoreApplication::translate("Ctl", "non è stato possibile scrivere il risultato sullo standard output");
}

QString failureObject(int status, const QString &message, const std::optional<QString> &port,
                      const std::optional<QString> &device, const QString &fields)
{
    // fields goes in as it is, so it must be finished JSON members without a leading comma. One
    // arg() call fills all the places, so a "%2" inside the message stays text.
    return QStringLiteral("{\"exit\":%1,\"error\":%2,\"port\":%3,\"device\":%4%5}\n")
        .arg(QString::number(status), jsonString(message), jsonOrNull(port), jsonOrNull(device),
             fields.isEmpty() ? QString() : QLatin1Char(',') + fields);
}

QString jsonString(const QString &text)
{
    QString json = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            json += QStringLiteral("\\\"");
            break;
        case u'\\':
            json += QStringLiteral("\\\\");
            break;
        case u'\n':
            json += QStringLiteral("\\n");
            break;
        case u'\r':
            json += QStringLiteral("\\r");
            break;
        case u'\t':
            json += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                json += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                json += c;
        }
    }
    return json + QLatin1Char('"');
}

QString quoted(const QByteArray &bytes)
{
    // Counts bytes of the reply, not characters shown: 40 unprintable bytes give 160 characters.
    constexpr qsizetype longest = 40;
    QString text;
    for (qsizetype i = 0; i < bytes.size() && i < longest; ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        // The backslash is escaped too, as \x5c, so that a reply containing the text \x41 is not
        // mistaken for an escaped byte.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += QLatin1Char(char(c));
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > longest)
        text += QStringLiteral("…");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace Console

void ConsoleBoxes::warning(const QString &title, const QString &text)
{
    if (title == AppInfo::title)
        m_terminal.error(text);
    else
        m_terminal.error(QStringLiteral("%1: %2").arg(m_port, text));
}
