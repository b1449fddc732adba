// Where the results database is: the setting [DATABASE] URL.
//
//   (empty)                               the embedded SQLite file DBCustom/results.sqlite in
//                                         the application folder
//   sqlite:PATH                           another SQLite file (absolute, or relative to the
//                                         application folder)
//   postgresql://USER@HOST[:PORT]/DB      a PostgreSQL server over TCP (postgres:// too)
//   postgresql://USER@/DB?host=/SOCKET/DIR  the same over the Unix socket in that folder
//
// USER may be left out (the account's name), and HOST too (the server's usual local socket).
// Further options: sslmode=... A password is never taken from the URL (the settings file is
// readable by every operator): the PostgreSQL client reads it from its password file,
// ~/.pgpass or the file named by PGPASSFILE (lines "host:port:database:user:password").
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

struct DatabaseTarget {
  enum class Engine { Sqlite, Postgres };
  Engine engine = Engine::Sqlite;
  QString sqlitePath;  // absolute
  QString host;        // a name, an address, or the folder of a Unix socket ('/'...)
  int port = -1;       // -1: the default 5432
  QString user;
  QString database;
  QString sslMode;

  // For the status bar and the log: "SQLite /home/lab/Ostrak/DBCustom/results.sqlite",
  // "PostgreSQL ostrak@lab-server:5433/results".
  QString describe() const;
};

// The target of a URL, or nullopt with the reason in Russian (a password in it, an unknown
// scheme or option, no database name). appHome: the application folder, with a trailing '/'.
std::optional<DatabaseTarget> parseDatabaseUrl(const QString& url, const QString& appHome, QString* error = nullptr);

// A Qt SQL connection of the given name set up for target, not yet opened. PostgreSQL's
// gives up connecting after connectTimeoutS seconds (at least 2, the client's least).
// How long an SQLite connection waits for another one's lock.
constexpr int kSqliteBusyMs = 2000;

QSqlDatabase makeConnection(const DatabaseTarget& target, const QString& connectionName, int connectTimeoutS = 3);
