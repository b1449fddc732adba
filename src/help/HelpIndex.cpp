/*
 * Builds an in-memory text index of the help pages and searches it. HelpIndex::load reads the
 * index page, follows its chapter links through chapterLinks and parses each linked page with
 * readChapter, which splits it into sections at level-2 headings and keeps their plain text.
 * search folds the query and each section the same way and keeps the sections that contain every
 * query word. For each hit it builds a title, a snippet around the first word and a URL carrying
 * the section's anchor.
 */
#include "help/HelpIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace help {

namespace {

constexpr int kSnippetBefore = 40;
constexpr int kSnippetAfter = 90;

QString readUtf8(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  return *ok ? QString::fromUtf8(f.readAll()) : QString();
}

// The anchors a block carries (an id on the heading lands on its fragments).
QString blockAnchor(const QTextBlock& block) {
  // The first anchor found on any fragment wins; the block's own format is the fallback, and a
  // block with no anchor gives an empty string.
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QStringList names = it.fragment().charFormat().anchorNames();
    if (!names.isEmpty()) return names.first();
  }
  const QStringList names = block.charFormat().anchorNames();
  return names.isEmpty() ? QString() : names.first();
}

// A line of text around the match, cut at word boundaries.
QString simplifiedSnippet(const QString& text, qsizetype at, qsizetype length) {
  // Example: a match at 100 of length 5 first spans 60 to 195; each end then moves inward until it
  // borders a blank, but never past the match itself.
  qsizetype from = std::max<qsizetype>(0, at - kSnippetBefore);
  qsizetype to = std::min<qsizetype>(text.size(), at + length + kSnippetAfter);
  while (from > 0 && from < at && !text[from - 1].isSpace()) ++from;
  while (to < text.size() && to > at + length && !text[to].isSpace()) --to;
  // simplified folds the section's newlines into single spaces; the ellipses mark where the text
  // was cut.
  QString s = text.mid(from, to - from).simplified();
  if (from > 0) s.prepend(QStringLiteral("… "));
  if (to < text.size()) s.append(QStringLiteral(" …"));
  return s;
}

}  // namespace

QStringList chapterLinks(const QString& html) {
  // Only relative .html targets are captured: a '#' or ':' in the value, as in an anchored link or
  // one with a scheme, excludes it.
  static const QRegularExpression href(QStringLiteral(R"re(<a\s[^>]*href\s*=\s*"([^"#:]+\.html)")re"),
                                       QRegularExpression::CaseInsensitiveOption);
  QStringList links;
  for (auto it = href.globalMatch(html); it.hasNext();) {
    const QString link = it.next().captured(1);
    // Duplicates are dropped, and links keep the order in which they first appear.
    if (!links.contains(link)) links << link;
  }
  return links;
}

bool readChapter(const QString& path, Chapter* chapter) {
  bool ok = false;
  const QString html = readUtf8(path, &ok);
  // Only an unreadable file fails; any readable page yields a chapter.
  if (!ok) return false;
  QTextDocument doc;
  // The page's style sheet is read as the viewer reads it: its blanks kept where it says so.
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/')));
  doc.setHtml(html);
  chapter->path = QFileInfo(path).absoluteFilePath();
  chapter->title = doc.metaInformation(QTextDocument::DocumentTitle).simplified();
  chapter->sections.clear();
  // Text before the first level-2 heading forms the first section, with no anchor; each level-2
  // heading starts a new section and is its first line.
  Section current;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    const QString text = b.text();
    if (level == 1 && chapter->title.isEmpty()) chapter->title = text.simplified();
    if (level == 2) {
      chapter->sections << current;
      current = Section{blockAnchor(b), text.simplified(), QString()};
    }
    current.text += text;
    current.text += QLatin1Char('\n');
  }
  // The last section is appended after the loop, so sections always holds at least one entry for
  // first() below.
  chapter->sections << current;
  // The title comes from the page's title element, else from the first level-1 heading, else from
  // the file name.
  if (chapter->title.isEmpty()) chapter->title = QFileInfo(path).fileName();
  if (chapter->sections.first().title.isEmpty()) chapter->sections.first().title = chapter->title;
  return true;
}

bool HelpIndex::load(const QString& indexPage) {
  chapters_.clear();
  indexPage_ = QFileInfo(indexPage).absoluteFilePath();
  bool ok = false;
  const QString html = readUtf8(indexPage_, &ok);
  // Only an unreadable index page fails; chapters that cannot be read are skipped, and a link back
  // to the index itself is ignored.
  if (!ok) return false;
  const QDir dir = QFileInfo(indexPage_).absoluteDir();
  for (const QString& link : chapterLinks(html)) {
    const QString path = QDir::cleanPath(dir.filePath(link));
    if (path == indexPage_) continue;
    Chapter c;
    if (readChapter(path, &c)) chapters_ << c;
  }
  return true;
}

int HelpIndex::chapterOf(const QString& path) const {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // Paths are compared in absolute form; -1 means the page is not one of the loaded chapters.
  for (int i = 0; i < chapters_.size(); ++i)
    if (chapters_[i].path == absolute) return i;
  return -1;
}

QString HelpIndex::folded(const QString& text) {
  QString s = text.toLower();
  // After lower-casing, ё is folded into е so that either spelling matches.
  s.replace(QChar(u'ё'), QChar(u'е'));
  return s;
}

QStringList HelpIndex::words(const QString& query) {
  return folded(query).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QList<Hit> HelpIndex::search(const QString& query) const {
  const QStringList ws = words(query);
  QList<Hit> hits;
  if (ws.isEmpty()) return hits;
  for (int c = 0; c < chapters_.size(); ++c) {
    const Chapter& chapter = chapters_[c];
    for (int s = 0; s < chapter.sections.size(); ++s) {
      const Section& section = chapter.sections[s];
      const QString text = folded(section.text);
      bool all = true;
      // Words match as substrings, all of them, in any order.
      for (const QString& w : ws) all = all && text.contains(w);
      if (!all) continue;
      Hit h;
      h.chapter = c;
      h.section = s;
      h.title = section.anchor.isEmpty() ? chapter.title : chapter.title + QStringLiteral(" — ") + section.title;
      // The snippet shows the first word where the body mentions it, past the heading.
      const qsizetype headingEnd = section.anchor.isEmpty() ? 0 : section.text.indexOf(QLatin1Char('\n'));
      // With an anchor, the search starts at the end of the heading line; a word found only in the
      // heading falls back to its first position, which always exists because every word matched.
      qsizetype at = text.indexOf(ws.first(), headingEnd);
      if (at < 0) at = text.indexOf(ws.first());
      h.snippet = simplifiedSnippet(section.text, at, ws.first().size());
      h.url = QUrl::fromLocalFile(chapter.path);
      if (!section.anchor.isEmpty()) h.url.setFragment(section.anchor);
      hits << h;
    }
  }
  return hits;
}

}  // namespace help
