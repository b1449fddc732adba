// Runs ostrak-sim on a pseudo-terminal behind a symbolic link for a test, and talks
// to it through its command channel.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class SimProcess {
 public:
  // Starts the simulator with extra options; link() is the path to give OSTRAK_COM1.
  bool start(const QStringList& options = {}) {
    QString exe = QString::fromLocal8Bit(qgetenv("OSTRAK_SIM"));
    if (exe.isEmpty() || !QFileInfo::exists(exe))
      exe = QCoreApplication::applicationDirPath() + QStringLiteral("/ostrak-sim");
    link_ = dir_.filePath(QStringLiteral("COM1"));
    proc_.setProgram(exe);
    proc_.setArguments(QStringList{QStringLiteral("--link"), link_} + options);
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    proc_.start();
    if (!proc_.waitForStarted(5000)) return false;
    return waitForOutput(QStringLiteral("ready"), 5000);
  }
  ~SimProcess() { stop(); }

  void stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(3000)) proc_.kill();
    proc_.waitForFinished(1000);
  }

  // Sends one command line ("force 100", "release", "break", "silent on", "hangup 500")
  // and waits for its "ok".
  bool command(const QString& line, int timeoutMs = 3000) {
    proc_.write((line + QLatin1Char('\n')).toUtf8());
    return waitForOutput(QStringLiteral("ok ") + line.section(QLatin1Char(' '), 0, 0), timeoutMs);
  }

  // Waits, letting events run, until the simulator printed a line starting with prefix.
  bool waitForOutput(const QString& prefix, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      proc_.waitForReadyRead(10);
      out_ += QString::fromUtf8(proc_.readAllStandardOutput());
      const QStringList lines = out_.split(QLatin1Char('\n'));
      for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].startsWith(prefix)) {
          out_ = lines.mid(i + 1).join(QLatin1Char('\n'));
          return true;
        }
      QCoreApplication::processEvents();
    }
    return false;
  }

  QString link() const { return link_; }
  QProcess& process() { return proc_; }

 private:
  QTemporaryDir dir_;
  QString link_;
  QProcess proc_;
  QString out_;
};
