// The printed protocol through the window, to a PDF.
#include <QtTest>

class TstAppPrint : public QObject {
  Q_OBJECT
 private slots:
  void notYet() { QSKIP("not built yet"); }
};

QTEST_MAIN(TstAppPrint)
#include "tst_app_print.moc"
