// Texts in the console's files are single-byte Windows-1251: the settings, the journal,
// the result files. A character the code page lacks is written as '?', one per character
// (a surrogate pair is one); every byte reads back as some character.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

QByteArray toCp1251(const QString& text);
QString fromCp1251(QByteArrayView bytes);

}  // namespace platform
