/*
 * Decides where the manual lives, from the command-line argument or else from the viewer's own
 * folder, and records each path it checks in lookedIn so that the not-found page can list them. A
 * named folder counts only if it holds index.html. A named page is shown first, and its folder's
 * index.html serves as the contents when there is one; otherwise the page itself is the contents.
 * Without an argument, the two default places are tried in turn and the first existing index.html
 * wins.
 */
#include "help/HelpLocation.h"

#include <QDir>
#include <QFileInfo>

namespace help {

namespace {
const QString kIndex = QStringLiteral("index.html");
}

HelpLocation findHelp(const QString& argument, const QString& exeDir) {
  HelpLocation where;
  if (!argument.isEmpty()) {
    const QFileInfo named(argument);
    if (named.isDir()) {
      const QString index = QDir(named.absoluteFilePath()).filePath(kIndex);
      where.lookedIn << QDir::toNativeSeparators(index);
      if (QFileInfo(index).isFile()) where.indexPage = where.startPage = index;
      return where;
    }
    where.lookedIn << QDir::toNativeSeparators(named.absoluteFilePath());
    if (!named.isFile()) return where;
    // A page: its folder's contents beside it, or the page alone.
    const QString index = named.absoluteDir().filePath(kIndex);
    where.indexPage = QFileInfo(index).isFile() ? index : named.absoluteFilePath();
    where.startPage = named.absoluteFilePath();
    return where;
  }
  const QDir exe(exeDir);
  for (const QString& candidate : {exe.filePath(QStringLiteral("help/") + kIndex),
                                   QDir::cleanPath(exe.filePath(QStringLiteral("../share/ostrak/help/") + kIndex))}) {
    where.lookedIn << QDir::toNativeSeparators(candidate);
    if (QFileInfo(candidate).isFile()) {
      where.indexPage = where.startPage = candidate;
      return where;
    }
  }
  return where;
}

}  // namespace help
