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
  // True while a running process holds the title (this one's own hold does not count
  // unless it is through another SingleInstance object).
  static bool heldElsewhere(const QString& title);

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
