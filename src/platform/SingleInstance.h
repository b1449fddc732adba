// One console per desktop: a lock keyed by the application title.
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

 private:
  QString path_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace platform
