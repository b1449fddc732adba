// The test record: thinning of commits, the working entry, the capacity cap and Dmax.
#include <QtTest>
#include <memory>
#include <vector>

#include "results/TTestRecord.h"

namespace {

// A record as the window leaves it at the start of a recorded test: program accepted,
// recording started (origin sample in entry 0).
std::unique_ptr<TTestRecord> startedRecord() {
  auto r = std::make_unique<TTestRecord>();
  r->resetCommitPacing();
  r->resetForRecording();
  return r;
}

// Frames 50 ms apart from the contact frame (0 ms) up to and including lastMs; returns the
// times of the committed frames.
std::vector<uint32_t> runFrames(TTestRecord& r, uint32_t lastMs) {
  std::vector<uint32_t> commits;
  for (uint32_t t = 0; t <= lastMs; t += 50)
    if (r.recordFrame(1.0, 0.1, t, true)) commits.push_back(t);
  return commits;
}

}  // namespace

class TestRecord : public QObject {
  Q_OBJECT
 private slots:
  void commitCounts_data() {
    QTest::addColumn<uint32_t>("lastMs");
    QTest::addColumn<int>("commits");
    QTest::newRow("50 s: every frame") << 50000u << 1001;
    QTest::newRow("60 s") << 60000u << 1201;
    QTest::newRow("10 min") << 600000u << 2729;
    QTest::newRow("1 h") << 3600000u << 3816;
  }
  void commitCounts() {
    QFETCH(uint32_t, lastMs);
    QFETCH(int, commits);
    auto r = startedRecord();
    const auto committed = runFrames(*r, lastMs);
    QCOMPARE(int(committed.size()), commits);
    QCOMPARE(r->sampleCount, 1 + commits);  // plus the origin sample
  }

  // The gap between commits grows by one frame per whole 30 s since contact.
  void commitSpacing_data() {
    QTest::addColumn<uint32_t>("aroundMs");
    QTest::addColumn<uint32_t>("gapMs");
    QTest::newRow("50 s: every frame") << 50000u << 50u;
    QTest::newRow("75 s: every 2nd") << 75000u << 100u;
    QTest::newRow("95 s: every 3rd") << 95000u << 150u;
    QTest::newRow("10 min: every 20th") << 610000u << 1000u;
  }
  void commitSpacing() {
    QFETCH(uint32_t, aroundMs);
    QFETCH(uint32_t, gapMs);
    auto r = startedRecord();
    const auto c = runFrames(*r, aroundMs + 5000);
    auto it = std::lower_bound(c.begin(), c.end(), aroundMs);
    QVERIFY(it != c.end() && it + 1 != c.end());
    QCOMPARE(*(it + 1) - *it, gapMs);
  }

  void originAndFirstCommit() {
    auto r = startedRecord();
    QCOMPARE(r->sampleCount, 1);
    // Before contact: the working entry follows, nothing commits, the pacing does not count.
    QVERIFY(!r->recordFrame(0.5, 0.0, 0, false));
    QCOMPARE(r->sampleCount, 1);
    QCOMPARE(r->forceN[1], 500);
    QCOMPARE(r->framesSinceCommit, int16_t(0));
    QVERIFY(r->recordFrame(2.0, 0.004, 12, true));
    QCOMPARE(r->sampleCount, 2);
    QCOMPARE(r->forceN[0], 0);
    QCOMPARE(r->deformUm[0], 0);
    QCOMPARE(r->timeMs[0], 0u);
    QCOMPARE(r->forceN[1], 2000);
    QCOMPARE(r->deformUm[1], 4);
    QCOMPARE(r->timeMs[1], 12u);
  }

  void workingEntryTruncates_data() {
    QTest::addColumn<double>("force");
    QTest::addColumn<double>("deform");
    QTest::addColumn<int>("forceN");
    QTest::addColumn<int>("deformUm");
    QTest::newRow("positive") << 12.3456 << 0.0019 << 12345 << 1;
    QTest::newRow("negative toward zero") << -1.2349 << -0.0009 << -1234 << 0;
    QTest::newRow("beyond int32 clamps") << 1e12 << -1e12 << INT32_MAX << INT32_MIN;
    QTest::newRow("NaN gives 0") << qQNaN() << qQNaN() << 0 << 0;
  }
  void workingEntryTruncates() {
    QFETCH(double, force);
    QFETCH(double, deform);
    auto r = startedRecord();
    r->recordFrame(force, deform, 7, false);
    QTEST(r->forceN[1], "forceN");
    QTEST(r->deformUm[1], "deformUm");
    QCOMPARE(r->timeMs[1], 7u);
  }

  void dmaxFollowsForceMaximum() {
    auto r = startedRecord();
    struct Frame {
      double f, d, fmax, dmax;
    };
    const Frame frames[] = {
        {10, 0.5, 10, 0.5}, {20, 1.0, 20, 1.0},
        {15, 3.0, 20, 1.0},  // no new force maximum: a larger deformation is ignored
        {25, 0.8, 25, 1.0},  // new force maximum, smaller deformation: Dmax kept
        {25, 4.0, 25, 1.0},  // equal force does not raise Fmax
        {30, 2.0, 30, 2.0},
    };
    for (const Frame& fr : frames) {
      r->recordFrame(fr.f, fr.d, 0, false);
      QCOMPARE(r->forceMax, fr.fmax);
      QCOMPARE(r->deformAtMax, fr.dmax);
    }
  }

  void capStopsCommitsWorkingEntryFollows() {
    auto r = startedRecord();
    r->sampleCount = TTestRecord::kMaxSamples - 1;
    QVERIFY(r->recordFrame(1.0, 0.1, 100, true));
    QCOMPARE(r->sampleCount, TTestRecord::kMaxSamples);
    for (int i = 0; i < 40000; ++i)  // long enough to wrap a 16-bit frame counter
      QVERIFY(!r->recordFrame(2.0 + i, 0.2, 200 + i, true));
    QCOMPARE(r->sampleCount, TTestRecord::kMaxSamples);
    QCOMPARE(r->forceN[TTestRecord::kMaxSamples], 40001000);  // the working entry follows
    QCOMPARE(r->forceMax, 40001.0);
    QVERIFY(r->framesSinceCommit > 0);

    // The start button empties the record without a new acceptance: the next recorded frame
    // must commit again.
    r->sampleCount = 0;
    r->forceMax = 0;
    r->commitStep = 0;
    QVERIFY(r->recordFrame(1.0, 0.1, 0, true));
  }

  void resetForRecording() {
    auto r = startedRecord();
    runFrames(*r, 1000);
    r->recordFrame(5.0, 1.0, 1050, false);
    r->commitStep = 3;
    r->resetForRecording();
    QCOMPARE(r->sampleCount, 1);
    QCOMPARE(r->forceMax, 0.0);
    QCOMPARE(r->deformAtMax, 0.0);
    QCOMPARE(r->commitStep, int16_t(3));  // pacing belongs to the acceptance
    for (int i = 0; i < TTestRecord::kEntries; ++i)
      if (r->forceN[i] || r->deformUm[i] || r->timeMs[i]) QFAIL(qPrintable(QString("entry %1 not cleared").arg(i)));
  }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_results_record.moc"
