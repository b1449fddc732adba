// The console window as start-up leaves it: every control with its name, caption, hint,
// start text and input length; the button groups; the menus and the status bar; the
// start state; the port, the folders and the settings file around start-up and close.
#include "TestUtil.h"
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <clocale>
#include <memory>

#include "ConsoleHome.h"
#include "platform/FileAttributes.h"
#include "SimProcess.h"
#include "TMainForm.h"
#include "link/TTickTimer.h"
#include "TestBoxes.h"

namespace {

// A console in a home of its own, its boxes answered by the test.
struct Console {
  ConsoleHome home;
  TestBoxes boxes;
  std::unique_ptr<TMainForm> form;

  ~Console() {
    if (form && !form->closed()) form->close();
    form.reset();
  }
  QString missingDevice() const { return home.file(QStringLiteral("no-such-tty")); }
};

// Builds the console as the process does; ini (when not null) is the settings file
// found at start, com1 the device behind "COM1" (a missing one when empty).
std::unique_ptr<Console> startConsole(const QByteArray& ini = QByteArray(), const QString& com1 = QString()) {
  auto c = std::make_unique<Console>();
  if (!ini.isNull()) {
    QFile f(c->home.file(QStringLiteral("OstrakPress.ini")));
    if (f.open(QIODevice::WriteOnly)) f.write(ini);
  }
  for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, c->missingDevice().toLocal8Bit());
  if (!com1.isEmpty()) qputenv("OSTRAK_COM1", com1.toLocal8Bit());
  c->form = std::make_unique<TMainForm>();
  MainForm = c->form.get();
  c->form->FormCreate();
  c->form->show();
  return c;
}

QString textOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return QString();
}



}  // namespace

class TestAppWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));  // as the process sets it
    // One console for the tables that only look at it; what the control tick changes
    // later is taken from a record made right after construction.
    started_ = startConsole();
    for (QWidget* w : started_->form->findChildren<QWidget*>())
      if (!w->objectName().isEmpty()) atStart_.insert(w->objectName(), {textOf(w), w->isEnabled()});
  }
  void cleanupTestCase() { started_.reset(); }

  void controls_data();
  void controls();
  void speedGroups_data();
  void speedGroups();
  void menus_data();
  void menus();
  void windowAndStatusBar();
  void startState();
  void autoStopFromScales_data();
  void autoStopFromScales();
  void portAtStart_data();
  void portAtStart();
  void folders_data();
  void folders();
  void closeSavesSettings();
  void linkToSimulatorAndClose();
  void noTextClipped();
  void speedButtons_data();
  void speedButtons();
  void ungroupedSpeedButtonNeverStaysDown();

 private:
  std::unique_ptr<Console> started_;
  QHash<QString, QPair<QString, bool>> atStart_;  // text and enabled state as constructed
};

// ---------------------------------------------------------------- layout

void TestAppWindow::controls_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("hint");
  QTest::addColumn<int>("maxLength");  // 0: not an edit
  QTest::addColumn<bool>("enabled");
  auto row = [](const char* name, const QString& text, const QString& hint = QString(), int maxLength = 0,
                bool enabled = true) { QTest::newRow(name) << text << hint << maxLength << enabled; };
  // results area
  row("btFT", "F( t )");
  row("btET", "L( t )");
  row("btFE", "F( L )");
  row("stFMAX", "000");
  row("stDMAX", "000");
  row("stX", "X=999");
  row("stY", "Y=2000");
  row("Button2", "X+", "Растянуть по Х");
  row("Button3", "Auto XY", "АвтоМасштаб");
  row("Button5", "<", QString(), 0, false);
  row("Button1", ">", QString(), 0, false);
  row("btLoadFromFile", "Открыть", "Открыть файл с результатами");
  row("btSaveToFile", "Сохранить", "Записать результаты в файл", 0, false);
  row("btPrintFile", "Печать", "Распечатать результаты", 0, false);
  row("btClear", "очистить");
  row("btToExel", "формат  CSV", "сохранить в формате CSV");
  // control group
  row("GroupBox1", " Управление ");
  row("btEM", "");
  row("btPUMP", "Насос");
  row("edAUTOSTOP", "250", "значение авто-стоп по нагрузке", 4);
  row("edAUTOSTOPLen", "10", "значение авто-стоп по деформации", 3);
  row("cbAutoStopLenEn", "", "разрешить авто-стоп по деформации");
  row("btPlay", "", "Старт");
  row("btStop", "", "Стоп");
  row("btBack", "", "в Исходное");
  row("btUp", "");
  row("btDown", "");
  row("bt10X", "10x");
  row("bt1X", "1x");
  row("bt01X", "0,1x");
  row("stHandSpeed", "0,0");
  row("lbHandSpeedUnit", "V, кН/с");
  // indication
  row("GroupBox4", " Индикация ");
  for (const char* name : {"stFORCE", "stSPEEDf", "stLEN", "stSPEEDl", "stDIS", "stSPEEDe"}) row(name, "0.00");
  row("stCurrR", "0");
  row("lbLinEN", "лин.");
  row("stBreak", "Образец разрушен");
  row("stEndTest", "Испытание завершено");
  row("stLimit", "Регулятор --- Предел");
  row("stDone", "Датчик   \"НА ДНЕ\"");
  row("stZeroState", ">>  ИСХОДНОЕ <<");
  // mode page
  row("btFREEsimple", "Нагрузить");
  row("btFREEcycle", "Цикл");
  row("btFREEhand", "Ручное управление");
  row("btLoopF", "ОС-F");
  row("btLoopL", "ОС-L");
  row("lbCycle", "10");
  row("lbOff", "осталось");
  row("lbSimpleTime", "300 сек осталось");
  row("edFreeSimpleSetForce", "100", QString(), 4);
  row("edFreeSimpleSetSpeed", "5", QString(), 4);
  row("edFreeSimpleTime", "0", QString(), 1);
  row("edFreeCycleSetForceMin", "10", QString(), 3);
  row("edFreeCycleSetForceMax", "100", QString(), 4);
  row("edFreeCycleCount", "5", QString(), 2);
  row("edFreeCycleSetSpeed", "5", QString(), 2);
  row("checkFreeCyclePauseEn", "Площадка", QString(), 0, false);
  row("edFreeCyclePauseTime", "0", QString(), 1);
  row("gbFreeSample", " Образец ");
  row("edFREEsize", "10", QString(), 5);
  row("edFREEmarka", "С1-1-1", QString(), 8);
  row("edSize", "100х200х50 мм", QString(), 16);
  row("edSeria", "С1-1-1", QString(), 16);
  row("btFREEnew", "Принять");
  row("btFREEclear", "Сброс", QString(), 0, false);
}

void TestAppWindow::controls() {
  QFETCH(QString, text);
  QFETCH(QString, hint);
  QFETCH(int, maxLength);
  QFETCH(bool, enabled);
  Console* c = started_.get();
  const QString name = QString::fromLatin1(QTest::currentDataTag());
  auto* w = c->form->findChild<QWidget*>(name);
  QVERIFY2(w, qPrintable(name));
  QVERIFY(atStart_.contains(name));
  QCOMPARE(atStart_[name].first, text);
  QCOMPARE(atStart_[name].second, enabled);
  QCOMPARE(w->toolTip(), hint);
  auto* edit = qobject_cast<TEdit*>(w);
  QCOMPARE(edit != nullptr, maxLength != 0);
  if (edit) QCOMPARE(edit->maxLength(), maxLength);
}

void TestAppWindow::speedGroups_data() {
  QTest::addColumn<QStringList>("buttons");
  QTest::addColumn<bool>("allowAllUp");
  QTest::addColumn<QString>("downAtStart");
  QTest::newRow("1 run") << QStringList{"btPlay", "btStop", "btBack"} << false << "btBack";
  // The direction group allows all up while the load-to program is chosen (the start).
  QTest::newRow("4 direction") << QStringList{"btUp", "btDown"} << true << "";
  QTest::newRow("5 view") << QStringList{"btFT", "btET", "btFE"} << false << "btFT";
  QTest::newRow("7 program") << QStringList{"btFREEsimple", "btFREEcycle", "btFREEhand"} << false << "btFREEsimple";
  QTest::newRow("11 multiplier") << QStringList{"bt10X", "bt1X", "bt01X"} << false << "bt1X";
  QTest::newRow("20 pump") << QStringList{"btPUMP"} << true << "";
  QTest::newRow("50 feedback") << QStringList{"btLoopF", "btLoopL"} << false << "btLoopF";
}

void TestAppWindow::speedGroups() {
  QFETCH(QStringList, buttons);
  QFETCH(bool, allowAllUp);
  QFETCH(QString, downAtStart);
  Console* c = started_.get();
  auto* first = c->form->findChild<TSpeedButton*>(buttons.first());
  QVERIFY(first && first->group());
  TSpeedGroup* group = first->group();
  QCOMPARE(group->allowAllUp(), allowAllUp);
  QStringList members;
  for (TSpeedButton* b : group->buttons()) members << b->objectName();
  QCOMPARE(members, buttons);
  for (const QString& name : buttons) {
    auto* b = c->form->findChild<TSpeedButton*>(name);
    QVERIFY2(b, qPrintable(name));
    QCOMPARE(b->group(), group);
    QVERIFY2(b->down() == (name == downAtStart), qPrintable(name));
  }
}

void TestAppWindow::menus_data() {
  QTest::addColumn<QString>("menu");
  QTest::addColumn<QStringList>("items");  // text@name@shortcut@enabled, "-" a separator
  QTest::newRow("Файл") << "Файл" << QStringList{"Открыть Журнал@menuBaseOpen@F5@1", "-", "Выход@menuExit@@1"};
  QTest::newRow("Параметры") << "Параметры"
                             << QStringList{"Конфигурация...@menuConfig@@1", "Параметры управления...@menuControl@@1",
                                            "-", "Режим работы...@@@1"};
  QTest::newRow("Режим работы") << "Режим работы..."
                                << QStringList{"Нормальный@mnNormalMode@@0", "Учебный@mnModelMode@@0"};
  QTest::newRow("Справка") << "Справка" << QStringList{"Помощь@menuHelp@F1@1", "-", "О программе...@menuAbout@@1"};
}

void TestAppWindow::menus() {
  QFETCH(QString, menu);
  QFETCH(QStringList, items);
  Console* c = started_.get();
  QCOMPARE(c->form->menuBar()->objectName(), QStringLiteral("MainMenu1"));
  QMenu* found = nullptr;
  for (QMenu* m : c->form->menuBar()->findChildren<QMenu*>())
    if (m->title() == menu) found = m;
  QVERIFY2(found, qPrintable(menu));
  QStringList actual;
  for (QAction* a : found->actions())
    actual << (a->isSeparator() ? QStringLiteral("-")
                                : QStringLiteral("%1@%2@%3@%4")
                                      .arg(a->text(), a->objectName(), a->shortcut().toString())
                                      .arg(a->isEnabled() ? 1 : 0));
  QCOMPARE(actual, items);
}

void TestAppWindow::windowAndStatusBar() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  QCOMPARE(f->objectName(), QStringLiteral("MainForm"));
  QCOMPARE(f->windowTitle(), QStringLiteral("Ostrak Devir BASE v1.2"));
  QCOMPARE(QString::fromUtf8(kApplicationTitle), QStringLiteral("Ostrak Devir Base v1.2"));
  QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(f->windowFlags() & Qt::WindowMinimizeButtonHint);

  // Fixed size, and room on a 1280x800 screen for it and a title bar.
  QVERIFY(QTest::qWaitForWindowExposed(f));
  const QSize size = f->size();
  QCOMPARE(f->minimumSize(), f->maximumSize());
  f->resize(size + QSize(100, 100));
  QTest::qWait(20);
  QCOMPARE(f->size(), size);
  QVERIFY2(size.width() <= 1280 && size.height() + 40 <= 800,
           qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));

  // The radio items of the mode submenu.
  QVERIFY(f->mnNormalMode->isCheckable() && f->mnModelMode->isCheckable());
  QVERIFY(f->mnNormalMode->actionGroup() && f->mnNormalMode->actionGroup() == f->mnModelMode->actionGroup());
  QVERIFY(f->mnNormalMode->actionGroup()->isExclusive());
  QVERIFY(f->mnNormalMode->isChecked());
  QVERIFY(!f->mnModelMode->isChecked());

  // One mode page.
  QCOMPARE(f->pcMode->count(), 1);
  QCOMPARE(f->pcMode->widget(0)->objectName(), QStringLiteral("tabFree"));
  QCOMPARE(f->pcMode->tabText(0), QStringLiteral(" Произвольно"));

  // Parameter choice: " кН" and " мм"; "Принять" is the default button.
  QCOMPARE(f->cbSelPar->count(), 2);
  QCOMPARE(f->cbSelPar->itemText(0), QStringLiteral(" кН"));
  QCOMPARE(f->cbSelPar->itemText(1), QStringLiteral(" мм"));
  QVERIFY(f->btFREEnew->isDefault());

  // Five status panels in the status bar; the second, fourth and fifth centred.
  QCOMPARE(f->stBar->objectName(), QStringLiteral("stBar"));
  QCOMPARE(f->statusBar(), f->stBar);
  for (int i = 0; i < 5; ++i) {
    QVERIFY(f->statusPanels[i] && f->statusPanels[i]->parentWidget() == f->stBar);
    QVERIFY(f->statusPanels[i]->isVisibleTo(f));
    const bool centred = i == 1 || i == 3 || i == 4;
    QCOMPARE(bool(f->statusPanels[i]->alignment() & Qt::AlignHCenter), centred);
  }
  // Left to right in index order.
  for (int i = 1; i < 5; ++i) QVERIFY(f->statusPanels[i - 1]->x() < f->statusPanels[i]->x());
  f->setStatusText(3, QStringLiteral("три"));
  QCOMPARE(f->statusText(3), QStringLiteral("три"));
  QCOMPARE(f->statusPanels[3]->text(), QStringLiteral("три"));

  // The remaining named parts exist.
  for (const char* name : {"PanelFreeResult", "chrtSignTraces", "Panel5", "Panel1", "panelHandControl", "pcMode",
                           "panelFreeSimple", "panelFreeCycle", "ledRun", "ledStop", "ledBack", "ForceWrn", "lbMs",
                           "openDialog", "saveDialog"})
    QVERIFY2(f->findChild<QObject*>(QLatin1String(name)), name);
}

void TestAppWindow::startState() {
  auto c = startConsole();
  TMainForm* f = c->form.get();
  // The link did not open (no device): the start's control request is still waiting.
  QVERIFY(f->sendControl);
  QCOMPARE(int(f->multiplierIndex), 1);
  QVERIFY(f->lbCycle->isHidden());
  QVERIFY(f->lbLinEN->isHidden());
  QVERIFY(f->lbMs->isHidden());
  QVERIFY(!f->btPUMP->down());
  QVERIFY(f->btBack->down() && !f->btPlay->down() && !f->btStop->down());
  QVERIFY(!f->btSaveToFile->isEnabled() && !f->btPrintFile->isEnabled());
  QVERIFY(!f->testAccepted && !f->TestRunning);
  QCOMPARE(f->ledRun->brushColor(), colors::silver);
  QCOMPARE(f->ledStop->brushColor(), colors::silver);
  QCOMPARE(f->edAUTOSTOP->color(), colors::white);
  QCOMPARE(f->edAUTOSTOPLen->color(), colors::white);
  // The ten pictures are loaded; the run and direction buttons carry the first of each pair.
  for (int i = 0; i < 10; ++i) QVERIFY2(!f->pictures[i].isNull(), qPrintable(QString::number(i)));
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(f->btPlay), static_cast<QAbstractButton*>(f->btStop),
                             static_cast<QAbstractButton*>(f->btBack), static_cast<QAbstractButton*>(f->btUp),
                             static_cast<QAbstractButton*>(f->btDown)})
    QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
  // The link and the tick timer exist from the start; the timer ticks.
  QVERIFY(f->link() && f->tickTimer());
  QVERIFY(!f->link()->isOpen());
  const uint32_t ticks = f->tickCount;
  QVERIFY(waitFor([&] { return f->tickCount > ticks + 2; }, 5000));
  QVERIFY(!f->closed());
}

void TestAppWindow::autoStopFromScales_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<int>("forceStop");
  QTest::addColumn<int>("deformStop");
  QTest::newRow("no settings file: 250 kN, 100 mm") << QByteArray() << 250 << 10;
  QTest::newRow("length 105") << QByteArray("[USER]\r\nFORCE_SCALE=250\r\nLEN_SCALE=105\r\n") << 250 << 10;
  QTest::newRow("length 109") << QByteArray("[USER]\r\nLEN_SCALE=109\r\n") << 250 << 10;
  QTest::newRow("length 9") << QByteArray("[USER]\r\nLEN_SCALE=9\r\n") << 250 << 0;
  QTest::newRow("largest scales") << QByteArray("[USER]\r\nFORCE_SCALE=5000\r\nLEN_SCALE=2000\r\n") << 5000 << 200;
  QTest::newRow("force 20") << QByteArray("[USER]\r\nFORCE_SCALE=20\r\nLEN_SCALE=10\r\n") << 20 << 1;
}

void TestAppWindow::autoStopFromScales() {
  QFETCH(QByteArray, ini);
  QFETCH(int, forceStop);
  QFETCH(int, deformStop);
  auto c = startConsole(ini.isEmpty() ? QByteArray() : ini);
  QCOMPARE(int(c->form->forceStopLimit), forceStop);
  QCOMPARE(int(c->form->deformStopLimit), deformStop);
  QCOMPARE(c->form->edAUTOSTOP->text(), QString::number(forceStop));
  QCOMPARE(c->form->edAUTOSTOPLen->text(), QString::number(deformStop));
}

// ---------------------------------------------------------------- start-up and close

void TestAppWindow::portAtStart_data() {
  QTest::addColumn<QByteArray>("linkPort");
  QTest::addColumn<QString>("panel0");
  QTest::addColumn<bool>("reported");
  QTest::newRow("COM1 missing device") << QByteArray("COM1") << "Порт COM1 - ошибка" << true;
  QTest::newRow("COM3 missing device") << QByteArray("COM3") << "Порт COM3 - ошибка" << true;
  QTest::newRow("lower case com1") << QByteArray("com1") << "" << false;
  QTest::newRow("COM4") << QByteArray("COM4") << "" << false;
  QTest::newRow("empty") << QByteArray("") << "" << false;
  QTest::newRow("a device path") << QByteArray("/dev/ttyS0") << "" << false;
}

void TestAppWindow::portAtStart() {
  QFETCH(QByteArray, linkPort);
  QFETCH(QString, panel0);
  QFETCH(bool, reported);
  auto c = startConsole("[CONFIG]\r\nLINK_PORT=" + linkPort + "\r\n");
  TMainForm* f = c->form.get();
  QCOMPARE(f->statusText(0), panel0);
  QVERIFY(!f->link()->isOpen());
  QCOMPARE(c->boxes.infoBeeps, 0);
  if (reported) {
    QCOMPARE(c->boxes.errorBeeps, 1);
    QCOMPARE(c->boxes.messages.size(), 1);
    QVERIFY(!f->link()->StatusText().isEmpty());
    QCOMPARE(c->boxes.messages.first(), f->link()->StatusText());
  } else {
    QCOMPARE(c->boxes.errorBeeps, 0);
    QCOMPARE(c->boxes.messages, QStringList());
  }
  // The port name is kept as it was, also when it names no port.
  f->close();
  QByteArrayList lines = readFile(c->home.file(QStringLiteral("OstrakPress.ini"))).split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  QVERIFY(lines.contains("LINK_PORT=" + linkPort));
}

void TestAppWindow::folders_data() {
  QTest::addColumn<QString>("before");  // what the home holds before start
  QTest::newRow("empty home") << "";
  QTest::newRow("DBCustom with a result") << "DBCustom/";
  QTest::newRow("both present") << "DBCustom/ EXELFiles/";
  QTest::newRow("DBCustom is a file") << "DBCustom";
}

void TestAppWindow::folders() {
  QFETCH(QString, before);
  auto c = std::make_unique<Console>();
  const QDir home(c->home.path());
  const QByteArray kept("kept");
  for (const QString& entry : before.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QString file = entry;
    if (entry.endsWith(QLatin1Char('/'))) {
      QVERIFY(home.mkdir(entry.chopped(1)));
      file = entry + QStringLiteral("old.zqd");
    }
    QFile f(home.filePath(file));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kept);
  }
  qputenv("OSTRAK_COM1", c->missingDevice().toLocal8Bit());
  c->form = std::make_unique<TMainForm>();
  for (const QString& entry : before.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString file = entry.endsWith(QLatin1Char('/')) ? entry + QStringLiteral("old.zqd") : entry;
    QCOMPARE(readFile(home.filePath(file)), kept);
  }
  const bool dbIsFile = before == QStringLiteral("DBCustom");
  QCOMPARE(QFileInfo(home.filePath(QStringLiteral("DBCustom"))).isDir(), !dbIsFile);
  QVERIFY(QFileInfo(home.filePath(QStringLiteral("EXELFiles"))).isDir());
  // Start-up went on in every case.
  QVERIFY(c->form->link() && c->form->tickTimer());
  QVERIFY(QFile::exists(home.filePath(QStringLiteral("OstrakPress.ini"))));
}

void TestAppWindow::closeSavesSettings() {
  auto c = startConsole();
  const QString ini = c->home.file(QStringLiteral("OstrakPress.ini"));
  // Loading created the file and left it read-only.
  QVERIFY(QFile::exists(ini));
  QVERIFY(platform::isReadOnly(ini));
  c->boxes.clear();
  QVERIFY(c->form->close());
  QVERIFY(c->form->closed());
  QVERIFY(!c->form->isVisible());
  QCOMPARE(c->boxes.messages, QStringList());
  const QByteArray text = readFile(ini);
  const int user = text.indexOf("[USER]"), config = text.indexOf("[CONFIG]"), linear = text.indexOf("[LINEAR]");
  QVERIFY2(user >= 0 && user < config && config < linear, text.constData());
  for (const char* line : {"FORCE_SCALE=250", "LEN_SCALE=100", "LINK_PORT=COM1", "REG_TIME=1", "SER_NUM=999",
                           "FLIN100%=0", "LLIN70%=0", "LEN_LIN_ENABLE=0"})
    QVERIFY2(text.contains(line), line);
  QVERIFY(platform::isReadOnly(ini));
  // The pictures are let go; the tick stopped.
  for (const QPixmap& p : c->form->pictures) QVERIFY(p.isNull());
  const uint32_t ticks = c->form->tickCount;
  QTest::qWait(400);
  QCOMPARE(c->form->tickCount, ticks);
}

void TestAppWindow::linkToSimulatorAndClose() {
  SimProcess sim;
  QVERIFY(sim.start());
  auto c = startConsole(QByteArray(), sim.link());
  TMainForm* f = c->form.get();
  QCOMPARE(f->statusText(0), QStringLiteral("Порт COM1 - ОК"));
  QCOMPARE(c->boxes.messages, QStringList());
  QCOMPARE(c->boxes.errorBeeps, 0);
  QVERIFY(f->link()->isOpen());
  // The start's control request goes out and the controller answers.
  QVERIFY(waitFor([&] { return !f->sendControl && f->controlReplies > 0 && f->linkWatchdog > 0; }, 5000));
  QCOMPARE(f->controlBlock.mode, uint8_t(0x22));  // towards the initial position

  // Closing while the controller answers every pass ends promptly and lets the port go.
  QElapsedTimer t;
  t.start();
  QVERIFY(f->close());
  QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
  QVERIFY(!f->link()->isOpen());
  const int io = f->ioCount;
  QTest::qWait(300);
  QCOMPARE(f->ioCount, io);  // the link fell silent
  const QString ini = c->home.file(QStringLiteral("OstrakPress.ini"));
  QVERIFY(readFile(ini).contains("[LINEAR]"));
  QVERIFY(platform::isReadOnly(ini));

  // The device is free again: a second console opens it.
  c->form.reset();
  auto again = startConsole(QByteArray(), sim.link());
  QCOMPARE(again->form->statusText(0), QStringLiteral("Порт COM1 - ОК"));
  QCOMPARE(again->boxes.messages, QStringList());
}

// Every visible text of the started window fits its control.
void TestAppWindow::noTextClipped() {
  SimProcess sim;
  QVERIFY(sim.start());
  auto c = startConsole(QByteArray(), sim.link());
  QVERIFY(QTest::qWaitForWindowExposed(c->form.get()));
  QTest::qWait(600);  // the tick has written the status panels
  // A text is clipped when its ink (trailing blanks aside) is wider than the room its
  // control leaves for it, or taller.
  QStringList clipped;
  for (QWidget* w : c->form->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(c->form.get())) continue;
    QString text = textOf(w);
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    if (text.isEmpty() || qobject_cast<QGroupBox*>(w)) continue;
    const QFontMetrics fm = w->fontMetrics();
    int room = w->width();
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->wordWrap()) continue;
      room = l->contentsRect().width() - 2 * l->margin();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      room -= 6;  // the button's frame
      auto* tb = qobject_cast<QToolButton*>(b);
      if (!b->icon().isNull() && !(tb && tb->toolButtonStyle() == Qt::ToolButtonTextOnly))
        room -= b->iconSize().width() + 4;
      if (qobject_cast<QCheckBox*>(b)) room -= w->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) + 4;
    } else if (qobject_cast<QLineEdit*>(w)) {
      room -= 6;
    } else {
      continue;
    }
    if (fm.horizontalAdvance(text) > room || fm.height() > w->height())
      clipped << QStringLiteral("%1 \"%2\": %3 px in %4, %5 px high in %6")
                     .arg(w->objectName(), text)
                     .arg(fm.horizontalAdvance(text))
                     .arg(room)
                     .arg(fm.height())
                     .arg(w->height());
  }
  QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

// ---------------------------------------------------------------- speed buttons

void TestAppWindow::speedButtons_data() {
  QTest::addColumn<bool>("allowAllUp");
  QTest::addColumn<int>("downAtStart");  // -1: none
  QTest::addColumn<QString>("action");   // click (the operator), down or up (setDownState)
  QTest::addColumn<int>("target");
  QTest::addColumn<QString>("expected");  // down state of the three buttons afterwards
  QTest::newRow("click on an up button releases the others") << false << 0 << "click" << 2 << "001";
  QTest::newRow("click with none down") << true << -1 << "click" << 1 << "010";
  QTest::newRow("click on the down one keeps it down") << false << 1 << "click" << 1 << "010";
  QTest::newRow("click on the down one, all up allowed") << true << 1 << "click" << 1 << "000";
  QTest::newRow("down releases the others") << false << 0 << "down" << 1 << "010";
  QTest::newRow("up of the down one ignored") << false << 2 << "up" << 2 << "001";
  QTest::newRow("up of the down one, all up allowed") << true << 2 << "up" << 2 << "000";
  QTest::newRow("up of an up one changes nothing") << false << 0 << "up" << 1 << "100";
}

void TestAppWindow::speedButtons() {
  QFETCH(bool, allowAllUp);
  QFETCH(int, downAtStart);
  QFETCH(QString, action);
  QFETCH(int, target);
  QFETCH(QString, expected);
  QWidget host;
  auto* row = new QHBoxLayout(&host);
  TSpeedGroup group(allowAllUp);
  TSpeedButton* b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = new TSpeedButton(QStringLiteral("b%1").arg(i), &host, &group);
    b[i]->setText(QString::number(i));
    row->addWidget(b[i]);
  }
  if (downAtStart >= 0) b[downAtStart]->setDownState(true);
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));

  // The click handler sees the button's new state already.
  int clicks = 0;
  bool downInHandler = false;
  QObject::connect(b[target], &QAbstractButton::clicked, &host, [&] {
    ++clicks;
    downInHandler = b[target]->down();
  });
  if (action == QStringLiteral("click"))
    QTest::mouseClick(b[target], Qt::LeftButton);
  else
    b[target]->setDownState(action == QStringLiteral("down"));

  QString state;
  for (TSpeedButton* x : b) state += x->down() ? QLatin1Char('1') : QLatin1Char('0');
  QCOMPARE(state, expected);
  if (action == QStringLiteral("click")) {
    QCOMPARE(clicks, 1);
    QCOMPARE(downInHandler, expected.at(target) == QLatin1Char('1'));
  } else {
    QCOMPARE(clicks, 0);  // pressing from code runs no handler by itself
  }
}

void TestAppWindow::ungroupedSpeedButtonNeverStaysDown() {
  QWidget host;
  auto* b = new TSpeedButton(QStringLiteral("btPLUS"), &host);
  b->setText(QStringLiteral("+"));
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  QSignalSpy spy(b, &QAbstractButton::clicked);
  QTest::mouseClick(b, Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
  QVERIFY(!b->down());
  b->setDownState(true);
  QVERIFY(!b->down());
}

QTEST_MAIN(TestAppWindow)
#include "tst_app_window.moc"
