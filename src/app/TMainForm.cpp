// The main window's life: construction in its fixed order, the close path, the
// status bar, opening the link, and the event boundary of the handlers.
#include "TMainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <stdexcept>

#include "Dialogs.h"
#include "Entries.h"
#include "Paths.h"
#include "PortNames.h"
#include "Settings.h"
#include "System.h"
#include "TChart.h"
#include "TTickTimer.h"
#include "TnoteForm.h"

const char* const kApplicationTitle = "Ostrak Devir Base v1.2";
const char* const kWindowCaption = "Ostrak Devir BASE v1.2";

TMainForm* MainForm = nullptr;

namespace {
const char* const kPictureFiles[10] = {"play1.bmp", "play2.bmp", "stop1.bmp", "stop2.bmp", "back1.bmp",
                                       "back2.bmp", "up1.bmp",   "up2.bmp",   "down1.bmp", "down2.bmp"};
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  buildUi();
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setMouseTracking(true);
  centralWidget()->setMouseTracking(true);

  // The window and most panels and buttons carry the arrow-cursor handler.
  for (QWidget* w : std::initializer_list<QWidget*>{centralWidget(), PanelFreeResult, GroupBox1, GroupBox4, Panel1, panelHandControl, Panel5,
                     static_cast<QWidget*>(btPlay), static_cast<QWidget*>(btStop), static_cast<QWidget*>(btBack),
                     static_cast<QWidget*>(btUp), static_cast<QWidget*>(btDown)}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }

  connectClick(btFT, &TMainForm::btFTClick);
  connectClick(btET, &TMainForm::btETClick);
  connectClick(btFE, &TMainForm::btFEClick);
  connectClick(Button2, &TMainForm::Button2Click);
  connectClick(Button3, &TMainForm::Button3Click);
  connectClick(btLoadFromFile, &TMainForm::btLoadFromFileClick);
  connectClick(btSaveToFile, &TMainForm::btSaveToFileClick);
  connectClick(btPrintFile, &TMainForm::btPrintFileClick);
  connectClick(btClear, &TMainForm::btClearClick);
  connectClick(btToExel, &TMainForm::btToExelClick);
  connectClick(btEM, &TMainForm::btEMClick);
  connectClick(btPUMP, &TMainForm::btPUMPClick);
  connectClick(btPlay, &TMainForm::btPlayClick);
  connectClick(btStop, &TMainForm::btStopClick);
  connectClick(btBack, &TMainForm::btBackClick);
  connectClick(btUp, &TMainForm::btUpClick);
  connectClick(btDown, &TMainForm::btDownClick);
  connectClick(btPLUS, &TMainForm::btPLUSClick);
  connectClick(btMINUS, &TMainForm::btMINUSClick);
  connectClick(bt10X, &TMainForm::bt10XClick);
  connectClick(bt1X, &TMainForm::bt1XClick);
  connectClick(bt01X, &TMainForm::bt01XClick);
  connectClick(btFREEhand, &TMainForm::btFREEhandClick);
  connectClick(btLoopF, &TMainForm::btLoopFClick);
  connectClick(btLoopL, &TMainForm::btLoopLClick);
  connectClick(btFREEnew, &TMainForm::btFREEnewClick);
  connectClick(btFREEclear, &TMainForm::btFREEclearClick);
  connect(cbSelPar, &QComboBox::activated, this, [this](int) { guarded([this] { cbSelParChange(); }); });
  connect(menuBaseOpen, &QAction::triggered, this, [this] { guarded([this] { menuBaseOpenClick(); }); });
  connect(menuExit, &QAction::triggered, this, [this] { guarded([this] { menuExitClick(); }); });
  connect(menuConfig, &QAction::triggered, this, [this] { guarded([this] { menuConfigClick(); }); });
  connect(menuControl, &QAction::triggered, this, [this] { guarded([this] { menuControlClick(); }); });
  connect(menuHelp, &QAction::triggered, this, [this] { guarded([this] { menuHelpClick(); }); });
  connect(menuAbout, &QAction::triggered, this, [this] { guarded([this] { menuAboutClick(); }); });
  connect(chrtSignTraces, &TChart::mouseMoved, this,
          [this](int x, int y) { guarded([=, this] { chrtSignTracesMouseMove(x, y); }); });
  connect(chrtSignTraces, &TChart::wheelUp, this, [this] { guarded([this] { chrtSignTracesMouseWheelUp(); }); });
  connect(chrtSignTraces, &TChart::wheelDown, this, [this] { guarded([this] { chrtSignTracesMouseWheelDown(); }); });

  // The three point series: red force-deformation, green deformation-time, blue force-time.
  srsRed = chrtSignTraces->addSeries(QStringLiteral("srsRed"), colors::red);
  srsRed->setTitle(QStringLiteral("RedLine"));
  srsLT = chrtSignTraces->addSeries(QStringLiteral("srsLT"), QColor(0, 255, 0));
  srsLT->setTitle(QStringLiteral("GreenLine"));
  srsFT = chrtSignTraces->addSeries(QStringLiteral("srsFT"), colors::blue);
  srsFT->setTitle(QStringLiteral("BlueLine"));
  chrtSignTraces->setTitle(TChart::Bottom, QStringLiteral("Деформация, мм"));
  chrtSignTraces->setTitle(TChart::Left, QStringLiteral("Нагрузка, кН"));
  chrtSignTraces->setMinMax(TChart::Bottom, 0, 1);
  chrtSignTraces->setMinMax(TChart::Left, 0, 1);
  chrtSignTraces->setIncrement(TChart::Bottom, 0.5);
  chrtSignTraces->setLegendVisible(false);

  // 1. No frame decoded yet.
  meas.frameTime = QDateTime();
  // 2. Centre on the desktop.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    adjustSize();
    const QRect avail = s->availableGeometry();
    move(avail.center() - rect().center());
  }
  // 3. Settings.
  LoadSettings();
  // 4.
  platform::processPendingEvents();
  // 5. The result and export folders; a failed creation is ignored.
  QDir home(platform::appHomeDir());
  if (!home.exists(QStringLiteral("DBCustom"))) home.mkdir(QStringLiteral("DBCustom"));
  if (!home.exists(QStringLiteral("EXELFiles"))) home.mkdir(QStringLiteral("EXELFiles"));
  // 6.
  platform::processPendingEvents();
  // 7.-9. The button pictures from Res/ beside the executable.
  loadPictures();
  btPlay->setIcon(pictures[0]);
  btStop->setIcon(pictures[2]);
  btBack->setIcon(pictures[4]);
  btUp->setIcon(pictures[6]);
  btDown->setIcon(pictures[8]);
  // 10.-11. The serial link, opened on the configured port.
  link_ = std::make_unique<TSerialLink>(this, this);
  openLink(Settings.LinkPort);
  // 12.
  platform::sleepMs(5);
  // 13. The tick timer.
  timer_ = std::make_unique<TTickTimer>(this);
  timer_->SetPeriod(100);
  timer_->SetHandler([this] { guarded([this] { controlTick(); }); });
  // 14.
  lbCycle->hide();
  // 15.-16.
  timer_->SetEnable(true);
  platform::sleepMs(5);
  // 17. Press "в Исходное": the press is sent towards its initial position.
  guarded([this] { btBackClick(); });
  // 18.
  sendControl = true;
  // 19. The automatic-stop limits from the scales.
  forceStopLimit = Settings.ForceScale;
  edAUTOSTOP->setText(QString::number(forceStopLimit));
  deformStopLimit = int16_t(Settings.LengthScale / 10);
  edAUTOSTOPLen->setText(QString::number(deformStopLimit));
  // 20.
  multiplierIndex = 1;
}

TMainForm::~TMainForm() {
  // Everything is released by the close handler; a window destroyed without being
  // closed (a test, a failed start) still must not leave threads running.
  if (!closed_) {
    if (timer_) timer_->Release();
    if (link_) link_->Release();
  }
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::loadPictures() {
  const QString base = platform::exeDir() + QStringLiteral("Res/");
  for (int i = 0; i < 10; ++i) {
    const QString path = base + QLatin1String(kPictureFiles[i]);
    if (!QFileInfo::exists(path) || !pictures[i].load(path))
      throw std::runtime_error(QStringLiteral("Не удается открыть файл %1").arg(QDir::toNativeSeparators(path)).toStdString());
  }
}

void TMainForm::FormCreate() {
  // The application-wide keyboard hook sees every key before the focused control.
  qApp->installEventFilter(this);
}

void TMainForm::setStatusText(int panel, const QString& text) {
  if (panel == 0) {
    portStatus_ = text;
    refreshPortStatus();
    return;
  }
  if (panel > 0 && panel < 5 && statusPanels[panel]->text() != text) statusPanels[panel]->setText(text);
}

void TMainForm::refreshPortStatus() {
  QString text = portStatus_;
  if (droppedFrames != 0) text += QStringLiteral("  сбойных кадров: %1").arg(droppedFrames);
  if (statusPanels[0]->text() != text) statusPanels[0]->setText(text);
}

QString TMainForm::statusText(int panel) const {
  return panel >= 0 && panel < 5 ? statusPanels[panel]->text() : QString();
}

bool TMainForm::openLink(const QString& portName) {
  link_->SetEnable(false);
  platform::processPendingEvents();
  platform::sleepWithEvents(200);
  platform::processPendingEvents();
  const int n = comPortNumber(portName);
  if (n == 0) return false;  // an unknown name leaves the link off, without a message
  linkPortName = portName;
  linkDeviceLost = false;
  if (link_->Open(portName, comDevicePath(n))) {
    setStatusText(0, QStringLiteral("Порт COM%1 - ОК").arg(n));
    link_->SetEnable(true);
    return true;
  }
  platform::beep(platform::Beep::Error);
  setStatusText(0, QStringLiteral("Порт COM%1 - ошибка").arg(n));
  platform::showMessage(this, platform::BoxIcon::None, QString(), link_->StatusText());
  return false;
}

void TMainForm::linkLost(const QString& portError) {
  linkDeviceLost = true;
  linkWatchdog = 0;
  setStatusText(0, portError);
}

void TMainForm::linkRestored() {
  linkDeviceLost = false;
  const int n = comPortNumber(linkPortName);
  if (n) setStatusText(0, QStringLiteral("Порт COM%1 - ОК").arg(n));
  sendControl = true;  // the controller gets the current mode first
}

void TMainForm::guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const EConvertError& e) {
    platform::showMessage(this, platform::BoxIcon::Error, QString(), e.message());
  }
}

void TMainForm::connectClick(QAbstractButton* b, void (TMainForm::*handler)()) {
  connect(b, &QAbstractButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (closed_) {
    e->accept();
    return;
  }
  stopPressBeforeClose();
  FormClose();
  e->accept();
}

void TMainForm::stopPressBeforeClose() {
  // A press left running would keep loading with nothing watching its limits:
  // stop it, and give the controller up to 300 ms to take the stop.
  if (!btPlay->down()) return;
  btStop->setDownState(true);
  sendControl = true;
  if (!link_ || !link_->isOpen() || linkDeviceLost) return;
  const uint32_t before = controlReplies;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300 && (sendControl || controlReplies == before)) platform::sleepWithEvents(5);
}

void TMainForm::FormClose() {
  // 1.-2.
  hide();
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) s->clear();
  // 3.
  if (!SaveSettings()) platform::showMessage(this, platform::BoxIcon::Error, QString(), lastSettingsError());
  // 4.-5.
  for (int i = 0; i < 2; ++i) platform::sleepWithEvents(50);
  timer_->SetEnable(false);
  // 6.-7.
  for (int i = 0; i < 2; ++i) platform::sleepWithEvents(50);
  link_->SetEnable(false);
  // 8.-9.
  for (int i = 0; i < 2; ++i) platform::sleepWithEvents(50);
  platform::processPendingEvents();
  link_->Release();
  // 10.-11.
  platform::processPendingEvents();
  timer_->Release();
  // 12.
  for (QPixmap& p : pictures) p = QPixmap();
  closed_ = true;
}

void TMainForm::showWarning(const QString& text) {
  platform::showMessage(this, platform::BoxIcon::Warning, QString(), text);
}
