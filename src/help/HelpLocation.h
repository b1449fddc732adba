// Where the operator's manual is: the folder or page named on the command line, else the
// help folder beside the viewer, else the installed one.
#pragma once

#include <QString>
#include <QStringList>

namespace help {

struct HelpLocation {
  // The contents page (index.html), or the page named when its folder has none; empty
  // when no help was found.
  QString indexPage;
  // The page shown first: the page named on the command line, else the contents.
  QString startPage;
  // Every place looked at, in order, for the "not found" page.
  QStringList lookedIn;

  bool found() const { return !indexPage.isEmpty(); }
};

// argument: the first command-line argument (a folder or a page), empty when none was
// given. exeDir: the viewer's own folder. Without an argument: exeDir/help/index.html,
// then exeDir/../share/ostrak/help/index.html. A named folder or page that does not exist
// is not found (the defaults are not tried in its place: the operator asked for it).
HelpLocation findHelp(const QString& argument, const QString& exeDir);

}  // namespace help
