#include "ctl/console.h"

#include "base/appinfo.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace Console {

namespace {

// UTF-8 to a file or a pipe. A Windows console reads bytes in its own code page, which
// would garble the accents, so it is given the text itself.
void write(std::FILE *stream, const QString &text)
{
#ifdef Q_OS_WIN
    const HANDLE h = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode)) {
        std::fflush(stream);
        const auto *data = reinterpret_cast<const wchar_t *>(text.utf16());
        DWORD left = DWORD(text.size());
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteConsoleW(h, data, left, &written, nullptr) || written == 0)
                break;
            data += written;
            left -= written;
        }
        return;
    }
#endif
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

} // namespace

void out(const QString &text)
{
    write(stdout, text);
}

void error(const QString &text)
{
    write(stderr, QStringLiteral("morvane-ctl: %1\n").arg(text));
}

void hint(const QString &text)
{
    write(stderr, text + QLatin1Char('\n'));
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
