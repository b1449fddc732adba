// Key filters of the numeric edits: each takes the edit's whole current text and the typed
// character and returns the character the edit should take, or QChar(0) to drop it.
// Backspace is character 8. They look at the whole text, not at the caret or selection.
#pragma once

#include <QChar>
#include <QString>

constexpr char16_t kBackspace = 8;

// Integer edits: decimal digits and backspace; a "0" is dropped when the text already
// begins with "0" (no leading zeros).
QChar integerKeyFilter(const QString& currentText, QChar key);

// The speed edit: digits and backspace, "," and "." both become "."; a "0" is dropped
// when the text begins with "0" and holds no "." yet.
QChar speedKeyFilter(const QString& currentText, QChar key);
