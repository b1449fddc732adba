// Every file the console writes goes through here: the settings, the journal, and the
// result files, exports and protocols that follow. A full disk, a read-only mount or a
// pulled stick must never leave a file half written or empty.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform {

// Replaces the file at path with bytes. The bytes go to a temporary file beside it,
// every write is checked, the data is flushed to the disk (fsync) and checked, and only
// then is the temporary file renamed over the old one. So the file holds either the new
// bytes whole or, after any failure, exactly what it held before; the temporary file is
// removed. Returns false with the reason (the system's error text, such as "No space
// left on device") in reason.
//
// The new file keeps the old one's permission bits (and owner, where the process may
// set it); a new file gets the usual permissions for the process umask. A path that is
// a symbolic link replaces the file the link points to and keeps the link.
//
// Before writing, it removes what a save of the same file that was killed may have left
// beside it: its own temporary files (".<name>.saving-XXXXXX") and those of QSaveFile
// ("<name>.XXXXXX", six letters). A QSaveFile name is taken for one only when its six
// letters mix upper and lower case, as random ones almost always do, so that an
// operator's copy such as "journal.txt.backup" is never taken for a leftover. Saves of
// one file must therefore not overlap (the console saves on its user-interface thread
// only): a second one would take the first one's temporary file for a leftover.
bool writeFileSafely(const QString& path, QByteArrayView bytes, QString* reason = nullptr);

// Writes all of data to fd (at offset, or where the file stands with offset < 0), going on
// after short writes and interruptions. False with errno set when the system refused.
bool writeAll(int fd, const char* data, qsizetype size, qint64 offset = -1);

// The operator's words (Russian) for the usual reasons a file fails — no space, no access,
// a read-only disk, a missing folder or file — given the system's text for the error (as
// writeFileSafely and Qt's files report it); the system's text for any other reason.
// opening: the file was to be read (a missing path is then a missing file, not folder).
QString fileErrorText(const QString& systemText, bool opening = false);

// Test hook standing in for a write the operating system refuses, for tests that cannot
// mount a small file system. While set, a write of a path for which it returns an error
// number fails with that error after the temporary file has been created. Pass nullptr
// to remove it.
using WriteFault = int (*)(const QString& path);
void setWriteFaultForTesting(WriteFault fault);

}  // namespace platform
