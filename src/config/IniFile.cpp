#include "config/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <string>

// SimpleIni is used header-only with single-byte strings: the Debian library is built
// for a wide-character converter this code does not need.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace config {

namespace {

constexpr char kCodePage[] = "windows-1251";

bool codePageAvailable() {
  static const bool available = [] {
    const bool ok = QStringEncoder(kCodePage).isValid() && QStringDecoder(kCodePage).isValid();
    if (!ok) qWarning("The Windows-1251 code page is missing; texts are stored as Latin-1");
    return ok;
  }();
  return available;
}

WriteRefusal writeRefusal = nullptr;

}  // namespace

QByteArray toCp1251(const QString& text) {
  if (!codePageAvailable()) return text.toLatin1();  // unmappable characters become '?'
  QStringEncoder encoder(kCodePage);
  QByteArray bytes = encoder.encode(text);
  if (!encoder.hasError()) return bytes;
  // The converter writes its own substitute byte (0x1A) for what the code page lacks;
  // the file gets a visible '?' instead, one per character (a surrogate pair is one).
  bytes.clear();
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    QStringEncoder one(kCodePage);
    const QByteArray part = one.encode(QStringView(text).mid(i, n));
    bytes += one.hasError() ? QByteArray("?") : part;
    i += n - 1;
  }
  return bytes;
}

QString fromCp1251(QByteArrayView bytes) {
  if (!codePageAvailable()) return QString::fromLatin1(bytes);
  QStringDecoder decoder(kCodePage);
  return decoder.decode(bytes);
}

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
  if (!bytes.isEmpty()) store_->ini.LoadData(bytes.data(), static_cast<size_t>(bytes.size()));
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
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool IniFile::save() {
  const QByteArray bytes = toBytes();
  QSaveFile file(path_);
  // Never fall back to writing the old file in place: that is what could truncate it.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  if (writeRefusal && writeRefusal(path_)) {
    file.cancelWriting();  // the temporary file goes with file; the old one stays whole
    return false;
  }
  return file.commit();
}

void setWriteRefusalForTesting(WriteRefusal refusal) { writeRefusal = refusal; }

}  // namespace config
