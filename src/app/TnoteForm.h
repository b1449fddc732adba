// The journal: a small notebook in which the operator fixes the current readings
// during manual control, numbered, clearable and savable as a text file.
#pragma once

#include <QWidget>
#include <cstdint>

class QPlainTextEdit;
class QToolButton;
class TestController;
struct TMeasurementState;

class TnoteForm : public QWidget {
  Q_OBJECT
 public:
  // A window of its own, placed at the main window's corner and freed with it. It reads
  // the live readings and asks the test controller whether fixing is allowed.
  TnoteForm(const TestController& controller, const TMeasurementState& live, QWidget* mainWindow);
  ~TnoteForm() override;

  void btLockClick();
  void btSaveClick();
  void BitBtn2Click();
  void FormKeyDown(int key);
  void noteMemoMouseMove();

  // Writes the journal lines to a file as Windows-1251 text, CR LF after each line.
  // Returns false (with the reason in error) when the file cannot be written.
  bool saveLines(const QString& path, QString* error) const;
  QStringList lines() const;

  QPlainTextEdit* noteMemo = nullptr;
  QToolButton *btLock = nullptr, *btSave = nullptr, *BitBtn2 = nullptr;
  uint32_t lineCounter = 1;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const TestController& controller_;
  const TMeasurementState& live_;
};

// The journal window of the process (created hidden at start).
extern TnoteForm* noteForm;
