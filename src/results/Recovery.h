// The recovery file of the test being recorded: every committed sample of the record goes
// to "DBCustom/recovery.zqd" as it is committed, in the result file's own layout, so a
// test survives a crash of the console or a power cut. The header's sample count follows
// every append, so the file always reads as a complete result of the samples it announces;
// the spare text of the header holds the time recording began ("hh:mm:ss").
//
// Appends are plain writes from the user-interface thread (the kernel holds them even if
// the process is killed); a thread of the writer's own puts them on the disk once a second
// (fdatasync), so a power cut loses at most the last second and the user-interface thread
// never waits for the disk.
#pragma once

#include <QDateTime>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "results/ResultFile.h"

class TTestRecord;

namespace Recovery {

// The recovery file in the application folder.
QString filePath();

// A recovery file found at start: when its test began and what it holds.
struct Pending {
  QString path;
  QDateTime started;  // the header's date and the recording's start time
  QString series;
  uint32_t samples = 0;
};

// The file left at path, if there is one with at least a header; otherwise none.
std::optional<Pending> pending(const QString& path = filePath());

// "Восстановить незаписанное испытание от 12.12.2026 14:05 (серия …, 1234 точек)?"
QString offerText(const Pending& p);

// Moves the file at path into "DBCustom/Unsaved" under a name of its start time that
// exists nowhere yet; never deletes it. Returns the new path, or empty with the reason.
QString moveToUnsaved(const QString& path, QString* reason);

}  // namespace Recovery

class RecoveryWriter {
 public:
  RecoveryWriter() = default;
  ~RecoveryWriter();
  RecoveryWriter(const RecoveryWriter&) = delete;
  RecoveryWriter& operator=(const RecoveryWriter&) = delete;

  // Creates (or replaces) the file at path with header (its count set to 0) and the
  // recording's start time; false with the reason when it cannot be written.
  bool begin(const QString& path, const TResultHeader& header, const QDateTime& started, QString* reason);
  // Appends the committed samples of record not yet written and updates the count. On a
  // failed write the writer stops (the test goes on) and returns false with the reason,
  // once; afterwards it does nothing.
  bool append(const TTestRecord& record, QString* reason);
  // The file stays as it is; the writer lets it go (its last appends put on the disk).
  void finish();
  // finish(), then the file is removed.
  void discard();

  bool active() const { return fd_ >= 0; }
  const QString& path() const { return path_; }
  int32_t written() const { return written_; }

 private:
  void syncLoop();

  int fd_ = -1;
  QString path_;
  int32_t written_ = 0;
  std::thread sync_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool dirty_ = false;
};
