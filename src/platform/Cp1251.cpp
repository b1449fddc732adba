#include "platform/Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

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

}  // namespace

QByteArray toCp1251(const QString& text) {
  if (!codePageAvailable()) return text.toLatin1();  // unmappable characters become '?'
  QStringEncoder encoder(kCodePage);
  QByteArray bytes = encoder.encode(text);
  if (!encoder.hasError()) return bytes;
  // The converter writes its own substitute byte (0x1A) for what the code page lacks;
  // the file gets a visible '?' instead.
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

}  // namespace platform
