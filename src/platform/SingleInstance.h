// One console per desktop (and one help viewer): a lock keyed by the window's title.
#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace platform {

class SingleInstance {
 public:
  explicit SingleInstance(const QString& title);
  ~SingleInstance();
  // True when this process now holds the title; false when another running process does.
  bool acquire();
  QString lockPath() const { return path_; }
  // True while a running process holds the title. Looks at the lock without taking it,
  // so a holder starting at the same moment is never turned away.
  static bool heldElsewhere(const QString& title);

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
