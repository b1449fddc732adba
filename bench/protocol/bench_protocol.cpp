// "Печать" of a full record (32767 samples) through the window's handler, as the operator
// gets it: the console built as the process builds it, the test loaded from a result file
// through "Открыть", then "Печать" with the settings' [PRINT] TO_PDF=1 (the page made at
// 600 dpi, written through the checked file writer into Protocols). For each view the
// median and the longest of 7 prints, from the click to the handler's return, and the
// PDF's size. Prints figures; the goal is under 1 s per protocol.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchCommon.h"
#include "TMainForm.h"
#include "app/ConsoleStart.h"
#include "chart/TChart.h"
#include "link/TTickTimer.h"
#include "platform/ui/Dialogs.h"

namespace {

using bench::control;
using bench::useHome;

// Answers the open dialog with the result file; every box is counted and dropped.
class Boxes : public platform::IMessageBoxes {
 public:
  QString file;
  int shown = 0;
  void show(const platform::MessageBoxRequest& r) override {
    ++shown;
    std::fprintf(stderr, "bench_protocol: message: %s\n", qPrintable(r.text));
  }
  void beep(platform::Beep) override {}
  QString askOpenFile(const platform::FileDialogRequest&) override { return file; }
};

void put32(QByteArray& b, qsizetype offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// A result file of n samples: a cube loaded to about 1500 kN with noise, deformation up
// to 12 mm, 50 ms apart.
QByteArray resultFile(int n) {
  QByteArray b(120 + 12 * qsizetype(n), '\0');
  b.replace(0, 15, "Q-Ark. file v.2");
  b.replace(16, 10, "07.03.2026");
  b.replace(48, 11, "100x100x100");
  b.replace(65, 3, "M-7");
  b.replace(98, 6, "S1-1-1");
  b.replace(115, 5, "10000");
  put32(b, 44, uint32_t(n));
  for (int i = 0; i < n; ++i) {
    const double t = i * 0.05;
    const double force = 1500.0 * (1 - std::exp(-t / 500.0)) + 3.0 * std::sin(i * 0.7);
    const double deform = 12.0 * t / (n * 0.05) + 0.01 * std::cos(i * 1.3);
    put32(b, 120 + 12 * qsizetype(i), uint32_t(std::lround(deform * 1000)));
    put32(b, 124 + 12 * qsizetype(i), uint32_t(std::lround(force * 1000)));
    put32(b, 128 + 12 * qsizetype(i), uint32_t(i) * 50);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  QTemporaryDir home;
  useHome(home.path(), "[USER]\r\nFORCE_SCALE=2500\r\n[PRINT]\r\nTO_PDF=1\r\n");
  const int n = 32767;
  Boxes boxes;
  boxes.file = home.filePath("full.zqd");
  {
    QFile f(boxes.file);
    if (!f.open(QIODevice::WriteOnly) || f.write(resultFile(n)) != 120 + 12 * qint64(n)) return 1;
  }
  platform::setMessageBoxes(&boxes);

  std::unique_ptr<TMainForm> f(createConsole());
  f->tickTimer()->SetEnable(false);
  QCoreApplication::processEvents();
  boxes.shown = 0;
  control<QAbstractButton>(f.get(), "btLoadFromFile")->click();
  QCoreApplication::processEvents();
  auto* print = control<QAbstractButton>(f.get(), "btPrintFile");
  auto* chart = control<TChart>(f.get(), "chrtSignTraces");
  if (!print->isEnabled() || f->controller().record().sampleCount != n) {
    std::fprintf(stderr, "bench_protocol: the result file did not load\n");
    return 1;
  }
  std::printf("bench_protocol: %d samples, A4 landscape at 600 dpi to PDF, 7 prints per view\n", n);
  struct View {
    const char* name;
    const char* button;
  };
  for (const View& v : {View{"F(t)", "btFT"}, View{"L(t)", "btET"}, View{"F(L)", "btFE"}}) {
    control<QAbstractButton>(f.get(), v.button)->click();
    QCoreApplication::processEvents();
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
      QElapsedTimer t;
      t.start();
      print->click();
      ms.push_back(t.nsecsElapsed() / 1e6);
      QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    const QStringList pdfs = QDir(home.filePath("Protocols")).entryList({"*.pdf"}, QDir::Files);
    const qint64 bytes = pdfs.isEmpty() ? 0 : QFileInfo(home.filePath("Protocols/" + pdfs.first())).size();
    std::printf("  protocol %-5s median %7.1f ms  max %7.1f ms  PDF %lld KiB\n", v.name, ms[ms.size() / 2], ms.back(),
                bytes / 1024);
  }
  std::printf("  chart %dx%d on screen, laid out for print at %dx%d\n", chart->width(), chart->height(),
              chart->printLayoutSize().width(), chart->printLayoutSize().height());
  if (boxes.shown) std::printf("  %d message(s) shown: the figures are not those of a written protocol\n", boxes.shown);
  f->close();
  QCoreApplication::processEvents();
  f.reset();
  platform::setMessageBoxes(nullptr);
  return boxes.shown ? 1 : 0;
}
