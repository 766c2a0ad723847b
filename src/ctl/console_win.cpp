#include "ctl/console.h"

#include <io.h>
#include <qt_windows.h>

namespace Console {

// UTF-8 to a file or a pipe. A Windows console reads bytes in its own code page, which
// would garble the accents, so it is given the text itself.
bool writeWhole(std::FILE *stream, const QString &text)
{
    const int fd = _fileno(stream);
    const HANDLE h = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && h != nullptr && ::GetConsoleMode(h, &mode)) {
        std::fflush(stream);
        const auto *data = reinterpret_cast<const wchar_t *>(text.utf16());
        DWORD left = DWORD(text.size());
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteConsoleW(h, data, left, &written, nullptr) || written == 0)
                return false;
            data += written;
            left -= written;
        }
        return true;
    }
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    const bool flushed = std::fflush(stream) == 0;
    return written && flushed && !std::ferror(stream);
}

} // namespace Console
