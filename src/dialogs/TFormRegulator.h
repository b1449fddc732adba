// The regulator parameters dialog: reads the controller's feedback gains and sensor
// inversion flags, lets the operator change them and writes them back. The controller is
// their only store; nothing is kept on the computer.
//
// The dialog never touches the line itself: it leaves a read or a write request with the
// press connection and polls for the outcome. The waits are small state machines on a
// single-shot timer, one poll a shot, so the event loop (and with it the link's
// hand-overs) runs between the polls and no handler ever runs inside another. A button
// pressed while a read or a write runs is queued and runs when that one ends.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QQueue>
#include <QTimer>
#include <optional>

#include "link/PressConnection.h"

class QCheckBox;
class QPlainTextEdit;
class TEdit;
class TSpeedButton;

class TFormRegulator : public QDialog {
  Q_OBJECT

 public:
  // Where a read or a write stands: waiting for the request to leave, then for the answer.
  enum class Stage { Idle, ReadSending, ReadAnswer, WriteSending, WriteAnswer };

  // The dialog does not show itself: the owner calls startOpeningRead() and shows it on
  // ready().
  explicit TFormRegulator(PressConnection& connection, QWidget* parent = nullptr);

  // The read that opening the dialog makes; ready() follows when it has ended, answered or not.
  void startOpeningRead();

  void SpeedButton1Click();  // "Принять из ЗМТ": read
  void SpeedButton2Click();  // "Загрузить в ЗМТ": write
  void SpeedButton3Click();  // "Выход"

  // A read or a write is running (or queued behind one).
  bool busy() const { return stage_ != Stage::Idle || !queue_.isEmpty(); }
  Stage stage() const { return stage_; }
  // Polls done so far in the present wait.
  int polls() const { return polls_; }

  // The key filter of the gain edits: only digits, and no "0" into an empty field.
  // Returns the character to type, QChar(0) to discard it.
  static QChar gainKeyFilter(const QString& text, QChar key);

  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr;
  TEdit *edKF0 = nullptr, *edKL0 = nullptr, *edKZ0 = nullptr;
  QCheckBox *cbINVF0 = nullptr, *cbINVL0 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 signals:
  // The opening read has ended: the dialog may be shown.
  void ready();
  // A poll found the wait not over and scheduled the next one (polls() tells which).
  void polled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  enum class Action { OpeningRead, Read, Write };
  struct Request {
    Action action;
    // A write takes the block from the controls as they are when it is asked for;
    // nullopt: a gain did not convert, and conversionError says why.
    std::optional<PressConnection::ParameterBlock> block;
    QString conversionError;
  };

  void buildControls();
  void enqueue(Request request);
  void runNext();
  void startRead(bool opening);
  void startWrite(const PressConnection::ParameterBlock& block);
  void startWait(Stage stage, int pollMs);
  bool stillWaiting() const;
  void poll();
  void waitOver();
  void finishRead(bool answered);
  void finishWrite(bool answered);
  void endSequence();
  void abandon();
  // Reads the gains and flags from the controls; throws EConvertError for a gain that
  // is not an integer.
  PressConnection::ParameterBlock blockFromControls() const;
  void showParameters();
  void log(const QString& line);
  bool isGainEdit(QObject* o) const;

  PressConnection& connection_;
  QTimer pollTimer_;
  Stage stage_ = Stage::Idle;
  int polls_ = 0;
  int pollMs_ = 10;
  int answerPollMs_ = 10;  // the read's wait for the answer: 10 ms on opening, 20 ms for the button
  bool opening_ = false;
  QQueue<Request> queue_;
};
