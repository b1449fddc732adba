// The console window as start-up leaves it: every control with its name, caption, hint,
// start text and input length; the button groups; the menus and the status bar; the
// start state; the port, the folders and the settings file around start-up and close.
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <clocale>
#include <cmath>
#include <memory>

#include "SimProcess.h"
#include "TMainForm.h"
#include "TestConsole.h"
#include "TestUtil.h"
#include "app/ConsoleStart.h"
#include "app/TnoteForm.h"
#include "control/Entries.h"
#include "link/PressConnection.h"
#include "link/TTickTimer.h"
#include "platform/FileAttributes.h"
#include "platform/SerialPort.h"
#include "platform/ui/Dialogs.h"

namespace {

QString textOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  return QString();
}

// Waits up to timeoutMs for the control tick to run at least `ticks` times. Each
// observed change of the tick number is one tick or more.
bool waitForTicks(TestConsole& c, int ticks, int timeoutMs) {
  uint32_t last = c.controller().tickCount();
  int seen = 0;
  return waitFor(
      [&] {
        if (c.controller().tickCount() != last) {
          last = c.controller().tickCount();
          ++seen;
        }
        return seen >= ticks;
      },
      timeoutMs);
}

}  // namespace

class TestAppWindow : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));  // as the process sets it
    // One console for the tables that only look at it. Its COM1 is a device path that
    // does not exist, so the fixture returns straight after construction: the record is
    // taken before any control tick can run (a tick rewrites the readouts and units).
    started_ = std::make_unique<TestConsole>(missingDevice());
    for (QWidget* w : started_->form->findChildren<QWidget*>())
      if (!w->objectName().isEmpty()) atStart_.insert(w->objectName(), {textOf(w), w->isEnabled()});
    started_->form->tickTimer()->SetEnable(false);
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
  void portAppearsAfterStart();
  void folders_data();
  void folders();
  void closeSavesSettings();
  void linkToSimulatorAndClose();
  void noTextClipped();
  void speedButtons_data();
  void speedButtons();
  void ungroupedSpeedButtonNeverStaysDown();
  void editsKeepWrittenTexts_data();
  void editsKeepWrittenTexts();
  void editLimitsTypingOnly();
  void windowKeepsItsSize();
  void titlesAreTheCaptions();
  void journalShowsWholeLines();
  void journalToolWindowAndF5();
  void fileDialogFilters_data();
  void fileDialogFilters();
  void qtTextsInRussian();
  void pumpLooksOnAndOff();
  void handSpeedUnitAfterTheFirstTicks();
  void runPicturesOnTheButtonFace();

 private:
  // A device path where nothing is: the console's port fails to open on it.
  QString missingDevice() const { return nowhere_.filePath(QStringLiteral("no-such-tty")); }

  QTemporaryDir nowhere_;
  std::unique_ptr<TestConsole> started_;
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
  TestConsole* c = started_.get();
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
  TestConsole* c = started_.get();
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
  QTest::newRow("Файл") << "Файл"
                        << QStringList{
                               "Открыть Журнал@menuBaseOpen@F5@1",    "-", "История испытаний...@menuHistory@@1",
                               "Импорт результатов...@menuImport@@1", "-", "Выход@menuExit@@1"};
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
  TestConsole* c = started_.get();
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
  TestConsole c;
  TMainForm* f = c.form.get();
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
  auto* normal = c.ctl<QAction>("mnNormalMode");
  auto* model = c.ctl<QAction>("mnModelMode");
  QVERIFY(normal->isCheckable() && model->isCheckable());
  QVERIFY(normal->actionGroup() && normal->actionGroup() == model->actionGroup());
  QVERIFY(normal->actionGroup()->isExclusive());
  QVERIFY(normal->isChecked());
  QVERIFY(!model->isChecked());

  // One mode page.
  auto* pcMode = c.ctl<QTabWidget>("pcMode");
  QCOMPARE(pcMode->count(), 1);
  QCOMPARE(pcMode->widget(0)->objectName(), QStringLiteral("tabFree"));
  QCOMPARE(pcMode->tabText(0), QStringLiteral(" Произвольно"));

  // Parameter choice: " кН" and " мм"; "Принять" is the default button.
  auto* cbSelPar = c.ctl<QComboBox>("cbSelPar");
  QCOMPARE(cbSelPar->count(), 2);
  QCOMPARE(cbSelPar->itemText(0), QStringLiteral(" кН"));
  QCOMPARE(cbSelPar->itemText(1), QStringLiteral(" мм"));
  QVERIFY(c.ctl<QPushButton>("btFREEnew")->isDefault());

  // Five status panels in the status bar; the second, fourth and fifth centred.
  auto* stBar = c.ctl<QStatusBar>("stBar");
  QCOMPARE(f->statusBar(), stBar);
  QLabel* panels[5];
  for (int i = 0; i < 5; ++i) {
    panels[i] = f->findChild<QLabel*>(QStringLiteral("stBarPanel%1").arg(i));
    QVERIFY(panels[i] && panels[i]->parentWidget() == stBar);
    QVERIFY(panels[i]->isVisibleTo(f));
    const bool centred = i == 1 || i == 3 || i == 4;
    QCOMPARE(bool(panels[i]->alignment() & Qt::AlignHCenter), centred);
  }
  // Left to right in index order.
  for (int i = 1; i < 5; ++i) QVERIFY(panels[i - 1]->x() < panels[i]->x());
  f->setStatusText(3, QStringLiteral("три"));
  QCOMPARE(f->statusText(3), QStringLiteral("три"));
  QCOMPARE(panels[3]->text(), QStringLiteral("три"));

  // The remaining named parts exist.
  for (const char* name :
       {"PanelFreeResult", "chrtSignTraces", "Panel5", "Panel1", "panelHandControl", "pcMode", "panelFreeSimple",
        "panelFreeCycle", "ledRun", "ledStop", "ledBack", "ForceWrn", "lbMs", "openDialog", "saveDialog"})
    QVERIFY2(f->findChild<QObject*>(QLatin1String(name)), name);
}

void TestAppWindow::startState() {
  TestConsole c;
  // The link did not open (no device): the start's control request is still waiting.
  QVERIFY(!c.connection().portOpen());
  QVERIFY(c.connection().controlRequested());
  QCOMPARE(c.controller().multiplierIndex(), 1);
  QVERIFY(!c.controller().testAccepted() && !c.controller().testRunning());
  QCOMPARE(c.controller().runButton(), RunButton::Return);
  QVERIFY(c.ctl("lbCycle")->isHidden());
  QVERIFY(c.ctl("lbLinEN")->isHidden());
  QVERIFY(c.ctl("lbMs")->isHidden());
  QVERIFY(!c.ctl<TSpeedButton>("btPUMP")->down());
  QVERIFY(c.ctl<TSpeedButton>("btBack")->down());
  QVERIFY(!c.ctl<TSpeedButton>("btPlay")->down() && !c.ctl<TSpeedButton>("btStop")->down());
  QVERIFY(!c.ctl("btSaveToFile")->isEnabled() && !c.ctl("btPrintFile")->isEnabled());
  QCOMPARE(c.ctl<TShape>("ledRun")->brushColor(), colors::silver);
  QCOMPARE(c.ctl<TShape>("ledStop")->brushColor(), colors::silver);
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOP")->color(), colors::white);
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOPLen")->color(), colors::white);
  // The run and direction buttons carry their pictures (the constructor throws when one
  // of the ten cannot be read).
  for (const char* name : {"btPlay", "btStop", "btBack", "btUp", "btDown"})
    QVERIFY2(!c.button(name)->icon().isNull(), name);
  // A run button put down shows its second picture.
  const qint64 playUp = c.button("btPlay")->icon().cacheKey();
  c.button("btPlay")->click();
  c->controlTick();
  QVERIFY(!c.button("btPlay")->icon().isNull());
  QVERIFY(c.button("btPlay")->icon().cacheKey() != playUp);
  QVERIFY(c->tickTimer());
  QVERIFY(!c->closed());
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
  TestConsole c(QString(), ini.isEmpty() ? QByteArray() : ini);
  QCOMPARE(int(c.controller().forceStopLimit()), forceStop);
  QCOMPARE(int(c.controller().deformStopLimit()), deformStop);
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOP")->text(), QString::number(forceStop));
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOPLen")->text(), QString::number(deformStop));
}

// ---------------------------------------------------------------- start-up and close

void TestAppWindow::portAtStart_data() {
  QTest::addColumn<QByteArray>("linkPort");
  // The device behind the port: "" a path where nothing is; "refused" the same, with the
  // operator refused (injected: tests run as root); "file" a plain file, no terminal.
  QTest::addColumn<QString>("device");
  QTest::addColumn<QString>("panel0");
  QTest::addColumn<QString>("box");  // empty: nothing reported
  const QString openText = QStringLiteral("  Внимание: ошибка при попытке открыть порт связи %1   \n");
  const QString missing = QStringLiteral("Порт %1 (%2): нет такого устройства");
  QTest::newRow("COM1 missing device") << QByteArray("COM1") << ""
                                       << "Порт COM1 - ошибка (нет устройства)" << openText + missing;
  QTest::newRow("COM3 missing device") << QByteArray("COM3") << ""
                                       << "Порт COM3 - ошибка (нет устройства)" << openText + missing;
  QTest::newRow("COM1 no permission")
      << QByteArray("COM1") << "refused"
      << "Порт COM1 - ошибка (нет доступа)"
      << openText + "Порт %1 (%2): нет доступа — учётная запись оператора должна входить в группу dialout";
  QTest::newRow("COM1 not a terminal")
      << QByteArray("COM1") << "file"
      << "Порт COM1 - ошибка (не настраивается)"
      << " Внимание: ошибка при конфигурировании COM-порта ! \nПорт %1 (%2): устройство не принимает настройки порта";
  QTest::newRow("lower case com1") << QByteArray("com1") << ""
                                   << ""
                                   << "";
  QTest::newRow("COM4") << QByteArray("COM4") << ""
                        << ""
                        << "";
  QTest::newRow("empty") << QByteArray("") << ""
                         << ""
                         << "";
  QTest::newRow("a device path") << QByteArray("/dev/ttyS0") << ""
                                 << ""
                                 << "";
}

// The box and the first status panel say which device failed and why; the panel's text
// fits it, the tooltip holds the whole reason with the device.
void TestAppWindow::portAtStart() {
  QFETCH(QByteArray, linkPort);
  QFETCH(QString, device);
  QFETCH(QString, panel0);
  QFETCH(QString, box);
  QTemporaryDir dir;
  QString com1 = missingDevice();
  if (device == "file") {
    com1 = dir.filePath(QStringLiteral("plain"));
    QFile f(com1);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // COM1 named explicitly (a missing device too): the fixture then keeps what the start
  // reported for the test.
  if (device == "refused") platform::SerialPort::injectFault(platform::SerialPort::Fault::OpenRefused);
  TestConsole c(com1, "[CONFIG]\r\nLINK_PORT=" + linkPort + "\r\n");
  platform::SerialPort::injectFault(platform::SerialPort::Fault::None);
  QCOMPARE(c->statusText(0), panel0);
  QVERIFY(!c.connection().portOpen());
  QCOMPARE(c.boxes.infoBeeps, 0);
  QLabel* panel = c.ctl<QLabel>("stBarPanel0");
  if (!box.isEmpty()) {
    const QString port = QString::fromLatin1(linkPort);
    box = box.arg(port, qEnvironmentVariable("OSTRAK_" + linkPort));
    QCOMPARE(c.boxes.errorBeeps, 1);
    QCOMPARE(c.boxes.messages, QStringList{box});
    QCOMPARE(panel->toolTip(), box.section(QLatin1Char('\n'), 1));
  } else {
    QCOMPARE(c.boxes.errorBeeps, 0);
    QCOMPARE(c.boxes.messages, QStringList());
    QVERIFY(panel->toolTip().isEmpty());
  }
  QTest::qWait(50);  // the layout takes the text
  QVERIFY2(panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width(),
           qPrintable(QString("%1 px in %2")
                          .arg(panel->fontMetrics().horizontalAdvance(panel->text()))
                          .arg(panel->contentsRect().width())));
  QCOMPARE(c->width(), c->centralWidget()->sizeHint().width());  // nor is the window widened
  // The port name is kept as it was, also when it names no port.
  QVERIFY(c->close());
  QByteArrayList lines = readFile(c.home.file(QStringLiteral("OstrakPress.ini"))).split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  QVERIFY(lines.contains("LINK_PORT=" + linkPort));
}

// A controller whose device appears after start (an adapter plugged in late) is taken up
// without the operator doing anything: the failure was reported once, the start-up
// control frame goes first, and the first panel says so.
void TestAppWindow::portAppearsAfterStart() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ttyLate"));
  TestConsole c(path);
  QCOMPARE(c->statusText(0), QStringLiteral("Порт COM1 - ошибка (нет устройства)"));
  QCOMPARE(c.boxes.messages.size(), 1);
  QTest::qWait(1500);  // retries find nothing, and say nothing
  QCOMPARE(c.boxes.messages.size(), 1);
  QCOMPARE(c.boxes.errorBeeps, 1);
  QVERIFY(c.connection().controlRequested());

  SimProcess sim;
  QVERIFY(sim.start());
  QVERIFY(QFile::link(sim.link(), path));
  QVERIFY(waitFor([&] { return c->statusText(0) == QStringLiteral("Порт COM1 - ОК"); }, 5000));
  QVERIFY(c.connection().portOpen());
  QCOMPARE(c.ctl<QLabel>("stBarPanel0")->toolTip(), QStringLiteral("Порт COM1 (%1)").arg(path));
  QVERIFY(waitFor([&] { return c.connection().controlReplies() > 0 && c.connection().watchdog() > 0; }, 5000));
  QCOMPARE(c.connection().controlBlock().mode, kModeReturn);  // the start-up return, as the window shows
  QCOMPARE(c.boxes.messages.size(), 1);
  QCOMPARE(c.boxes.errorBeeps, 1);
}

void TestAppWindow::folders_data() {
  QTest::addColumn<QString>("before");  // what the home holds before start
  QTest::newRow("empty home") << "";
  QTest::newRow("DBCustom with a result") << "DBCustom/";
  QTest::newRow("both present") << "DBCustom/ EXELFiles/";
  QTest::newRow("DBCustom is a file") << "DBCustom";
}

// The folders are made by the window's constructor in a home that holds something
// already, so this builds the window itself in a home prepared first.
void TestAppWindow::folders() {
  QFETCH(QString, before);
  ConsoleHome home;
  TestBoxes boxes;
  const QDir dir(home.path());
  const QByteArray kept("kept");
  const QStringList entries = before.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  auto fileOf = [](const QString& entry) {
    return entry.endsWith(QLatin1Char('/')) ? entry + QStringLiteral("old.zqd") : entry;
  };
  for (const QString& entry : entries) {
    if (entry.endsWith(QLatin1Char('/'))) QVERIFY(dir.mkdir(entry.chopped(1)));
    QFile f(dir.filePath(fileOf(entry)));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kept);
  }
  for (const char* var : {"OSTRAK_COM1", "OSTRAK_COM2", "OSTRAK_COM3"}) qputenv(var, missingDevice().toLocal8Bit());
  TMainForm form;
  for (const QString& entry : entries) QCOMPARE(readFile(dir.filePath(fileOf(entry))), kept);
  const bool dbIsFile = before == QStringLiteral("DBCustom");
  QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("DBCustom"))).isDir(), !dbIsFile);
  QVERIFY(QFileInfo(dir.filePath(QStringLiteral("EXELFiles"))).isDir());
  // Start-up went on in every case.
  QVERIFY(form.tickTimer());
  QCOMPARE(form.controller().runButton(), RunButton::Return);
  QVERIFY(QFile::exists(dir.filePath(QStringLiteral("OstrakPress.ini"))));
}

void TestAppWindow::closeSavesSettings() {
  TestConsole c;
  const QString ini = c.home.file(QStringLiteral("OstrakPress.ini"));
  // Loading created the file and left it read-only.
  QVERIFY(QFile::exists(ini));
  QVERIFY(platform::isReadOnly(ini));
  // The tick runs again, as it does without a test driving it.
  c->tickTimer()->SetEnable(true);
  QVERIFY(waitForTicks(c, 2, 5000));
  QVERIFY(c->close());
  QVERIFY(c->closed());
  QVERIFY(!c->isVisible());
  QCOMPARE(c.boxes.messages, QStringList());
  const QByteArray text = readFile(ini);
  const int user = text.indexOf("[USER]"), config = text.indexOf("[CONFIG]"), linear = text.indexOf("[LINEAR]");
  QVERIFY2(user >= 0 && user < config && config < linear, text.constData());
  for (const char* line : {"FORCE_SCALE=250", "LEN_SCALE=100", "LINK_PORT=COM1", "REG_TIME=1", "SER_NUM=999",
                           "FLIN100%=0", "LLIN70%=0", "LEN_LIN_ENABLE=0"})
    QVERIFY2(text.contains(line), line);
  QVERIFY(platform::isReadOnly(ini));
  // The tick has stopped: its number no longer changes.
  QVERIFY(!waitForTicks(c, 1, 400));
}

void TestAppWindow::linkToSimulatorAndClose() {
  SimProcess sim;
  QVERIFY(sim.start());
  auto c = std::make_unique<TestConsole>(sim.link());
  TMainForm* f = c->form.get();
  PressConnection& link = c->connection();
  QCOMPARE(f->statusText(0), QStringLiteral("Порт COM1 - ОК"));
  QCOMPARE(c->boxes.messages, QStringList());
  QCOMPARE(c->boxes.errorBeeps, 0);
  QVERIFY(link.portOpen());
  // The start's control request goes out and the controller answers.
  QVERIFY(waitFor([&] { return !link.controlRequested() && link.controlReplies() > 0 && link.watchdog() > 0; }, 5000));
  QCOMPARE(link.controlBlock().mode, kModeReturn);  // towards the initial position
  // The tick timer runs from the start and shows the live link.
  QVERIFY(f->tickTimer()->enabled());
  QVERIFY(waitFor([&] { return f->statusText(2).startsWith(QStringLiteral("СВЯЗЬ-ОК")); }, 5000));

  // Closing while the controller answers every pass ends promptly and lets the port go.
  QElapsedTimer t;
  t.start();
  QVERIFY(f->close());
  QVERIFY(f->closed());
  QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
  QVERIFY(!link.portOpen());
  const int io = link.ioCount();
  QTest::qWait(300);
  QCOMPARE(link.ioCount(), io);  // the link fell silent
  const QString ini = c->home.file(QStringLiteral("OstrakPress.ini"));
  QVERIFY(readFile(ini).contains("[LINEAR]"));
  QVERIFY(platform::isReadOnly(ini));

  // The device is free again: a second console opens it.
  c.reset();
  TestConsole again(sim.link());
  QCOMPARE(again->statusText(0), QStringLiteral("Порт COM1 - ОК"));
  QCOMPARE(again.boxes.messages, QStringList());
}

// Every visible text of the started window fits its control.
void TestAppWindow::noTextClipped() {
  SimProcess sim;
  QVERIFY(sim.start());
  TestConsole c(sim.link());
  QVERIFY(QTest::qWaitForWindowExposed(c.form.get()));
  QTest::qWait(600);  // the tick has written the status panels
  // A text is clipped when its ink (trailing blanks aside) is wider than the room its
  // control leaves for it, or taller.
  QStringList clipped;
  for (QWidget* w : c->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(c.form.get())) continue;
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

// ---------------------------------------------------------------- what the operator sees

namespace {

// With OSTRAK_PNG_DIR set, a picture of the widget is saved there to be looked at.
void savePicture(QWidget* w, const QString& name) {
  const QString dir = qEnvironmentVariable("OSTRAK_PNG_DIR");
  if (!dir.isEmpty()) w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Runs the pending layout requests, so geometry is what the window would show next.
void settle(QWidget* window) {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window->layout()) window->layout()->activate();
  }
  QCoreApplication::processEvents();
}

// The window's size and where its panels are.
QStringList layoutOf(TestConsole& c) {
  settle(c.form.get());
  QStringList out{QStringLiteral("window %1x%2").arg(c->width()).arg(c->height())};
  for (const char* name : {"PanelFreeResult", "chrtSignTraces", "GroupBox1", "Panel1", "panelHandControl", "GroupBox4",
                           "pcMode", "panelFreeSimple", "panelFreeCycle", "gbFreeSample", "btFREEnew", "stBar"}) {
    QWidget* w = c.ctl(name);
    const QPoint at = w->mapTo(c.form.get(), QPoint(0, 0));
    out << QStringLiteral("%1 %2,%3 %4x%5")
               .arg(QLatin1String(name))
               .arg(at.x())
               .arg(at.y())
               .arg(w->width())
               .arg(w->height());
  }
  return out;
}

void tickToFullSecond(TestConsole& c) {
  for (int i = 0; i < 10; ++i) {
    c->controlTick();
    if (c.controller().tickCount() == 0) return;
  }
}

// Pixels that read as a lit green lamp.
int litPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (p.green() > 180 && p.red() < 140 && p.blue() < 140) ++n;
    }
  return n;
}

}  // namespace

// A text the console writes into an edit arrives whole, whatever the edit's typing limit,
// and "Старт" takes the limit from the whole text.
void TestAppWindow::editsKeepWrittenTexts_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<bool>("accept");
  QTest::addColumn<QString>("force");   // edAUTOSTOP, at most 4 typed characters
  QTest::addColumn<QString>("deform");  // edAUTOSTOPLen, at most 3
  QTest::newRow("length 2000, accepted") << QByteArray("[USER]\r\nLEN_SCALE=2000\r\n") << true << "250"
                                         << "1000";
  QTest::newRow("force 5000, length 2000, accepted")
      << QByteArray("[USER]\r\nFORCE_SCALE=5000\r\nLEN_SCALE=2000\r\n") << true << "5000"
      << "1000";
  QTest::newRow("hand-edited force 12000, at start")
      << QByteArray("[USER]\r\nFORCE_SCALE=12000\r\n") << false << "12000"
      << "10";
}

void TestAppWindow::editsKeepWrittenTexts() {
  QFETCH(QByteArray, ini);
  QFETCH(bool, accept);
  QFETCH(QString, force);
  QFETCH(QString, deform);
  TestConsole c(QString(), ini);
  if (accept) {
    c.acceptLoadKn();
    QCOMPARE(c.boxes.messages, QStringList());
  }
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOP")->text(), force);
  QCOMPARE(c.ctl<TEdit>("edAUTOSTOPLen")->text(), deform);
  c.button("btPlay")->click();
  QCOMPARE(int(c.controller().forceStopLimit()), force.toInt());
  QCOMPARE(int(c.controller().deformStopLimit()), deform.toInt());
}

// The maximum length limits what the operator types, pastes or enters through the
// context menu; a longer text set from code can be shortened or replaced, not lengthened.
void TestAppWindow::editLimitsTypingOnly() {
  QWidget host;
  auto* e = new TEdit(QStringLiteral("e"), QString(), 3, &host);
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  QCOMPARE(e->maxLength(), 3);
  e->setText(QStringLiteral("1000"));
  QCOMPARE(e->text(), QStringLiteral("1000"));
  e->end(false);
  QTest::keyClicks(e, QStringLiteral("5"));
  QCOMPARE(e->text(), QStringLiteral("1000"));
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, QStringLiteral("7"));
  QCOMPARE(e->text(), QStringLiteral("100"));
  e->selectAll();
  QTest::keyClicks(e, QStringLiteral("7543"));
  QCOMPARE(e->text(), QStringLiteral("754"));

  // Pasting keeps as much as fits, from the keyboard and from the context menu.
  QGuiApplication::clipboard()->setText(QStringLiteral("98765"));
  e->setText(QStringLiteral("1"));
  e->end(false);
  QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(e->text(), QStringLiteral("198"));
  e->setText(QString());
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), e->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(e, &menuEvent);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  QVERIFY(menu);
  QAction* paste = nullptr;
  for (QAction* a : menu->actions())
    if (a->text().startsWith(QCoreApplication::translate("QLineEdit", "&Paste"))) paste = a;
  QVERIFY(paste);
  paste->trigger();
  menu->close();
  QCOMPARE(e->text(), QStringLiteral("987"));

  // The key filter sees each key before the limit.
  e->setText(QString());
  e->onKeyPress = [](TEdit*, QChar& k) {
    if (!k.isDigit()) k = QChar(0);
  };
  QTest::keyClicks(e, QStringLiteral("a1b2c3d4"));
  QCOMPARE(e->text(), QStringLiteral("123"));
}

// Labels that come and go (the hold and the cycles left, the linearizer mark) move
// nothing: the window keeps its size and its panels their places.
void TestAppWindow::windowKeepsItsSize() {
  TestConsole c;
  QVERIFY(QTest::qWaitForWindowExposed(c.form.get()));
  auto* hold = c.ctl<QLabel>("lbSimpleTime");
  QVERIFY(hold->isVisibleTo(c.form.get()));  // the start text shows until the first second
  const QStringList atStart = layoutOf(c);
  tickToFullSecond(c);
  QVERIFY(hold->isHidden());
  QCOMPARE(layoutOf(c), atStart);
  for (const char* name : {"lbCycle", "lbOff", "lbLinEN"}) {
    QWidget* label = c.ctl(name);
    const bool hidden = label->isHidden();
    label->setVisible(hidden);
    QVERIFY2(layoutOf(c) == atStart, name);
    label->setVisible(!hidden);
  }
  // Nor does a long text in the status bar (a machine's name, a port's error).
  for (int panel = 0; panel < 4; ++panel) {
    const QString before = c->statusText(panel);
    c->setStatusText(panel, QStringLiteral("Машина: Пресс гидравлический ПГМ-1000МГ4 заводской номер 12345"));
    QVERIFY2(layoutOf(c) == atStart, qPrintable(QString::number(panel)));
    c->setStatusText(panel, before);
  }

  // A real hold: "Нагрузить" to 100 kN held for a minute, the target reached.
  c.acceptLoadKn(QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("1"));
  c.button("btPlay")->click();
  c->controlTick();
  c.meas().forceMean5 = 100;
  c.meas().forceMean20 = 100;
  c.controller().measurement();
  tickToFullSecond(c);
  QVERIFY(hold->isVisibleTo(c.form.get()));
  QCOMPARE(hold->text(), QStringLiteral("59 сек осталось"));
  QCOMPARE(layoutOf(c), atStart);
  savePicture(c.form.get(), QStringLiteral("main-window-hold"));
}

// Each window shows exactly its own caption, with the application set up as the
// process sets it up; boxes without a caption of their own show the application title.
void TestAppWindow::titlesAreTheCaptions() {
  setUpApplication();
  TestConsole c;
  QCOMPARE(c->windowTitle(), QStringLiteral("Ostrak Devir BASE v1.2"));
  QCOMPARE(c.journal()->windowTitle(), QStringLiteral("Ostrak Журнал"));
  // No application display name is set: the desktop would append it to every title. (The
  // display name follows the application name only while it is not set.)
  const QString name = QGuiApplication::applicationName();
  QGuiApplication::setApplicationName(QStringLiteral("probe"));
  const QString display = QGuiApplication::applicationDisplayName();
  QGuiApplication::setApplicationName(name);
  QCOMPARE(display, QStringLiteral("probe"));
  QCOMPARE(platform::defaultBoxCaption(), QStringLiteral("Ostrak Devir Base v1.2"));
}

// Every journal line, the widest a test meets included, reads whole in the window.
void TestAppWindow::journalShowsWholeLines() {
  TestConsole c;
  TnoteForm* j = c.journal();
  QCOMPARE(j->height(), 578);
  const QStringList lines{journalLine(1, 12.3456, 0.5, 0.0123), journalLine(2, 250.0, 35.125, 1.5),
                          journalLine(3, -0.012, -5.5, -0.25), journalLine(999, 1234.5, 99.999, 12.0),
                          journalLine(1000, 6250.0, -999.999, -999.999)};
  for (const QString& l : lines) j->noteMemo->appendPlainText(l);
  j->show();
  QVERIFY(QTest::qWaitForWindowExposed(j));
  settle(j);
  const QFontInfo font(j->noteMemo->font());
  QVERIFY2(font.pointSizeF() >= 7, qPrintable(QString::number(font.pointSizeF())));
  QVERIFY(font.fixedPitch());
  const QFontMetrics fm(j->noteMemo->font());
  const int room = j->noteMemo->viewport()->width() - 2 * int(std::ceil(j->noteMemo->document()->documentMargin())) - 1;
  for (const QString& l : lines)
    QVERIFY2(fm.horizontalAdvance(l) <= room,
             qPrintable(QStringLiteral("%1 px in %2: \"%3\"").arg(fm.horizontalAdvance(l)).arg(room).arg(l)));
  QCOMPARE(j->noteMemo->horizontalScrollBar()->maximum(), 0);
  savePicture(j, QStringLiteral("journal"));
}

// The journal is a tool window of the main window (it stays above it), and F5 shows and
// hides it with one press each, also while it is the active window.
void TestAppWindow::journalToolWindowAndF5() {
  // The console of the tables has its F5 too: one process runs one console.
  auto* otherF5 = started_->ctl<QAction>("menuBaseOpen");
  otherF5->setEnabled(false);
  auto enableAgain = qScopeGuard([otherF5] { otherF5->setEnabled(true); });
  TestConsole c;
  TnoteForm* j = c.journal();
  QCOMPARE(j->windowType(), Qt::Tool);
  QCOMPARE(j->parentWidget(), static_cast<QWidget*>(c.form.get()));
  c->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(c.form.get()));
  QVERIFY(!j->isVisible());
  QTest::keyClick(c.form.get(), Qt::Key_F5);
  QVERIFY(j->isVisible());
  QVERIFY(j->windowHandle() && j->windowHandle()->transientParent() == c->windowHandle());
  QTest::keyClick(c.form.get(), Qt::Key_F5);
  QVERIFY(!j->isVisible());
  QTest::keyClick(c.form.get(), Qt::Key_F5);
  QVERIFY(j->isVisible());
  j->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(j));
  QTest::keyClick(j->noteMemo, Qt::Key_F5);
  QVERIFY(!j->isVisible());
}

void TestAppWindow::fileDialogFilters_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("the journal's") << "Текстовой файл(*.txt)|*.txt" << QStringList{"Текстовой файл(*.txt)"};
  QTest::newRow("description only") << "Результаты|*.zqd" << QStringList{"Результаты (*.zqd)"};
  QTest::newRow("two filters") << "Текстовой файл(*.txt)|*.txt|Все файлы|*.*"
                               << QStringList{"Текстовой файл(*.txt)", "Все файлы (*.*)"};
  QTest::newRow("several patterns") << "Таблицы|*.csv;*.txt" << QStringList{"Таблицы (*.csv *.txt)"};
  QTest::newRow("shown patterns are not all")
      << "Результаты (*.zqd)|*.zqd;*.ZQD" << QStringList{"Результаты (*.zqd *.ZQD)"};
  QTest::newRow("parentheses of the text") << "Данные (старые)|*.dat" << QStringList{"Данные (старые) (*.dat)"};
  QTest::newRow("a description without its pattern") << "Текст|*.txt|Лишнее" << QStringList{"Текст (*.txt)"};
}

void TestAppWindow::fileDialogFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, expected);
  QCOMPARE(platform::qtNameFilters(filter), expected);
}

// Qt's own dialogs, buttons and context menus speak Russian.
void TestAppWindow::qtTextsInRussian() {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm")))
    QSKIP("Qt's Russian translations are not installed (qt6-translations-l10n)");
  QVERIFY(setUpApplication());
  QVERIFY(setUpApplication());  // a second set-up changes nothing
  QCOMPARE(QCoreApplication::translate("QLineEdit", "&Paste"), QStringLiteral("В&ставить"));
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Save As"), QStringLiteral("Сохранить как"));
}

// "Насос" down shows a lit lamp; up, none.
void TestAppWindow::pumpLooksOnAndOff() {
  TestConsole c;
  QVERIFY(QTest::qWaitForWindowExposed(c.form.get()));
  auto* pump = c.ctl<TSpeedButton>("btPUMP");
  QVERIFY(!pump->down());
  const QImage off = pump->grab().toImage();
  savePicture(pump, QStringLiteral("pump-up"));
  pump->click();
  QVERIFY(pump->down());
  const QImage on = pump->grab().toImage();
  savePicture(pump, QStringLiteral("pump-down"));
  QCOMPARE(litPixels(off), 0);
  QVERIFY2(litPixels(on) >= 100, qPrintable(QString::number(litPixels(on))));
}

// The control tick leaves the hand-speed unit as the layout gives it while the load-to
// program has no quantity accepted.
void TestAppWindow::handSpeedUnitAfterTheFirstTicks() {
  TestConsole c;
  tickToFullSecond(c);
  QCOMPARE(c.ctl<QLabel>("lbHandSpeedUnit")->text(), QStringLiteral("V, кН/с"));
}

// The run and direction pictures have no background of their own: the button's face
// shows around the shape, pressed or not.
void TestAppWindow::runPicturesOnTheButtonFace() {
  TestConsole c;
  auto transparentCorners = [](const QString& name, const QIcon& icon) {
    const QImage img = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    const int w = img.width() - 1, h = img.height() - 1;
    for (QPoint p : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)})
      if (qAlpha(img.pixel(p)) != 0) return name + QStringLiteral(" corner opaque");
    if (qAlpha(img.pixel(img.width() / 2, img.height() / 2)) != 255) return name + QStringLiteral(" centre clear");
    return QString();
  };
  for (const char* name : {"btPlay", "btStop", "btBack", "btUp", "btDown"})
    QCOMPARE(transparentCorners(QLatin1String(name), c.button(name)->icon()), QString());
  c.button("btPlay")->click();  // the pressed picture
  c->controlTick();
  QCOMPARE(transparentCorners(QStringLiteral("btPlay down"), c.button("btPlay")->icon()), QString());
}

QTEST_MAIN(TestAppWindow)
#include "tst_app_window.moc"
