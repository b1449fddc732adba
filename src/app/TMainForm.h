// The operator's console: the main window, its state and its handlers.
// Handlers and state live here; the rules without widgets live in the core libraries.
// Method definitions are spread over the subsystem folders (TMainForm_*.cpp).
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

#include "ControlBlock.h"
#include "Measurement.h"
#include "TSerialLink.h"
#include "TTestRecord.h"
#include "Widgets.h"

class QAction;
class QLabel;
class QGroupBox;
class QTabWidget;
class QComboBox;
class QCheckBox;
class QPushButton;
class QFileDialog;
class QStatusBar;
class TChart;
class TPointSeries;
class TTickTimer;
class TnoteForm;

// The process entry: single instance, priority, windows, message loop.
int ostrakMain(int argc, char** argv);

// The application title a second start looks for, and the window caption.
extern const char* const kApplicationTitle;  // "Ostrak Devir Base v1.2"
extern const char* const kWindowCaption;     // "Ostrak Devir BASE v1.2"

class TMainForm : public QMainWindow, public ILinkClient {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---- lifecycle ----
  void FormCreate();
  void setStatusText(int panel, const QString& text);
  QString statusText(int panel) const;
  bool openLink(const QString& portName);
  // True once the close handler has run (the window is finished).
  bool closed() const { return closed_; }

  // ---- link client (user-interface thread, inside the link's hand-overs) ----
  void decodeFrame() override;
  void composeFrame() override;
  void linkLost(const QString& portError) override;
  void linkRestored() override;

  // ---- the control tick, indication, supervision ----
  void controlTick();
  void refreshIndication();
  void superviseTest();
  void recordFrame();
  void autoScale();
  void showWarning(const QString& text);

  // ---- handlers ----
  void btFTClick();
  void btETClick();
  void btFEClick();
  void Button2Click();
  void Button3Click();
  void chrtSignTracesMouseMove(int x, int y);
  void chrtSignTracesMouseWheelUp();
  void chrtSignTracesMouseWheelDown();
  void GroupBox3MouseMove();
  void btLoadFromFileClick();
  void btSaveToFileClick();
  void btPrintFileClick();
  void btClearClick();
  void btToExelClick();
  void btEMClick();
  void btPUMPClick();
  void btPlayClick();
  void btStopClick();
  void btBackClick();
  void btUpClick();
  void btDownClick();
  void btPLUSClick();
  void btMINUSClick();
  void bt10XClick();
  void bt1XClick();
  void bt01XClick();
  void btFREEhandClick();
  void btLoopFClick();
  void btLoopLClick();
  void cbSelParChange();
  void btFREEnewClick();
  void btFREEclearClick();
  void pcModeChanging(bool& allowChange);
  void edAUTOSTOPKeyPress(TEdit* sender, QChar& key);
  void edFreeSimpleSetSpeedKeyPress(TEdit* sender, QChar& key);
  void FormKeyDown(int key);
  // The application-wide keyboard hook; returns true when it consumed the key.
  bool keyboardHook(int key, bool autoRepeat);
  void menuBaseOpenClick();
  void menuExitClick();
  void menuConfigClick();
  void menuControlClick();
  void menuHelpClick();
  void menuAboutClick();

  // ---- state (public: the tests and the handlers of every subsystem read it) ----
  TMeasurementState meas;
  TTestRecord record;
  TControlBlock controlBlock;
  FrameClock frameClock;

  // link requests and replies
  bool sendControl = false;
  bool readRegParams = false;
  bool writeRegParams = false;
  bool regParamsSent = false;
  bool regParamsReceived = false;
  uint8_t regWriteAck = 0;
  uint8_t regParamsIn[16] = {};
  uint8_t regParamsOut[16] = {};
  int32_t linkWatchdog = 0;
  int32_t ioCount = 0;
  uint8_t lastReplyKind = 0;
  bool returnEnable = false;
  uint32_t droppedFrames = 0;  // replies refused by the CRC or length check
  uint32_t controlReplies = 0;  // control replies since start (the close path waits for one)
  bool linkDeviceLost = false;
  QString linkPortName;

  // test program
  bool testAccepted = false;
  bool TestRunning = false;
  bool progLoad = false, progCycle = false, progManual = false;
  uint8_t loadQuantity = 0;
  int16_t targetValue = 0, cycleMinForce = 0, cycleCount = 0, cyclesDone = 0;
  double setSpeed = 0;
  bool directionUp = false;
  bool holdStarted = false;
  int16_t holdRemaining = 0;
  int32_t specimenArea = 0;
  int16_t forceStopLimit = 0, deformStopLimit = 0;
  bool recording = false, testFinished = false, specimenBroken = false;

  // control tick
  uint32_t tickCount = 0;
  bool playWasDown = false, stopWasDown = false, backWasDown = false, upWasDown = false, downWasDown = false;
  bool forceWarning = false;
  int32_t testSeconds = 0;

  // manual velocity
  int16_t handSpeedSteps = 0, handSpeedMaxSteps = 0, speedStep = 0;
  int8_t multiplierIndex = 0;

  // ---- controls (object names as the operator's documentation names them) ----
  QWidget* PanelFreeResult = nullptr;
  TSpeedButton *btFT = nullptr, *btET = nullptr, *btFE = nullptr;
  TStaticText *stFMAX = nullptr, *stDMAX = nullptr;
  TChart* chrtSignTraces = nullptr;
  TPointSeries *srsRed = nullptr, *srsLT = nullptr, *srsFT = nullptr;
  QWidget* Panel5 = nullptr;
  TStaticText *stX = nullptr, *stY = nullptr;
  QPushButton *Button2 = nullptr, *Button3 = nullptr, *Button5 = nullptr, *Button1 = nullptr;
  QPushButton *btLoadFromFile = nullptr, *btSaveToFile = nullptr, *btPrintFile = nullptr, *btClear = nullptr,
              *btToExel = nullptr;

  QGroupBox* GroupBox1 = nullptr;
  TSpeedButton* btEM = nullptr;
  TSpeedButton* btPUMP = nullptr;
  TEdit *edAUTOSTOP = nullptr, *edAUTOSTOPLen = nullptr;
  QCheckBox* cbAutoStopLenEn = nullptr;
  QWidget* Panel1 = nullptr;
  TSpeedButton *btPlay = nullptr, *btStop = nullptr, *btBack = nullptr;
  TShape *ledRun = nullptr, *ledStop = nullptr, *ledBack = nullptr;
  QWidget* panelHandControl = nullptr;
  TSpeedButton *btUp = nullptr, *btDown = nullptr, *btPLUS = nullptr, *btMINUS = nullptr;
  TSpeedButton *bt10X = nullptr, *bt1X = nullptr, *bt01X = nullptr;
  TStaticText* stHandSpeed = nullptr;
  QLabel* lbHandSpeedUnit = nullptr;

  QGroupBox* GroupBox4 = nullptr;
  TStaticText *stFORCE = nullptr, *stSPEEDf = nullptr, *stLEN = nullptr, *stSPEEDl = nullptr, *stDIS = nullptr,
              *stSPEEDe = nullptr;
  TShape* ForceWrn = nullptr;
  TStaticText* stCurrR = nullptr;
  QLabel* lbLinEN = nullptr;
  TStaticText *stBreak = nullptr, *stEndTest = nullptr, *stLimit = nullptr, *stDone = nullptr, *stZeroState = nullptr;

  QTabWidget* pcMode = nullptr;
  QWidget* tabFree = nullptr;
  TSpeedButton *btFREEsimple = nullptr, *btFREEcycle = nullptr, *btFREEhand = nullptr;
  TSpeedButton *btLoopF = nullptr, *btLoopL = nullptr;
  QLabel *lbCycle = nullptr, *lbOff = nullptr, *lbSimpleTime = nullptr;
  QWidget* panelFreeSimple = nullptr;
  TEdit *edFreeSimpleSetForce = nullptr, *edFreeSimpleSetSpeed = nullptr, *edFreeSimpleTime = nullptr;
  QComboBox* cbSelPar = nullptr;
  QLabel *lbSimpleForceUnit = nullptr, *lbSimpleSpeedUnit = nullptr;
  QWidget* panelFreeCycle = nullptr;
  TEdit *edFreeCycleSetForceMin = nullptr, *edFreeCycleSetForceMax = nullptr, *edFreeCycleCount = nullptr,
        *edFreeCycleSetSpeed = nullptr, *edFreeCyclePauseTime = nullptr;
  QCheckBox* checkFreeCyclePauseEn = nullptr;
  QGroupBox* gbFreeSample = nullptr;
  TEdit *edFREEsize = nullptr, *edFREEmarka = nullptr, *edSize = nullptr, *edSeria = nullptr;
  QPushButton *btFREEnew = nullptr, *btFREEclear = nullptr;

  QStatusBar* stBar = nullptr;
  QLabel* lbMs = nullptr;
  QLabel* statusPanels[5] = {};
  QFileDialog *openDialog = nullptr, *saveDialog = nullptr;

  QAction *menuBaseOpen = nullptr, *menuExit = nullptr, *menuConfig = nullptr, *menuControl = nullptr,
          *mnNormalMode = nullptr, *mnModelMode = nullptr, *menuHelp = nullptr, *menuAbout = nullptr;

  // the ten button pictures: play 1, play 2, stop 1, stop 2, back 1, back 2, up 1, up 2, down 1, down 2
  std::array<QPixmap, 10> pictures;

  TSerialLink* link() const { return link_.get(); }
  TTickTimer* tickTimer() const { return timer_.get(); }
  TnoteForm* noteForm = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildUi();
  void buildMenus();
  void loadPictures();
  void FormClose();
  void stopPressBeforeClose();
  // Runs a handler at the event boundary: a conversion error is shown, never passed on.
  void guarded(const std::function<void()>& handler);
  void connectClick(QAbstractButton* b, void (TMainForm::*handler)());
  void showOnlySeries(TPointSeries* shown);
  // Status panel 0: the port's state, and the count of refused replies while there are any.
  void refreshPortStatus();
  // A refused set-up: the error sound, then the warning.
  void refuseSetup(const QString& text);
  // Presses "в Исходное"; afterwards marks the specimen broken or the test finished.
  void returnPress(bool broken, bool finished);
  // The commanded speed reversed: its text negated, "%5.2f".
  void negateHandSpeed();
  void writeHandSpeed();
  void applyAutoStop(double value, int16_t limit, TEdit* edit, const QColor& emergencyColour);
  void selectFeedback(int16_t maxSteps);
  const QEvent* lastKeyEvent_ = nullptr;
  quint64 lastKeyTimestamp_ = 0;
  QPointer<QWidget> lastKeyReceiver_;
  QString portStatus_;
  // "Старт" and "Сброс": series shown and cleared, titles set, the force-deformation view.
  void resetPlotViews();
  // The force-deformation axes from 0, with their titles.
  void setForceDeformAxes(double leftMax, double leftIncrement, double bottomMax, double bottomIncrement);

  std::unique_ptr<TSerialLink> link_;
  std::unique_ptr<TTickTimer> timer_;
  TSpeedGroup groupRun_{false}, groupDir_{true}, groupView_{false}, groupProg_{false}, groupMult_{false},
      groupPump_{true}, groupLoop_{false};
  bool closed_ = false;
};

// The one main window of the process.
extern TMainForm* MainForm;
