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
