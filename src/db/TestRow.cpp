/*
 * Turns a result file's bytes into a TestRow, and moves a TestRow into and out of the queue's
 * JSON. rowFromResultFile reads the record through ResultFile::read and refuses short, foreign or
 * cut files. It then fills the row from the header, the record's maxima and evaluateStrength,
 * keyed by the SHA-256 of the bytes. rowToJson and rowFromJson share key names and kMomentFormat;
 * id is never written, so a row read back has id 0.
 */
#include "db/TestRow.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonValue>
#include <memory>

#include "results/ResultFile.h"
#include "results/TTestRecord.h"

QString fileChecksum(QByteArrayView bytes) {
  // toHex gives lower-case digits, so the same bytes always give the same 64-character text.
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

namespace {

// The area the operator typed (the header keeps it as text); its stored 16-bit value where
// the text is empty or not a number.
int headerArea(const TResultHeader& header) {
  bool ok = false;
  const int typed = header.areaText().trimmed().toInt(&ok);
  // Typed text wins only when it parses and is positive: "150" gives 150, while "", "abc" or "0"
  // fall back to areaValue.
  return ok && typed > 0 ? typed : int(header.areaValue());
}

QDateTime testMoment(const QString& path, const TResultHeader& header) {
  const QFileInfo info(path);
  const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
  const QDate saved = QDate::fromString(header.dateText().trimmed(), QStringLiteral("dd.MM.yyyy"));
  QDateTime moment;
  // The file time is kept unless the header names a different day. Then that day at 00:00:00 is
  // used, and with neither a file time nor a header date, the current time. Example: a header
  // dated one day before the modification gives that earlier day at midnight.
  if (modified.isValid() && (!saved.isValid() || saved == modified.date()))
    moment = modified;
  else if (saved.isValid())
    moment = saved.startOfDay();
  else
    moment = QDateTime::currentDateTime();
  const QTime t = moment.time();
  // Milliseconds are dropped, so nothing is lost when the moment goes through kMomentFormat, which
  // keeps only seconds.
  moment.setTime(QTime(t.hour(), t.minute(), t.second()));
  return moment;
}

// A missing value is written as JSON null, and only a JSON number reads back as a value.
QJsonValue optionalJson(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
std::optional<double> optionalFrom(const QJsonValue& v) {
  return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

const QString kMomentFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

}  // namespace

std::optional<TestRow> rowFromResultFile(const QString& path, QByteArrayView bytes, StrengthStandard standard,
                                         QString* error) {
  auto fail = [&](const QString& reason) -> std::optional<TestRow> {
    if (error) *error = reason;
    return std::nullopt;
  };
  // The record is about 384 KiB: never on the stack.
  auto record = std::make_unique<TTestRecord>();
  // The record is freed by the unique_ptr on every return, the early failures included.
  const ResultFile::ReadResult r = ResultFile::read(bytes, *record);
  if (r.outcome == ResultFile::ReadOutcome::ShortHeader)
    return fail(QStringLiteral("файл короче заголовка (%1 байт из %2)").arg(bytes.size()).arg(TResultHeader::kSize));
  if (r.outcome == ResultFile::ReadOutcome::WrongFormat) return fail(QStringLiteral("неверный формат файла"));
  // partial(): fewer samples taken than the header announces, as the message reports.
  if (r.partial())
    return fail(QStringLiteral("файл обрезан: измерений %1 из %2 заявленных").arg(r.taken).arg(r.announced));

  TestRow row;
  row.testedAt = testMoment(path, r.header);
  row.series = r.header.seriesText();
  row.marking = r.header.markingText();
  row.size = r.header.sizeText();
  row.areaMm2 = headerArea(r.header);
  row.fmaxKn = record->forceMax;
  row.dmaxMm = record->deformAtMax;
  const StrengthResult s = evaluateStrength(record->timeMs, record->forceN, record->sampleCount, row.areaMm2, standard);
  // fcMpa is set only with a strength; the MPa rate needs both flags, the kN rate only its own.
  if (s.hasStrength) row.fcMpa = s.fcMpa;
  if (s.hasRate) {
    row.rateKnPerS = s.rateKnPerS;
    if (s.hasStrength) row.rateMpaPerS = s.rateMpaPerS;
  }
  row.verdict = strengthVerdict(s);
  row.standard = strengthStandardName(standard);
  row.filePath = path;
  // The checksum covers the bytes passed in, not whatever is now on disk at path.
  row.checksum = fileChecksum(bytes);
  return row;
}

QJsonObject rowToJson(const TestRow& row) {
  QJsonObject o;
  o[QStringLiteral("testedAt")] = row.testedAt.toString(kMomentFormat);
  o[QStringLiteral("operator")] = row.operatorName;
  o[QStringLiteral("machine")] = row.machineName;
  o[QStringLiteral("serialNumber")] = row.serialNumber;
  o[QStringLiteral("series")] = row.series;
  o[QStringLiteral("marking")] = row.marking;
  o[QStringLiteral("size")] = row.size;
  o[QStringLiteral("areaMm2")] = row.areaMm2;
  o[QStringLiteral("program")] = row.program;
  o[QStringLiteral("fmaxKn")] = row.fmaxKn;
  o[QStringLiteral("dmaxMm")] = row.dmaxMm;
  o[QStringLiteral("fcMpa")] = optionalJson(row.fcMpa);
  o[QStringLiteral("rateMpaPerS")] = optionalJson(row.rateMpaPerS);
  o[QStringLiteral("rateKnPerS")] = optionalJson(row.rateKnPerS);
  o[QStringLiteral("verdict")] = row.verdict;
  o[QStringLiteral("standard")] = row.standard;
  o[QStringLiteral("filePath")] = row.filePath;
  o[QStringLiteral("checksum")] = row.checksum;
  return o;
}

std::optional<TestRow> rowFromJson(const QJsonObject& o) {
  TestRow row;
  row.testedAt = QDateTime::fromString(o.value(QStringLiteral("testedAt")).toString(), kMomentFormat);
  row.checksum = o.value(QStringLiteral("checksum")).toString();
  // A row is accepted only with a parsable moment and a non-empty checksum; other absent fields
  // default to empty or 0.
  if (!row.testedAt.isValid() || row.checksum.isEmpty()) return std::nullopt;
  row.operatorName = o.value(QStringLiteral("operator")).toString();
  row.machineName = o.value(QStringLiteral("machine")).toString();
  row.serialNumber = o.value(QStringLiteral("serialNumber")).toInt();
  row.series = o.value(QStringLiteral("series")).toString();
  row.marking = o.value(QStringLiteral("marking")).toString();
  row.size = o.value(QStringLiteral("size")).toString();
  row.areaMm2 = o.value(QStringLiteral("areaMm2")).toInt();
  row.program = o.value(QStringLiteral("program")).toString();
  row.fmaxKn = o.value(QStringLiteral("fmaxKn")).toDouble();
  row.dmaxMm = o.value(QStringLiteral("dmaxMm")).toDouble();
  row.fcMpa = optionalFrom(o.value(QStringLiteral("fcMpa")));
  row.rateMpaPerS = optionalFrom(o.value(QStringLiteral("rateMpaPerS")));
  row.rateKnPerS = optionalFrom(o.value(QStringLiteral("rateKnPerS")));
  row.verdict = o.value(QStringLiteral("verdict")).toString();
  row.standard = o.value(QStringLiteral("standard")).toString();
  row.filePath = o.value(QStringLiteral("filePath")).toString();
  return row;
}
