#include "ctl/console.h"

#include "base/appinfo.h"

#include <cstdio>

namespace Console {

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void error(const QString &text)
{
    const QByteArray line = QStringLiteral("morvane-ctl: %1\n").arg(text).toUtf8();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void hint(const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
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
