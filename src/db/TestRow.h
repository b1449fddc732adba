// One test as the results database keeps it: what the operator and the machine were, the
// specimen, the program, the results and the verdict, and the result file it was saved to
// with the checksum of its bytes (which identifies the test: a file imported twice, or a
// row queued and written again, is one row).
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "results/Strength.h"

struct TestRow {
  qint64 id = 0;         // the database's; 0 before it is written
  QDateTime testedAt;    // local time, to the second
  QString operatorName;  // the settings' UserName
  QString machineName;
  int serialNumber = 0;
  QString series;
  QString marking;
  QString size;
  int areaMm2 = 0;
  QString program;  // the program and its set-up, as the console words it
  double fmaxKn = 0;
  double dmaxMm = 0;
  std::optional<double> fcMpa;  // none without an area
  std::optional<double> rateMpaPerS;
  std::optional<double> rateKnPerS;
  QString verdict;   // "соответствует", "не соответствует" or empty (not judged)
  QString standard;  // the settings' name of the standard
  QString filePath;
  QString checksum;  // SHA-256 of the file's bytes, lower-case hex

  bool operator==(const TestRow&) const = default;
};

// SHA-256 of bytes, 64 lower-case hex digits.
QString fileChecksum(QByteArrayView bytes);

// The row of a result file from its bytes: the specimen texts and the area from the header
// (the area as typed, else its stored value), Fmax and Dmax from the samples, fc, the rate
// and the verdict judged by standard, the checksum of bytes. The moment is the file's
// modification time (a file just saved: now); when the header's date says another day, that
// day at midnight. Operator, machine and program are not in the file: left empty for the
// caller. A file that cannot be taken (shorter than its header, of another format, or cut
// short of the samples it announces) gives no row and the reason in Russian in error.
std::optional<TestRow> rowFromResultFile(const QString& path, QByteArrayView bytes, StrengthStandard standard,
                                         QString* error = nullptr);

// The row as a JSON object for the queue file, and back (nullopt for an object that is not
// a row: no checksum, no valid moment).
QJsonObject rowToJson(const TestRow& row);
std::optional<TestRow> rowFromJson(const QJsonObject& json);
