/*
 * Names the root of drive C as the folder the browser starts from on Windows.
 */
#include "about/aboutlines.h"

namespace AboutLines {

QString linkWorkingDirectory()
{
    return QStringLiteral("C:\\");
}

} // namespace AboutLines
