#pragma once

#include <QString>

// The immutable attribute: the one way to keep root from writing into a folder, or from
// taking a file away. False where the file system refuses it. Linux only.
bool setImmutable(const QString &path, bool on);
