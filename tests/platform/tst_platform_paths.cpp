// The console's folders: where its pictures are read from (beside the executable, else the
// installed share/ostrak) and which application folder it writes to.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/Paths.h"

class TestPaths : public QObject {
  Q_OBJECT

 private slots:
  void appHome_data() {
    QTest::addColumn<QString>("env");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("fallback");
    const QString exe = QStringLiteral("/opt/press/bin/");
    // OSTRAK_HOME wins over everything, and gets its trailing slash.
    QTest::newRow("named, exe folder read-only") << "/srv/lab" << false << true << "/home/op"
                                                 << "/srv/lab/" << false;
    QTest::newRow("named with slash") << "/srv/lab/" << true << false << "/home/op"
                                      << "/srv/lab/" << false;
    QTest::newRow("named, dots cleaned") << "/srv/x/../lab" << true << false << "/home/op"
                                         << "/srv/lab/" << false;
    // A build or copied folder the console may write to: as always, beside the executable.
    QTest::newRow("writable folder") << "" << true << false << "/home/op" << exe << false;
    // Not writable, or an installed bin/ (root may write to /usr/bin): the user's ~/Ostrak.
    QTest::newRow("read-only folder") << "" << false << false << "/home/op"
                                      << "/home/op/Ostrak/" << true;
    QTest::newRow("installed, writable (root)") << "" << true << true << "/root"
                                                << "/root/Ostrak/" << true;
    QTest::newRow("installed, read-only") << "" << false << true << "/home/op/"
                                          << "/home/op/Ostrak/" << true;
  }

  void appHome() {
    QFETCH(QString, env);
    QFETCH(bool, writable);
    QFETCH(bool, installed);
    QFETCH(QString, home);
    QFETCH(QString, dir);
    QFETCH(bool, fallback);
    const platform::AppHome h =
        platform::chooseAppHome({env, QStringLiteral("/opt/press/bin/"), writable, installed, home});
    QCOMPARE(h.dir, dir);
    QCOMPARE(h.fallback, fallback);
  }

  // Real folders: a build (pictures beside the programs), an installed tree (pictures in
  // share/ostrak), and neither (the error names the place beside the executable).
  void dataFolders_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("pictures");
    QTest::addColumn<bool>("installed");
    QTest::newRow("build") << QStringList{"bin/Res"} << "bin/Res/" << false;
    QTest::newRow("installed") << QStringList{"bin", "share/ostrak/Res"} << "share/ostrak/Res/" << true;
    QTest::newRow("both: beside first") << QStringList{"bin/Res", "share/ostrak/Res"} << "bin/Res/" << false;
    QTest::newRow("share without pictures") << QStringList{"bin", "share/ostrak/help"} << "bin/Res/" << true;
    QTest::newRow("neither") << QStringList{"bin"} << "bin/Res/" << false;
  }

  void dataFolders() {
    QFETCH(QStringList, folders);
    QFETCH(QString, pictures);
    QFETCH(bool, installed);
    QTemporaryDir root;
    for (const QString& f : folders) QVERIFY(QDir(root.path()).mkpath(f));
    const QString bin = root.filePath(QStringLiteral("bin"));
    QCOMPARE(platform::dataDirFor(bin, QStringLiteral("Res")), root.filePath(pictures));
    QCOMPARE(platform::isInstalledTree(bin + '/'), installed);
  }

  // This process: OSTRAK_HOME when set; else the folder of the test programs, a build's
  // bin/ that the tests may write to.
  void thisProcess() {
    QTemporaryDir named;
    const QByteArray previous = qgetenv("OSTRAK_HOME");
    qputenv("OSTRAK_HOME", named.path().toLocal8Bit());
    QCOMPARE(platform::appHomeDir(), named.path() + '/');
    QVERIFY(!platform::appHomeIsFallback());
    qunsetenv("OSTRAK_HOME");
    QCOMPARE(platform::appHomeDir(), platform::exeDir());
    QVERIFY(!platform::appHomeIsFallback());
    if (!previous.isEmpty()) qputenv("OSTRAK_HOME", previous);
  }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_platform_paths.moc"
