// The help viewer and the manual it shows: the window's exact title (the console finds the
// viewer by it), every link and picture of every page, the chapters the contents lists,
// the search and its highlights, where the manual is looked for, a missing manual, the
// copy beside the executables, and one viewer per desktop.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "TestUtil.h"
#include "help/HelpIndex.h"
#include "help/HelpLocation.h"
#include "help/HelpWindow.h"
#include "platform/SingleInstance.h"

namespace {

const QString kHelpDir = QStringLiteral(OSTRAK_HELP_SOURCE_DIR);
const QString kTitle = QStringLiteral("Ostrak Справка");

QString binDir() { return QCoreApplication::applicationDirPath(); }

QString pageText(const QString& path) { return QString::fromUtf8(readFile(path)); }

// The chapters of the manual, in the order of its contents.
const QList<QPair<QString, QString>> kChapters = {
    {QStringLiteral("start.html"), QStringLiteral("Начало работы")},
    {QStringLiteral("window.html"), QStringLiteral("Окно программы")},
    {QStringLiteral("programs.html"), QStringLiteral("Программы испытаний")},
    {QStringLiteral("run.html"), QStringLiteral("Пуск, остановка и авария")},
    {QStringLiteral("manual.html"), QStringLiteral("Ручное управление и клавиши")},
    {QStringLiteral("journal.html"), QStringLiteral("Журнал")},
    {QStringLiteral("results.html"), QStringLiteral("Результаты испытаний")},
    {QStringLiteral("history.html"), QStringLiteral("Прочность, восстановление и история")},
    {QStringLiteral("settings.html"), QStringLiteral("Настройки")},
    {QStringLiteral("messages.html"), QStringLiteral("Сообщения программы")},
};

help::HelpLocation sourceHelp() { return help::findHelp(kHelpDir, binDir()); }

}  // namespace

class TestHelpViewer : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QFileInfo(kHelpDir + QStringLiteral("/index.html")).isFile(), "the manual in the source tree");
  }
  void title();
  void pagesAndLinks();
  void chaptersListed();
  void messagesKeepTheirSpaces();
  void search_data();
  void search();
  void openedHitHighlighted();
  void location_data();
  void location();
  void missingHelp();
  void copiedBesideExecutables();
  void secondViewerEndsAtOnce();
};

void TestHelpViewer::title() {
  help::HelpWindow w(sourceHelp());
  QCOMPARE(w.windowTitle(), kTitle);
  QCOMPARE(QString::fromUtf8(help::kWindowTitle), kTitle);
  QVERIFY(w.helpFound());
  QCOMPARE(QFileInfo(w.browser()->source().toLocalFile()).fileName(), QStringLiteral("index.html"));
}

// Every page is UTF-8; every link and picture of every page leads somewhere: a file of the
// manual and, for a fragment, an id on that page; a picture is shown at its own size (a
// scaled screenshot would blur).
void TestHelpViewer::pagesAndLinks() {
  static const QRegularExpression ref(QStringLiteral(R"re(\b(href|src)\s*=\s*"([^"]*)")re"));
  static const QRegularExpression img(QStringLiteral(R"re(<img\s[^>]*>)re"));
  static const QRegularExpression attr(QStringLiteral(R"re(\b(src|width|height)\s*=\s*"([^"]*)")re"));
  const QDir dir(kHelpDir);
  const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files);
  QVERIFY(pages.size() > 1);
  QStringList broken;
  for (const QString& page : pages) {
    const QByteArray bytes = readFile(dir.filePath(page));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8(bytes);
    QVERIFY2(!utf8.hasError(), qPrintable(page + QStringLiteral(" is not UTF-8")));
    QVERIFY2(html.contains(QStringLiteral("<title>")), qPrintable(page));
    for (auto it = ref.globalMatch(html); it.hasNext();) {
      const QString link = it.next().captured(2);
      if (link.contains(QLatin1Char(':'))) continue;  // http:, mailto:
      const QString file = link.section(QLatin1Char('#'), 0, 0);
      const QString fragment = link.section(QLatin1Char('#'), 1);
      const QString target = file.isEmpty() ? dir.filePath(page) : dir.filePath(file);
      if (!QFileInfo(target).isFile()) {
        broken << page + QStringLiteral(": ") + link;
        continue;
      }
      if (!fragment.isEmpty()) {
        const QString targetHtml = pageText(target);
        if (!targetHtml.contains(QStringLiteral("id=\"%1\"").arg(fragment)) &&
            !targetHtml.contains(QStringLiteral("name=\"%1\"").arg(fragment)))
          broken << page + QStringLiteral(": ") + link + QStringLiteral(" (no such anchor)");
      }
    }
    for (auto it = img.globalMatch(html); it.hasNext();) {
      const QString tag = it.next().captured(0);
      QString src;
      int width = -1, height = -1;
      for (auto a = attr.globalMatch(tag); a.hasNext();) {
        const auto m = a.next();
        if (m.captured(1) == QLatin1String("src")) src = m.captured(2);
        if (m.captured(1) == QLatin1String("width")) width = m.captured(2).toInt();
        if (m.captured(1) == QLatin1String("height")) height = m.captured(2).toInt();
      }
      const QSize real = QImageReader(dir.filePath(src)).size();
      if (!real.isValid() || real != QSize(width, height))
        broken << page + QStringLiteral(": ") + tag + QStringLiteral(" is %1x%2").arg(real.width()).arg(real.height());
    }
  }
  QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
}

// The contents page lists every chapter, in order, and no page of the manual is left out
// of it; the window's contents shows the chapters with their sections.
void TestHelpViewer::chaptersListed() {
  help::HelpIndex index;
  QVERIFY(index.load(kHelpDir + QStringLiteral("/index.html")));
  QStringList files, titles, expectedFiles, expectedTitles;
  for (const help::Chapter& c : index.chapters()) {
    files << QFileInfo(c.path).fileName();
    titles << c.title;
  }
  for (const auto& [file, title] : kChapters) {
    expectedFiles << file;
    expectedTitles << title;
  }
  QCOMPARE(files, expectedFiles);
  QCOMPARE(titles, expectedTitles);
  QStringList pages = QDir(kHelpDir).entryList({QStringLiteral("*.html")}, QDir::Files);
  pages.removeOne(QStringLiteral("index.html"));
  pages.sort();
  expectedFiles.sort();
  QCOMPARE(pages, expectedFiles);

  help::HelpWindow w(sourceHelp());
  QTreeWidget* tree = w.contents();
  QCOMPARE(tree->topLevelItemCount(), int(kChapters.size()));
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QCOMPARE(tree->topLevelItem(i)->text(0), kChapters[i].second);
    QVERIFY2(tree->topLevelItem(i)->childCount() > 0, qPrintable(kChapters[i].first + " has no sections"));
  }
  // A section of the contents opens its page at its heading.
  QTreeWidgetItem* section = tree->topLevelItem(0)->child(0);
  tree->setCurrentItem(section);
  emit tree->itemActivated(section, 0);
  QCOMPARE(QFileInfo(w.browser()->source().toLocalFile()).fileName(), kChapters[0].first);
  QVERIFY(w.browser()->source().hasFragment());
}

// The messages page shows each text as the console shows it, blanks at its ends and
// double blanks included (the page view would otherwise fold them).
void TestHelpViewer::messagesKeepTheirSpaces() {
  help::Chapter messages;
  QVERIFY(help::readChapter(kHelpDir + QStringLiteral("/messages.html"), &messages));
  QString shown;
  for (const help::Section& s : messages.sections) shown += s.text;
  for (const char* text : {" Приложение уже запущено ! ", "  Внимание: ошибка при попытке открыть порт связи COM1   ",
                           "СВЯЗЬ-ОК  ( I/O count: 000123 )", "       НЕТ СВЯЗИ !!!    ", "ОШИБКА:  ЗМТ не отвечает ! ",
                           " Неверный формат файла ! "})
    QVERIFY2(shown.contains(QString::fromUtf8(text)), text);
}

void TestHelpViewer::search_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QString>("page");
  QTest::addColumn<QString>("section");
  QTest::newRow("a word") << "dialout"
                          << "start.html"
                          << "linux-port";
  QTest::newRow("two words, both needed") << "Page Down"
                                          << "manual.html"
                                          << "keys";
  QTest::newRow("case does not matter") << "авария"
                                        << "run.html"
                                        << "emergency";
  QTest::newRow("е finds ё") << "еще раз"
                             << "settings.html"
                             << "regulator";
  QTest::newRow("a key of the settings file") << "TO_PDF"
                                              << "results.html"
                                              << "print";
  QTest::newRow("a setting of the new chapter") << "AUTOSAVE"
                                                << "history.html"
                                                << "autosave";
  QTest::newRow("a message") << "Неверный формат файла"
                             << "messages.html"
                             << "results";
}

// The search finds the word on the right page and section; each hit names its chapter
// and section and shows the word in its snippet.
void TestHelpViewer::search() {
  QFETCH(QString, query);
  QFETCH(QString, page);
  QFETCH(QString, section);
  help::HelpWindow w(sourceHelp());
  w.search(query);
  const QList<help::Hit> hits = w.index().search(query);
  QCOMPARE(w.hitList()->count(), int(hits.size()));
  bool found = false;
  for (const help::Hit& h : hits) {
    QVERIFY2(help::HelpIndex::folded(h.snippet).contains(help::HelpIndex::words(query).first()), qPrintable(h.snippet));
    if (h.url.fileName() == page && h.url.fragment() == section) {
      found = true;
      const help::Chapter& c = w.index().chapters()[h.chapter];
      QCOMPARE(h.title, c.title + QStringLiteral(" — ") + c.sections[h.section].title);
    }
  }
  QVERIFY2(found, qPrintable(QStringLiteral("%1 not found in %2#%3").arg(query, page, section)));

  // A word that is nowhere, and nothing typed.
  w.search(QStringLiteral("%1 зюзюкамбала").arg(query));
  QCOMPARE(w.hitList()->count(), 0);
  w.search(QStringLiteral("  "));
  QCOMPARE(w.hitList()->count(), 0);
}

// Opening a hit shows its section with the words highlighted; going on to another page
// shows that page plain.
void TestHelpViewer::openedHitHighlighted() {
  help::HelpWindow w(sourceHelp());
  w.searchField()->setText(QStringLiteral("dialout"));  // as typed: the list fills
  int row = -1;
  const QList<help::Hit> hits = w.index().search(QStringLiteral("dialout"));
  for (int i = 0; i < hits.size(); ++i)
    if (hits[i].url.fragment() == QLatin1String("linux-port")) row = i;
  QVERIFY(row >= 0);
  QCOMPARE(w.hitList()->count(), int(hits.size()));
  w.openHit(row);
  QCOMPARE(QFileInfo(w.browser()->source().toLocalFile()).fileName(), QStringLiteral("start.html"));
  QCOMPARE(w.browser()->source().fragment(), QStringLiteral("linux-port"));
  QCOMPARE(w.highlighted(), QStringList{QStringLiteral("dialout")});
  const QList<QTextEdit::ExtraSelection> marks = w.browser()->extraSelections();
  QVERIFY(marks.size() >= 2);
  for (const QTextEdit::ExtraSelection& m : marks)
    QCOMPARE(m.cursor.selectedText().toLower(), QStringLiteral("dialout"));

  w.browser()->setSource(QUrl::fromLocalFile(kHelpDir + QStringLiteral("/index.html")));
  QVERIFY(w.browser()->extraSelections().isEmpty());
  QVERIFY(w.highlighted().isEmpty());
  // Back returns to the hit's page.
  w.browser()->backward();
  QCOMPARE(QFileInfo(w.browser()->source().toLocalFile()).fileName(), QStringLiteral("start.html"));
}

void TestHelpViewer::location_data() {
  // In a temporary tree: pages/ with index.html and a.html, lone/ with b.html only,
  // empty/, bin-here/help/index.html, usr/bin beside usr/share/ostrak/help/index.html,
  // bin-none/ with nothing.
  QTest::addColumn<QString>("argument");  // relative to the tree; empty: none given
  QTest::addColumn<QString>("exeDir");
  QTest::addColumn<QString>("index");  // expected, relative; empty: not found
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("lookedIn");
  QTest::newRow("a folder") << "pages"
                            << "bin-none"
                            << "pages/index.html"
                            << "pages/index.html" << 1;
  QTest::newRow("a page") << "pages/a.html"
                          << "bin-none"
                          << "pages/index.html"
                          << "pages/a.html" << 1;
  QTest::newRow("a page without contents") << "lone/b.html"
                                           << "bin-none"
                                           << "lone/b.html"
                                           << "lone/b.html" << 1;
  QTest::newRow("a folder without contents") << "empty"
                                             << "bin-here"
                                             << ""
                                             << "" << 1;
  QTest::newRow("a missing path, defaults not tried") << "gone"
                                                      << "bin-here"
                                                      << ""
                                                      << "" << 1;
  QTest::newRow("beside the viewer") << ""
                                     << "bin-here"
                                     << "bin-here/help/index.html"
                                     << "bin-here/help/index.html" << 1;
  QTest::newRow("installed") << ""
                             << "usr/bin"
                             << "usr/share/ostrak/help/index.html"
                             << "usr/share/ostrak/help/index.html" << 2;
  QTest::newRow("nowhere") << ""
                           << "bin-none"
                           << ""
                           << "" << 2;
}

void TestHelpViewer::location() {
  QFETCH(QString, argument);
  QFETCH(QString, exeDir);
  QFETCH(QString, index);
  QFETCH(QString, start);
  QFETCH(int, lookedIn);
  QTemporaryDir tree;
  const QDir t(tree.path());
  for (const char* d : {"pages", "lone", "empty", "bin-here/help", "usr/bin", "usr/share/ostrak/help", "bin-none"})
    QVERIFY(t.mkpath(QString::fromLatin1(d)));
  for (const char* f : {"pages/index.html", "pages/a.html", "lone/b.html", "bin-here/help/index.html",
                        "usr/share/ostrak/help/index.html"})
    QVERIFY(writeFile(t.filePath(QString::fromLatin1(f)), "<html></html>"));

  const help::HelpLocation where =
      help::findHelp(argument.isEmpty() ? QString() : t.filePath(argument), t.filePath(exeDir));
  QCOMPARE(where.found(), !index.isEmpty());
  QCOMPARE(where.indexPage, index.isEmpty() ? QString() : t.filePath(index));
  QCOMPARE(where.startPage, start.isEmpty() ? QString() : t.filePath(start));
  QCOMPARE(where.lookedIn.size(), lookedIn);
}

// A manual that is not there: the window says so in Russian and names where it looked,
// instead of an empty window or a crash; Home shows the same page.
void TestHelpViewer::missingHelp() {
  QTemporaryDir nothing;
  const help::HelpLocation where = help::findHelp(QString(), nothing.path());
  QVERIFY(!where.found());
  help::HelpWindow w(where);
  QCOMPARE(w.windowTitle(), kTitle);
  QVERIFY(!w.helpFound());
  const QString text = w.browser()->toPlainText();
  QVERIFY2(text.contains(QStringLiteral("Справка не найдена")), qPrintable(text));
  for (const QString& place : where.lookedIn) QVERIFY2(text.contains(place), qPrintable(place));
  QCOMPARE(w.contents()->topLevelItemCount(), 0);
  QVERIFY(!w.searchField()->isEnabled());
  w.search(QStringLiteral("dialout"));
  QCOMPARE(w.hitList()->count(), 0);
  QAction* home = w.findChild<QAction*>(QStringLiteral("actionHome"));
  QVERIFY(home);
  home->trigger();
  QVERIFY(w.browser()->toPlainText().contains(QStringLiteral("Справка не найдена")));

  // A named page that does not exist.
  help::HelpWindow named(help::findHelp(nothing.filePath(QStringLiteral("manual.html")), nothing.path()));
  QVERIFY(named.browser()->toPlainText().contains(QDir::toNativeSeparators(nothing.filePath("manual.html"))));
}

// The build puts the manual beside the executables, so the viewer finds it there.
void TestHelpViewer::copiedBesideExecutables() {
  const QDir source(kHelpDir), copy(binDir() + QStringLiteral("/help"));
  QDirIterator it(kHelpDir, QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = source.relativeFilePath(path);
    QVERIFY2(readFile(copy.filePath(relative)) == readFile(path), qPrintable(relative + " differs in bin/help"));
    ++files;
  }
  QVERIFY(files > 1);
  const help::HelpLocation where = help::findHelp(QString(), binDir());
  QCOMPARE(where.indexPage, copy.filePath(QStringLiteral("index.html")));
}

// One viewer per desktop: a second start while the first runs ends at once with 0 and
// leaves the first running; the console's check sees the first.
void TestHelpViewer::secondViewerEndsAtOnce() {
  const QString exe = binDir() + QStringLiteral("/ostrak-help");
  QVERIFY2(QFileInfo(exe).isExecutable(), "ostrak-help beside the test");
  QTemporaryDir lockDir;
  const QByteArray previous = qgetenv("OSTRAK_LOCK_DIR");
  qputenv("OSTRAK_LOCK_DIR", lockDir.path().toLocal8Bit());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("OSTRAK_LOCK_DIR"), lockDir.path());
  auto viewer = [&](QProcess& p) {
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(exe, {kHelpDir});
    return p.waitForStarted(5000);
  };

  QProcess first;
  QVERIFY(viewer(first));
  // The first holds the title once its lock file names it (probing the lock instead could
  // take it from under a viewer still starting).
  const QString lockPath = platform::SingleInstance(kTitle).lockPath();
  QVERIFY(waitFor(
      [&] { return readFile(lockPath).split('\n').value(0).trimmed() == QByteArray::number(first.processId()); },
      20000));
  QVERIFY(platform::SingleInstance::heldElsewhere(kTitle));

  QProcess second;
  QVERIFY(viewer(second));
  QVERIFY(second.waitForFinished(20000));
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);
  QCOMPARE(first.state(), QProcess::Running);
  QVERIFY(platform::SingleInstance::heldElsewhere(kTitle));

  first.terminate();
  if (!first.waitForFinished(5000)) {
    first.kill();
    first.waitForFinished(5000);
  }
  QVERIFY(!platform::SingleInstance::heldElsewhere(kTitle));
  if (previous.isEmpty())
    qunsetenv("OSTRAK_LOCK_DIR");
  else
    qputenv("OSTRAK_LOCK_DIR", previous);
}

QTEST_MAIN(TestHelpViewer)
#include "tst_help_viewer.moc"
