// The help viewer's window, "Ostrak Справка": the contents and the search on the left,
// the page on the right, Back, Forward and the contents page on the tool bar.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include "help/HelpIndex.h"
#include "help/HelpLocation.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

namespace help {

// The window's title: the console looks for a running viewer by it.
extern const char* const kWindowTitle;

class HelpWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit HelpWindow(const HelpLocation& where, QWidget* parent = nullptr);

  bool helpFound() const { return where_.found(); }
  const HelpIndex& index() const { return index_; }
  QTextBrowser* browser() const { return browser_; }
  QTreeWidget* contents() const { return contents_; }
  QLineEdit* searchField() const { return searchField_; }
  QListWidget* hitList() const { return hitList_; }

  // Fills the hit list for the query (as typing into the search field does).
  void search(const QString& query);
  // Opens a hit of the list at its section, its words highlighted.
  void openHit(int row);
  // The words highlighted on the page shown.
  QStringList highlighted() const { return highlightedWords_; }

 private:
  void buildContents();
  void showNotFound();
  void goHome();
  void highlight(const QStringList& words, const QString& anchor);
  void sourceChanged(const QUrl& url);

  HelpLocation where_;
  HelpIndex index_;
  QList<Hit> hits_;
  QStringList highlightedWords_;
  QTabWidget* side_ = nullptr;
  QTreeWidget* contents_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QListWidget* hitList_ = nullptr;
  QLabel* hitCount_ = nullptr;
  QTextBrowser* browser_ = nullptr;
};

}  // namespace help
