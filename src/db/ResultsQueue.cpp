/*
 * Keeps the queue file as whole lines of compact JSON. readLines loads the non-blank lines, each
 * public call works on that list, and writeLines puts it back whole, or deletes the file when the
 * list is empty. rows and count hide read errors, while append and remove report them and leave
 * the file untouched. rowOfLine is the one parser, so a line that rows skips is also a line that
 * remove never matches.
 */
#include "db/ResultsQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include "platform/SafeFile.h"

namespace {

// Null when the line is not a JSON object, or when rowFromJson refuses it for lacking a valid
// moment or a checksum.
std::optional<TestRow> rowOfLine(const QByteArray& line) {
  const QJsonDocument doc = QJsonDocument::fromJson(line);
  return doc.isObject() ? rowFromJson(doc.object()) : std::nullopt;
}

}  // namespace

bool ResultsQueue::readLines(QList<QByteArray>& lines, QString* error) const {
  lines.clear();
  QFile f(path_);
  // A missing file is an empty queue, not an error.
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = platform::fileErrorText(f.errorString(), true);
    return false;
  }
  const QByteArray all = f.readAll();
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = platform::fileErrorText(f.errorString(), true);
    return false;
  }
  // A final newline or a blank line gives an empty piece, which is dropped; other lines are kept
  // as read, untrimmed.
  for (const QByteArray& line : all.split('\n'))
    if (!line.trimmed().isEmpty()) lines.append(line);
  return true;
}

bool ResultsQueue::writeLines(const QList<QByteArray>& lines, QString* error) const {
  if (lines.isEmpty()) {
    // Nothing left: a missing file already counts as done, so only a failed delete is an error.
    if (!QFile::exists(path_) || QFile::remove(path_)) return true;
    if (error) *error = QStringLiteral("не удалось удалить файл очереди");
    return false;
  }
  QByteArray bytes;
  for (const QByteArray& line : lines) bytes += line + '\n';
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QString reason;
  if (platform::writeFileSafely(path_, bytes, &reason)) return true;
  if (error) *error = platform::fileErrorText(reason);
  return false;
}

QList<TestRow> ResultsQueue::rows() const {
  QList<QByteArray> lines;
  QList<TestRow> rows;
  if (!readLines(lines, nullptr)) return rows;
  for (const QByteArray& line : lines)
    if (auto row = rowOfLine(line)) rows.append(*row);
  return rows;
}

int ResultsQueue::count() const {
  QList<QByteArray> lines;
  readLines(lines, nullptr);
  return int(lines.size());
}

bool ResultsQueue::append(const TestRow& row, QString* error) {
  QList<QByteArray> lines;
  if (!readLines(lines, error)) return false;
  lines.append(QJsonDocument(rowToJson(row)).toJson(QJsonDocument::Compact));
  return writeLines(lines, error);
}

bool ResultsQueue::remove(const QSet<QString>& checksums, QString* error) {
  QList<QByteArray> lines;
  if (!readLines(lines, error)) return false;
  const qsizetype before = lines.size();
  lines.removeIf([&](const QByteArray& line) {
    const auto row = rowOfLine(line);
    return row && checksums.contains(row->checksum);
  });
  // When nothing matched, the file is not rewritten.
  return lines.size() == before || writeLines(lines, error);
}
