// The printed protocol: its heading lines and its page rectangle.
#include <QtTest>

class TstResultsProtocol : public QObject {
  Q_OBJECT
 private slots:
  void notYet() { QSKIP("not built yet"); }
};

QTEST_MAIN(TstResultsProtocol)
#include "tst_results_protocol.moc"
