/*
 * Builds the token file's path, and makes and checks tokens as lower-case hexadecimal text.
 */
#include "service/token.h"

#include <QRandomGenerator>

namespace Service {

QString tokenPath(const QString &folder)
{
    return folder + QStringLiteral("/Morvane/morvaned.token");
}

bool wellFormedToken(const QByteArray &token)
{
    if (token.size() != 2 * tokenBytes)
        return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray newToken()
{
    QByteArray token;
    for (int i = 0; i < tokenBytes / 4; ++i) {
        const quint32 word = QRandomGenerator::system()->generate();
        // Bit 32 is set to force nine digits, so right(8) keeps leading zeros: 0x2a gives
        // "10000002a", then "0000002a".
        token += QByteArray::number(word | 0x100000000ull, 16).right(8);
    }
    return token;
}

} // namespace Service
