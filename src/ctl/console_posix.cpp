#include "ctl/console.h"

namespace Console {

// UTF-8, flushed at once so that a failure shows here and not at exit; a stream that
// failed once stays failed.
bool writeWhole(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    const bool flushed = std::fflush(stream) == 0;
    return written && flushed && !std::ferror(stream);
}

} // namespace Console
