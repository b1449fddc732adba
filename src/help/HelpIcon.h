// The viewer's window icon: an open book with a question mark.
#pragma once

#include <QIcon>

namespace help {
QIcon helpIcon();
}
