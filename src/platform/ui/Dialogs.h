// Message boxes and the system sounds behind one small interface, so tests can
// answer the boxes and count the beeps instead of a person.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

enum class BoxIcon { None, Information, Warning, Error, Exclamation };
enum class Beep { Error, Information };

struct MessageBoxRequest {
  QWidget* owner = nullptr;
  BoxIcon icon = BoxIcon::None;
  QString caption;
  QString text;
};

struct FileDialogRequest {
  QWidget* owner = nullptr;
  QString title;
  QString filter;       // "Текстовой файл(*.txt)|*.txt" style: description|pattern pairs
  int filterIndex = 1;  // 1-based
  QString initialDir;
  QString fileName;
  QString defaultExt;  // without the dot
  bool overwritePrompt = false;
};

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Shows a modal box with one OK button and returns when it is closed.
  virtual void show(const MessageBoxRequest& request) = 0;
  virtual void beep(Beep kind) = 0;
  // Shows a modal question with "Да" and "Нет"; true for "Да".
  virtual bool ask(const MessageBoxRequest& request);
  // Standard file dialogs; an empty result means the operator cancelled.
  virtual QString askSaveFile(const FileDialogRequest& request);
  virtual QString askOpenFile(const FileDialogRequest& request);
  // A folder to read from (title, initialDir of the request); empty when cancelled.
  virtual QString askFolder(const FileDialogRequest& request);
};

// The boxes in use: the real ones unless a test installed its own (nullptr restores them).
IMessageBoxes& messageBoxes();
void setMessageBoxes(IMessageBoxes* boxes);

// The caption of a box shown without one (the application's title); until it is set,
// the application's name.
void setDefaultBoxCaption(const QString& caption);
QString defaultBoxCaption();

// A filter of the "Текстовой файл(*.txt)|*.txt" style (description|pattern pairs, patterns
// separated by ';') as file-dialog name filters: "Текстовой файл(*.txt)". Each pattern is
// shown once: a description that already ends with its patterns in parentheses is kept
// as it is, any other gets them appended.
QStringList qtNameFilters(const QString& filter);

// A window's open or save dialog as a named part of it: the dialog itself is built only
// while it runs, so nothing watches the file system between uses.
class TFileDialog : public QObject {
 public:
  enum class Kind { Open, Save };
  TFileDialog(const QString& objectName, Kind kind, QObject* owner);
  Kind kind() const { return kind_; }
  // Shows the dialog for this request; an empty result means the operator cancelled.
  QString execute(const FileDialogRequest& request) const;

 private:
  Kind kind_;
};

// Shorthands used by the windows.
void showMessage(QWidget* owner, BoxIcon icon, const QString& caption, const QString& text);
void beep(Beep kind);
bool askYesNo(QWidget* owner, const QString& caption, const QString& text);
QString askSaveFile(const FileDialogRequest& request);
QString askOpenFile(const FileDialogRequest& request);
QString askFolder(const FileDialogRequest& request);

}  // namespace platform
