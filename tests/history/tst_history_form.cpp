// The history window on a SQLite database in a temporary folder: the filters narrowing the
// table as typed, the series statistics and the marked specimen, opening a row, the CSV of
// a selection, and a database that cannot be reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "DbTestData.h"
#include "TestBoxes.h"
#include "TestUtil.h"
#include "db/ResultsWorker.h"
#include "history/HistoryModel.h"
#include "history/THistoryForm.h"

namespace {

TestRow row(const QString& series, const QString& marking, std::optional<double> fc, const QString& verdict,
            const QDateTime& at, const QString& operatorName) {
  return makeTestRow(series, marking, fc, verdict, at, operatorName);
}

// Types text key by key, as the operator does (QTest::keyClicks takes Latin-1 only).
void type(QWidget* widget, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QDateTime at(int day, int hour, int minute) { return QDateTime(QDate(2024, 3, day), QTime(hour, minute)); }

const QString kPass = QStringLiteral("соответствует");
const QString kFail = QStringLiteral("не соответствует");

// Newest first: Б-2, Б-1, К-3, К-2, К-1, Ёлка. "Серия 12" is a triple whose К-3 lies 18.9 %
// below the mean of 37 MPa.
QList<TestRow> labRows() {
  TestRow beam = row(QStringLiteral("Балка-3"), QStringLiteral("Б-2"), std::nullopt, QString(), at(10, 12, 0),
                     QStringLiteral("Иванов"));
  beam.size = QStringLiteral("100х100х400");
  beam.program = QStringLiteral("Нагрузить; \"быстро\"");
  return {row(QStringLiteral("Серия 12"), QStringLiteral("К-1"), 40.0, kPass, at(5, 10, 0), QStringLiteral("Иванов")),
          row(QStringLiteral("Серия 12"), QStringLiteral("К-2"), 41.0, kPass, at(5, 10, 10), QStringLiteral("Иванов")),
          row(QStringLiteral("Серия 12"), QStringLiteral("К-3"), 30.0, kFail, at(5, 10, 20), QStringLiteral("Петрова")),
          row(QStringLiteral("серия 7"), QStringLiteral("Б-1"), 25.0, kFail, at(8, 9, 0), QStringLiteral("Петрова")),
          beam,
          row(QString(), QStringLiteral("Ёлка"), 35.0, kPass, at(1, 8, 0), QStringLiteral("Сидоров"))};
}

// Waits until the window's query and its series have been answered.
bool settled(const THistoryForm& form) {
  return waitFor([&] { return !form.busy(); }, 5000);
}

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<ResultsDatabase> db;  // the test's own connection, to write rows
  std::unique_ptr<ResultsWorker> worker;
  std::unique_ptr<THistoryForm> form;
  explicit Fixture(bool filled = true) {
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("results.sqlite"));
    db = std::make_unique<ResultsDatabase>(url, dir.path() + u'/');
    if (filled) {
      const WriteResult w = db->write(labRows());
      if (!w.ok) qFatal("%s", qPrintable(w.error));
    }
    worker = std::make_unique<ResultsWorker>(url, dir.path() + u'/');
    form = std::make_unique<THistoryForm>(*worker);
    form->show();  // reads the table
    if (!settled(*form)) qFatal("the history's first query did not come back");
  }
  ~Fixture() { form.reset(); }
  QStringList markings() const {
    QStringList out;
    for (const TestRow& r : form->model()->rows()) out << r.marking;
    return out;
  }
  int rowOf(const QString& marking) const { return int(markings().indexOf(marking)); }
  void makeCurrent(const QString& marking) const {
    form->tblHistory->setCurrentIndex(form->model()->index(rowOf(marking), 0));
  }
};

}  // namespace

class TestHistoryForm : public QObject {
  Q_OBJECT

 private slots:
  void showsEveryTestNewestFirst() {
    Fixture f;
    QCOMPARE(f.form->windowTitle(), QStringLiteral("История испытаний"));
    QVERIFY(f.form->isWindow() && !f.form->isModal());
    QCOMPARE(f.markings(), QStringList({"Б-2", "Б-1", "К-3", "К-2", "К-1", "Ёлка"}));
    QCOMPARE(f.form->lbStatus->text(), QStringLiteral("Показано испытаний: 6"));
    // The texts of a row, numbers with a decimal point; no strength, no figures.
    THistoryModel* m = f.form->model();
    QStringList cells;
    for (int c = 0; c < THistoryModel::kColumnCount; ++c) cells << m->index(f.rowOf("К-3"), c).data().toString();
    QCOMPARE(cells, QStringList({"05.03.2024 10:20:00", "Серия 12", "К-3", "150х150х150", "22500", "675.00", "30.00",
                                 "0.60", kFail, "Петрова", "Пресс-1 № 1207", "Нагрузить до 1000 кН", "К-3.zqd"}));
    QCOMPARE(m->index(0, THistoryModel::Fc).data().toString(), QString());
    QCOMPARE(m->index(0, THistoryModel::File).data(Qt::ToolTipRole).toString(), QStringLiteral("/lab/Б-2.zqd"));

    // The newest rows at most, and the status says so.
    f.form->setRowLimit(2);
    f.form->refresh();
    QVERIFY(settled(*f.form));
    QCOMPARE(f.markings(), QStringList({"Б-2", "Б-1"}));
    QCOMPARE(f.form->lbStatus->text(), QStringLiteral("Показано испытаний: 2 (последние 2)"));
  }

  // Each filter as the operator sets it; case and ё do not matter, every filter narrows.
  void filtersNarrowAsTyped_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("marking");
    QTest::addColumn<QString>("operatorName");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("shown");
    const QDate none;
    QTest::newRow("series, other case") << "СЕРИЯ"
                                        << ""
                                        << "" << 0 << none << none << QStringList({"Б-1", "К-3", "К-2", "К-1"});
    QTest::newRow("series, a part") << "я 12"
                                    << ""
                                    << "" << 0 << none << none << QStringList({"К-3", "К-2", "К-1"});
    QTest::newRow("marking, е for ё") << ""
                                      << "елк"
                                      << "" << 0 << none << none << QStringList({"Ёлка"});
    QTest::newRow("operator") << ""
                              << ""
                              << "пЕтР" << 0 << none << none << QStringList({"Б-1", "К-3"});
    QTest::newRow("passed") << ""
                            << ""
                            << "" << 1 << none << none << QStringList({"К-2", "К-1", "Ёлка"});
    QTest::newRow("failed") << ""
                            << ""
                            << "" << 2 << none << none << QStringList({"Б-1", "К-3"});
    QTest::newRow("not judged") << ""
                                << ""
                                << "" << 3 << none << none << QStringList({"Б-2"});
    QTest::newRow("days, both inclusive")
        << ""
        << ""
        << "" << 0 << QDate(2024, 3, 5) << QDate(2024, 3, 8) << QStringList({"Б-1", "К-3", "К-2", "К-1"});
    QTest::newRow("from a day") << ""
                                << ""
                                << "" << 0 << QDate(2024, 3, 8) << none << QStringList({"Б-2", "Б-1"});
    QTest::newRow("all together") << "серия"
                                  << ""
                                  << "иван" << 1 << QDate(2024, 3, 1) << QDate(2024, 3, 31)
                                  << QStringList({"К-2", "К-1"});
    QTest::newRow("nothing") << "нет такой"
                             << ""
                             << "" << 0 << none << none << QStringList();
  }
  void filtersNarrowAsTyped() {
    QFETCH(QString, series);
    QFETCH(QString, marking);
    QFETCH(QString, operatorName);
    QFETCH(int, verdict);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, shown);
    Fixture f;
    THistoryForm& w = *f.form;
    type(w.edSeries, series);
    type(w.edMarking, marking);
    type(w.edOperator, operatorName);
    // The keystrokes wait for a pause: no query has run yet.
    QCOMPARE(w.model()->rowCount(), 6);
    w.cbVerdict->setCurrentIndex(verdict);
    if (from.isValid()) {
      w.cbFrom->setChecked(true);
      w.dtFrom->setDate(from);
    }
    if (to.isValid()) {
      w.cbTo->setChecked(true);
      w.dtTo->setDate(to);
    }
    QVERIFY(w.dtFrom->isEnabled() == from.isValid() && w.dtTo->isEnabled() == to.isValid());
    QVERIFY2(waitFor([&] { return f.markings() == shown; }, 2000), qPrintable(f.markings().join(u' ')));
    QVERIFY(settled(w));
    QCOMPARE(w.lbStatus->text(), QStringLiteral("Показано испытаний: %1").arg(shown.size()));
    QCOMPARE(w.btExportCsv->isEnabled(), !shown.isEmpty());
  }

  // The triple's statistics for the current row's series, or for the series filter when all
  // rows shown are of one series; its specimen beyond 15 % is marked in the table.
  void seriesStatisticsAndOutlier() {
    Fixture f;
    THistoryForm& w = *f.form;
    const QString triple = QStringLiteral(
        "Серия «Серия 12»: образцов 3, среднее fc 37.00 МПа, размах 11.00 МПа, σ 6.08 МПа\n"
        "Более 15 % от среднего: К-3 (fc 30.00 МПа, -18.9 %)");
    QCOMPARE(w.lbSeriesStats->text(), QString());  // no current row, no series filter

    f.makeCurrent("К-1");
    QCOMPARE(w.lbSeriesStats->text(), triple);
    f.makeCurrent("Б-1");
    QCOMPARE(w.lbSeriesStats->text(), QStringLiteral("Серия «серия 7»: образцов 1, среднее fc 25.00 МПа, размах "
                                                     "0.00 МПа, σ 0.00 МПа"));
    f.makeCurrent("Б-2");  // a series without a strength
    QCOMPARE(w.lbSeriesStats->text(), QStringLiteral("Серия «Балка-3»: нет испытаний с прочностью"));
    f.makeCurrent("Ёлка");  // no series
    QCOMPARE(w.lbSeriesStats->text(), QString());

    THistoryModel* m = w.model();
    const QModelIndex outlier = m->index(f.rowOf("К-3"), THistoryModel::Fc);
    QCOMPARE(outlier.data(Qt::ForegroundRole).value<QColor>(), QColor(200, 0, 0));
    QCOMPARE(outlier.data(Qt::ToolTipRole).toString(), QStringLiteral("отклонение от среднего серии -18.9 %"));
    for (const char* marking : {"К-1", "К-2", "Б-1", "Ёлка"}) {
      const QModelIndex fc = m->index(f.rowOf(marking), THistoryModel::Fc);
      QVERIFY2(!fc.data(Qt::ForegroundRole).isValid() && !fc.data(Qt::ToolTipRole).isValid(), marking);
    }

    // The series filter naming one series: its statistics without a current row; naming
    // two, none.
    type(w.edSeries, QStringLiteral("12"));
    QVERIFY(waitFor([&] { return f.markings().size() == 3; }, 2000));
    QVERIFY(settled(w));
    w.tblHistory->setCurrentIndex(QModelIndex());
    QCOMPARE(w.lbSeriesStats->text(), triple);
    w.edSeries->setText(QStringLiteral("серия"));
    QVERIFY(waitFor([&] { return f.markings().size() == 4; }, 2000));
    QVERIFY(settled(w));
    w.tblHistory->setCurrentIndex(QModelIndex());
    QCOMPARE(w.lbSeriesStats->text(), QString());
  }

  void doubleClickAndEnterOpen() {
    Fixture f;
    THistoryForm& w = *f.form;
    QSignalSpy open(&w, &THistoryForm::openRequested);
    QTableView* t = w.tblHistory;
    const QRect cell = t->visualRect(w.model()->index(f.rowOf("К-2"), THistoryModel::Marking));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());  // the first click of the two
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.takeFirst().at(0).toString(), QStringLiteral("/lab/К-2.zqd"));
    f.makeCurrent("Б-1");
    t->setFocus();
    QTest::keyClick(t, Qt::Key_Return);
    QTest::keyClick(t, Qt::Key_Enter);
    QCOMPARE(open.size(), 2);
    QCOMPARE(open.at(1).at(0).toString(), QStringLiteral("/lab/Б-1.zqd"));
  }

  // The selected rows in the table's order (all shown without a selection), exactly: UTF-8
  // with its mark, the header, semicolons, decimal points, a quoted field.
  void exportSelectionToCsv() {
    Fixture f;
    THistoryForm& w = *f.form;
    TestBoxes boxes;
    const QString path = f.dir.filePath(QStringLiteral("история.csv"));
    QItemSelectionModel* s = w.tblHistory->selectionModel();
    s->select(w.model()->index(f.rowOf("К-1"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    s->select(w.model()->index(f.rowOf("Б-2"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    boxes.saveAnswers << path;
    QTest::mouseClick(w.btExportCsv, Qt::LeftButton);
    QCOMPARE(boxes.messages, QStringList());
    const QByteArray expected =
        "\xEF\xBB\xBF"
        "Дата и время;Серия;Маркировка;Размер;Площадь, мм²;Fmax, кН;Dmax, мм;fc, МПа;v, МПа/с;v, кН/с;Вердикт;"
        "Стандарт;Оператор;Машина;Заводской номер;Программа;Файл\n"
        "2024-03-10 12:00:00;Балка-3;Б-2;100х100х400;;12.500;1.250;;;13.50;;EN 12390-3;Иванов;Пресс-1;1207;"
        "\"Нагрузить; \"\"быстро\"\"\";/lab/Б-2.zqd\n"
        "2024-03-05 10:00:00;Серия 12;К-1;150х150х150;22500;900.000;1.250;40.00;0.60;13.50;соответствует;"
        "EN 12390-3;Иванов;Пресс-1;1207;Нагрузить до 1000 кН;/lab/К-1.zqd\n";
    QCOMPARE(readFile(path), expected);

    s->clearSelection();
    boxes.saveAnswers << path;
    QTest::mouseClick(w.btExportCsv, Qt::LeftButton);
    QCOMPARE(readFile(path).count('\n'), 7);  // the header and every row shown
    QCOMPARE(boxes.saveRequests.size(), 2);

    boxes.saveAnswers.clear();  // cancelled: nothing written
    QVERIFY(QFile::remove(path));
    QTest::mouseClick(w.btExportCsv, Qt::LeftButton);
    QVERIFY(!QFile::exists(path));
  }

  void exportFailureIsShown() {
    Fixture f;
    TestBoxes boxes;
    const QString path = f.dir.filePath(QStringLiteral("нет/история.csv"));
    boxes.saveAnswers << path;
    QTest::mouseClick(f.form->btExportCsv, Qt::LeftButton);
    QCOMPARE(boxes.messages.size(), 1);
    const QString prefix = QStringLiteral("Не удалось записать файл %1: ").arg(path);
    QVERIFY2(boxes.messages[0].startsWith(prefix) && boxes.messages[0].endsWith(u'.') &&
                 boxes.messages[0].size() > prefix.size() + 1,
             qPrintable(boxes.messages[0]));
    QVERIFY(!QFile::exists(path));
  }

  // A database that cannot be opened: an empty table and the reason; nothing to export.
  void databaseUnavailable() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("file")), "x"));
    ResultsWorker worker(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("file/results.sqlite")),
                         dir.path() + u'/');
    THistoryForm w(worker);
    w.show();
    QVERIFY(settled(w));
    QCOMPARE(w.model()->rowCount(), 0);
    QVERIFY2(w.lbStatus->text().startsWith(QStringLiteral("База результатов недоступна")),
             qPrintable(w.lbStatus->text()));
    QVERIFY(!w.btExportCsv->isEnabled());
    QCOMPARE(w.lbSeriesStats->text(), QString());
  }

  // A server that takes connections and never answers: the window shows at once and stays
  // live (the query waits on the worker's thread), then says the database is away.
  void silentServerNeverHoldsTheWindow() {
    // A listening socket nobody accepts on: the kernel completes the connection, nothing
    // ever answers it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 4) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    {
      ResultsWorker worker(QStringLiteral("postgresql://lab@127.0.0.1:%1/results").arg(ntohs(address.sin_port)));
      THistoryForm w(worker);
      w.show();
      QCoreApplication::processEvents();
      // Shown, and the query still out: it did not run on this thread.
      QVERIFY(w.isVisible());
      QVERIFY(w.busy());
      QVERIFY(waitFor([&] { return !w.busy(); }, 15000));
      QVERIFY2(w.lbStatus->text().startsWith(QStringLiteral("База результатов недоступна")),
               qPrintable(w.lbStatus->text()));
    }
    ::close(listener);
  }

  // A refresh after a save keeps the operator's current and selected rows.
  void refreshKeepsSelection() {
    Fixture f;
    THistoryForm& w = *f.form;
    f.makeCurrent("К-2");
    w.tblHistory->selectionModel()->select(w.model()->index(f.rowOf("Б-1"), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(f.db->write({row(QStringLiteral("Серия 12"), QStringLiteral("К-4"), 38.0, kPass, at(11, 9, 0),
                             QStringLiteral("Иванов"))})
                .ok);
    w.refresh();
    QVERIFY(settled(w));
    QCOMPARE(f.markings().first(), QStringLiteral("К-4"));
    QCOMPARE(w.tblHistory->currentIndex().row(), f.rowOf("К-2"));
    QStringList selected;
    for (const QModelIndex& i : w.tblHistory->selectionModel()->selectedRows()) selected << f.markings()[i.row()];
    selected.sort();
    QCOMPARE(selected, QStringList({"Б-1", "К-2"}));
    // The new specimen is in the statistics.
    QVERIFY2(w.lbSeriesStats->text().startsWith(QStringLiteral("Серия «Серия 12»: образцов 4, среднее fc 37.25 МПа")),
             qPrintable(w.lbSeriesStats->text()));
  }

  // A picture to look at, with OSTRAK_PNG_DIR set: the window filtered to a series.
  void picture() {
    const QString keep = qEnvironmentVariable("OSTRAK_PNG_DIR");
    if (keep.isEmpty()) QSKIP("OSTRAK_PNG_DIR not set");
    Fixture f;
    type(f.form->edSeries, QStringLiteral("серия 12"));
    QVERIFY(waitFor([&] { return f.markings().size() == 3; }, 2000));
    QVERIFY(settled(*f.form));
    f.makeCurrent("К-2");
    QVERIFY(f.form->grab().save(keep + QStringLiteral("/history.png")));
  }
};

QTEST_MAIN(TestHistoryForm)
#include "tst_history_form.moc"
