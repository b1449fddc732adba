// The console's INI files: single-byte Windows-1251 texts, "KEY=value" lines, key
// order, comments, foreign keys and foreign sections kept as they stand.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Cp1251.h"

namespace config {

// Texts in the settings file are Windows-1251 (the platform's codec).
using platform::fromCp1251;
using platform::toCp1251;

// An integer as the settings file has always held it: an optional sign, then decimal
// digits, or hexadecimal digits after "0x" or "$" (at most 8, read as a 32-bit
// pattern). Surrounding blanks are allowed. Anything else, the empty text and a
// decimal value outside 32 bits included, is not an integer.
std::optional<int32_t> parseIniInteger(QByteArrayView text);

// The low 16 bits of a value, as the record's 16-bit fields keep it (70000 -> 4464).
constexpr int16_t lowWord(int32_t value) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// One INI file in memory. Reads and writes touch only the keys named; everything
// else read from the file is written back where it stood. Lines are read with LF, CR LF
// or CR endings and written with LF. Section and key names match without regard to
// case. The file is read line by line: a line that is not a well-formed header, key or
// comment is kept as it stands and not read (nor are the lines under a header without
// its "]", with an empty name or repeated), of two equal keys the first is read, and NUL
// bytes are dropped from their line. Not thread-safe: each instance belongs to one thread.
class IniFile {
 public:
  explicit IniFile(QString path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const QString& path() const { return path_; }

  // Replaces the contents with the file's. False when the file cannot be read; the
  // contents are then empty.
  bool load();
  // Replaces the contents with the given bytes of an INI file.
  void loadBytes(QByteArrayView bytes);

  bool hasKey(const char* section, const char* key) const;
  // The raw bytes of a value; empty when the key is missing.
  QByteArray readBytes(const char* section, const char* key) const;
  // A text; the default only when the key is missing (an empty value stays empty).
  QString readString(const char* section, const char* key, const QString& fallback) const;
  // An integer; the default when the key is missing or its value is not an integer.
  int32_t readInteger(const char* section, const char* key, int32_t fallback) const;
  // A flag: any integer but 0 is on; the default as for readInteger.
  bool readBool(const char* section, const char* key, bool fallback) const;

  // Line breaks in a text become spaces: a value is one line, and a break would
  // otherwise start a key of its own in the file.
  void writeString(const char* section, const char* key, const QString& value);
  void writeInteger(const char* section, const char* key, int32_t value);
  void writeBool(const char* section, const char* key, bool value);

  // The file as it would be written.
  QByteArray toBytes() const;
  // Writes the file through platform::writeFileSafely: the old file survives any
  // failure whole, with its permissions. False when the platform refused the write.
  bool save();

 private:
  struct Store;
  QString path_;
  std::unique_ptr<Store> store_;
};

}  // namespace config
