/*
 * Turns TestRow records into the history table's cells and builds the texts derived from the same
 * rows: the series statistics, the CSV export and the protocol's series table. The model holds the
 * rows from setRows and, separately, the series read later through setSeries. setRows forgets the
 * series, so outlier marks never outlive the rows they were read for, and setSeries only
 * re-announces the strength column. Outliers are looked up by row id in outlierPercent, which
 * readSeries fills from the database's outlier positions.
 */
#include "history/HistoryModel.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <cmath>

namespace {

// Uses fixed decimals and a decimal point whatever the locale, so 38.5 gives "38.50". An empty
// optional gives an empty cell.
QString figure(double value, int decimals = 2) { return QString::number(value, 'f', decimals); }
QString figure(const std::optional<double>& value, int decimals = 2) {
  return value ? figure(*value, decimals) : QString();
}

const QColor kOutlierColour(200, 0, 0);

// Quotes only when needed and doubles inner quotes. For example, a;b becomes "a;b", and say "hi"
// becomes "say ""hi""".
QString csvField(const QString& text) {
  if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
  QString quoted = text;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

// A serial number of 0 means none. trimmed() drops the leading blank when the name is empty, so an
// empty name with 1207 gives "№ 1207".
QString machineText(const TestRow& row) {
  if (row.serialNumber == 0) return row.machineName;
  return QStringLiteral("%1 № %2").arg(row.machineName).arg(row.serialNumber).trimmed();
}

// The sign is chosen after rounding, so -0.04 gives "0.0" rather than "-0.0", and 3.14 gives
// "+3.1".
QString deviationText(double percent) {
  const QString digits = QString::number(std::abs(percent), 'f', 1);
  if (digits == QStringLiteral("0.0")) return digits;
  return (percent < 0 ? u'-' : u'+') + digits;
}

THistoryModel::THistoryModel(QObject* parent) : QAbstractTableModel(parent) {}

void THistoryModel::setRows(const QList<TestRow>& rows) {
  beginResetModel();
  rows_ = rows;
  series_.clear();
  endResetModel();
}

void THistoryModel::setSeries(const QHash<QString, HistorySeries>& series) {
  series_ = series;
  // Outlier marks appear only in the strength column, so only that column is announced as changed;
  // with no rows, there is no valid range to announce.
  if (!rows_.isEmpty()) emit dataChanged(index(0, Fc), index(int(rows_.size()) - 1, Fc));
}

const HistorySeries& THistoryModel::series(const QString& text) const {
  // Unknown series get this shared empty value, so the returned reference stays valid.
  static const HistorySeries none;
  auto it = series_.find(text);
  return it != series_.end() ? *it : none;
}

// stats.outliers holds positions in result.rows. The deviation is (fc − mean) × 100 / mean: fc 30
// against a mean of 38.52 gives about −22.1. Rows without a strength are skipped, and so is the
// whole step when the mean is 0, which avoids dividing by zero.
HistorySeries readSeries(ResultsDatabase& db, const QString& text) {
  HistorySeries s;
  s.result = db.seriesStats(text, &s.error);
  const SeriesStats& stats = s.result.stats;
  for (int i : stats.outliers) {
    const TestRow& r = s.result.rows.at(i);
    if (r.fcMpa && stats.meanFc != 0) s.outlierPercent.insert(r.id, (*r.fcMpa - stats.meanFc) * 100.0 / stats.meanFc);
  }
  return s;
}

int THistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int THistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return QVariant();
  const TestRow& r = rows_.at(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case Moment:
          return r.testedAt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        case Series:
          return r.series;
        case Marking:
          return r.marking;
        case Size:
          return r.size;
        case Area:
          return r.areaMm2 > 0 ? QString::number(r.areaMm2) : QString();
        case Fmax:
          return figure(r.fmaxKn);
        case Fc:
          return figure(r.fcMpa);
        case Rate:
          return figure(r.rateMpaPerS);
        case Verdict:
          return r.verdict;
        case Operator:
          return r.operatorName;
        case Machine:
          return machineText(r);
        case Program:
          return r.program;
        case File:
          return QFileInfo(r.filePath).fileName();
      }
      return QVariant();
    case Qt::TextAlignmentRole:
      if (column == Area || column == Fmax || column == Fc || column == Rate)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
    case Qt::FontRole:
    // The three roles share one outlier lookup. The tooltips of the File and Program columns are
    // answered before it, because those columns never carry a mark.
    case Qt::ToolTipRole: {
      if (column == File && role == Qt::ToolTipRole) return QDir::toNativeSeparators(r.filePath);
      if (column == Program && role == Qt::ToolTipRole) return r.program;
      // Only a specimen with a strength in a named series can lie outside it.
      if (column != Fc || !r.fcMpa || r.series.isEmpty()) return QVariant();
      const HistorySeries& s = series(r.series);
      const auto found = s.outlierPercent.constFind(r.id);
      if (found == s.outlierPercent.constEnd()) return QVariant();
      if (role == Qt::ForegroundRole) return kOutlierColour;
      if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return QStringLiteral("отклонение от среднего серии %1 %").arg(deviationText(*found));
    }
    default:
      return QVariant();
  }
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  static const QStringList titles{
      QStringLiteral("Дата и время"), QStringLiteral("Серия"),        QStringLiteral("Маркировка"),
      QStringLiteral("Размер"),       QStringLiteral("Площадь, мм²"), QStringLiteral("Fmax, кН"),
      QStringLiteral("fc, МПа"),      QStringLiteral("v, МПа/с"),     QStringLiteral("Вердикт"),
      QStringLiteral("Оператор"),     QStringLiteral("Машина"),       QStringLiteral("Программа"),
      QStringLiteral("Файл")};
  // Sections outside the titles give no header text.
  return section >= 0 && section < titles.size() ? titles[section] : QVariant();
}

// A read error is reported in place of any figures. A series with no strength gets its own line.
// Each outlier is named by its marking, or by its test time when it has none.
QString seriesStatsText(const QString& series, const HistorySeries& s) {
  if (!s.error.isEmpty()) return QStringLiteral("Серия «%1»: %2").arg(series, s.error);
  const SeriesStats& st = s.result.stats;
  if (st.count == 0) return QStringLiteral("Серия «%1»: нет испытаний с прочностью").arg(series);
  QString text = QStringLiteral("Серия «%1»: образцов %2, среднее fc %3 МПа, размах %4 МПа, σ %5 МПа")
                     .arg(series)
                     .arg(st.count)
                     .arg(figure(st.meanFc), figure(st.range), figure(st.stdDev));
  QStringList beyond;
  for (int i : st.outliers) {
    const TestRow& r = s.result.rows.at(i);
    beyond << QStringLiteral("%1 (fc %2 МПа, %3 %)")
                  .arg(r.marking.isEmpty() ? r.testedAt.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : r.marking,
                       figure(r.fcMpa), deviationText(s.outlierPercent.value(r.id)));
  }
  if (!beyond.isEmpty())
    text += QStringLiteral("\nБолее %1 % от среднего: %2")
                .arg(kSeriesOutlierPercent)
                .arg(beyond.join(QStringLiteral(", ")));
  return text;
}

QByteArray historyCsv(const QList<TestRow>& rows) {
  QStringList lines;
  lines << QStringLiteral(
      "Дата и время;Серия;Маркировка;Размер;Площадь, мм²;Fmax, кН;Dmax, мм;fc, МПа;v, МПа/с;v, кН/с;Вердикт;"
      "Стандарт;Оператор;Машина;Заводской номер;Программа;Файл");
  for (const TestRow& r : rows) {
    const QStringList fields{r.testedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                             r.series,
                             r.marking,
                             r.size,
                             r.areaMm2 > 0 ? QString::number(r.areaMm2) : QString(),
                             figure(r.fmaxKn, 3),
                             figure(r.dmaxMm, 3),
                             figure(r.fcMpa),
                             figure(r.rateMpaPerS),
                             figure(r.rateKnPerS),
                             r.verdict,
                             r.standard,
                             r.operatorName,
                             r.machineName,
                             r.serialNumber ? QString::number(r.serialNumber) : QString(),
                             r.program,
                             QDir::toNativeSeparators(r.filePath)};
    QStringList quoted;
    for (const QString& f : fields) quoted << csvField(f);
    lines << quoted.join(u';');
  }
  // The byte-order mark goes before the UTF-8 text. Every line, the last one included, ends with a
  // line feed.
  return QByteArray("\xEF\xBB\xBF") + (lines.join(u'\n') + u'\n').toUtf8();
}

// Outliers are matched by their position i in series.rows. A row is marked current only when a
// checksum was given and matches that row's checksum. A missing strength becomes 0 in the printed
// table.
SeriesTable seriesTableOf(const SeriesResult& series, const QString& currentChecksum) {
  SeriesTable t;
  if (!series.rows.isEmpty()) t.series = series.rows.first().series;
  t.meanFc = series.stats.meanFc;
  t.range = series.stats.range;
  t.stdDev = series.stats.stdDev;
  t.outlierPercent = kSeriesOutlierPercent;
  for (int i = 0; i < series.rows.size(); ++i) {
    const TestRow& r = series.rows[i];
    SeriesTable::Row row;
    row.testedAt = r.testedAt;
    row.marking = r.marking;
    row.fmaxKn = r.fmaxKn;
    row.fcMpa = r.fcMpa.value_or(0);
    row.verdict = r.verdict;
    row.outlier = series.stats.outliers.contains(i);
    row.current = !currentChecksum.isEmpty() && r.checksum == currentChecksum;
    t.rows << row;
  }
  return t;
}
