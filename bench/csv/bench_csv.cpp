// The CSV export of a full record (32767 samples) as the operator gets it: "формат  CSV"
// clicked on the console built as the process builds it, the whole handler (the bytes,
// the checked write with its sync and rename, the button hidden and shown, the window's
// state shown afterwards); then its two halves alone: building the file's bytes, and
// platform::writeFileSafely of them into EXELFiles.
// Usage: bench_csv [FOLDER] - the application folder (default: a temporary folder in
// TMPDIR); the sync costs what the file system under it makes it cost.
// Prints figures; goal: well under the 100 ms an operator would notice.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchCommon.h"
#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "link/TTickTimer.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/ui/Dialogs.h"
#include "results/CsvExport.h"

namespace {

using bench::runFor;

class CountingBoxes : public platform::IMessageBoxes {
 public:
  void show(const platform::MessageBoxRequest& r) override { texts << r.text; }
  void beep(platform::Beep) override {}
  QStringList texts;
};

struct Figures {
  double median = 0, min = 0, max = 0;
};

// Runs fn runs times and returns its wall times in milliseconds.
Figures measure(int runs, const std::function<void()>& fn) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    fn();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const char* what, const Figures& f) {
  std::printf("  %-44s median %6.2f ms  (min %.2f, max %.2f)\n", what, f.median, f.min, f.max);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir temporary;
  const QString home = argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : temporary.path();
  bench::useHome(home);
  CountingBoxes boxes;
  platform::setMessageBoxes(&boxes);

  std::unique_ptr<TMainForm> f(createConsole());
  f->tickTimer()->SetEnable(false);
  runFor(100);
  boxes.texts.clear();  // the missing port's message

  // A full record: a cube loaded to about 2400 kN over an hour, deformation up to 12 mm.
  TTestRecord& r = f->controller().record();
  const int n = TTestRecord::kMaxSamples;
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.11;
    r.timeMs[i] = uint32_t(std::lround(t * 1000));
    r.deformUm[i] = int32_t(12000.0 * i / n + 7 * std::cos(i * 1.3));
    r.forceN[i] = int32_t(2400000.0 * (1 - std::exp(-t / 900.0)) + 3000 * std::sin(i * 0.7));
  }
  r.sampleCount = n;

  auto* button = f->findChild<QAbstractButton*>(QStringLiteral("btToExel"));
  const int runs = 21;
  std::printf("CSV export of %d samples into %sEXELFiles/\n", n, qPrintable(platform::appHomeDir()));
  button->click();  // warm-up: the file exists from here on, as after a first export
  const Figures click = measure(runs, [&] { button->click(); });
  const QByteArray bytes = CsvExport::fileBytes(r);
  const Figures build = measure(runs, [&] { (void)CsvExport::fileBytes(r); });
  const QString path = platform::appHomeDir() + QStringLiteral("EXELFiles/bench.csv");
  const Figures write = measure(runs, [&] { platform::writeFileSafely(path, bytes); });

  std::printf("  file: %lld bytes, %d lines\n", static_cast<long long>(bytes.size()), n + 1);
  print("the click, the whole handler", click);
  print("the bytes (CsvExport::fileBytes)", build);
  print("the checked write (writeFileSafely)", write);
  if (!boxes.texts.isEmpty()) std::printf("  (the export warned: %s)\n", qPrintable(boxes.texts.join(" | ")));

  QFile::remove(path);
  f->close();
  f.reset();
  platform::setMessageBoxes(nullptr);
  return 0;
}
