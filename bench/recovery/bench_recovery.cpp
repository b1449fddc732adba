// bench_recovery [SECONDS=20]: what keeping the test being recorded in its recovery file
// costs the user-interface thread. A recording is paced as the press delivers it (a
// committed sample every 50 ms, the first 30 s of a test) for SECONDS, each sample handed to
// RecoveryWriter::append as the window does at every commit, on the machine's disk (the
// folder of the executable, not a memory file system), while the writer's own thread puts
// the file on the disk once a second. Then the record is filled to its end (32767 samples)
// at full speed, one append per sample, to show the cost does not grow with the file.
// Prints the time of each append on the calling thread (mean, 99th percentile, maximum) and
// the time finish() waits for the writer's last sync.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "results/Recovery.h"
#include "results/ResultFile.h"
#include "results/TTestRecord.h"

namespace {

struct Figures {
  double meanUs, p99Us, maxUs;
};

Figures figures(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  double sum = 0;
  for (double u : us) sum += u;
  return {sum / double(us.size()), us[size_t(double(us.size() - 1) * 0.99)], us.back()};
}

// The sample i of a loading at 5 kN/s as the record commits it.
void commit(TTestRecord& r, int32_t i) {
  r.timeMs[i] = uint32_t(50 * i);
  r.forceN[i] = 250 * i;
  r.deformUm[i] = 3 * i;
  r.sampleCount = i + 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
  QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/bench-recovery-XXXXXX"));
  const QString path = dir.filePath(QStringLiteral("recovery.zqd"));
  auto record = std::make_unique<TTestRecord>();
  ResultFile::SaveValues values;
  values.dateText = QStringLiteral("13.12.2026");
  const TResultHeader header = ResultFile::buildHeader(
      {QStringLiteral("150x150x150"), QStringLiteral("К-1"), QStringLiteral("Серия"), QStringLiteral("22500")}, values,
      0);
  RecoveryWriter writer;
  QString reason;
  QElapsedTimer clock;
  clock.start();
  if (!writer.begin(path, header, QDateTime::currentDateTime(), &reason)) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(reason));
    return 1;
  }
  std::printf("recovery file %s (begin %.3f ms)\n", qPrintable(path), clock.nsecsElapsed() / 1e6);

  // Paced: one commit every 50 ms on an absolute grid.
  std::vector<double> paced;
  const int n = seconds * 20;
  clock.restart();
  for (int32_t i = 0; i < n; ++i) {
    const qint64 due = qint64(i) * 50;
    const qint64 wait = due - clock.elapsed();
    if (wait > 0) QThread::msleep(ulong(wait));
    commit(*record, i);
    QElapsedTimer t;
    t.start();
    writer.append(*record, &reason);
    paced.push_back(double(t.nsecsElapsed()) / 1000.0);
  }
  const Figures p = figures(paced);
  std::printf("paced, %d samples at 20/s over %d s: append %.1f us mean, %.1f us p99, %.1f us max\n", n, seconds,
              p.meanUs, p.p99Us, p.maxUs);

  // The rest of the record at full speed.
  std::vector<double> fast;
  for (int32_t i = n; i < TTestRecord::kMaxSamples; ++i) {
    commit(*record, i);
    QElapsedTimer t;
    t.start();
    writer.append(*record, &reason);
    fast.push_back(double(t.nsecsElapsed()) / 1000.0);
  }
  const Figures f = figures(fast);
  std::printf("unpaced, samples %d..%d: append %.1f us mean, %.1f us p99, %.1f us max\n", n,
              TTestRecord::kMaxSamples - 1, f.meanUs, f.p99Us, f.maxUs);
  clock.restart();
  writer.finish();
  std::printf("finish (the last sync, waited for): %.3f ms; file %lld bytes\n", clock.nsecsElapsed() / 1e6,
              QFileInfo(path).size());
  return 0;
}
