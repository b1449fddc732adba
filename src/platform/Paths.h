// Where the console keeps its files.
#pragma once

#include <QString>

namespace platform {

// The executable's folder, with a trailing '/'.
QString exeDir();

// A folder of the console's own read-only data (the button pictures "Res"), with a
// trailing '/': beside the executable when it is there (a build, a copied folder), else
// in the installed tree, <exe>/../share/ostrak/<name>/. When neither exists, the place
// beside the executable, so that an error names where it was looked for first.
QString dataDir(const QString& name);
// The same for a given executable folder.
QString dataDirFor(const QString& exeDir, const QString& name);

// Whether the executable sits in an installed tree: no pictures beside it, and
// ../share/ostrak/ beside its folder (bin/ of /usr, /usr/local, a staging prefix).
bool isInstalledTree(const QString& exeDir);

// What the application folder is chosen from, and the choice.
struct AppHomeInputs {
  QString envHome;              // OSTRAK_HOME; empty when unset
  QString exeDir;               // the executable's folder
  bool exeDirWritable = false;  // the process may create files in it
  bool installed = false;       // isInstalledTree(exeDir)
  QString userHome;             // the user's home folder
};
struct AppHome {
  QString dir;            // absolute, with a trailing '/'
  bool fallback = false;  // the user's ~/Ostrak, because the executable's folder would not do
};
// OSTRAK_HOME when set; else the executable's folder when it is writable and not an
// installed bin/ (where the package manager owns every file); else ~/Ostrak.
AppHome chooseAppHome(const AppHomeInputs& in);

// The application folder, with a trailing '/': the settings file, "DBCustom",
// "EXELFiles", "Protocols" and the dialogs' start folder, as chooseAppHome says for this
// process. ~/Ostrak is created when it is chosen and missing (a failure is left to the
// first file written there).
QString appHomeDir();
// True when appHomeDir() is the fallback ~/Ostrak (the window says so once).
bool appHomeIsFallback();

}  // namespace platform
