// The file attributes the console keeps on its settings file between accesses.
//
// "Read-only" is a file with no write permission bits. The "system" mark has no
// counterpart in POSIX permissions; it is kept as the extended attribute
// "user.ostrak.system" where the file system takes user attributes, and is simply
// absent elsewhere. Neither stops root, so they mark the file rather than lock it.
#pragma once

#include <QString>

namespace platform {

// Gives the file its write permission back (for the classes the process umask allows,
// the owner always) and removes the system mark. False when the permissions could not
// be changed (no such file, not the owner).
bool setNormal(const QString& path);

// Clears every write permission bit and sets the system mark where the file system
// takes it. False when the permissions could not be changed; a file system without
// user attributes is not a failure.
bool setReadOnlySystem(const QString& path);

// True when the file exists and carries no write permission bit.
bool isReadOnly(const QString& path);

// True when the file carries the system mark.
bool isSystem(const QString& path);

// True when the file system holding path (an existing file or folder) takes the
// system mark at all.
bool systemAttributeSupported(const QString& path);

}  // namespace platform
