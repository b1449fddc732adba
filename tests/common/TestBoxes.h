// Answers the console's message boxes and file dialogs in tests, and counts its beeps.
#pragma once

#include <QStringList>

#include "platform/ui/Dialogs.h"

class TestBoxes : public platform::IMessageBoxes {
 public:
  TestBoxes() { platform::setMessageBoxes(this); }
  ~TestBoxes() override { platform::setMessageBoxes(nullptr); }

  void show(const platform::MessageBoxRequest& r) override {
    messages << r.text;
    captions << r.caption;
  }
  void beep(platform::Beep kind) override {
    if (kind == platform::Beep::Error)
      ++errorBeeps;
    else
      ++infoBeeps;
  }
  bool ask(const platform::MessageBoxRequest& r) override {
    questions << r.text;
    return askAnswers.isEmpty() ? false : askAnswers.takeFirst();
  }
  QString askSaveFile(const platform::FileDialogRequest& r) override {
    saveRequests << r.title;
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
  }
  QString askOpenFile(const platform::FileDialogRequest& r) override {
    openRequests << r.title;
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
  }
  QString askFolder(const platform::FileDialogRequest& r) override {
    folderRequests << r.title;
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
  }
  void clear() {
    messages.clear();
    captions.clear();
    errorBeeps = infoBeeps = 0;
  }

  QStringList messages, captions;
  int errorBeeps = 0, infoBeeps = 0;
  QStringList saveAnswers, openAnswers;       // answers given in order; empty = cancel
  QStringList folderAnswers, folderRequests;  // folders chosen in order, and the titles asked
  QStringList questions;                      // the yes/no questions asked
  QList<bool> askAnswers;                     // their answers in order; none left = "Нет"
  QStringList saveRequests, openRequests;     // titles of the dialogs asked for
};
