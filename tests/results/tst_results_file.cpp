// The result file: writer and reader with tables of cases.
#include <QtTest>

class TstResultsFile : public QObject {
  Q_OBJECT
 private slots:
  void notYet() { QSKIP("not built yet"); }
};

QTEST_MAIN(TstResultsFile)
#include "tst_results_file.moc"
