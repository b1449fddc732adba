#include "config/IniFile.h"

#include <QFile>
#include <set>
#include <string>

#include "platform/SafeFile.h"

// SimpleIni is used header-only with single-byte strings: the Debian library is built
// for a wide-character converter this code does not need.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace config {

namespace {

// ---- Lines SimpleIni would lose, and how they get through it whole.
//
// SimpleIni reads a C string with a loose grammar: a NUL byte ends the file for it, an
// unclosed "[" header runs on into the next line (and comes back one line longer at
// every save), and what it cannot place is gone when the file is written back: lines
// without "=" or with an empty key, the first of two equal keys, text after a header's
// "]", comments after the last key, a repeated section's comments. So the bytes are cut
// into lines here first, and each line is judged as a line. A line SimpleIni would not
// keep whole reaches it as a comment that carries the line, and the writer puts the
// line back as it stood. Such a line is also not read: a key under a broken or repeated
// header is not taken for a key of the section before it, and of two equal keys the
// first counts.

// Starts a comment that carries a line: "R" a line kept as text, "H" a header with text
// after its "]" (read as the header, written back as the line).
constexpr char kCarried[] = ";\x01";
constexpr char kCarriedLine = 'R';
constexpr char kCarriedHeader = 'H';
// A section added after trailing comments so that SimpleIni keeps them (as its
// comment); never written. The sections the writer adds come after it.
constexpr char kEndMark[] = "[\x01]";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(QByteArrayView text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.sliced(begin, end - begin).toByteArray();
}

// The file's lines without their ends (LF, CR LF or a lone CR), NUL bytes dropped and a
// UTF-8 byte order mark, which no Windows-1251 file means, taken off.
QList<QByteArray> splitLines(QByteArrayView bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  QList<QByteArray> lines;
  QByteArray line;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.append(line);
      line.clear();
    } else if (c != '\0') {
      line += c;
    }
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

// The file as SimpleIni is to read it: every line one it keeps whole.
QByteArray prepareForReader(QByteArrayView bytes) {
  std::set<QByteArray> sections;  // lower case, as SimpleIni matches them
  std::set<QByteArray> keys;      // "section\nkey", lower case
  QByteArray section;             // the one the lines belong to
  bool readable = true;           // false below a broken or repeated header
  bool trailingComment = false;
  QByteArray out;
  const auto carry = [&](char kind, const QByteArray& line) {
    out += kCarried;
    out += kind;
    out += line + '\n';
  };
  for (const QByteArray& line : splitLines(bytes)) {
    const QByteArray text = trimBlanks(line);
    if (text.isEmpty()) {
      out += '\n';
      continue;
    }
    trailingComment = true;
    if (text.contains('\x01')) {
      carry(kCarriedLine, line);  // could be taken for one of the marks on the way back
    } else if (text.startsWith(';') || text.startsWith('#')) {
      out += line + '\n';
    } else if (text.startsWith('[')) {
      const qsizetype close = text.indexOf(']');
      const QByteArray name = close < 0 ? QByteArray() : trimBlanks(text.sliced(1, close - 1));
      readable = !name.isEmpty() && sections.insert(name.toLower()).second;
      if (!readable) {
        carry(kCarriedLine, line);
        continue;
      }
      section = name.toLower();
      if (!trimBlanks(text.sliced(close + 1)).isEmpty()) carry(kCarriedHeader, line);
      out += '[' + name + "]\n";
      trailingComment = false;
    } else {
      const qsizetype eq = text.indexOf('=');
      const QByteArray key = eq < 0 ? QByteArray() : trimBlanks(text.first(eq));
      if (!readable || key.isEmpty() || !keys.insert(section + '\n' + key.toLower()).second) {
        carry(kCarriedLine, line);
        continue;
      }
      out += line + '\n';
      trailingComment = false;
    }
  }
  if (trailingComment) out += QByteArray(kEndMark) + '\n';
  return out;
}

// What SimpleIni wrote, with the carried lines put back.
QByteArray restoreCarried(QByteArrayView written) {
  QByteArray out;
  bool headerToDrop = false;
  bool afterEndMark = false;
  for (const QByteArray& line : splitLines(written)) {
    if (afterEndMark && line.isEmpty()) continue;  // SimpleIni's space before a section
    afterEndMark = false;
    if (headerToDrop) {
      // SimpleIni writes a section's comment right before its header, or the file's
      // comment and two empty lines before the first one.
      if (line.isEmpty()) continue;
      headerToDrop = false;
      if (line.startsWith('[')) continue;
    }
    if (line.startsWith(kCarried) && line.size() > 2) {
      headerToDrop = line[2] == kCarriedHeader;
      out += line.sliced(3) + '\n';
    } else if (line == kEndMark) {
      afterEndMark = true;
    } else {
      out += line + '\n';
    }
  }
  // Empty lines SimpleIni put before the end mark.
  while (out.endsWith("\n\n")) out.chop(1);
  return out;
}

}  // namespace

std::optional<int32_t> parseIniInteger(QByteArrayView text) {
  text = text.trimmed();
  bool negative = false;
  if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text = text.sliced(1);
  }
  int base = 10;
  if (text.startsWith('$')) {
    base = 16;
    text = text.sliced(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text = text.sliced(2);
  }
  if (text.isEmpty()) return std::nullopt;
  uint64_t value = 0;
  for (char ch : text) {
    int digit;
    if (ch >= '0' && ch <= '9')
      digit = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f')
      digit = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F')
      digit = ch - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) return std::nullopt;  // also stops the sum from overflowing
  }
  if (base == 16) {
    // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
    const uint32_t pattern = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  if (negative) {
    if (value > 0x80000000ull) return std::nullopt;
    return static_cast<int32_t>(-static_cast<int64_t>(value));
  }
  if (value > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<int32_t>(value);
}

struct IniFile::Store {
  Store() {
    ini.SetUnicode(false);
    ini.SetSpaces(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
  }
  CSimpleIniA ini;
};

IniFile::IniFile(QString path) : path_(std::move(path)), store_(std::make_unique<Store>()) {}

IniFile::~IniFile() = default;

bool IniFile::load() {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    loadBytes({});
    return false;
  }
  const QByteArray bytes = file.readAll();
  const bool ok = file.error() == QFileDevice::NoError;
  loadBytes(ok ? QByteArrayView(bytes) : QByteArrayView());
  return ok;
}

void IniFile::loadBytes(QByteArrayView bytes) {
  store_->ini.Reset();
  const QByteArray prepared = prepareForReader(bytes);
  if (!prepared.isEmpty()) store_->ini.LoadData(prepared.constData(), static_cast<size_t>(prepared.size()));
}

bool IniFile::hasKey(const char* section, const char* key) const {
  return store_->ini.GetValue(section, key, nullptr) != nullptr;
}

QByteArray IniFile::readBytes(const char* section, const char* key) const {
  return QByteArray(store_->ini.GetValue(section, key, ""));
}

QString IniFile::readString(const char* section, const char* key, const QString& fallback) const {
  const char* value = store_->ini.GetValue(section, key, nullptr);
  return value ? fromCp1251(value) : fallback;
}

int32_t IniFile::readInteger(const char* section, const char* key, int32_t fallback) const {
  const char* value = store_->ini.GetValue(section, key, nullptr);
  if (!value) return fallback;
  return parseIniInteger(value).value_or(fallback);
}

bool IniFile::readBool(const char* section, const char* key, bool fallback) const {
  return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const char* section, const char* key, const QString& value) {
  QByteArray bytes = toCp1251(value);
  bytes.replace('\r', ' ').replace('\n', ' ');
  store_->ini.SetValue(section, key, bytes.constData());
}

void IniFile::writeInteger(const char* section, const char* key, int32_t value) {
  store_->ini.SetValue(section, key, QByteArray::number(value).constData());
}

void IniFile::writeBool(const char* section, const char* key, bool value) {
  store_->ini.SetValue(section, key, value ? "1" : "0");
}

QByteArray IniFile::toBytes() const {
  std::string text;
  store_->ini.Save(text);
  return restoreCarried(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

bool IniFile::save() { return platform::writeFileSafely(path_, toBytes()); }

}  // namespace config
