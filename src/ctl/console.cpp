#include "ctl/console.h"

#include "base/appinfo.h"

namespace Console {

// The platform's own write of a whole text to a stream (console_posix.cpp,
// console_win.cpp): false when it did not all arrive.
bool writeWhole(std::FILE *stream, const QString &text);

bool Stream::write(const QString &text)
{
    if (m_closed ? !text.isEmpty() : !writeWhole(m_file, text))
        m_lost = true;
    return !m_lost;
}

Stream &standardOutput()
{
    static Stream stream(stdout);
    return stream;
}

Stream &standardError()
{
    static Stream stream(stderr);
    return stream;
}

void out(const QString &text)
{
    standardOutput().write(text);
}

void error(const QString &text)
{
    standardError().write(QStringLiteral("morvane-ctl: %1\n").arg(text));
}

void hint(const QString &text)
{
    standardError().write(text + QLatin1Char('\n'));
}

QString outputLoss()
{
    const Stream &stream = standardOutput();
    if (stream.intact())
        return QString();
    return stream.closed() ? QStringLiteral("lo standard output era chiuso: il risultato non è stato scritto")
                           : QStringLiteral("non è stato possibile scrivere il risultato sullo standard output");
}

QString quoted(const QByteArray &bytes)
{
    constexpr qsizetype longest = 40;
    QString text;
    for (qsizetype i = 0; i < bytes.size() && i < longest; ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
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
        Console::error(text);
    else
        Console::error(QStringLiteral("%1: %2").arg(m_port, text));
}
