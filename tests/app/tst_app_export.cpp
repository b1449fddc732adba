// The CSV export through the window.
#include <QtTest>

class TstAppExport : public QObject {
  Q_OBJECT
 private slots:
  void notYet() { QSKIP("not built yet"); }
};

QTEST_MAIN(TstAppExport)
#include "tst_app_export.moc"
