// ostrak-zqd: the console's result files on the command line — their header and results,
// the console's CSV export, JSON, the printed protocol as a PDF, and a check of soundness.
// It reads and writes through the same code as the console's window; only "pdf" needs Qt's
// widgets, and draws them off screen.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <clocale>
#include <cstdio>
#include <optional>

#include "BuildCommit.h"
#include "ZqdFile.h"
#include "chart/ProtocolPrint.h"
#include "chart/RecordPlot.h"
#include "chart/TChart.h"
#include "platform/SafeFile.h"
#include "results/CsvExport.h"

namespace {

// Exit codes.
constexpr int kDone = 0;
constexpr int kBroken = 1;  // check: a file is not sound
constexpr int kFailed = 2;  // the command line is wrong, or the command could not be done

const char* const kUsage = "Использование: ostrak-zqd КОМАНДА [параметры] ФАЙЛ...\n";

void printHelp() {
  std::printf(
      "%s"
      "Файлы результатов испытаний (*.zqd) без окна пульта.\n\n"
      "Команды:\n"
      "  info ФАЙЛ...              заголовок, число измерений, Fmax, Dmax, fc и оценка\n"
      "                            скорости нагружения; по блоку на файл\n"
      "  csv ФАЙЛ [-o ВЫХОД]       измерения в формате CSV пульта (как \"формат  CSV\")\n"
      "  json ФАЙЛ [-o ВЫХОД]      заголовок, результаты и измерения в JSON (UTF-8)\n"
      "  pdf ФАЙЛ -o ВЫХОД.pdf     протокол нагружения с графиком Нагрузка-Деформация\n"
      "                            (A4, альбомный, 600 dpi)\n"
      "  check ФАЙЛ...             проверка: по строке с причиной на каждый неисправный файл\n\n"
      "Параметры:\n"
      "  -o, --output ВЫХОД        файл результата; без него (или \"-\") csv и json пишут\n"
      "                            в стандартный вывод\n"
      "  --standard ИМЯ            стандарт оценки скорости нагружения: \"EN 12390-3\"\n"
      "                            (по умолчанию), \"ASTM C39\" или \"none\" (info, json, pdf)\n"
      "  -h, --help                эта справка\n"
      "  -v, --version             версия и сборка\n\n"
      "Коды завершения:\n"
      "  0  выполнено (файл, прочитанный не полностью, - с предупреждением)\n"
      "  1  check: хотя бы один файл неисправен\n"
      "  2  ошибка в командной строке; файл не открывается или не является файлом\n"
      "     результатов; результат не записан\n",
      kUsage);
}

void printVersion() { std::printf("ostrak-zqd %s (сборка %s)\n", OSTRAK_VERSION, OSTRAK_COMMIT); }

void say(FILE* stream, const QString& text) {
  const QByteArray bytes = (text + u'\n').toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void error(const QString& text) { say(stderr, QStringLiteral("ostrak-zqd: ") + text); }

int usageError(const QString& text) {
  error(text);
  std::fprintf(stderr, "%sСправка: ostrak-zqd --help\n", kUsage);
  return kFailed;
}

struct CommandLine {
  QString command;
  QStringList files;
  std::optional<QString> output;
  std::optional<QString> standard;
};

// The standard by its settings name; none for a name that is not one of them (a typo must
// not silently judge by another standard).
std::optional<StrengthStandard> standardNamed(const QString& name) {
  for (StrengthStandard s : {StrengthStandard::En12390_3, StrengthStandard::AstmC39, StrengthStandard::None})
    if (name.trimmed().compare(strengthStandardName(s), Qt::CaseInsensitive) == 0) return s;
  return std::nullopt;
}

// Bytes to standard output or, through the checked writer, to a file.
bool writeOut(const QByteArray& bytes, const std::optional<QString>& output) {
  if (!output || *output == QStringLiteral("-")) {
    const bool ok = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
                    std::fflush(stdout) == 0;
    if (!ok) error(QStringLiteral("Не удалось записать результат в стандартный вывод."));
    return ok;
  }
  QString reason;
  if (platform::writeFileSafely(*output, bytes, &reason)) return true;
  error(QStringLiteral("Не удалось записать файл %1: %2.")
            .arg(QDir::toNativeSeparators(*output), platform::fileErrorText(reason)));
  return false;
}

// A file for a command that needs its record: the console's refusal on standard error
// (nothing then), its warning for a file read only in part.
std::optional<zqd::LoadedFile> loadForUse(const QString& path) {
  zqd::LoadedFile f = zqd::load(path);
  const QString refused = zqd::refusal(f);
  if (!refused.isEmpty()) {
    error(refused);
    return std::nullopt;
  }
  const QString partial = zqd::partialWarning(f);
  if (!partial.isEmpty()) error(partial);
  return f;
}

int info(const CommandLine& cl, StrengthStandard standard) {
  int code = kDone;
  bool first = true;
  for (const QString& path : cl.files) {
    const std::optional<zqd::LoadedFile> f = loadForUse(path);
    if (!f) {
      code = kFailed;
      continue;
    }
    const QString block = zqd::infoBlock(*f, standard);
    if (!writeOut((first ? QString() : QStringLiteral("\n")).toUtf8() + block.toUtf8(), std::nullopt)) return kFailed;
    first = false;
  }
  return code;
}

int csv(const CommandLine& cl) {
  const std::optional<zqd::LoadedFile> f = loadForUse(cl.files[0]);
  if (!f) return kFailed;
  if (f->record->sampleCount < CsvExport::kLeastSamples) {
    // The console's export refuses such a record too.
    error(QStringLiteral("Файл %1: Нет данных для сохранения! (измерений %2)")
              .arg(QDir::toNativeSeparators(f->path))
              .arg(f->record->sampleCount));
    return kFailed;
  }
  return writeOut(CsvExport::fileBytes(*f->record), cl.output) ? kDone : kFailed;
}

int json(const CommandLine& cl, StrengthStandard standard) {
  const std::optional<zqd::LoadedFile> f = loadForUse(cl.files[0]);
  if (!f) return kFailed;
  return writeOut(zqd::json(*f, standard), cl.output) ? kDone : kFailed;
}

int check(const CommandLine& cl) {
  int code = kDone;
  for (const QString& path : cl.files) {
    const QString reason = zqd::brokenReason(zqd::load(path));
    if (reason.isEmpty()) continue;
    say(stdout, reason);
    code = kBroken;
  }
  std::fflush(stdout);
  return code;
}

// The protocol as the console prints it after "Открыть": the loaded test's F(L) view with
// its legend, autoscaled, the heading above it, on an A4 landscape page at 600 dpi.
int pdf(const CommandLine& cl, StrengthStandard standard, char* argv0) {
  const std::optional<zqd::LoadedFile> f = loadForUse(cl.files[0]);
  if (!f) return kFailed;

  // Nothing is shown: off screen whatever the desktop, unless asked for another platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Standard error carries the tool's own messages, which scripts read: Qt's notes on the
  // platform (a missing runtime folder and the like) stay out of it; its errors do not.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) say(stderr, text);
  });
  int qtArgc = 1;
  char* qtArgv[] = {argv0, nullptr};
  QApplication app(qtArgc, qtArgv);
  std::setlocale(LC_NUMERIC, "C");  // QApplication takes the desktop's

  TChart chart;
  chart.setObjectName(QStringLiteral("chrtSignTraces"));
  chart.resize(560, 460);  // the console's chart
  const RecordPlot::Series series = RecordPlot::setUpChart(&chart);
  RecordPlot::resetViews(series);
  chart.setLegendVisible(true);
  RecordPlot::setForceDeformAxes(&chart, f->read.header.forceScale() / 10, 5, 0.5, 0.02);
  RecordPlot::addRecord(series, *f->record);
  RecordPlot::autoScale(&chart, series);
  showProtocolHeading(&chart, protocolHeadingLines(f->read.header, *f->record, standard));

  const QString creator = QStringLiteral("ostrak-zqd %1").arg(QLatin1String(OSTRAK_VERSION));
  if (*cl.output == QStringLiteral("-")) {
    QByteArray bytes;
    const QString failure = printToPdfBytes(&chart, creator, &bytes);
    if (!failure.isEmpty()) {
      error(failure);
      return kFailed;
    }
    return writeOut(bytes, cl.output) ? kDone : kFailed;
  }
  const QString failure = printToPdf(&chart, *cl.output, creator);
  if (!failure.isEmpty()) {
    error(failure);
    return kFailed;
  }
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_NUMERIC, "C");
  // --help and --version anywhere before "--" answer and end.
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      printHelp();
      return kDone;
    }
    if (a == "--version" || a == "-v") {
      printVersion();
      return kDone;
    }
  }
  if (argc < 2) return usageError(QStringLiteral("не указана команда."));

  CommandLine cl;
  cl.command = QString::fromLocal8Bit(argv[1]);
  static const QStringList commands{QStringLiteral("info"), QStringLiteral("csv"), QStringLiteral("json"),
                                    QStringLiteral("pdf"), QStringLiteral("check")};
  if (!commands.contains(cl.command)) {
    if (cl.command.startsWith(u'-')) return usageError(QStringLiteral("неизвестный параметр «%1».").arg(cl.command));
    return usageError(QStringLiteral("неизвестная команда «%1».").arg(cl.command));
  }
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const QString a = QFile::decodeName(argv[i]);
    if (optionsEnded || a == QStringLiteral("-") || !a.startsWith(u'-')) {
      cl.files << a;
      continue;
    }
    if (a == QStringLiteral("--")) {
      optionsEnded = true;
      continue;
    }
    // "-o VALUE", "--output VALUE", "--output=VALUE"; "--standard" alike.
    const QString name = a.section(u'=', 0, 0);
    std::optional<QString>* target = nullptr;
    if (name == QStringLiteral("-o") || name == QStringLiteral("--output"))
      target = &cl.output;
    else if (name == QStringLiteral("--standard"))
      target = &cl.standard;
    else
      return usageError(QStringLiteral("неизвестный параметр «%1».").arg(a));
    QString value;
    if (a.contains(u'=') && name.startsWith(QStringLiteral("--"))) {
      value = a.section(u'=', 1);
    } else if (a == name && i + 1 < argc) {
      value = QFile::decodeName(argv[++i]);
    } else {
      return usageError(QStringLiteral("у параметра «%1» нет значения.").arg(name));
    }
    if (target->has_value()) return usageError(QStringLiteral("параметр «%1» указан дважды.").arg(name));
    *target = value;
  }

  const bool oneFile = cl.command == QStringLiteral("csv") || cl.command == QStringLiteral("json") ||
                       cl.command == QStringLiteral("pdf");
  if (cl.files.isEmpty()) return usageError(QStringLiteral("команде %1 не указан файл.").arg(cl.command));
  if (oneFile && cl.files.size() > 1) return usageError(QStringLiteral("команда %1 берёт один файл.").arg(cl.command));
  if (cl.output && !oneFile) return usageError(QStringLiteral("у команды %1 нет параметра -o.").arg(cl.command));
  if (cl.output && cl.output->isEmpty()) return usageError(QStringLiteral("пустое имя файла у параметра -o."));
  if (cl.command == QStringLiteral("pdf") && !cl.output)
    return usageError(QStringLiteral("команде pdf нужен файл результата: -o ВЫХОД.pdf."));
  if (cl.standard && (cl.command == QStringLiteral("csv") || cl.command == QStringLiteral("check")))
    return usageError(QStringLiteral("у команды %1 нет параметра --standard.").arg(cl.command));
  StrengthStandard standard = StrengthStandard::En12390_3;
  if (cl.standard) {
    const std::optional<StrengthStandard> s = standardNamed(*cl.standard);
    if (!s)
      return usageError(QStringLiteral("неизвестный стандарт «%1»: EN 12390-3, ASTM C39 или none.").arg(*cl.standard));
    standard = *s;
  }

  if (cl.command == QStringLiteral("info")) return info(cl, standard);
  if (cl.command == QStringLiteral("csv")) return csv(cl);
  if (cl.command == QStringLiteral("json")) return json(cl, standard);
  if (cl.command == QStringLiteral("pdf")) return pdf(cl, standard, argv[0]);
  return check(cl);
}
