// The manual as the viewer knows it: the chapters the contents page links to, in its
// order, each with its sections (the second-level headings and the text under them), and
// a full-text search over all of them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace help {

struct Section {
  QString anchor;  // the heading's id; empty for the part above the first heading
  QString title;   // the heading's text; the chapter's title for the part above it
  QString text;    // plain text, the heading included
};

struct Chapter {
  QString path;   // absolute path of the page
  QString title;  // the page's <title>, else its first heading, else its file name
  QList<Section> sections;
};

struct Hit {
  int chapter = 0;
  int section = 0;
  QString title;    // "Chapter — Section", or the chapter alone
  QString snippet;  // a line of the text around the first word found
  QUrl url;         // the page, at the section's heading
};

class HelpIndex {
 public:
  // Reads the contents page and every page it links to (relative links to .html pages,
  // each once, in the order of the contents). False when the contents page cannot be
  // read; a chapter page that cannot be read is left out.
  bool load(const QString& indexPage);

  const QList<Chapter>& chapters() const { return chapters_; }
  QString indexPage() const { return indexPage_; }
  // The chapter's position for a page, or -1.
  int chapterOf(const QString& path) const;

  // Sections holding every word of the query, case and "ё" aside, in the manual's order.
  QList<Hit> search(const QString& query) const;
  // The words of a query: split at blanks, lower case, "ё" read as "е".
  static QStringList words(const QString& query);
  // Text as the search compares it.
  static QString folded(const QString& text);

 private:
  QString indexPage_;
  QList<Chapter> chapters_;
};

// A page's chapter as parsed; exposed for the contents page itself.
bool readChapter(const QString& path, Chapter* chapter);
// The relative .html links of a page, without fragments, each once, in order.
QStringList chapterLinks(const QString& html);

}  // namespace help
