/*
 * Builds the help viewer: a contents tree and a search tab beside a QTextBrowser, all fed by one
 * HelpIndex that the constructor loads. Clicking a contents item or a hit sets the browser's
 * source. Each source change then runs sourceChanged, which drops the highlights and selects the
 * matching contents item. openHit sets the source before it highlights, so the clearing done on a
 * source change comes first and the marks are placed on the new page. If the help is missing or
 * its contents page cannot be read, a page listing the places looked at replaces the manual and
 * the search field is disabled.
 */
#include "help/HelpWindow.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace help {

// main passes the same text to the single-instance lock, so changing it changes the name the lock
// uses and the title the console looks for.
const char* const kWindowTitle = "Ostrak Справка";

namespace {

// Each contents item keeps its page URL under this role, with the section's fragment on child
// items. An item without one yields an invalid URL and is ignored on click.
constexpr int kPageRole = Qt::UserRole;
const QColor kHighlight(255, 230, 90);

}  // namespace

HelpWindow::HelpWindow(const HelpLocation& where, QWidget* parent) : QMainWindow(parent), where_(where) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QString::fromUtf8(kWindowTitle));

  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("browser"));
  // Links to other schemes open outside the viewer, in the system's handler, rather than replacing
  // the manual page.
  browser_->setOpenExternalLinks(true);

  contents_ = new QTreeWidget(this);
  contents_->setObjectName(QStringLiteral("contents"));
  contents_->setHeaderHidden(true);
  contents_->setColumnCount(1);

  auto* searchPage = new QWidget(this);
  auto* sv = new QVBoxLayout(searchPage);
  sv->setContentsMargins(4, 4, 4, 4);
  searchField_ = new QLineEdit(searchPage);
  searchField_->setObjectName(QStringLiteral("searchField"));
  searchField_->setPlaceholderText(QStringLiteral("Слова для поиска"));
  searchField_->setClearButtonEnabled(true);
  hitCount_ = new QLabel(searchPage);
  hitCount_->setObjectName(QStringLiteral("hitCount"));
  hitList_ = new QListWidget(searchPage);
  hitList_->setObjectName(QStringLiteral("hitList"));
  hitList_->setWordWrap(true);
  hitList_->setAlternatingRowColors(true);
  hitList_->setSpacing(2);
  sv->addWidget(searchField_);
  sv->addWidget(hitCount_);
  sv->addWidget(hitList_, 1);

  side_ = new QTabWidget(this);
  side_->addTab(contents_, QStringLiteral("Содержание"));
  side_->addTab(searchPage, QStringLiteral("Поиск"));

  auto* split = new QSplitter(this);
  split->addWidget(side_);
  split->addWidget(browser_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setSizes({300, 800});
  setCentralWidget(split);

  QToolBar* bar = addToolBar(QStringLiteral("Переход"));
  bar->setObjectName(QStringLiteral("navigation"));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Назад"));
  back->setObjectName(QStringLiteral("actionBack"));
  back->setShortcut(QKeySequence::Back);
  back->setEnabled(false);
  QAction* forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("Вперёд"));
  forward->setObjectName(QStringLiteral("actionForward"));
  forward->setShortcut(QKeySequence::Forward);
  forward->setEnabled(false);
  QAction* home = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("Содержание"));
  home->setObjectName(QStringLiteral("actionHome"));
  home->setShortcut(Qt::ALT | Qt::Key_Home);
  // Has no tool bar button; it is added to the window so that the Find key works from any widget
  // in it. It switches to the search tab and selects the old query, so typing replaces it.
  auto* find = new QAction(this);
  find->setShortcut(QKeySequence::Find);
  addAction(find);

  connect(back, &QAction::triggered, browser_, &QTextBrowser::backward);
  connect(forward, &QAction::triggered, browser_, &QTextBrowser::forward);
  connect(home, &QAction::triggered, this, &HelpWindow::goHome);
  // Back and Forward stay enabled only while the browser's own history has somewhere to go.
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::sourceChanged);
  connect(find, &QAction::triggered, this, [this] {
    side_->setCurrentIndex(1);
    searchField_->setFocus();
    searchField_->selectAll();
  });
  connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QUrl url = item->data(0, kPageRole).toUrl();
    if (url.isValid()) browser_->setSource(url);
  });
  // Activation (Enter, or a double click on some platforms) opens the item just as a click does.
  connect(contents_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
    const QUrl url = item->data(0, kPageRole).toUrl();
    if (url.isValid()) browser_->setSource(url);
  });
  connect(searchField_, &QLineEdit::textChanged, this, &HelpWindow::search);
  // Enter in the search field opens the first hit, if there is one.
  connect(searchField_, &QLineEdit::returnPressed, this, [this] {
    if (hitList_->count() > 0) openHit(0);
  });
  connect(hitList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openHit(hitList_->row(item)); });
  connect(hitList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openHit(hitList_->row(item)); });

  resize(1100, 760);

  // found() is checked first, so load() is never given an empty path.
  if (!where_.found() || !index_.load(where_.indexPage)) {
    showNotFound();
    return;
  }
  // Relative resources on the pages are looked up in the manual's folder.
  browser_->setSearchPaths({QFileInfo(where_.indexPage).absolutePath()});
  buildContents();
  // startPage may be a chapter named on the command line rather than the contents.
  browser_->setSource(QUrl::fromLocalFile(where_.startPage));
}

// Adds one top-level item per chapter, in the index's order, so a top-level row equals the
// chapter's position; sourceChanged relies on this to turn chapterOf() into topLevelItem(). The
// part above a chapter's first heading has no anchor to jump to, so it gets no child item.
void HelpWindow::buildContents() {
  contents_->clear();
  for (const Chapter& chapter : index_.chapters()) {
    auto* top = new QTreeWidgetItem(contents_, {chapter.title});
    top->setData(0, kPageRole, QUrl::fromLocalFile(chapter.path));
    top->setToolTip(0, chapter.title);
    for (const Section& section : chapter.sections) {
      if (section.anchor.isEmpty()) continue;
      QUrl url = QUrl::fromLocalFile(chapter.path);
      url.setFragment(section.anchor);
      auto* item = new QTreeWidgetItem(top, {section.title});
      item->setData(0, kPageRole, url);
      item->setToolTip(0, section.title);
    }
  }
}

void HelpWindow::showNotFound() {
  QString places;
  // Paths are HTML-escaped so that a folder name holding "<" or "&" shows as typed.
  for (const QString& p : where_.lookedIn) places += QStringLiteral("<li><tt>%1</tt></li>").arg(p.toHtmlEscaped());
  browser_->setHtml(
      QStringLiteral("<h1>Справка не найдена</h1>"
                     "<p>Руководство оператора (страница <tt>index.html</tt> и страницы глав) не найдено. "
                     "Программа искала его здесь:</p><ul>%1</ul>"
                     "<p>Справка ставится вместе с программой: папка <tt>help</tt> рядом с программой "
                     "<tt>ostrak-help</tt> или папка <tt>share/ostrak/help</tt> установки. Папку или страницу "
                     "справки можно указать при запуске: <tt>ostrak-help ПАПКА</tt>.</p>")
          .arg(places));
  contents_->clear();
  searchField_->setEnabled(false);
}

void HelpWindow::goHome() {
  if (!where_.found()) {
    showNotFound();
    return;
  }
  browser_->setSource(QUrl::fromLocalFile(where_.indexPage));
}

// Can also be called directly, so the field is first brought in line with the query. The blocker
// stops setText from emitting textChanged, which would run this search a second time. A query of
// blanks only has no words, so the count label is left empty rather than reporting nothing found.
void HelpWindow::search(const QString& query) {
  if (searchField_->text() != query) {
    const QSignalBlocker quiet(searchField_);
    searchField_->setText(query);
  }
  hits_ = index_.search(query);
  hitList_->clear();
  for (const Hit& h : hits_) {
    auto* item = new QListWidgetItem(h.title + QLatin1Char('\n') + h.snippet, hitList_);
    item->setToolTip(h.title);
  }
  if (HelpIndex::words(query).isEmpty())
    hitCount_->clear();
  else if (hits_.isEmpty())
    hitCount_->setText(QStringLiteral("Ничего не найдено"));
  else
    hitCount_->setText(QStringLiteral("Найдено разделов: %1").arg(hits_.size()));
}

// Rows outside the current hit list are ignored. The words come from the field's present text, the
// same text the list was built from.
void HelpWindow::openHit(int row) {
  if (row < 0 || row >= hits_.size()) return;
  const Hit h = hits_[row];
  const QStringList words = HelpIndex::words(searchField_->text());
  browser_->setSource(h.url);
  highlight(words, h.url.fragment());
}

void HelpWindow::sourceChanged(const QUrl& url) {
  // Highlights belong to the hit that was opened; any other page is shown plain.
  highlightedWords_.clear();
  browser_->setExtraSelections({});
  // A page that is not one of the manual's chapters (chapterOf gives -1) leaves nothing selected
  // in the tree.
  const int chapter = index_.chapterOf(url.toLocalFile());
  // Keeps the tree's own signals quiet while its selection follows the page.
  const QSignalBlocker quiet(contents_);
  if (chapter < 0) {
    contents_->clearSelection();
    return;
  }
  QTreeWidgetItem* top = contents_->topLevelItem(chapter);
  QTreeWidgetItem* current = top;
  // A child is chosen only when the URL has a fragment equal to that child's anchor. For example,
  // "ch.html#b" selects the child for "b", and "ch.html" alone selects the chapter item.
  for (int i = 0; top && i < top->childCount(); ++i)
    if (top->child(i)->data(0, kPageRole).toUrl().fragment() == url.fragment() && url.hasFragment())
      current = top->child(i);
  if (current) contents_->setCurrentItem(current);
}

// Finds the block whose text fragments or block format carry the anchor name, and takes its
// position as sectionStart; without an anchor the whole page counts. Every match of every word is
// marked, but the view scrolls to the earliest match at or after sectionStart, so a word that also
// appears in an earlier section does not pull the view up there.
void HelpWindow::highlight(const QStringList& words, const QString& anchor) {
  QTextDocument* doc = browser_->document();
  // The section's heading: the first word found from there is where the page is scrolled to.
  int sectionStart = 0;
  if (!anchor.isEmpty()) {
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      bool found = false;
      for (auto it = b.begin(); !it.atEnd() && !found; ++it)
        found = it.fragment().charFormat().anchorNames().contains(anchor);
      if (found || b.charFormat().anchorNames().contains(anchor)) {
        sectionStart = b.position();
        break;
      }
    }
  }
  QList<QTextEdit::ExtraSelection> marks;
  QTextCursor first;
  for (const QString& w : words) {
    // The query's "е" stands for "ё" of the page as well.
    const QRegularExpression pattern(
        QRegularExpression::escape(w).replace(QChar(u'е'), QStringLiteral("[её]")),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The loop ends when find returns no cursor or an empty selection. Each further search starts
    // from the previous match.
    for (QTextCursor c = doc->find(pattern); !c.isNull() && c.hasSelection(); c = doc->find(pattern, c)) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = c;
      mark.format.setBackground(kHighlight);
      marks << mark;
      if (c.selectionStart() >= sectionStart && (first.isNull() || c.selectionStart() < first.selectionStart()))
        first = c;
    }
  }
  browser_->setExtraSelections(marks);
  // highlighted() reports the words only when at least one mark was placed.
  highlightedWords_ = marks.isEmpty() ? QStringList() : words;
  if (!first.isNull()) {
    // A cursor with no selection is placed at the match's start, so ensureCursorVisible scrolls
    // the match into view without selecting it.
    QTextCursor at(doc);
    at.setPosition(first.selectionStart());
    browser_->setTextCursor(at);
    browser_->ensureCursorVisible();
  }
}

}  // namespace help
