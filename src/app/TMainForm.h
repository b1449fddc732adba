// The operator's console: the main window. It builds the controls, connects them to the
// press connection (the conversation with the press controller) and the test controller
// (the test's state and rules), and shows what those two hold. Its click handlers hand
// the operator's action to the controller; what only the window knows (pictures,
// blinking, colours, the chart's views) stays here.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "control/TestController.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Widgets.h"
#include "results/Recovery.h"
#include "results/ResultFile.h"
#include "results/Specimen.h"

class QAction;
class QLabel;
class QGroupBox;
class QTabWidget;
class QComboBox;
class QCheckBox;
class QPushButton;
class QDialog;
class QStatusBar;
class PressConnection;
class TChart;
class TPointSeries;
class TTickTimer;
class TnoteForm;

// The process entry: single instance, priority, windows, message loop.
int ostrakMain(int argc, char** argv);

// The application title a second start looks for, and the window caption.
extern const char* const kApplicationTitle;  // "Ostrak Devir Base v1.2"
extern const char* const kWindowCaption;     // "Ostrak Devir BASE v1.2"

class ResultsDatabase;
class ResultsWorker;
class THistoryForm;

class TMainForm : public QMainWindow, private TestListener {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---- lifecycle ----
  // After the constructor: the application-wide keyboard hook.
  void FormCreate();
  // Once the window is shown: the link opened on the configured port, so the window is
  // up at once and a port that cannot be opened is reported over it.
  void FormShow();
  void setStatusText(int panel, const QString& text);
  QString statusText(int panel) const;
  // Opens the link on "COM1".."COM3" and turns it on; reports a failure to the operator.
  bool openLink(const QString& portName);
  // True once the close handler has run (the window is finished).
  bool closed() const { return closed_; }
  // The journal window beside this one (it lives as long as the process).
  void setJournal(TnoteForm* journal) { noteForm_ = journal; }
  TnoteForm* journal() const { return noteForm_; }

  // ---- the parts it shows (for the dialogs and the tests) ----
  PressConnection& connection() { return *connection_; }
  TestController& controller() { return *controller_; }
  TTickTimer* tickTimer() const { return timer_.get(); }
  // The 100 ms control tick: the tick timer calls it; a test may call it itself.
  void controlTick();
  // A modal warning with one OK button.
  void showWarning(const QString& text);
  // Fits the chart's axes to the shown series.
  void autoScale();
  // The specimen as the set-up page describes it, for the readers and writers of results.
  SpecimenTexts specimenTexts() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // ---- handlers (named after their control and event) ----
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
  void btFREEsimpleClick();
  void btFREEcycleClick();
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
  // A key sent to receiver may drive the press: it goes to the main window or the journal
  // and no modal dialog or message box is open.
  bool keysAreOurs(QObject* receiver) const;
  void menuBaseOpenClick();
  void menuExitClick();
  void menuConfigClick();
  void menuControlClick();
  void menuHelpClick();
  void menuAboutClick();
  // A dialog of the menus: shown modal to the whole console, destroyed when it closes;
  // afterClose runs then with its result. Nothing waits for it in a loop of its own.
  void showDialog(QDialog* dialog, std::function<void(int result)> afterClose = {});

  // ---- what the press connection and the test controller say ----
  // A measurement was decoded (inside the link's hand-over).
  void onMeasured();
  void refreshIndication(double seconds);
  void controlRequested() override;
  void setupBegun() override;
  void setupLocked() override;
  void setupUnlocked() override;
  void panelsSetUp(Program chosen) override;
  void plotReset(PlotReset kind) override;
  void recordingStarted() override;
  void sampleCommitted(double deformation, double force, double seconds) override;
  void testEnded() override;
  void recordingEnded() override;
  void limitTextsChanged(std::optional<int> force, std::optional<int> deform) override;
  void holdShown(std::optional<int> secondsLeft) override;
  // The controller's state onto the buttons, texts and colours. changedOnly: nothing is
  // touched when nothing it shows has changed since the last time (after a measurement,
  // which no click can have come between).
  void showState(bool changedOnly = false);

  // ---- building and closing ----
  void buildUi();
  void buildMenus();
  void loadPictures();
  void FormClose();
  // Closing while the press runs: stop it and give the controller up to 300 ms to take
  // the stop, from the event loop; the close comes back when that is over.
  bool stopPressBeforeClose();
  // Runs a handler at the event boundary: a conversion error is shown, never passed on;
  // the controller's state is shown afterwards either way.
  void guarded(const std::function<void()>& handler, bool changedOnly = false);
  void connectClick(QAbstractButton* b, void (TMainForm::*handler)());
  void showOnlySeries(TPointSeries* shown);
  // Status panel 0: the port's state, and the count of refused replies while there are any.
  void refreshPortStatus();
  // "Старт" and "Сброс": series shown and cleared, titles set, the force-deformation view.
  void resetPlotViews();
  // The force-deformation axes from 0, with their titles.
  void setForceDeformAxes(double leftMax, double leftIncrement, double bottomMax, double bottomIncrement);
  SetupEntries setupEntries() const;
  LimitEntries limitEntries() const;
  TSpeedButton* runButtonOf(RunButton b) const;

  // ---- results on disk and on paper ----
  // result file (TMainFormResults.cpp):
  TResultHeader resultHeader_;  // the header of the last test saved or loaded
  QString resultChecksum_;      // and the checksum of its file (its row in the results database)
  // Writes the record's committed samples as a result file at path; an empty text when it
  // was written, otherwise the reason for the operator.
  // Throws EConvertError for an area text that is not an integer.
  QString saveResultFile(const QString& path);
  // After every save: the recovery file of a test saved and at rest goes.
  void resultFileSaved();
  // Loads the result file at path into the record and the plot; false (with the message
  // shown) when nothing, or not all of it, could be taken.
  bool loadResultFile(const QString& path);
  // strength and loading rate, recovery, automatic save (TMainFormStrength.cpp):
  // The strength and loading-rate result of the record on the specimen's area (the accepted
  // one of a recorded test, the file's of a loaded one, as its protocol prints it), shown
  // below the stress and in the status bar; cleared when a new test begins or the plot is
  // emptied.
  void showStrength(int areaMm2);
  void clearStrength();
  // The live stress rate beside the force rate, coloured when outside the standard's range.
  void showStressRate(double forceRateKnPerS);
  // The recovery file of the test being recorded: opened when the recording begins,
  // appended at every committed sample, removed once the test is saved and back at the
  // initial position or dropped by a new "Принять" or "Сброс".
  void beginRecovery();
  void appendRecovery();
  void dropRecovery();
  // At start: a recovery file left by a crash is offered back.
  void offerRecovery();
  // The automatic save of a recorded test at its end; true when it was saved.
  bool autoSave();
  // the results database (TMainFormDatabase.cpp):
  void openResultsDatabase();
  // The row of a file just saved, handed to the database.
  void recordInDatabase(const QString& path, const QByteArray& bytes);
  void menuImportClick();
  void menuHistoryClick();
  void refreshHistory();
  void openFromHistory(const QString& path);
  std::unique_ptr<ResultsWorker> results_;
  std::unique_ptr<ResultsWorker> historyWorker_;  // the history window's queries
  std::unique_ptr<ResultsDatabase> historyDb_;    // the protocol's series page (printed at rest)
  QPointer<THistoryForm> history_;
  QTimer flushTimer_;
  QString recordedProgram_;  // the program of the test being (or last) recorded; empty after a load
  std::unique_ptr<RecoveryWriter> recovery_;
  bool recordSaved_ = false;       // the test being recorded (or last recorded) has been saved
  bool recoveredPending_ = false;  // a recovered test is loaded and not yet saved
  QString recoveredPath_;          // its file
  // CSV export (TMainFormExport.cpp):
  // protocol (TMainFormPrint.cpp):

  std::unique_ptr<PressConnection> connection_;
  std::unique_ptr<TestController> controller_;
  std::unique_ptr<TTickTimer> timer_;
  TnoteForm* noteForm_ = nullptr;
  QPointer<QDialog> menuDialog_;  // the dialog of a menu item while it is open
  int modePage_ = 0;              // the mode page shown, to go back to when a change is refused

  // presentation state
  QByteArray shownState_;     // what showState last put on the controls
  int shownStale_ = -1;       // the readouts shown as stale (no link): 1, 0; -1 not yet shown
  bool pictureDown_[5] = {};  // play, stop, back, up, down: which picture each shows
  const QEvent* lastKeyEvent_ = nullptr;
  quint64 lastKeyTimestamp_ = 0;
  QPointer<QWidget> lastKeyReceiver_;
  QString portStatus_;
  bool closed_ = false;
  bool textPlacesFixed_ = false;  // the readouts and status panels keep their first places
  QTimer closeWait_;
  QElapsedTimer closeWaitClock_;
  uint32_t controlRepliesAtClose_ = 0;
  bool stopSentAtClose_ = false;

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
  TStaticText* stRateR = nullptr;     // the stress rate, MPa/s, under the force rate
  TStaticText* stStrength = nullptr;  // fc and the loading rate of the test, under the stress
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
  platform::TFileDialog *openDialog = nullptr, *saveDialog = nullptr;

  QAction *menuHistory = nullptr, *menuImport = nullptr;
  QAction *menuBaseOpen = nullptr, *menuExit = nullptr, *menuConfig = nullptr, *menuControl = nullptr,
          *mnNormalMode = nullptr, *mnModelMode = nullptr, *menuHelp = nullptr, *menuAbout = nullptr;

  // the ten button pictures: play 1, play 2, stop 1, stop 2, back 1, back 2, up 1, up 2, down 1, down 2
  std::array<QPixmap, 10> pictures;

  TSpeedGroup groupRun_{false}, groupDir_{true}, groupView_{false}, groupProg_{false}, groupMult_{false},
      groupPump_{true}, groupLoop_{false};
};

// The one main window of the process.
extern TMainForm* MainForm;
