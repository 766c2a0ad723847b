#pragma once

#include <QByteArray>
#include <QString>

namespace Service {

// The access token a request from off the loopback must carry. Made on first use, kept in
// the user's config folder with mode 0600, and read back only from a file that is this
// user's own, regular and readable by no one else.
struct TokenResult
{
    QByteArray token;  // 64 hexadecimal digits; empty on failure
    QString error;     // why, in Italian
};

// folder: the user's config folder (its "Morvane" folder holds the file).
TokenResult loadOrMakeToken(const QString &folder);
// The file's path under folder.
QString tokenPath(const QString &folder);

// What the platforms' halves share: a token's bytes, its form, and a new one.
constexpr int tokenBytes = 32;
bool wellFormedToken(const QByteArray &token);
QByteArray newToken();

} // namespace Service
