// "История испытаний": a window of its own beside the console, not modal. The filters at
// the top narrow the table as the operator types (the keystrokes of a fast typist make one
// query); the table shows the tests newest first; the panel under it gives the statistics
// of the current row's series. Double-click or Enter asks the console to open the test;
// "Экспорт в CSV..." writes the selected rows (or all shown) to a file the operator names.
//
// The queries run on a database worker's thread, so the window and the console never wait
// for them (a server that does not answer takes up to its 2 s connection timeout). A
// database that cannot be reached leaves the table empty with the reason in the status line;
// while it is away typing retries it at most every few seconds.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include "db/ResultsDatabase.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class THistoryModel;
class ResultsWorker;

class THistoryForm : public QWidget {
  Q_OBJECT
 public:
  // db is the console's and outlives the window. Without a parent the window is top-level;
  // with one it stays a window of its own above it.
  explicit THistoryForm(ResultsWorker& worker, QWidget* parent = nullptr);

  // Reads the table again for the filters as they stand (after a save or an import). The
  // query runs on the worker's thread; the table and then the series' statistics follow
  // when it answers.
  void refresh();
  // A query or its series are still on their way.
  bool busy() const { return seriesRead_ != query_; }
  // The newest rows shown at most (1000; 0: all).
  void setRowLimit(int limit) { rowLimit_ = limit; }
  int rowLimit() const { return rowLimit_; }
  HistoryFilter filter() const;
  THistoryModel* model() const { return model_; }
  // The series the statistics panel shows; empty when none.
  QString statsSeries() const { return statsSeries_; }

  // The controls, named as their objects.
  QCheckBox* cbFrom;
  QDateEdit* dtFrom;
  QCheckBox* cbTo;
  QDateEdit* dtTo;
  QLineEdit* edSeries;
  QLineEdit* edMarking;
  QLineEdit* edOperator;
  QComboBox* cbVerdict;
  QTableView* tblHistory;
  QLabel* lbSeriesStats;
  QLabel* lbStatus;
  QPushButton* btRefresh;
  QPushButton* btExportCsv;

 signals:
  // The operator asked to open the test of this result file.
  void openRequested(const QString& filePath);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void filterChanged();
  void openRow(const QModelIndex& index);
  void showRows(const QList<TestRow>& rows, const QString& error, const HistoryFilter& f);
  void updateSeriesStats();
  void btExportCsvClick();

  ResultsWorker& worker_;
  int query_ = 0;       // the last query asked for
  int seriesRead_ = 0;  // the last query whose rows and series are shown
  THistoryModel* model_;
  QTimer queryTimer_;           // coalesces the filters' changes into one query
  QElapsedTimer sinceFailure_;  // valid while the database is away
  int rowLimit_ = 1000;
  QString statsSeries_;
};
