// A PostgreSQL server of a test program's own: a cluster made by initdb in a temporary
// folder, listening on a Unix socket in that folder only (no TCP port to collide with),
// with password authentication; the password is in a password file named by PGPASSFILE,
// the way a lab's console gets it. The server runs as the postgres account when the test
// runs as root (the server refuses root). Stopped and removed with the object.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>

class PostgresServer {
 public:
  static constexpr const char* kUser = "ostrak";
  static constexpr const char* kPassword = "press-history-7";

  // The server's programs: OSTRAK_PG_BIN, else the newest /usr/lib/postgresql/<n>/bin that
  // has initdb; empty when there are none.
  static QString binDir() {
    const QString env = qEnvironmentVariable("OSTRAK_PG_BIN");
    if (!env.isEmpty()) return QFile::exists(env + QStringLiteral("/initdb")) ? env : QString();
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
      const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
      if (QFile::exists(dir + QStringLiteral("/initdb"))) return dir;
    }
    return QString();
  }

  ~PostgresServer() {
    if (running_)
      run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                     QStringLiteral("-w"), QStringLiteral("stop")});
    if (!envSet_) return;
    if (hadPassFile_)
      qputenv("PGPASSFILE", oldPassFile_);
    else
      qunsetenv("PGPASSFILE");
  }

  // Makes the cluster and starts it. False with the reason (and the server's output).
  bool setUp(QString* error) {
    bin_ = binDir();
    if (bin_.isEmpty()) return fail(error, QStringLiteral("no PostgreSQL server programs"));
    if (!dir_.isValid()) return fail(error, QStringLiteral("no temporary folder"));
    const QString pwFile = dir_.filePath(QStringLiteral("pw"));
    passFile_ = dir_.filePath(QStringLiteral("pgpass"));
    if (!writeText(pwFile, kPassword) ||
        !writeText(passFile_, QStringLiteral("*:*:*:%1:%2\n").arg(QLatin1String(kUser), QLatin1String(kPassword))))
      return fail(error, QStringLiteral("cannot write the password files"));
    // The client refuses a password file others may read.
    QFile::setPermissions(passFile_, QFile::ReadOwner | QFile::WriteOwner);
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      if (!pw) return fail(error, QStringLiteral("running as root and there is no postgres account"));
      if (chown(QFile::encodeName(dir_.path()).constData(), pw->pw_uid, pw->pw_gid) != 0 ||
          chown(QFile::encodeName(pwFile).constData(), pw->pw_uid, pw->pw_gid) != 0)
        return fail(error, QStringLiteral("cannot give the folder to postgres"));
      asPostgres_ = true;
    }
    hadPassFile_ = qEnvironmentVariableIsSet("PGPASSFILE");
    oldPassFile_ = qgetenv("PGPASSFILE");
    envSet_ = true;
    qputenv("PGPASSFILE", QFile::encodeName(passFile_));
    QString out;
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), data(), QStringLiteral("-U"), QLatin1String(kUser), QStringLiteral("--pwfile"),
              pwFile, QStringLiteral("-A"), QStringLiteral("scram-sha-256"), QStringLiteral("-E"),
              QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
             &out))
      return fail(error, QStringLiteral("initdb failed: ") + out);
    return start(error);
  }

  bool start(QString* error = nullptr) {
    QString out;
    // No fsync: a test's data need not survive a power cut.
    const QString options = QStringLiteral("-k %1 -c listen_addresses='' -F").arg(dir_.path());
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), data(), QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")),
              QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
              QStringLiteral("start")},
             &out))
      return fail(error, QStringLiteral("pg_ctl start failed: ") + out + serverLog());
    running_ = true;
    return true;
  }

  bool stop(QString* error = nullptr) {
    QString out;
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
              QStringLiteral("stop")},
             &out))
      return fail(error, QStringLiteral("pg_ctl stop failed: ") + out);
    running_ = false;
    return true;
  }

  // A new, empty database; its URL for the console.
  QString createDatabase(const QString& name, QString* error = nullptr) {
    const QString connection = QStringLiteral("pg-admin-") + name;
    bool ok = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
      db.setHostName(dir_.path());
      db.setUserName(QLatin1String(kUser));
      db.setDatabaseName(QStringLiteral("postgres"));
      if (db.open()) {
        QSqlQuery q(db);
        ok = q.exec(QStringLiteral("CREATE DATABASE ") + name);
        if (!ok && error) *error = q.lastError().text();
      } else if (error) {
        *error = db.lastError().text();
      }
      db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok ? url(name) : QString();
  }

  QString url(const QString& database) const {
    return QStringLiteral("postgresql://%1@/%2?host=%3").arg(QLatin1String(kUser), database, dir_.path());
  }
  QString socketDir() const { return dir_.path(); }
  QString passFile() const { return passFile_; }

 private:
  QString data() const { return dir_.filePath(QStringLiteral("data")); }

  QString serverLog() const {
    QFile f(dir_.filePath(QStringLiteral("server.log")));
    return f.open(QIODevice::ReadOnly) ? QStringLiteral("\n") + QString::fromLocal8Bit(f.readAll()) : QString();
  }

  static bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
  }

  static bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
  }

  // One of the server's programs, as postgres where needed, in the C locale.
  bool run(const QString& program, const QStringList& args, QString* output = nullptr) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("PGPASSFILE"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(dir_.path());
    const QString exe = bin_ + u'/' + program;
    if (asPostgres_)
      p.start(QStringLiteral("runuser"),
              QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), exe} + args);
    else
      p.start(exe, args);
    const bool finished = p.waitForFinished(120000);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/ostrak-pg-XXXXXX")};
  QString bin_;
  QString passFile_;
  QByteArray oldPassFile_;
  bool hadPassFile_ = false;
  bool envSet_ = false;
  bool asPostgres_ = false;
  bool running_ = false;
};
