#include "about/aboutlines.h"

namespace AboutLines {

QString linkWorkingDirectory()
{
    // Without drive letters the nearest thing to the root of drive C is the root of the
    // one tree: always there, and nothing the browser does there depends on the user.
    return QStringLiteral("/");
}

} // namespace AboutLines
