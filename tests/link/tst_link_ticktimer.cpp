// The tick timer: ticks on the user-interface thread, enable, handler, release.
#include <QElapsedTimer>
#include <QtTest>

#include "link/TTickTimer.h"

class TstTickTimer : public QObject {
  Q_OBJECT
 private slots:
  void ticksAndDisable_data();
  void ticksAndDisable();
  void noHandler();
  void sleepsUntilWoken();
  void noTickAfterRelease();
  void releaseInsideTick();
};

void TstTickTimer::ticksAndDisable_data() {
  QTest::addColumn<int>("period");
  QTest::newRow("10 ms") << 10;
  QTest::newRow("100 ms") << 100;
}

void TstTickTimer::ticksAndDisable() {
  QFETCH(int, period);
  QObject ui;
  TTickTimer timer(&ui);
  int ticks = 0;
  bool onUi = true;
  timer.SetPeriod(period);
  timer.SetHandler([&] {
    ++ticks;
    onUi = onUi && QThread::currentThread() == qApp->thread();
  });
  QTest::qWait(150);
  QCOMPARE(ticks, 0);  // not enabled yet
  timer.SetEnable(true);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
  // The period is a pause: never more ticks than the time allows.
  const int before = ticks;
  QTest::qWait(10 * period);
  QVERIFY2(ticks - before <= 11, qPrintable(QString::number(ticks - before)));
  timer.SetEnable(false);
  const int atDisable = ticks;
  QTest::qWait(3 * period + 200);
  QCOMPARE(ticks, atDisable);  // not even the tick whose sleep was under way
  QVERIFY(onUi);
}

void TstTickTimer::noHandler() {
  QObject ui;
  TTickTimer timer(&ui);
  timer.SetPeriod(10);
  timer.SetEnable(true);
  QTest::qWait(200);
  int ticks = 0;
  timer.SetHandler([&] { ++ticks; });
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 2, 3000);
}

// The thread sleeps to its deadline and wakes for nothing else: not while disabled,
// not during a pause. Enable, period and release wake it at once (an hour's pause
// would otherwise keep it).
void TstTickTimer::sleepsUntilWoken() {
  QObject ui;
  int ticks = 0;
  auto timer = std::make_unique<TTickTimer>(&ui);
  timer->SetHandler([&] { ++ticks; });
  QTest::qWait(300);
  QVERIFY2(timer->threadLoops() <= 1, qPrintable(QString::number(timer->threadLoops())));

  timer->SetPeriod(3600 * 1000);
  timer->SetEnable(true);
  QTRY_COMPARE_WITH_TIMEOUT(timer->threadLoops(), 2u, 3000);  // woken, pausing
  QTest::qWait(300);
  QCOMPARE(timer->threadLoops(), 2u);
  QCOMPARE(ticks, 0);

  timer->SetPeriod(5);  // the pause under way ends at its new length
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 3000);

  timer->SetPeriod(3600 * 1000);
  QTest::qWait(100);
  const int atLongPause = ticks;
  const uint32_t loops = timer->threadLoops();
  timer->SetEnable(false);  // woken out of the pause: one turn that finds it disabled
  QTRY_COMPARE_WITH_TIMEOUT(timer->threadLoops(), loops + 1, 3000);
  QTest::qWait(300);
  QCOMPARE(timer->threadLoops(), loops + 1);

  timer->SetEnable(true);
  QTRY_COMPARE_WITH_TIMEOUT(timer->threadLoops(), loops + 2, 3000);
  QElapsedTimer t;
  t.start();
  timer->Release();  // the thread is in an hour's pause: joined once woken
  QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
  QCOMPARE(ticks, atLongPause);
}

void TstTickTimer::noTickAfterRelease() {
  QObject ui;
  int ticks = 0;
  auto timer = std::make_unique<TTickTimer>(&ui);
  timer->SetPeriod(1);
  timer->SetHandler([&] { ++ticks; });
  timer->SetEnable(true);
  QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 3000);
  QElapsedTimer t;
  t.start();
  timer->Release();
  QVERIFY(t.elapsed() < 2000);
  const int atRelease = ticks;
  QTest::qWait(200);
  QCOMPARE(ticks, atRelease);
  timer->Release();  // a second call does nothing
  timer.reset();
  QTest::qWait(50);
  QCOMPARE(ticks, atRelease);
}

// The handler closes the window: the timer is released and freed from inside a tick.
void TstTickTimer::releaseInsideTick() {
  QObject ui;
  int ticks = 0;
  auto timer = std::make_unique<TTickTimer>(&ui);
  timer->SetPeriod(5);
  timer->SetHandler([&] {
    if (++ticks == 3) timer.reset();
  });
  timer->SetEnable(true);
  QTRY_VERIFY_WITH_TIMEOUT(!timer, 3000);
  QTest::qWait(200);
  QCOMPARE(ticks, 3);
}

QTEST_GUILESS_MAIN(TstTickTimer)
#include "tst_link_ticktimer.moc"
