/*
 * A separate window that queries the results database through ResultsWorker by filter, shows the
 * rows in THistoryModel and exports them as CSV. Filter edits restart a single-shot timer, and
 * each refresh increments query_, so only the newest answer is shown. An answer first replaces the
 * rows, keeping the current and selected tests by id. It then starts a second job that reads the
 * series of the shown rows, and that job's answer is likewise dropped if a newer query has
 * started. The statistics label follows the current row and is redrawn after both steps; Enter or
 * a double click emits openRequested with the row's file.
 */
#include "history/THistoryForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "db/ResultsWorker.h"
#include "history/HistoryModel.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/ui/Dialogs.h"

namespace {

// Keystrokes closer together than this make one query.
constexpr int kTypingPauseMs = 30;
// While the database is away, the filters try it again at most this often (refresh()
// always tries): each try may wait for the connection timeout.
constexpr int kRetryAfterFailureMs = 10000;

QLineEdit* filterEdit(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setClearButtonEnabled(true);
  return e;
}

QDateEdit* dateEdit(const QString& name, const QDate& date, QWidget* parent) {
  auto* d = new QDateEdit(date, parent);
  d->setObjectName(name);
  d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  d->setCalendarPopup(true);
  d->setEnabled(false);  // until its check box turns the bound on
  return d;
}

QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setBuddy(buddy);
  return l;
}

}  // namespace

// Qt::Window makes the form a top-level window even with a parent. The model is owned by the form.
THistoryForm::THistoryForm(ResultsWorker& worker, QWidget* parent)
    : QWidget(parent, Qt::Window), worker_(worker), model_(new THistoryModel(this)) {
  setObjectName(QStringLiteral("HistoryForm"));
  setWindowTitle(QStringLiteral("История испытаний"));
  resize(1280, 660);

  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(8, 8, 8, 8);
  top->setSpacing(6);

  // ---------------------------------------------------------------- filters
  auto* filters = new QGridLayout;
  filters->setHorizontalSpacing(8);
  // The date bounds default to a month ago and today, but neither applies until its check box is
  // ticked.
  const QDate today = QDate::currentDate();
  cbFrom = new QCheckBox(QStringLiteral("с"), this);
  cbFrom->setObjectName(QStringLiteral("cbFrom"));
  dtFrom = dateEdit(QStringLiteral("dtFrom"), today.addMonths(-1), this);
  cbTo = new QCheckBox(QStringLiteral("по"), this);
  cbTo->setObjectName(QStringLiteral("cbTo"));
  dtTo = dateEdit(QStringLiteral("dtTo"), today, this);
  edSeries = filterEdit(QStringLiteral("edSeries"), this);
  edMarking = filterEdit(QStringLiteral("edMarking"), this);
  edOperator = filterEdit(QStringLiteral("edOperator"), this);
  cbVerdict = new QComboBox(this);
  cbVerdict->setObjectName(QStringLiteral("cbVerdict"));
  // In the order of HistoryFilter::Verdict.
  cbVerdict->addItems({QStringLiteral("все"), QStringLiteral("соответствует"), QStringLiteral("не соответствует"),
                       QStringLiteral("без оценки")});

  auto* dates = new QHBoxLayout;
  dates->addWidget(new QLabel(QStringLiteral("Даты:"), this));
  dates->addSpacing(6);
  dates->addWidget(cbFrom);
  dates->addWidget(dtFrom);
  dates->addSpacing(8);
  dates->addWidget(cbTo);
  dates->addWidget(dtTo);
  dates->addStretch(1);
  filters->addLayout(dates, 0, 0, 1, 2);
  filters->addWidget(caption(QStringLiteral("Вердикт:"), cbVerdict, this), 0, 2);
  filters->addWidget(cbVerdict, 0, 3);
  filters->addWidget(caption(QStringLiteral("Серия:"), edSeries, this), 1, 0);
  auto* texts = new QHBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(edSeries, 1);
  texts->addSpacing(8);
  texts->addWidget(caption(QStringLiteral("Маркировка:"), edMarking, this));
  texts->addWidget(edMarking, 1);
  filters->addLayout(texts, 1, 1);
  filters->addWidget(caption(QStringLiteral("Оператор:"), edOperator, this), 1, 2);
  filters->addWidget(edOperator, 1, 3);
  filters->setColumnStretch(1, 3);
  filters->setColumnStretch(3, 1);
  top->addLayout(filters);

  // ---------------------------------------------------------------- the table
  tblHistory = new QTableView(this);
  tblHistory->setObjectName(QStringLiteral("tblHistory"));
  tblHistory->setModel(model_);
  tblHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tblHistory->setAlternatingRowColors(true);
  tblHistory->setWordWrap(false);
  tblHistory->verticalHeader()->hide();
  tblHistory->verticalHeader()->setDefaultSectionSize(tblHistory->fontMetrics().height() + 6);
  // Widths from typical texts, not from the rows: sizing to the contents would read every
  // row, and with it the series of every row.
  const QFontMetrics fm = tblHistory->fontMetrics();
  // The entries are in the order of THistoryModel::Column, because widest[c] is indexed by column;
  // there must be exactly kColumnCount of them.
  const QStringList widest{QStringLiteral("00.00.0000 00:00:00"),
                           QStringLiteral("Серия 2024-000"),
                           QStringLiteral("Маркировка 00"),
                           QStringLiteral("150х150х150"),
                           QStringLiteral("Площадь, мм²"),
                           QStringLiteral("0000.00 "),
                           QStringLiteral("000.00 "),
                           QStringLiteral("v, МПа/с "),
                           QStringLiteral("не соответствует"),
                           QStringLiteral("Оператор Фамилия"),
                           QStringLiteral("Машина № 0000"),
                           QStringLiteral("Нагрузить до 1000 кН"),
                           QStringLiteral("0000-00-00_0000.zqd")};
  QFont headerFont = tblHistory->horizontalHeader()->font();
  headerFont.setBold(true);  // as the style draws the titles
  const QFontMetrics hm(headerFont);
  for (int c = 0; c < THistoryModel::kColumnCount; ++c) {
    const QString header = model_->headerData(c, Qt::Horizontal).toString();
    // Each column takes the larger of its typical text plus 14 and its bold title plus 18.
    tblHistory->setColumnWidth(c, std::max(fm.horizontalAdvance(widest[c]) + 14, hm.horizontalAdvance(header) + 18));
  }
  tblHistory->horizontalHeader()->setStretchLastSection(true);
  // The filter lets Enter in the table open the current row (see eventFilter).
  tblHistory->installEventFilter(this);
  top->addWidget(tblHistory, 1);

  lbSeriesStats = new QLabel(this);
  lbSeriesStats->setObjectName(QStringLiteral("lbSeriesStats"));
  lbSeriesStats->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lbSeriesStats->setWordWrap(true);
  lbSeriesStats->setTextFormat(Qt::PlainText);
  lbSeriesStats->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Two lines tall, because the statistics text puts its outliers on a second line.
  lbSeriesStats->setMinimumHeight(2 * fm.height() + 12);
  lbSeriesStats->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lbSeriesStats->setMargin(4);
  top->addWidget(lbSeriesStats);

  auto* bottom = new QHBoxLayout;
  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setTextFormat(Qt::PlainText);
  lbStatus->setWordWrap(true);
  bottom->addWidget(lbStatus, 1);
  btRefresh = new QPushButton(QStringLiteral("Обновить"), this);
  btRefresh->setObjectName(QStringLiteral("btRefresh"));
  bottom->addWidget(btRefresh);
  btExportCsv = new QPushButton(QStringLiteral("Экспорт в CSV..."), this);
  btExportCsv->setObjectName(QStringLiteral("btExportCsv"));
  // Enabled once a query shows at least one row.
  btExportCsv->setEnabled(false);
  bottom->addWidget(btExportCsv);
  top->addLayout(bottom);

  // ---------------------------------------------------------------- behaviour
  queryTimer_.setSingleShot(true);
  connect(&queryTimer_, &QTimer::timeout, this, &THistoryForm::refresh);
  for (QLineEdit* e : {edSeries, edMarking, edOperator})
    connect(e, &QLineEdit::textChanged, this, &THistoryForm::filterChanged);
  connect(cbVerdict, &QComboBox::currentIndexChanged, this, &THistoryForm::filterChanged);
  connect(cbFrom, &QCheckBox::toggled, dtFrom, &QWidget::setEnabled);
  connect(cbTo, &QCheckBox::toggled, dtTo, &QWidget::setEnabled);
  connect(cbFrom, &QCheckBox::toggled, this, &THistoryForm::filterChanged);
  connect(cbTo, &QCheckBox::toggled, this, &THistoryForm::filterChanged);
  connect(dtFrom, &QDateEdit::dateChanged, this, &THistoryForm::filterChanged);
  connect(dtTo, &QDateEdit::dateChanged, this, &THistoryForm::filterChanged);
  connect(tblHistory, &QTableView::doubleClicked, this, &THistoryForm::openRow);
  // Moving to another row shows that row's series.
  connect(tblHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &THistoryForm::updateSeriesStats);
  connect(btRefresh, &QPushButton::clicked, this, &THistoryForm::refresh);
  connect(btExportCsv, &QPushButton::clicked, this, &THistoryForm::btExportCsvClick);
}

// Text filters are trimmed, so "  С-12 " searches for "С-12". A combo box with no current item
// (index −1) is read as "все".
HistoryFilter THistoryForm::filter() const {
  HistoryFilter f;
  if (cbFrom->isChecked()) f.from = dtFrom->date();
  if (cbTo->isChecked()) f.to = dtTo->date();
  f.series = edSeries->text().trimmed();
  f.marking = edMarking->text().trimmed();
  f.operatorName = edOperator->text().trimmed();
  f.verdict = HistoryFilter::Verdict(std::max(0, cbVerdict->currentIndex()));
  f.limit = rowLimit_;
  return f;
}

// Normally a 30 ms pause before querying. After a failure, it waits for the rest of the retry
// interval instead: 3 s after a failure the wait is 7000 ms. Each keystroke restarts the timer.
void THistoryForm::filterChanged() {
  int wait = kTypingPauseMs;
  if (sinceFailure_.isValid()) wait = std::max<qint64>(wait, kRetryAfterFailureMs - sinceFailure_.elapsed());
  queryTimer_.start(wait);
}

void THistoryForm::refresh() {
  // Stopping the timer keeps a pending debounced query from running the same query again.
  queryTimer_.stop();
  // The query runs on the database's thread: a server that does not answer holds only the
  // table, never the console. An answer overtaken by a newer query is dropped.
  const int query = ++query_;
  // The filter is copied into both lambdas, because the first runs on the database's thread and
  // the second needs it for the status text.
  const HistoryFilter f = filter();
  struct Answer {
    QList<TestRow> rows;
    QString error;
  };
  worker_.run(
      this,
      [f](ResultsDatabase& db) {
        Answer a;
        a.rows = db.query(f, &a.error);
        return a;
      },
      [this, query, f](const Answer& a) {
        if (query == query_) showRows(a.rows, a.error, f);
      });
}

// The ids are taken before setRows, because a model reset clears the view's selection and current
// index. An id of 0 stands for no current row.
void THistoryForm::showRows(const QList<TestRow>& rows, const QString& error, const HistoryFilter& f) {
  // The current and selected tests stay current and selected when they are still shown.
  const int currentRow = tblHistory->currentIndex().row();
  const qint64 currentId = currentRow >= 0 ? model_->row(currentRow).id : 0;
  QSet<qint64> selected;
  for (const QModelIndex& i : tblHistory->selectionModel()->selectedRows()) selected.insert(model_->row(i.row()).id);

  model_->setRows(rows);
  // The text columns widen to the longest text shown (a long operator's name, a size with
  // its unit), up to a bound; the numbers' columns keep their widths.
  const QFontMetrics fm = tblHistory->fontMetrics();
  for (int c : {THistoryModel::Series, THistoryModel::Marking, THistoryModel::Size, THistoryModel::Operator,
                THistoryModel::Machine, THistoryModel::Program}) {
    // The search starts from the present width minus 14, so a column whose texts are all narrower
    // keeps its width; columns only grow here, up to 420. For example, a 200-pixel column with
    // texts up to 250 pixels wide becomes 264, and texts 500 pixels wide give 420.
    int widest = tblHistory->columnWidth(c) - 14;
    for (int r = 0; r < rows.size(); ++r)
      widest = std::max(widest, fm.horizontalAdvance(model_->data(model_->index(r, c)).toString()));
    tblHistory->setColumnWidth(c, std::min(widest + 14, 420));
  }
  // An error starts the retry clock that filterChanged consults. A success stops it, so typing
  // queries at once again.
  if (!error.isEmpty()) {
    sinceFailure_.start();
    lbStatus->setText(error);
  } else {
    sinceFailure_.invalidate();
    QString status = QStringLiteral("Показано испытаний: %1").arg(rows.size());
    // Reaching the limit means older tests may have been left out, so the status says only the
    // latest are shown.
    if (f.limit > 0 && rows.size() >= f.limit) status += QStringLiteral(" (последние %1)").arg(f.limit);
    lbStatus->setText(status);
  }
  btExportCsv->setEnabled(!rows.isEmpty());

  // The selection is rebuilt by id in the new rows. The current index is set with NoUpdate, so
  // moving it does not change the selection.
  QItemSelection selection;
  for (int r = 0; r < rows.size(); ++r) {
    if (selected.contains(rows[r].id))
      selection.select(model_->index(r, 0), model_->index(r, THistoryModel::kColumnCount - 1));
    if (currentId != 0 && rows[r].id == currentId)
      tblHistory->selectionModel()->setCurrentIndex(model_->index(r, 0), QItemSelectionModel::NoUpdate);
  }
  if (!selection.isEmpty()) tblHistory->selectionModel()->select(selection, QItemSelectionModel::Select);
  // The series are not read yet, so the label shows the series name with "…" until the second job
  // answers.
  updateSeriesStats();

  // Then the series of the rows shown, in one job on the database's thread.
  QStringList names;
  // Collects each series name once, in order of first appearance.
  for (const TestRow& r : rows)
    if (!r.series.isEmpty() && !names.contains(r.series)) names << r.series;
  // With no named series there is nothing to read, so this query counts as fully read at once.
  if (names.isEmpty()) {
    seriesRead_ = query_;
    return;
  }
  // This is the query being shown, captured so that a newer refresh makes this job's answer stale.
  const int query = query_;
  worker_.run(
      this,
      [names](ResultsDatabase& db) {
        QHash<QString, HistorySeries> series;
        for (const QString& n : names) series.insert(n, readSeries(db, n));
        return series;
      },
      [this, query](const QHash<QString, HistorySeries>& series) {
        if (query != query_) return;
        model_->setSeries(series);
        seriesRead_ = query;
        updateSeriesStats();
      });
}

// With the series filter in use and no current row, the label shows a series only when every shown
// row has the same one. For example, rows all in "С-12" give "С-12", while mixed rows give an
// empty label.
void THistoryForm::updateSeriesStats() {
  // The current row's series; without one, the series all shown rows share when the series
  // filter is in use.
  QString series;
  const QModelIndex current = tblHistory->currentIndex();
  if (current.isValid()) {
    series = model_->row(current.row()).series;
  } else if (!edSeries->text().trimmed().isEmpty() && !model_->rows().isEmpty()) {
    series = model_->rows().first().series;
    for (const TestRow& r : model_->rows())
      if (r.series != series) {
        series.clear();
        break;
      }
  }
  statsSeries_ = series;
  // A series that is known but not yet read shows "…"; its figures replace it when setSeries
  // arrives.
  lbSeriesStats->setText(series.isEmpty()            ? QString()
                         : model_->hasSeries(series) ? seriesStatsText(series, model_->series(series))
                                                     : QStringLiteral("Серия «%1»: …").arg(series));
}

// Ignores invalid indexes and rows past the model's end.
void THistoryForm::openRow(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= model_->rowCount()) return;
  emit openRequested(model_->row(index.row()).filePath);
}

// Exports the selected rows in table order, since selectedRows() follows the order of selection
// and is sorted first; with nothing selected, all shown rows are exported. A cancelled dialog
// gives an empty path and ends the export.
void THistoryForm::btExportCsvClick() {
  QList<int> picked;
  for (const QModelIndex& i : tblHistory->selectionModel()->selectedRows()) picked << i.row();
  std::sort(picked.begin(), picked.end());
  QList<TestRow> rows;
  if (picked.isEmpty())
    rows = model_->rows();
  else
    for (int r : picked) rows << model_->row(r);
  if (rows.isEmpty()) return;

  platform::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Экспорт истории испытаний в CSV...");
  request.filter = QStringLiteral("Файлы CSV (*.csv)|*.csv");
  request.filterIndex = 1;
  request.initialDir = platform::appHomeDir() + QStringLiteral("EXELFiles");
  request.fileName = QStringLiteral("История испытаний %1.csv").arg(QDate::currentDate().toString(Qt::ISODate));
  request.defaultExt = QStringLiteral("csv");
  request.overwritePrompt = true;
  const QString path = platform::askSaveFile(request);
  if (path.isEmpty()) return;
  QString reason;
  // A failed write is reported to the operator and not logged; only a successful export is written
  // to the log with its path and count.
  if (!platform::writeFileSafely(path, historyCsv(rows), &reason)) {
    platform::showMessage(this, platform::BoxIcon::Error, QString(),
                          QStringLiteral("Не удалось записать файл %1: %2.")
                              .arg(QDir::toNativeSeparators(path), platform::fileErrorText(reason)));
    return;
  }
  platform::logLine(QStringLiteral("История испытаний: экспорт в CSV %1 (испытаний %2)")
                        .arg(QDir::toNativeSeparators(path))
                        .arg(rows.size()));
}

void THistoryForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only a show requested by the program refreshes; a spontaneous show from the window system,
  // such as restoring the window, does not query again.
  if (!event->spontaneous()) refresh();
}

// Enter or Return on the table opens the current row. Returning true keeps the table from also
// handling the key.
bool THistoryForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tblHistory && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      openRow(tblHistory->currentIndex());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
