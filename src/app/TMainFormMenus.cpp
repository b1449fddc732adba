// The menu items: the journal, the exit, the configuration and regulator dialogs, the
// help and the About window; and the guard of the mode pages.
#include <QCoreApplication>
#include <QDialog>
#include <QProcess>
#include <QTabWidget>
#include <cstdio>

#include "TMainForm.h"
#include "app/TnoteForm.h"
#include "config/Settings.h"
#include "dialogs/TConfigForm.h"
#include "dialogs/TFormAbout.h"
#include "dialogs/TFormRegulator.h"
#include "platform/SingleInstance.h"

namespace {
const QString kHelpTitle = QStringLiteral("Ostrak Справка");

// The help viewer beside the console's executable (OSTRAK_HELP_VIEWER names another).
QString helpViewerPath() {
  const QByteArray path = qgetenv("OSTRAK_HELP_VIEWER");
  if (!path.isEmpty()) return QString::fromLocal8Bit(path);
  return QCoreApplication::applicationDirPath() + QStringLiteral("/ostrak-help");
}
}  // namespace

void TMainForm::showDialog(QDialog* dialog, std::function<void(int)> afterClose) {
  menuDialog_ = dialog;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  if (afterClose)
    connect(dialog, &QDialog::finished, this,
            [this, afterClose = std::move(afterClose)](int result) { guarded([&] { afterClose(result); }); });
  dialog->show();
}

void TMainForm::menuBaseOpenClick() {
  if (!noteForm_) return;
  if (!tabFree->isVisible())
    noteForm_->hide();
  else
    noteForm_->setVisible(noteForm_->isHidden());
}

void TMainForm::menuExitClick() { close(); }

void TMainForm::menuConfigClick() {
  if (menuDialog_) return;
  const QString portInUse = Settings.LinkPort;
  showDialog(new TConfigForm(this), [this, portInUse](int result) {
    if (result == QDialog::Accepted) controller_->resetHandSpeed();
    // Whatever the button: the dialog reloaded the file, and its port may differ.
    if (Settings.LinkPort != portInUse) openLink(Settings.LinkPort);
  });
}

void TMainForm::menuControlClick() {
  if (menuDialog_) return;
  // The dialog reads the controller's parameters before it appears; the window stays
  // live meanwhile.
  auto* form = new TFormRegulator(*connection_, this);
  menuDialog_ = form;
  connect(form, &TFormRegulator::ready, this, [this, form] { showDialog(form); });
  form->startOpeningRead();
}

void TMainForm::menuHelpClick() {
  // While the help is open a second "Помощь" does nothing.
  if (platform::SingleInstance::heldElsewhere(kHelpTitle)) return;
  const QString viewer = helpViewerPath();
  if (!QProcess::startDetached(viewer, {}))
    std::fprintf(stderr, "ostrak: the help viewer %s could not be started\n", qPrintable(viewer));
}

void TMainForm::menuAboutClick() {
  if (menuDialog_) return;
  showDialog(new TFormAbout(this));
}

void TMainForm::pcModeChanging(bool& allowChange) { allowChange = !controller_->testRunning(); }
