// The history's table: the rows the results database gave for the filter, one test a row,
// newest first, read-only; a specimen further from its series' mean than the series check
// allows has its strength marked. The texts of the series statistics, the CSV of a
// selection, and the series table of the printed protocol are built here from the same rows.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "chart/ProtocolPrint.h"
#include "db/ResultsDatabase.h"

// A series as the database holds it, with how far its marked specimens lie from the mean.
struct HistorySeries {
  SeriesResult result;
  QHash<qint64, double> outlierPercent;  // row id → signed deviation from the mean, per cent
  QString error;                         // the database could not be read
};

class THistoryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Moment, Series, Marking, Size, Area, Fmax, Fc, Rate, Verdict, Operator, Machine, Program, File };
  static constexpr int kColumnCount = File + 1;

  explicit THistoryModel(QObject* parent = nullptr);

  // Shows rows in place of the ones shown; the series known so far are forgotten.
  void setRows(const QList<TestRow>& rows);
  // The series of the rows shown, read from the database (readSeries) after the rows: their
  // outliers are marked from now on.
  void setSeries(const QHash<QString, HistorySeries>& series);
  const QList<TestRow>& rows() const { return rows_; }
  const TestRow& row(int index) const { return rows_.at(index); }

  // The series of that text as setSeries() gave it; an empty one until then.
  const HistorySeries& series(const QString& text) const;
  bool hasSeries(const QString& text) const { return series_.contains(text); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  QList<TestRow> rows_;
  QHash<QString, HistorySeries> series_;
};

// A series and how far its marked specimens lie from the mean, read from db (on the thread
// the database lives on).
HistorySeries readSeries(ResultsDatabase& db, const QString& text);

// "Пресс-1 № 1207"; the name alone without a serial number.
QString machineText(const TestRow& row);

// A signed deviation in per cent with one decimal: "+3.1", "-21.8", "0.0".
QString deviationText(double percent);

// The statistics panel's text of a series: "Серия «С-12»: образцов 3, среднее fc 38.52 МПа,
// размах 2.10 МПа, σ 1.05 МПа" and, on a second line, the specimens beyond the check.
QString seriesStatsText(const QString& series, const HistorySeries& s);

// The CSV of rows: UTF-8 with a byte-order mark (so that spreadsheet programs take it for
// UTF-8), a header line, then a line per test; fields separated by semicolons, numbers
// with a decimal point, a field holding a semicolon, a quote or a line break quoted.
QByteArray historyCsv(const QList<TestRow>& rows);

// The series table of the printed protocol from the database's series; the row whose file
// has currentChecksum is the protocol's own.
SeriesTable seriesTableOf(const SeriesResult& series, const QString& currentChecksum = QString());
