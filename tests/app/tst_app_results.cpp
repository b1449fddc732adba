// Saving and loading results through the window.
#include <QtTest>

class TstAppResults : public QObject {
  Q_OBJECT
 private slots:
  void notYet() { QSKIP("not built yet"); }
};

QTEST_MAIN(TstAppResults)
#include "tst_app_results.moc"
