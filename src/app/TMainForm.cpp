// The main window's life: construction in its fixed order, the wiring of the press
// connection and the test controller, the close path, the status bar, opening the link,
// the event boundary of the handlers, and the controller's state shown on the controls.
#include "TMainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <cstring>
#include <stdexcept>

#include "app/TnoteForm.h"
#include "chart/RecordPlot.h"
#include "chart/TChart.h"
#include "config/PortNames.h"
#include "config/Settings.h"
#include "control/Entries.h"
#include "db/ResultsWorker.h"
#include "link/PressConnection.h"
#include "link/TTickTimer.h"
#include "platform/Paths.h"
#include "platform/ui/Dialogs.h"

const char* const kApplicationTitle = "Ostrak Devir Base v1.2";
const char* const kWindowCaption = "Ostrak Devir BASE v1.2";

TMainForm* MainForm = nullptr;

namespace {

const char* const kPictureFiles[10] = {"play1.bmp", "play2.bmp", "stop1.bmp", "stop2.bmp", "back1.bmp",
                                       "back2.bmp", "up1.bmp",   "up2.bmp",   "down1.bmp", "down2.bmp"};

// The time the closing waits for the controller to take a stop, and the longest it waits
// for a stop that a busy link has not yet sent.
constexpr int kStopBeforeCloseMs = 300;
constexpr int kStopUnsentLimitMs = 2000;

QColor limitColour(LimitMark mark) {
  switch (mark) {
    case LimitMark::Normal:
      return colors::white;
    case LimitMark::Stopped:
      return colors::yellow;
    case LimitMark::Tripped:
      return colors::red;
  }
  return colors::white;
}

template <typename W>
void setTextIfChanged(W* w, const QString& text) {
  if (w->text() != text) w->setText(text);
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  buildUi();
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setMouseTracking(true);
  centralWidget()->setMouseTracking(true);

  // The window and most panels and buttons carry the arrow-cursor handler.
  for (QWidget* w : std::initializer_list<QWidget*>{centralWidget(), PanelFreeResult, GroupBox1, GroupBox4, Panel1,
                                                    panelHandControl, Panel5, static_cast<QWidget*>(btPlay),
                                                    static_cast<QWidget*>(btStop), static_cast<QWidget*>(btBack),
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
  connectClick(btFREEsimple, &TMainForm::btFREEsimpleClick);
  connectClick(btFREEcycle, &TMainForm::btFREEcycleClick);
  connectClick(btFREEhand, &TMainForm::btFREEhandClick);
  connectClick(btLoopF, &TMainForm::btLoopFClick);
  connectClick(btLoopL, &TMainForm::btLoopLClick);
  connectClick(btFREEnew, &TMainForm::btFREEnewClick);
  connectClick(btFREEclear, &TMainForm::btFREEclearClick);
  // The deformation stop follows its check box, however it is changed.
  connect(cbAutoStopLenEn, &QCheckBox::toggled, this, [this](bool on) { controller_->setDeformStopEnabled(on); });
  connect(cbSelPar, &QComboBox::activated, this, [this](int) { guarded([this] { cbSelParChange(); }); });
  connect(menuBaseOpen, &QAction::triggered, this, [this] { guarded([this] { menuBaseOpenClick(); }); });
  connect(menuExit, &QAction::triggered, this, [this] { guarded([this] { menuExitClick(); }); });
  connect(menuHistory, &QAction::triggered, this, [this] { guarded([this] { menuHistoryClick(); }); });
  connect(menuImport, &QAction::triggered, this, [this] { guarded([this] { menuImportClick(); }); });
  connect(menuConfig, &QAction::triggered, this, [this] { guarded([this] { menuConfigClick(); }); });
  connect(menuControl, &QAction::triggered, this, [this] { guarded([this] { menuControlClick(); }); });
  connect(menuHelp, &QAction::triggered, this, [this] { guarded([this] { menuHelpClick(); }); });
  connect(menuAbout, &QAction::triggered, this, [this] { guarded([this] { menuAboutClick(); }); });
  // The mode pages refuse a change while a test runs: the page shown before comes back.
  connect(pcMode, &QTabWidget::currentChanged, this, [this](int page) {
    bool allow = true;
    pcModeChanging(allow);
    if (allow) {
      modePage_ = page;
      return;
    }
    const QSignalBlocker quiet(pcMode);
    pcMode->setCurrentIndex(modePage_);
  });
  connect(chrtSignTraces, &TChart::mouseMoved, this,
          [this](int x, int y) { guarded([=, this] { chrtSignTracesMouseMove(x, y); }); });
  connect(chrtSignTraces, &TChart::wheelUp, this, [this] { guarded([this] { chrtSignTracesMouseWheelUp(); }); });
  connect(chrtSignTraces, &TChart::wheelDown, this, [this] { guarded([this] { chrtSignTracesMouseWheelDown(); }); });

  // The three point series: red force-deformation, green deformation-time, blue force-time.
  const RecordPlot::Series series = RecordPlot::setUpChart(chrtSignTraces);
  srsRed = series.forceDeform;
  srsFT = series.forceTime;
  srsLT = series.deformTime;

  // Centred on the desktop.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    adjustSize();
    const QRect avail = s->availableGeometry();
    move(avail.center() - rect().center());
  }
  // The settings.
  LoadSettings();
  // The result and export folders; a failed creation is ignored.
  QDir home(platform::appHomeDir());
  if (!home.exists(QStringLiteral("DBCustom"))) home.mkdir(QStringLiteral("DBCustom"));
  if (!home.exists(QStringLiteral("EXELFiles"))) home.mkdir(QStringLiteral("EXELFiles"));
  // The button pictures: Res/ beside the executable, else the installed share/ostrak/Res/.
  loadPictures();
  btPlay->setIcon(pictures[0]);
  btStop->setIcon(pictures[2]);
  btBack->setIcon(pictures[4]);
  btUp->setIcon(pictures[6]);
  btDown->setIcon(pictures[8]);

  // The press connection (its link thread starts idle) and the test controller that
  // drives it; then the link, opened on the configured port.
  connection_ = std::make_unique<PressConnection>();
  controller_ = std::make_unique<TestController>(connection_->measurement(), Settings);
  controller_->setListener(this);
  connection_->setControlSource([this] { return controller_->controlInputs(); });
  connect(connection_.get(), &PressConnection::measured, this,
          [this] { guarded([this] { onMeasured(); }, /*changedOnly*/ true); });
  connect(connection_.get(), &PressConnection::frameDropped, this, [this] { refreshPortStatus(); });
  connect(connection_.get(), &PressConnection::portLost, this, [this](const QString& text) {
    setStatusText(0, text);
    statusPanels[0]->setToolTip(connection_->portDetailText());
  });
  connect(connection_.get(), &PressConnection::portRestored, this, [this] {
    setStatusText(0, connection_->portStateText());
    statusPanels[0]->setToolTip(connection_->portDetailText());
  });
  // The link is opened once the window is shown (FormShow).

  // The tick timer.
  timer_ = std::make_unique<TTickTimer>(this);
  timer_->SetPeriod(100);
  timer_->SetHandler([this] { guarded([this] { controlTick(); }); });
  lbCycle->hide();
  timer_->SetEnable(true);

  // "в Исходное" pressed: the press is sent towards its initial position; the
  // automatic-stop limits from the scales.
  guarded([this] { controller_->startUp(); });

  closeWait_.setInterval(5);
  connect(&closeWait_, &QTimer::timeout, this, [this] {
    // The stop must leave before the link falls silent: while it has not been sent the
    // wait goes on (bounded, for a link that no longer works); once sent, its answer
    // is awaited for the usual 300 ms.
    const bool sent = !connection_->controlRequested();
    const bool answered = sent && connection_->controlReplies() != controlRepliesAtClose_;
    const qint64 waited = closeWaitClock_.elapsed();
    if (!answered && waited < (sent ? kStopBeforeCloseMs : kStopUnsentLimitMs)) return;
    closeWait_.stop();
    close();
  });
}

TMainForm::~TMainForm() {
  // Everything is released by the close handler; a window destroyed without being
  // closed (a test, a failed start) still must not leave threads running.
  if (!closed_) {
    if (timer_) timer_->Release();
    if (connection_) connection_->release();
  }
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::loadPictures() {
  // Beside the executable (a build, a copied folder), else in the installed share/ostrak/.
  const QString base = platform::dataDir(QStringLiteral("Res"));
  for (int i = 0; i < 10; ++i) {
    const QString path = base + QLatin1String(kPictureFiles[i]);
    if (!QFileInfo::exists(path) || !pictures[i].load(path))
      throw std::runtime_error(
          QStringLiteral("Не удается открыть файл %1").arg(QDir::toNativeSeparators(path)).toStdString());
    // A bitmap has no transparency: as with button glyphs, the colour of its bottom-left
    // pixel is its background, shown as the button's own face.
    const QColor background = pictures[i].toImage().pixelColor(0, pictures[i].height() - 1);
    pictures[i].setMask(pictures[i].createMaskFromColor(background, Qt::MaskInColor));
  }
}

void TMainForm::FormCreate() {
  // The application-wide keyboard hook sees every key before the focused control.
  qApp->installEventFilter(this);
}

void TMainForm::FormShow() {
  // An installed console keeps its files in the operator's home: said once, where the
  // operator looks.
  if (platform::appHomeIsFallback())
    statusBar()->showMessage(
        QStringLiteral("Папка приложения: %1").arg(QDir::toNativeSeparators(platform::appHomeDir())), 15000);
  // The start's return is already asked for: it is the first frame the link sends.
  openLink(Settings.LinkPort);
  openResultsDatabase();
  // A test left unsaved by a crash or a power cut is offered back, over the window.
  offerRecovery();
}

void TMainForm::setStatusText(int panel, const QString& text) {
  if (panel == 0) {
    portStatus_ = text;
    refreshPortStatus();
    return;
  }
  if (panel > 0 && panel < 5) setTextIfChanged(statusPanels[panel], text);
}

void TMainForm::refreshPortStatus() {
  QString text = portStatus_;
  if (connection_ && connection_->droppedFrames() != 0)
    text += QStringLiteral("  сбойных кадров: %1").arg(connection_->droppedFrames());
  if (connection_ && connection_->undrainedWrites() != 0)
    text += QStringLiteral("  не отправлено: %1").arg(connection_->undrainedWrites());
  setTextIfChanged(statusPanels[0], text);
}

QString TMainForm::statusText(int panel) const {
  return panel >= 0 && panel < 5 ? statusPanels[panel]->text() : QString();
}

bool TMainForm::openLink(const QString& portName) {
  connection_->setEnabled(false);
  const PressConnection::OpenResult result = connection_->open(portName);
  if (result == PressConnection::OpenResult::UnknownPort)
    return false;  // an unknown name leaves the link off, without a message
  // Panel 0 names the reason; its tooltip the device and what to do.
  setStatusText(0, connection_->portStateText());
  statusPanels[0]->setToolTip(connection_->portDetailText());
  if (result == PressConnection::OpenResult::Failed) {
    platform::beep(platform::Beep::Error);
    platform::showMessage(this, platform::BoxIcon::None, QString(),
                          connection_->linkStatusText() + QLatin1Char('\n') + connection_->portDetailText());
  }
  // On after a failure too: the link thread tries the device about once a second and
  // the conversation starts when it opens (portRestored).
  connection_->setEnabled(true);
  return result == PressConnection::OpenResult::Opened;
}

void TMainForm::guarded(const std::function<void()>& handler, bool changedOnly) {
  try {
    handler();
  } catch (const EConvertError& e) {
    showState();
    platform::showMessage(this, platform::BoxIcon::Error, QString(), e.message());
  }
  showState(changedOnly);
}

void TMainForm::connectClick(QAbstractButton* b, void (TMainForm::*handler)()) {
  connect(b, &QAbstractButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TMainForm::showWarning(const QString& text) {
  platform::showMessage(this, platform::BoxIcon::Warning, QString(), text);
}

// ---------------------------------------------------------------------------
// The controller's state on the controls

TSpeedButton* TMainForm::runButtonOf(RunButton b) const {
  switch (b) {
    case RunButton::Start:
      return btPlay;
    case RunButton::Stop:
      return btStop;
    case RunButton::Return:
      return btBack;
    case RunButton::None:
      break;
  }
  return nullptr;
}

void TMainForm::showState(bool changedOnly) {
  if (!controller_) return;
  const TestController& c = *controller_;
  if (!changedOnly) {
    // After a handler the operator's click may have moved a button the controller then
    // put back: everything is shown again.
    shownState_.clear();
  }
  // Everything below is a function of these values: unchanged, nothing to do (the most
  // frequent case, on every measurement).
  struct Shown {
    RunButton run;
    Direction direction;
    bool allowsNone, pump;
    Program chosen;
    Feedback feedback;
    Multiplier multiplier;
    double speed;
    SpeedFormat format;
    SpeedUnit unit;
    bool forceEditable, deformEditable;
    LimitMark forceMark, deformMark;
    bool counterShown, leftLabelShown;
    int cyclesLeft;
    bool modePages, save;
  } shown;
  std::memset(&shown, 0, sizeof shown);  // the padding too: the bytes are compared
  shown.run = c.runButton();
  shown.direction = c.direction();
  shown.allowsNone = c.directionAllowsNone();
  shown.pump = c.pumpOn();
  shown.chosen = c.chosenProgram();
  shown.feedback = c.feedback();
  shown.multiplier = c.multiplier();
  shown.speed = c.commandedSpeed();
  shown.format = c.speedFormat();
  shown.unit = c.speedUnit();
  shown.forceEditable = c.forceLimitEditable();
  shown.deformEditable = c.deformLimitEditable();
  shown.forceMark = c.forceLimitMark();
  shown.deformMark = c.deformLimitMark();
  shown.counterShown = c.cycleCounterShown();
  shown.leftLabelShown = c.cyclesLeftLabelShown();
  shown.cyclesLeft = c.cyclesLeft();
  shown.modePages = c.modePagesEnabled();
  shown.save = c.saveEnabled();
  const QByteArray key(reinterpret_cast<const char*>(&shown), sizeof shown);
  if (key == shownState_) return;
  shownState_ = key;

  groupRun_.show(runButtonOf(c.runButton()));
  groupDir_.setAllowAllUp(c.directionAllowsNone());
  groupDir_.show(c.direction() == Direction::Up ? btUp : c.direction() == Direction::Down ? btDown : nullptr);
  groupPump_.show(c.pumpOn() ? btPUMP : nullptr);
  groupProg_.show(c.chosenProgram() == Program::LoadTo   ? btFREEsimple
                  : c.chosenProgram() == Program::Cycle  ? btFREEcycle
                  : c.chosenProgram() == Program::Manual ? btFREEhand
                                                         : nullptr);
  groupLoop_.show(c.feedback() == Feedback::Force ? btLoopF : btLoopL);
  groupMult_.show(c.multiplier() == Multiplier::X10 ? bt10X : c.multiplier() == Multiplier::X1 ? bt1X : bt01X);

  if (c.speedFormat() != SpeedFormat::StartText) setTextIfChanged(stHandSpeed, c.commandedSpeedText());
  if (c.speedUnit() != SpeedUnit::None)
    setTextIfChanged(lbHandSpeedUnit,
                     c.speedUnit() == SpeedUnit::KnPerS ? QStringLiteral("V, кН/с") : QStringLiteral("V, мм/с"));

  if (edAUTOSTOP->isEnabled() != c.forceLimitEditable()) edAUTOSTOP->setEnabled(c.forceLimitEditable());
  if (edAUTOSTOPLen->isEnabled() != c.deformLimitEditable()) edAUTOSTOPLen->setEnabled(c.deformLimitEditable());
  edAUTOSTOP->setColor(limitColour(c.forceLimitMark()));
  edAUTOSTOPLen->setColor(c.deformLimitMark() == LimitMark::Normal ? colors::white : colors::yellow);

  if (c.cycleCounterShown()) setTextIfChanged(lbCycle, QString::number(c.cyclesLeft()));
  if (lbCycle->isHidden() == c.cycleCounterShown()) lbCycle->setVisible(c.cycleCounterShown());
  if (lbOff->isHidden() == c.cyclesLeftLabelShown()) lbOff->setVisible(c.cyclesLeftLabelShown());
  if (pcMode->isEnabled() != c.modePagesEnabled()) pcMode->setEnabled(c.modePagesEnabled());
  if (btSaveToFile->isEnabled() != c.saveEnabled()) btSaveToFile->setEnabled(c.saveEnabled());
}

void TMainForm::controlRequested() { connection_->requestControl(); }

// ---------------------------------------------------------------------------
// Closing

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (textPlacesFixed_) return;
  textPlacesFixed_ = true;
  // The window has a fixed size. The texts that change while it runs (the readouts, the
  // status panels) keep the places the layout gave them when it was first shown, so a new
  // text repaints its own label instead of laying the whole window out again.
  for (TStaticText* t : findChildren<TStaticText*>())
    if (t->isVisible()) t->setFixedSize(t->size());
  for (QLabel* panel : statusPanels) panel->setFixedSize(panel->size());
}

void TMainForm::closeEvent(QCloseEvent* e) {
  if (closed_) {
    e->accept();
    return;
  }
  if (stopPressBeforeClose()) {
    e->ignore();  // the close comes back once the controller has taken the stop
    return;
  }
  FormClose();
  e->accept();
}

bool TMainForm::stopPressBeforeClose() {
  if (stopSentAtClose_) return closeWait_.isActive();  // still waiting for the stop to be taken
  // A press left running would keep loading with nothing watching its limits: stop it.
  if (!controller_->stopForClose()) return false;
  stopSentAtClose_ = true;
  showState();
  if (!connection_->portOpen() || connection_->deviceLost()) return false;
  hide();
  controlRepliesAtClose_ = connection_->controlReplies();
  closeWaitClock_.start();
  closeWait_.start();
  return true;
}

void TMainForm::FormClose() {
  hide();
  // A test recorded and not saved keeps its recovery file: it is offered at the next start.
  if (recovery_) recovery_->finish();
  for (TPointSeries* s : {srsRed, srsFT, srsLT}) s->clear();
  if (!SaveSettings()) platform::showMessage(this, platform::BoxIcon::Error, QString(), lastSettingsError());
  // The timer goes quiet before the link; neither waits for events: a tick or a frame
  // handed over but not yet run is withdrawn.
  timer_->SetEnable(false);
  connection_->setEnabled(false);
  connection_->release();
  timer_->Release();
  for (QPixmap& p : pictures) p = QPixmap();
  closed_ = true;
}
