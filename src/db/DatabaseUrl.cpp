/*
 * Turns the [DATABASE] URL setting into a DatabaseTarget, then turns that target into an unopened
 * Qt SQL connection. parseDatabaseUrl picks the engine from the text's prefix: empty text, a
 * "sqlite:" prefix, or a postgresql/postgres URL, which is taken apart field by field. It reports
 * any refusal through the optional error pointer and leaves that pointer untouched on success.
 * makeConnection only reads the target. describe gives the target's one-line text for the status
 * bar and the log.
 */
#include "db/DatabaseUrl.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

// An empty host shows as localhost and a missing port is left out, so a target with no user reads
// "PostgreSQL localhost/results".
QString DatabaseTarget::describe() const {
  if (engine == Engine::Sqlite) return QStringLiteral("SQLite ") + QDir::toNativeSeparators(sqlitePath);
  QString where = host.isEmpty() ? QStringLiteral("localhost") : host;
  if (port > 0) where += u':' + QString::number(port);
  return QStringLiteral("PostgreSQL ") + (user.isEmpty() ? QString() : user + u'@') + where + u'/' + database;
}

namespace {

// The client's own words; nothing else goes into its connection string.
const QStringList kSslModes = {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
                               QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

}  // namespace

std::optional<DatabaseTarget> parseDatabaseUrl(const QString& url, const QString& appHome, QString* error) {
  auto fail = [&](const QString& reason) -> std::optional<DatabaseTarget> {
    if (error) *error = reason;
    return std::nullopt;
  };
  const QString text = url.trimmed();
  DatabaseTarget t;
  // Blank or all-whitespace text chooses the default file under appHome.
  if (text.isEmpty()) {
    t.sqlitePath = QDir(appHome).filePath(QStringLiteral("DBCustom/results.sqlite"));
    return t;
  }
  // The prefix check ignores case, and mid(7) skips its seven characters. A relative rest is
  // resolved against appHome, while an absolute one is kept as it is.
  if (text.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)) {
    const QString path = text.mid(7);
    if (path.isEmpty()) return fail(QStringLiteral("в адресе базы результатов не указан файл SQLite"));
    t.sqlitePath = QDir::cleanPath(QDir(appHome).absoluteFilePath(path));
    return t;
  }

  // StrictMode makes malformed percent-encoding or characters fail isValid, which ends here as the
  // not-understood message.
  const QUrl u(text, QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || (scheme != QStringLiteral("postgresql") && scheme != QStringLiteral("postgres")))
    return fail(QStringLiteral("адрес базы результатов не понят: %1 (ожидается postgresql://пользователь@сервер/база)")
                    .arg(text));
  // Refused before anything else is looked at, so that the password goes nowhere further.
  if (!u.password().isEmpty())
    return fail(
        QStringLiteral("в адресе базы результатов указан пароль; пароль не хранится в настройках — "
                       "запишите его в файл паролей PostgreSQL (~/.pgpass)"));
  t.engine = DatabaseTarget::Engine::Postgres;
  t.user = u.userName();
  t.host = u.host();
  // With no port in the URL this is -1, which describe and makeConnection both skip.
  t.port = u.port(-1);
  // "/results" gives "results"; an empty path, or one like "/a/b", is refused just below.
  t.database = u.path().mid(1);
  if (t.database.isEmpty() || t.database.contains(u'/'))
    return fail(QStringLiteral("в адресе базы результатов не указана база: %1").arg(text));
  const QUrlQuery query(u);
  // Items are checked in order, so a repeated host keeps the last value. An sslmode outside
  // kSslModes, say "on", drops through to the unknown-parameter refusal.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == QStringLiteral("host"))
      t.host = value;
    else if (key == QStringLiteral("sslmode") && kSslModes.contains(value))
      t.sslMode = value;
    else if (key == QStringLiteral("password"))
      return fail(
          QStringLiteral("в адресе базы результатов указан пароль; пароль не хранится в настройках — "
                         "запишите его в файл паролей PostgreSQL (~/.pgpass)"));
    else
      return fail(QStringLiteral("в адресе базы результатов неизвестный параметр «%1=%2»").arg(key, value));
  }
  return t;
}

QSqlDatabase makeConnection(const DatabaseTarget& target, const QString& connectionName, int connectTimeoutS) {
  if (target.engine == DatabaseTarget::Engine::Sqlite) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(target.sqlitePath);
    // A writer of another console (or the import) holds the file for a moment at most.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyMs));
    return db;
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
  if (!target.host.isEmpty()) db.setHostName(target.host);
  if (target.port > 0) db.setPort(target.port);
  if (!target.user.isEmpty()) db.setUserName(target.user);
  db.setDatabaseName(target.database);
  // A timeout below 2, such as 0 or 1, becomes 2.
  QString options = QStringLiteral("connect_timeout=%1").arg(qMax(2, connectTimeoutS));
  if (!target.sslMode.isEmpty()) options += QStringLiteral(";sslmode=") + target.sslMode;
  db.setConnectOptions(options);
  return db;
}
