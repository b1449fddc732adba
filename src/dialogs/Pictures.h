// The pictures of the dialogs' buttons, drawn here rather than loaded from files.
#pragma once

#include <QIcon>

namespace dialogs {
// A green tick: accept.
QIcon acceptPicture();
// A red cross: cancel.
QIcon cancelPicture();
}  // namespace dialogs
