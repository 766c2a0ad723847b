#include "service/token.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

#include <windows.h>

namespace Service {

// The file lives in the user's own profile (%LOCALAPPDATA%), whose default ACL, inherited
// by what is made in it, lets in only this user, SYSTEM and the administrators: no mode
// to set or to check, unlike on POSIX. What is checked is that the name is a plain file,
// not a link or a device another user could have put there.

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Nothing when the file is missing; otherwise the token or why it was refused.
std::optional<TokenResult> readToken(const QString &path)
{
    // why: a whole sentence with %1 for the file, so that each reads as one text.
    const auto refused = [&path](const char *why) {
        return TokenResult{{}, QCoreApplication::translate("Service", why).arg(QDir::toNativeSeparators(path))};
    };
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself, and refused below.
    const HANDLE file = CreateFileW(native(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        return refused(QT_TRANSLATE_NOOP("Service", "il file del token %1 non si può leggere"));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    TokenResult result;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        result = refused(QT_TRANSLATE_NOOP("Service", "il file del token %1 non è un file normale"));
    } else {
        char buffer[2 * tokenBytes + 2];
        DWORD got = 0;
        const bool read = ReadFile(file, buffer, sizeof buffer, &got, nullptr);
        const QByteArray token = read && got > 0 ? QByteArray(buffer, qsizetype(got)).trimmed() : QByteArray();
        if (wellFormedToken(token))
            result.token = token;
        else
            result = refused(QT_TRANSLATE_NOOP("Service", "il file del token %1 non contiene un token valido"));
    }
    CloseHandle(file);
    return result;
}

} // namespace

TokenResult loadOrMakeToken(const QString &folder)
{
    const QString path = tokenPath(folder);
    const QString shown = QDir::toNativeSeparators(path);
    if (auto existing = readToken(path))
        return *existing;

    const QString dir = folder + QStringLiteral("/Morvane");
    if (!QDir().mkpath(dir))
        return {{}, QCoreApplication::translate("Service", "la cartella %1 non si può creare").arg(QDir::toNativeSeparators(dir))};
    const QByteArray token = newToken();
    // Written whole under a name of our own, then moved to its name without replacing:
    // another start at the same time finds either no file or the whole of one, and the
    // first one stays.
    const QString temporary = path + QStringLiteral(".new-%1").arg(GetCurrentProcessId());
    DeleteFileW(native(temporary).c_str());
    const HANDLE file = CreateFileW(native(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {{}, QCoreApplication::translate("Service", "il file del token %1 non si può scrivere").arg(shown)};
    const QByteArray line = token + '\n';
    DWORD put = 0;
    const bool written = WriteFile(file, line.constData(), DWORD(line.size()), &put, nullptr) &&
                         put == DWORD(line.size()) && FlushFileBuffers(file);
    CloseHandle(file);
    const bool moved = written && MoveFileExW(native(temporary).c_str(), native(path).c_str(), MOVEFILE_WRITE_THROUGH);
    const DWORD moveError = GetLastError();
    if (!moved)
        DeleteFileW(native(temporary).c_str());
    if (!moved && !(written && (moveError == ERROR_ALREADY_EXISTS || moveError == ERROR_FILE_EXISTS)))
        return {{}, QCoreApplication::translate("Service", "il file del token %1 non si può scrivere").arg(shown)};
    if (auto kept = readToken(path))
        return *kept;
    return {{}, QCoreApplication::translate("Service", "il file del token %1 non si può leggere").arg(shown)};
}

} // namespace Service
