// Process entry: one console per desktop, high priority, the windows, the message loop.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>

#include "BuildCommit.h"
#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/System.h"
#include "platform/ui/ConsoleIcon.h"
#include "platform/ui/Dialogs.h"

namespace {

int signalPipe[2] = {-1, -1};
// A termination signal that arrived while the main window was being built (its
// constructor lets events run, opening the port takes a while).
bool closeWhenStarted = false;

void onTerminationSignal(int) {
  const char c = 1;
  // Only async-signal-safe work here: the window is closed from the event loop.
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP close the window through its normal close path, so the
// settings are saved and the link is released as when the operator closes it.
void closeOnTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &c, 1);
    if (MainForm && !MainForm->closed())
      MainForm->close();
    else if (!MainForm)
      closeWhenStarted = true;  // the window is still being built: close it once it exists
    else
      QApplication::quit();
  });
  struct sigaction sa = {};
  sa.sa_handler = onTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// The window icon at the sizes a desktop asks for.
QIcon consoleIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    platform::drawConsoleIcon(p, size);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace

bool setUpApplication() {
  // Qt takes the C library's locale from the desktop; numbers are always read and
  // written with a decimal point.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("ostrak"));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  QApplication::setWindowIcon(consoleIcon());
  platform::setDefaultBoxCaption(QString::fromUtf8(kApplicationTitle));
  // Qt's dialogs, buttons and context menus speak the console's language.
  static QPointer<QTranslator> qtTranslations;
  if (!qtTranslations) {
    auto* t = new QTranslator(qApp);
    if (!t->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      delete t;
      return false;
    }
    QCoreApplication::installTranslator(t);
    qtTranslations = t;
  }
  return true;
}

namespace {

const char* const kVersion = "1.2";

void printVersion() { std::printf("ostrak %s (сборка %s)\n", kVersion, OSTRAK_COMMIT); }

void printHelp() {
  std::printf(
      "Использование: ostrak [параметры Qt]\n"
      "Пульт оператора гидравлического пресса для испытаний на сжатие.\n\n"
      "  -h, --help       эта справка\n"
      "  -v, --version    версия и сборка\n"
      "  Параметры Qt (-platform, -style, -geometry и другие) принимаются.\n\n"
      "Окружение:\n"
      "  OSTRAK_HOME          папка приложения (настройки OstrakPress.ini, DBCustom, EXELFiles,\n"
      "                       Protocols, Logs); без неё - папка программы или ~/Ostrak\n"
      "  OSTRAK_COM1..3       устройство за портом COM1..COM3 (иначе [PORTS] в\n"
      "                       OstrakPress.ini, иначе /dev/ttyS0..2)\n"
      "  OSTRAK_HELP_VIEWER   программа справки (иначе ostrak-help рядом с программой)\n"
      "  OSTRAK_LOCK_DIR      папка блокировки одного экземпляра (иначе XDG_RUNTIME_DIR)\n\n"
      "Порт: учётная запись оператора должна входить в группу dialout.\n");
}

// --help and --version answer without a window (and without a display); they are looked
// for before Qt takes its own options. 0: go on; otherwise the exit code.
int earlyOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--help" || a == "-h") {
      printHelp();
      return 1;
    }
    if (a == "--version" || a == "-v") {
      printVersion();
      return 1;
    }
  }
  return 0;
}

// What is left after Qt took its options is not ours either.
bool unknownOptions(int argc, char** argv) {
  if (argc < 2) return false;
  std::fprintf(stderr, "ostrak: неизвестный параметр «%s». Справка: ostrak --help\n", argv[1]);
  return true;
}

}  // namespace

int ostrakMain(int argc, char** argv) {
  if (earlyOptions(argc, argv)) return 0;
  QApplication app(argc, argv);
  if (unknownOptions(argc, argv)) return 2;
  setUpApplication();

  platform::SingleInstance instance(QString::fromUtf8(kApplicationTitle));
  if (!instance.acquire()) {
    // Also where nobody sees the box (a console started without a display).
    std::fprintf(stderr, "ostrak: Приложение уже запущено !\n");
    platform::beep(platform::Beep::Information);
    platform::showMessage(nullptr, platform::BoxIcon::Exclamation, QStringLiteral(" Внимание: "),
                          QStringLiteral(" Приложение уже запущено ! "));
    return 0;
  }
  platform::openLog();
  platform::logLine(QStringLiteral("Запуск: Ostrak %1 (сборка %2), папка приложения %3")
                        .arg(QLatin1String(kVersion), QLatin1String(OSTRAK_COMMIT), platform::appHomeDir()));
  platform::raiseProcessPriority();
  QApplication::setQuitOnLastWindowClosed(false);
  closeOnTerminationSignals();

  try {
    TMainForm* form = createConsole();
    form->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(form, &QObject::destroyed, qApp, [] { QApplication::quit(); });
    if (closeWhenStarted) QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
    QApplication::exec();
  } catch (const std::exception& e) {
    platform::showMessage(nullptr, platform::BoxIcon::Error, QString(), QString::fromUtf8(e.what()));
  }
  platform::logLine(QStringLiteral("Завершение работы"));
  platform::closeLog();
  return 0;
}
