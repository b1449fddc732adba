/*
 * Reads a result file and turns it into the command-line tool's messages, text and JSON. load does
 * the reading and, for a readable file, fills the record through ResultFile::read, keeping the
 * disk size and the announced and taken sample counts. refusal, brokenReason and partialWarning
 * judge that outcome. infoBlock and json evaluate strength from the committed samples and the
 * protocol's area. Each of them takes what load returned, so load always comes first.
 */
#include "ZqdFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cmath>

#include "chart/ProtocolPrint.h"
#include "platform/SafeFile.h"

namespace zqd {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The samples whole on disk after the header.
qint64 samplesOnDisk(const LoadedFile& f) { return (f.size - TResultHeader::kSize) / ResultFile::kSampleBytes; }

// Names both counts from the read, taken against announced, so the shortfall is visible; callers
// add the closing punctuation or the reason.
QString notFully(const LoadedFile& f) {
  return QStringLiteral("Файл %1 прочитан не полностью: загружено измерений %2 из %3")
      .arg(shown(f.path))
      .arg(f.read.taken)
      .arg(f.read.announced);
}

// JSON: a string with its escapes, a number in the shortest form that reads back the same
// (always with a decimal point), null for what is not a number.
QByteArray jsonString(const QString& text) {
  QByteArray out = "\"";
  for (const char c : text.toUtf8()) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (uchar(c) < 0x20)
          out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
          out += c;
    }
  }
  return out + '"';
}

QByteArray jsonNumber(double v) {
  // JSON has no literal for NaN or infinity, so those become null.
  if (!std::isfinite(v)) return "null";
  return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
}

QByteArray jsonBool(bool v) { return v ? "true" : "false"; }

// "name": value pairs, one a line at indent, separated by commas.
class JsonObject {
 public:
  explicit JsonObject(int indent) : pad_(indent, ' ') {}
  // A comma goes before every pair but the first, so no trailing comma appears.
  JsonObject& add(const char* name, const QByteArray& value) {
    if (!body_.isEmpty()) body_ += ",\n";
    body_ += pad_ + "  \"" + name + "\": " + value;
    return *this;
  }
  // The closing brace sits at the object's own indent and its pairs two spaces deeper. An object
  // built with indent 2 therefore lines up when it is nested as a value of the indent-0 document.
  QByteArray text() const { return "{\n" + body_ + "\n" + pad_ + "}"; }

 private:
  QByteArray pad_, body_;
};

}  // namespace

LoadedFile load(const QString& path) {
  LoadedFile f;
  f.path = path;
  QFile file(path);
  QByteArray bytes;
  // A directory is caught before opening, so it is reported with the system's "is a directory"
  // text.
  if (QFileInfo(path).isDir()) {
    f.failure = platform::fileErrorText(qt_error_string(EISDIR), true);
  } else if (!file.open(QIODevice::ReadOnly)) {
    f.failure = platform::fileErrorText(file.errorString(), true);
  } else {
    // The size is the full size on disk, although at most kMaxUsefulBytes are read. brokenReason
    // uses it to tell a cut-off file from a file with trailing bytes.
    f.size = file.size();
    bytes = file.read(ResultFile::kMaxUsefulBytes);
    if (file.error() != QFileDevice::NoError) f.failure = platform::fileErrorText(file.errorString(), true);
  }
  // A failure is wrapped in the console's message and returned before any parsing, leaving read at
  // its defaults.
  if (!f.failure.isEmpty()) {
    f.failure = QStringLiteral("Не удалось открыть файл %1: %2.").arg(shown(path), f.failure);
    return f;
  }
  f.read = ResultFile::read(bytes, *f.record);
  return f;
}

QString refusal(const LoadedFile& f) {
  if (!f.failure.isEmpty()) return f.failure;
  // Loaded falls through to the empty string: the console accepts the file, even a partial one.
  switch (f.read.outcome) {
    case ResultFile::ReadOutcome::ShortHeader:
      return QStringLiteral("Файл %1: Неверный формат файла (%2 байт, короче заголовка в %3 байт).")
          .arg(shown(f.path))
          .arg(f.size)
          .arg(TResultHeader::kSize);
    case ResultFile::ReadOutcome::WrongFormat:
      return QStringLiteral("Файл %1: Неверный формат файла (в заголовке не та метка формата).").arg(shown(f.path));
    case ResultFile::ReadOutcome::Loaded:
      break;
  }
  return QString();
}

QString brokenReason(const LoadedFile& f) {
  const QString refused = refusal(f);
  if (!refused.isEmpty()) return refused;
  // Counts the whole samples after the header and the leftover bytes. With two and a half samples'
  // worth of bytes, whole is 2 and cut is half a sample's bytes.
  const qint64 whole = samplesOnDisk(f);
  const qint64 cut = (f.size - TResultHeader::kSize) % ResultFile::kSampleBytes;
  if (f.read.partial()) {
    // A partial read with at least kMaxSamples whole samples on disk was stopped by the record's
    // capacity, not by the end of the file.
    if (whole >= TTestRecord::kMaxSamples)
      return notFully(f) + QStringLiteral(" (запись вмещает не более %1).").arg(TTestRecord::kMaxSamples);
    return notFully(f) +
           (cut != 0 ? QStringLiteral(" (файл обрывается посреди измерения).") : QStringLiteral(" (файл обрывается)."));
  }
  // Reached only when every announced sample was taken, so any positive remainder is bytes beyond
  // the announced samples.
  const qint64 extra = f.size - TResultHeader::kSize - qint64(f.read.announced) * ResultFile::kSampleBytes;
  if (extra > 0)
    return QStringLiteral("Файл %1: после %2 измерений лишние байты (%3).")
        .arg(shown(f.path))
        .arg(f.read.announced)
        .arg(extra);
  return QString();
}

QString partialWarning(const LoadedFile& f) { return f.read.partial() ? notFully(f) + u'.' : QString(); }

QString infoBlock(const LoadedFile& f, StrengthStandard standard) {
  const TResultHeader& h = f.read.header;
  const TTestRecord& r = *f.record;
  // Only the committed samples, 0..sampleCount-1, and the area the protocol uses go into the
  // evaluation.
  const StrengthResult s = evaluateStrength(r.timeMs, r.forceN, r.sampleCount, protocolAreaMm2(h), standard);
  QString out;
  const auto line = [&out](const QString& name, const QString& value) {
    // The name and its colon are padded to 12 columns so that the values line up.
    out += QStringLiteral("  ") + (name + u':').leftJustified(12) + u' ' + value + u'\n';
  };
  out += QStringLiteral("Файл %1\n").arg(shown(f.path));
  line(QStringLiteral("Дата"), h.dateText());
  line(QStringLiteral("Серия"), h.seriesText());
  line(QStringLiteral("Маркировка"), h.markingText());
  line(QStringLiteral("Размеры"), h.sizeText());
  line(QStringLiteral("Площадь"),
       QStringLiteral("«%1», в заголовке числом %2 мм²").arg(h.areaText()).arg(h.areaValue()));
  line(QStringLiteral("Шкалы"),
       QStringLiteral("нагрузка %1 кН, перемещение %2 мм").arg(h.forceScale()).arg(h.lengthScale()));
  line(QStringLiteral("Измерений"),
       f.read.partial()
           ? QStringLiteral("%1 из заявленных %2 (файл прочитан не полностью)").arg(f.read.taken).arg(f.read.announced)
           : QString::number(f.read.taken));
  line(QStringLiteral("Fmax"), QString::asprintf("%.3f ", r.forceMax) + QStringLiteral("кН"));
  line(QStringLiteral("Dmax"), QString::asprintf("%.2f ", r.deformAtMax) + QStringLiteral("мм"));
  // hasStrength is false when the area is below 1 mm², and then fc is replaced by the reason.
  line(QStringLiteral("fc"), s.hasStrength ? QString::asprintf("%.3f ", s.fcMpa) + QStringLiteral("МПа")
                                           : QStringLiteral("— (площадь не задана)"));
  line(QStringLiteral("Стандарт"), strengthStandardName(standard));
  line(QStringLiteral("Оценка"), strengthReport(s, standard));
  return out;
}

QByteArray json(const LoadedFile& f, StrengthStandard standard) {
  const TResultHeader& h = f.read.header;
  const TTestRecord& r = *f.record;
  const int area = protocolAreaMm2(h);
  const StrengthResult s = evaluateStrength(r.timeMs, r.forceN, r.sampleCount, area, standard);

  JsonObject header(2);
  // sample_count is the header's announced count. The number actually taken is samples_read in the
  // outer object.
  header.add("date", jsonString(h.dateText()))
      .add("series", jsonString(h.seriesText()))
      .add("marking", jsonString(h.markingText()))
      .add("size", jsonString(h.sizeText()))
      .add("area_text", jsonString(h.areaText()))
      .add("area_value", QByteArray::number(h.areaValue()))
      .add("length_scale_mm", QByteArray::number(h.lengthScale()))
      .add("force_scale_kn", QByteArray::number(h.forceScale()))
      .add("sample_count", QByteArray::number(f.read.announced));

  JsonObject results(2);
  // The MPa/s rate is 0 without an area, so it is null unless both a rate and a strength exist.
  results.add("fmax_kn", jsonNumber(r.forceMax))
      .add("dmax_mm", jsonNumber(r.deformAtMax))
      .add("area_mm2", QByteArray::number(area))
      .add("fc_mpa", s.hasStrength ? jsonNumber(s.fcMpa) : "null")
      .add("standard", jsonString(strengthStandardName(standard)))
      .add("rate_mpa_per_s", s.hasRate && s.hasStrength ? jsonNumber(s.rateMpaPerS) : "null")
      .add("rate_kn_per_s", s.hasRate ? jsonNumber(s.rateKnPerS) : "null")
      .add("constancy_pct", s.hasRate ? jsonNumber(s.constancyPct) : "null")
      .add("initial_load_pct", s.hasRate ? jsonNumber(s.initialLoadPct) : "null")
      .add("verdict", s.judged ? jsonString(strengthVerdict(s)) : "null")
      .add("report", jsonString(strengthReport(s, standard)));

  QByteArray samples = "[";
  // Reserves about 24 bytes a row for three numbers and their separators, to limit reallocation on
  // large records.
  samples.reserve(qsizetype(r.sampleCount) * 24 + 8);
  for (int32_t i = 0; i < r.sampleCount; ++i) {
    samples += i == 0 ? "\n    [" : ",\n    [";
    samples += QByteArray::number(r.timeMs[i]) + ", " + QByteArray::number(r.deformUm[i]) + ", " +
               QByteArray::number(r.forceN[i]) + ']';
  }
  // An empty record gives "[]" on one line; otherwise the bracket closes on its own indented line.
  samples += r.sampleCount > 0 ? "\n  ]" : "]";

  JsonObject doc(0);
  // The nested objects and the sample array are inserted as ready JSON text; add does no escaping
  // of values.
  doc.add("file", jsonString(f.path))
      .add("header", header.text())
      .add("samples_read", QByteArray::number(f.read.taken))
      .add("partial", jsonBool(f.read.partial()))
      .add("results", results.text())
      .add("sample_columns", R"(["time_ms", "deformation_um", "force_n"])")
      .add("samples", samples);
  return doc.text() + '\n';
}

}  // namespace zqd
