/*
 * Routes every message box, question, beep and file dialog through one replaceable IMessageBoxes
 * object. messageBoxes() returns the object a test installed with setMessageBoxes, or else a
 * single RealMessageBoxes built on first use. The free shorthands call through that object;
 * showMessage and askYesNo also write the text to the log, with line breaks turned into blanks.
 * RealMessageBoxes checks OSTRAK_MESSAGE_LOG before showing any box and, when it is set, appends
 * the request to that file instead. File dialogs turn the pipe-separated filter into Qt name
 * filters with qtNameFilters before a QFileDialog runs.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

#include "platform/Log.h"

namespace platform {

namespace {

// Unattended runs (tests that start the console as a process) name a file in
// OSTRAK_MESSAGE_LOG: every box is written there as a line "caption|text[|answer]" instead
// of being shown. False when the run is attended.
bool logUnattended(const MessageBoxRequest& r, const QString& answer = QString()) {
  // The variable is read again for each box, so setting or clearing it during a run takes effect
  // at the next box.
  const QByteArray log = qgetenv("OSTRAK_MESSAGE_LOG");
  if (log.isEmpty()) return false;
  QFile f(QString::fromLocal8Bit(log));
  // If the file cannot be opened, the line is lost, but the run still counts as unattended and no
  // box is shown.
  if (f.open(QIODevice::Append | QIODevice::Text))
    f.write((r.caption + QLatin1Char('|') + r.text + (answer.isEmpty() ? QString() : QLatin1Char('|') + answer) +
             QLatin1Char('\n'))
                .toUtf8());
  return true;
}

class RealMessageBoxes final : public IMessageBoxes {
 public:
  void show(const MessageBoxRequest& r) override {
    // Unattended: answered OK.
    if (logUnattended(r)) return;
    // The box is parented to r.owner so it stays over that window; exec below runs a nested event
    // loop until the box is closed.
    QMessageBox box(r.owner);
    switch (r.icon) {
      case BoxIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
      // Warning and Exclamation both map to the same Qt icon.
      case BoxIcon::Warning:
      case BoxIcon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
      case BoxIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
      case BoxIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    // An empty caption falls back to the caption set by setDefaultBoxCaption, or to the
    // application's name.
    box.setWindowTitle(r.caption.isEmpty() ? defaultBoxCaption() : r.caption);
    box.setText(r.text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
  }
  bool ask(const MessageBoxRequest& r) override {
    // Unattended: OSTRAK_ASK_ANSWER=yes answers "Да", anything else "Нет".
    const bool yes = qgetenv("OSTRAK_ASK_ANSWER") == "yes";
    // The answer is chosen before logging, so the logged answer and the returned one always agree:
    // with OSTRAK_ASK_ANSWER=yes the line ends in the yes word and true is returned.
    if (logUnattended(r, yes ? QStringLiteral("Да") : QStringLiteral("Нет"))) return yes;
    // Attended run: the base class shows the real question box.
    return IMessageBoxes::ask(r);
  }
  void beep(Beep) override {
    // Both system sounds come out as the desktop's bell.
    QApplication::beep();
  }
};

RealMessageBoxes& realBoxes() {
  static RealMessageBoxes boxes;
  return boxes;
}

// A test's object is not owned here and must outlive its installation; setMessageBoxes(nullptr)
// returns to the real boxes.
IMessageBoxes* current = nullptr;
QString boxCaption;

}  // namespace

void setDefaultBoxCaption(const QString& caption) { boxCaption = caption; }

// While unset, the application's name is read on every call, so a later change to that name is
// picked up.
QString defaultBoxCaption() { return boxCaption.isEmpty() ? QApplication::applicationName() : boxCaption; }

IMessageBoxes& messageBoxes() { return current ? *current : realBoxes(); }

void setMessageBoxes(IMessageBoxes* boxes) { current = boxes; }

void showMessage(QWidget* owner, BoxIcon icon, const QString& caption, const QString& text) {
  // Every message the operator is shown is in the log as well (the reason of a refusal,
  // a failed file, a port that cannot be opened).
  logLine(QStringLiteral("Сообщение: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed());
  // The log line is written before the box, so it is already there while a modal box waits.
  messageBoxes().show(MessageBoxRequest{owner, icon, caption, text});
}

void beep(Beep kind) { messageBoxes().beep(kind); }

bool IMessageBoxes::ask(const MessageBoxRequest& r) {
  QMessageBox box(r.owner);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(r.caption.isEmpty() ? defaultBoxCaption() : r.caption);
  box.setText(r.text);
  QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
  box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.exec();
  // Any way of closing the box other than the yes button (Escape, the window's close button, the
  // no button) returns false.
  return box.clickedButton() == yes;
}

bool askYesNo(QWidget* owner, const QString& caption, const QString& text) {
  // BoxIcon::None is passed, and the base ask sets the Question icon whatever the request says.
  const bool yes = messageBoxes().ask(MessageBoxRequest{owner, BoxIcon::None, caption, text});
  logLine(QStringLiteral("Вопрос: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed() +
          (yes ? QStringLiteral(" — Да") : QStringLiteral(" — Нет")));
  return yes;
}

QString askSaveFile(const FileDialogRequest& request) { return messageBoxes().askSaveFile(request); }
QString askOpenFile(const FileDialogRequest& request) { return messageBoxes().askOpenFile(request); }
QString askFolder(const FileDialogRequest& request) { return messageBoxes().askFolder(request); }

// Example: "Текстовой файл(*.txt)|*.txt" gives the patterns "*.txt" and the list "(*.txt)". The
// description ends in shown patterns, so it is cut at its "(" and gives "Текстовой файл(*.txt)".
// "Данные (старые)|*.dat;*.old" does not match, so it gives "Данные (старые) (*.dat *.old)".
QStringList qtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Parts are read in pairs. A trailing description without a pattern part is dropped, and an
  // empty filter splits into one part, so it yields no filters.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    // Qt separates the patterns of one filter by blanks.
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
      if (!p.trimmed().isEmpty()) patterns << p.trimmed();
    const QString list = QLatin1Char('(') + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    // A description that ends with patterns in parentheses ("Текстовой файл(*.txt)")
    // shows the real ones there; other parentheses ("Данные (старые)") are its text.
    static const QRegularExpression shownPatterns(QStringLiteral("\\(\\s*([^()\\s;]*[*?][^()\\s;]*[\\s;]*)+\\)$"));
    const QRegularExpressionMatch m = shownPatterns.match(description);
    if (m.hasMatch())
      out << description.left(m.capturedStart()) + list;
    else if (description.isEmpty())
      out << list;
    else
      out << description + QLatin1Char(' ') + list;
  }
  return out;
}

namespace {

QString runDialog(const FileDialogRequest& r, QFileDialog::AcceptMode mode) {
  QFileDialog dlg(r.owner, r.title, r.initialDir);
  dlg.setAcceptMode(mode);
  // Save accepts a name that does not yet exist; Open accepts only an existing file.
  dlg.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = qtNameFilters(r.filter);
  dlg.setNameFilters(filters);
  // filterIndex is 1-based. Zero or an index past the list leaves the dialog on its first filter.
  if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dlg.selectNameFilter(filters[r.filterIndex - 1]);
  dlg.setDefaultSuffix(r.defaultExt);
  // Overwrite confirmation is on only when the request asks for it.
  if (!r.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
  // Cancelling, or accepting with nothing selected, gives the empty string that callers read as
  // cancelled.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
  return dlg.selectedFiles().first();
}
}  // namespace

QString IMessageBoxes::askSaveFile(const FileDialogRequest& request) {
  return runDialog(request, QFileDialog::AcceptSave);
}
QString IMessageBoxes::askOpenFile(const FileDialogRequest& request) {
  return runDialog(request, QFileDialog::AcceptOpen);
}

QString IMessageBoxes::askFolder(const FileDialogRequest& request) {
  // Only owner, title and initialDir are used; filter, file name and extension do not apply to a
  // folder.
  return QFileDialog::getExistingDirectory(request.owner, request.title, request.initialDir);
}

TFileDialog::TFileDialog(const QString& objectName, Kind kind, QObject* owner) : QObject(owner), kind_(kind) {
  setObjectName(objectName);
}

// This goes through the free shorthands, so a test's installed object answers it as well.
QString TFileDialog::execute(const FileDialogRequest& request) const {
  return kind_ == Kind::Save ? askSaveFile(request) : askOpenFile(request);
}

}  // namespace platform
