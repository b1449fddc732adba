// ostrak-help [FOLDER|PAGE]: the operator's manual in a window of its own, "Ostrak
// Справка", started by the console's "Справка → Помощь". One per desktop: a second start
// while one runs ends at once.
#include <QApplication>

#include "help/HelpIcon.h"
#include "help/HelpLocation.h"
#include "help/HelpWindow.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  // Held for the life of the process; taken before anything is shown, so a second start
  // needs no display to end.
  platform::SingleInstance instance(QString::fromUtf8(help::kWindowTitle));
  if (!instance.acquire()) return 0;

  QApplication app(argc, argv);
  // No application display name: the title stays exactly "Ostrak Справка".
  QApplication::setApplicationName(QStringLiteral("ostrak-help"));
  QApplication::setWindowIcon(help::helpIcon());
  const QStringList args = QApplication::arguments();
  const help::HelpLocation where =
      help::findHelp(args.size() > 1 ? args.at(1) : QString(), QApplication::applicationDirPath());
  help::HelpWindow window(where);
  window.show();
  return QApplication::exec();
}
