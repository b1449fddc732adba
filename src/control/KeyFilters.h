// Key filters of the numeric edits: each takes the edit's whole current text and the typed
// character and returns the character the edit should take, or QChar(0) to drop it.
// Backspace is character 8. They look at the whole text, not at the caret or selection.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

constexpr char16_t kBackspace = 8;

// Integer edits: decimal digits and backspace; a "0" is dropped when the text already
// begins with "0" (no leading zeros).
QChar integerKeyFilter(const QString& currentText, QChar key);

// The speed edit: digits and backspace, "," and "." both become "."; a "0" is dropped
// when the text begins with "0" and holds no "." yet.
QChar speedKeyFilter(const QString& currentText, QChar key);

// The scale edits of the configuration: decimal digits only (Backspace refused too); a
// "0" is dropped while the text begins with "0" ("05" can be typed, "00" cannot).
QChar scaleKeyFilter(const QString& currentText, QChar key);

// The error edits of the force linearizer: what becomes of a typed character.
enum class LinKey : uint8_t { Take, Drop, DropAndClear };
// The rules, first match wins, on the text before the key and its length n: anything but
// digits and "-" dropped (Backspace too); "0" into an empty text dropped; "-" into a
// non-empty text dropped; a text holding "-0", or beginning with "0", is cleared and the
// key dropped; a text beginning with "-" takes no key at n >= digits + 1, any other text
// none at n >= digits. digits: 5 when the force scale is above 500 kN, else 4.
LinKey linearizerKeyFilter(const QString& currentText, QChar key, int digits);
