// The CSV export: its file name and lines.
#include <QtTest>

class TstResultsCsv : public QObject {
  Q_OBJECT
 private slots:
  void notYet() { QSKIP("not built yet"); }
};

QTEST_MAIN(TstResultsCsv)
#include "tst_results_csv.moc"
