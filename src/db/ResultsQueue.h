// The rows that could not be written to the results database, kept in the application
// folder until it is back: one JSON object a line (UTF-8). Every change rewrites the whole
// file through the console's safe writer, so a crash leaves the old queue or the new one,
// never half a line. Rows are taken out only after the database has committed them; a row
// committed just before a crash is still queued, and written again it is known by its
// checksum: nothing is lost and nothing counted twice.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "db/TestRow.h"

class ResultsQueue {
 public:
  explicit ResultsQueue(const QString& path) : path_(path) {}
  QString path() const { return path_; }

  // The rows waiting, oldest first. A line that is not a row (edited by hand) is kept in the
  // file and counted, but not returned.
  QList<TestRow> rows() const;
  // The lines waiting (rows and kept lines).
  int count() const;
  // Adds row at the end. False, with the reason, when the file cannot be read or written
  // (the queue is then as it was).
  bool append(const TestRow& row, QString* error = nullptr);
  // Takes out the rows of these checksums; the file is removed when nothing is left.
  bool remove(const QSet<QString>& checksums, QString* error = nullptr);

 private:
  // The file's lines; false when it exists but cannot be read.
  bool readLines(QList<QByteArray>& lines, QString* error) const;
  bool writeLines(const QList<QByteArray>& lines, QString* error) const;

  QString path_;
};
