/*
 * Keeps the recovery file of the running test and deals with one left by an earlier run.
 * RecoveryWriter::begin writes the header with a zero count and the start time in the spare field.
 * append adds samples in batches and then rewrites the count. A thread started by begin flushes
 * the file whenever append has marked it dirty; finish stops and joins that thread before closing
 * the descriptor both of them use. At start-up, pending reads what a left file holds, offerText
 * words it for the operator, and moveToUnsaved puts it aside.
 */
#include "results/Recovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "results/TTestRecord.h"

namespace {

constexpr int kCountOffset = 44;
constexpr int kSpareOffset = 82, kSpareSize = 16;

QString errnoText(int error) { return qt_error_string(error); }

// Writes bytes at offset (at the end with offset < 0); false with the error number.
bool writeAll(int fd, const char* bytes, size_t n, off_t offset, int* error) {
  if (platform::writeAll(fd, bytes, qsizetype(n), offset)) return true;
  *error = errno;
  return false;
}

}  // namespace

QString Recovery::filePath() { return platform::appHomeDir() + QStringLiteral("DBCustom/recovery.zqd"); }

std::optional<Recovery::Pending> Recovery::pending(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = f.read(TResultHeader::kSize);
  if (head.size() < TResultHeader::kSize) return std::nullopt;
  TResultHeader h;
  std::copy_n(reinterpret_cast<const uint8_t*>(head.constData()), TResultHeader::kSize, h.bytes.begin());
  Pending p;
  p.path = path;
  p.series = h.seriesText();
  // The samples the file holds: what the header announces, as far as the file reaches.
  const qint64 present = (f.size() - TResultHeader::kSize) / ResultFile::kSampleBytes;
  // Example: a header announcing 500 samples in a file of 120 + 12·300 + 5 bytes gives 300; the
  // five trailing bytes make no sample.
  p.samples = uint32_t(std::min<qint64>(h.sampleCount(), std::min<qint64>(present, TTestRecord::kMaxSamples)));
  const char* spare = reinterpret_cast<const char*>(h.bytes.data()) + kSpareOffset;
  const QString time = QString::fromLatin1(spare, qsizetype(qstrnlen(spare, kSpareSize)));
  p.started = QDateTime(QDate::fromString(h.dateText(), QStringLiteral("dd.MM.yyyy")),
                        QTime::fromString(time, QStringLiteral("hh:mm:ss")));
  // A date or time that does not parse leaves the moment invalid, and then the file's modification
  // time is used.
  if (!p.started.isValid()) p.started = QFileInfo(f).lastModified();
  return p;
}

QString Recovery::offerText(const Pending& p) {
  return QStringLiteral("Восстановить незаписанное испытание от %1 (серия %2, %3 точек)?")
      .arg(p.started.toString(QStringLiteral("dd.MM.yyyy hh:mm")), p.series)
      .arg(p.samples);
}

QString Recovery::moveToUnsaved(const QString& path, QString* reason) {
  const QString dir = QFileInfo(path).absolutePath() + QStringLiteral("/Unsaved/");
  if (!QDir().mkpath(dir)) {
    *reason = QStringLiteral("папка не создаётся");
    return QString();
  }
  const std::optional<Pending> p = pending(path);
  const QDateTime when = p ? p->started : QFileInfo(path).lastModified();
  const QString stem = QStringLiteral("recovery_") + when.toString(QStringLiteral("yyyy-MM-dd_hhmmss"));
  QString target = dir + stem + QStringLiteral(".zqd");
  // The name is tried as recovery_<time>.zqd first, then with _2, _3 and so on until a name that
  // does not exist turns up.
  for (int n = 2; QFileInfo::exists(target); ++n) target = dir + stem + QStringLiteral("_%1.zqd").arg(n);
  // A rename within one file system: the file is either here or there, never lost.
  if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
    *reason = errnoText(errno);
    return QString();
  }
  return target;
}

RecoveryWriter::~RecoveryWriter() { finish(); }

bool RecoveryWriter::begin(const QString& path, const TResultHeader& header, const QDateTime& started,
                           QString* reason) {
  finish();
  QDir().mkpath(QFileInfo(path).absolutePath());  // a failure shows in the open
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *reason = errnoText(errno);
    return false;
  }
  TResultHeader h = header;
  // The count is zero until the first append, so a crash right after begin leaves a file that
  // announces no samples.
  std::fill_n(h.bytes.begin() + kCountOffset, 4, uint8_t(0));
  std::fill_n(h.bytes.begin() + kSpareOffset, kSpareSize, uint8_t(0));
  const QByteArray time = started.toString(QStringLiteral("hh:mm:ss")).toLatin1();
  // At most 15 bytes are copied, so the spare field keeps a terminating zero; "hh:mm:ss" takes 8.
  std::copy_n(time.constData(), std::min<qsizetype>(time.size(), kSpareSize - 1), h.bytes.begin() + kSpareOffset);
  int error = 0;
  if (!writeAll(fd, reinterpret_cast<const char*>(h.bytes.data()), h.bytes.size(), -1, &error)) {
    ::close(fd);
    *reason = errnoText(error);
    return false;
  }
  fd_ = fd;
  path_ = path;
  written_ = 0;
  stop_ = false;
  dirty_ = true;
  // The thread is started last, so every field it reads is set before it exists.
  sync_ = std::thread([this] { syncLoop(); });
  return true;
}

bool RecoveryWriter::append(const TTestRecord& record, QString* reason) {
  if (fd_ < 0) return true;
  const int32_t count = std::min(record.sampleCount, TTestRecord::kMaxSamples);
  if (count <= written_) return true;
  // The samples as the result file lays them out, in one write.
  char bytes[64 * ResultFile::kSampleBytes];
  int error = 0;
  // Batches of at most 64 samples (768 bytes). Example: written_ 100 and count 230 give writes of
  // 64, 64 and 2 samples. written_ moves only past a batch that was written whole.
  for (int32_t from = written_; from < count;) {
    const int32_t n = std::min<int32_t>(count - from, 64);
    char* p = bytes;
    for (int32_t i = from; i < from + n; ++i) {
      const uint32_t v[3] = {uint32_t(record.deformUm[i]), uint32_t(record.forceN[i]), record.timeMs[i]};
      for (uint32_t x : v)
        for (int b = 0; b < 4; ++b) *p++ = char((x >> (8 * b)) & 0xff);
    }
    if (!writeAll(fd_, bytes, size_t(p - bytes), -1, &error)) break;
    from += n;
    written_ = from;
  }
  // The count is written after the samples it covers, so the header never announces a sample the
  // file does not yet hold.
  if (error == 0) {
    const uint32_t c = uint32_t(written_);
    const char le[4] = {char(c & 0xff), char((c >> 8) & 0xff), char((c >> 16) & 0xff), char((c >> 24) & 0xff)};
    writeAll(fd_, le, 4, kCountOffset, &error);
  }
  if (error != 0) {
    *reason = errnoText(error);
    finish();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dirty_ = true;
  }
  return true;
}

void RecoveryWriter::syncLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
    // stop_ is read before the flush. A stop that comes during the flush is seen on the next pass,
    // which returns at once after its own flush.
    const bool last = stop_;
    if (dirty_) {
      dirty_ = false;
      // The lock is released during fdatasync so that append, setting dirty_, never waits for the
      // disk.
      lock.unlock();
      ::fdatasync(fd_);
      lock.lock();
    }
    if (last) return;
  }
}

void RecoveryWriter::finish() {
  if (fd_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  sync_.join();  // its last pass puts the last appends on the disk
  ::close(fd_);
  fd_ = -1;
}

void RecoveryWriter::discard() {
  finish();
  if (!path_.isEmpty()) QFile::remove(path_);
  path_.clear();
}
