// Where the console keeps its files.
#pragma once

#include <QString>

namespace platform {

// The executable's folder, with a trailing '/'. Pictures are always read from here.
QString exeDir();

// The application folder, with a trailing '/': the settings file, "DBCustom",
// "EXELFiles" and the dialogs' start folder. The executable's folder unless the
// environment variable OSTRAK_HOME names another.
QString appHomeDir();

}  // namespace platform
