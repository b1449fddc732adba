// The menu items as the operator uses them: the journal toggle, the configuration dialog
// and what the window does after it (the link reopened or not, the manual speed), the
// regulator dialog appearing after its read, the help viewer started once, the About
// window, and the mode pages refusing a change while a test runs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "SimProcess.h"
#include "TestConsole.h"
#include "config/Settings.h"
#include "dialogs/TConfigForm.h"
#include "dialogs/TFormAbout.h"
#include "dialogs/TFormRegulator.h"
#include "platform/SingleInstance.h"

class TestMenus : public QObject {
  Q_OBJECT

  static QAction* action(const TestConsole& c, const char* name) {
    auto* a = c.form->findChild<QAction*>(QLatin1String(name));
    if (!a) qFatal("no menu item %s", name);
    return a;
  }
  template <typename T>
  static T* openDialog(const TestConsole& c) {
    return c.form->findChild<T*>();
  }
  // "Конфигурация..." with a port chosen, closed by the given button.
  static void configure(const TestConsole& c, const QString& port, const char* button) {
    action(c, "menuConfig")->trigger();
    auto* form = openDialog<TConfigForm>(c);
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->windowModality(), Qt::ApplicationModal);
    if (!port.isEmpty()) form->findChild<QComboBox*>(QStringLiteral("cbLinkPort"))->setEditText(port);
    form->findChild<QPushButton*>(QLatin1String(button))->click();
    QVERIFY(waitFor([&] { return openDialog<TConfigForm>(c) == nullptr; }, 2000));  // destroyed
  }

 private slots:
  void journalToggle() {
    TestConsole c;
    c->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.form.get()));
    QVERIFY(c.journal()->isHidden());
    QTest::keyClick(c.form.get(), Qt::Key_F5);
    QVERIFY(c.journal()->isVisible());
    QTest::keyClick(c.form.get(), Qt::Key_F5);
    QVERIFY(c.journal()->isHidden());
  }

  void modeItemsStayDisabled() {
    TestConsole c;
    QVERIFY(!action(c, "mnNormalMode")->isEnabled() && !action(c, "mnModelMode")->isEnabled());
    QVERIFY(action(c, "mnNormalMode")->isChecked());
    QVERIFY(!action(c, "mnModelMode")->isChecked());
  }

  // While a test runs no other page can be shown; at rest it can.
  void modePagesGuard() {
    TestConsole c;
    auto* pages = c.ctl<QTabWidget>("pcMode");
    pages->addTab(new QWidget, QStringLiteral("другая"));
    c.acceptLoadKn();
    QVERIFY(c.controller().testRunning());
    pages->setCurrentIndex(1);
    QCOMPARE(pages->currentIndex(), 0);
    c.button("btFREEclear")->click();
    QVERIFY(!c.controller().testRunning());
    pages->setCurrentIndex(1);
    QCOMPARE(pages->currentIndex(), 1);
  }

  // After the dialog closes, a changed port reopens the link once; the same port, or a
  // cancel that kept it, does not. (The devices are missing here: each reopen says so
  // in one message box.)
  void configReopensTheLink_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<int>("reopens");
    QTest::addColumn<QString>("portNow");
    QTest::newRow("same port chosen") << "COM1" << QByteArray("btConfigSave") << 0 << "COM1";
    QTest::newRow("another port") << "COM2" << QByteArray("btConfigSave") << 1 << "COM2";
    QTest::newRow("another port, cancelled") << "COM2" << QByteArray("btConfigExit") << 0 << "COM1";
  }
  void configReopensTheLink() {
    QFETCH(QString, port);
    QFETCH(QByteArray, button);
    QFETCH(int, reopens);
    QFETCH(QString, portNow);
    TestConsole c;
    configure(c, port, button.constData());
    QCOMPARE(c.boxes.messages.size(), reopens);
    QCOMPARE(c.connection().portName(), portNow);
    QCOMPARE(Settings.LinkPort, portNow);
  }

  // A cancel after the file was edited by hand: the file's values are in force, and its
  // other port reopens the link.
  void configCancelAfterAHandEdit() {
    TestConsole c;
    QVERIFY(writeFile(settingsFilePath(), "[USER]\nFORCE_SCALE=600\n[CONFIG]\nLINK_PORT=COM3\n"));
    configure(c, QString(), "btConfigExit");
    QCOMPARE(int(Settings.ForceScale), 600);
    QCOMPARE(c.connection().portName(), QStringLiteral("COM3"));
    QCOMPARE(c.boxes.messages.size(), 1);
  }

  // Accepting resets the manual speed to "0" and its steps to the new scale, asking for
  // no control frame (against the simulator, which counts them); a cancel leaves them.
  void configResetsTheManualSpeed() {
    SimProcess sim;
    QVERIFY(sim.start());
    TestConsole c(sim.link());
    c.button("btFREEhand")->click();
    c.button("btFREEnew")->click();
    c.button("btLoopF")->click();
    c.button("btPlay")->click();
    for (int i = 0; i < 3; ++i) c.controller().key(Qt::Key_Right, false, {});
    QVERIFY(c.controller().handSpeedSteps() != 0);
    configure(c, QString(), "btConfigExit");
    QVERIFY(c.controller().handSpeedSteps() != 0);

    QVERIFY(waitFor([&] { return !c.connection().controlRequested(); }, 2000));
    QTest::qWait(200);
    const uint32_t controlFrames = c.connection().controlReplies();
    action(c, "menuConfig")->trigger();
    auto* form = openDialog<TConfigForm>(c);
    form->findChild<TEdit*>(QStringLiteral("edFscale"))->setText(QStringLiteral("300"));
    form->findChild<QPushButton*>(QStringLiteral("btConfigSave"))->click();
    QVERIFY(waitFor([&] { return openDialog<TConfigForm>(c) == nullptr; }, 2000));
    QCOMPARE(int(c.controller().handSpeedSteps()), 0);
    QCOMPARE(int(c.controller().handSpeedMaxSteps()), 300);
    QCOMPARE(c.ctl<QLabel>("stHandSpeed")->text(), QStringLiteral("0"));
    QTest::qWait(300);
    QCOMPARE(c.connection().controlReplies(), controlFrames);
  }

  // The regulator dialog appears once its opening read has ended (here unanswered); the
  // window's events run meanwhile.
  void regulatorAppearsAfterItsRead() {
    TestConsole c;
    action(c, "menuControl")->trigger();
    auto* form = openDialog<TFormRegulator>(c);
    QVERIFY(form);
    QVERIFY(!form->isVisible());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QVERIFY(waitFor([&] { return form->isVisible(); }, 3000));
    QVERIFY(ticks >= 5);
    QVERIFY(form->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
                ->toPlainText()
                .contains(QStringLiteral("ОШИБКА:  ЗМТ не отвечает ! ")));
    action(c, "menuControl")->trigger();  // blocked behind the modal dialog; no second one
    QCOMPARE(c.form->findChildren<TFormRegulator*>().size(), 1);
    form->close();
    QVERIFY(waitFor([&] { return openDialog<TFormRegulator>(c) == nullptr; }, 2000));
  }

  void aboutClosesOnAClick() {
    TestConsole c;
    action(c, "menuAbout")->trigger();
    auto* about = openDialog<TFormAbout>(c);
    QVERIFY(about && about->isVisible());
    QCOMPARE(about->windowTitle(), QStringLiteral("О программе..."));
    for (const char* name : {"Image1", "Image2"}) {
      auto* picture = about->findChild<QLabel*>(QLatin1String(name));
      QVERIFY2(picture && !picture->pixmap().isNull(), name);  // the JPEG pictures decode
    }
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("lbTitle"))->text(),
             QStringLiteral("Управляющая программа    \" Ostrak Devir Base\""));
    QTest::mouseClick(about, Qt::LeftButton, {}, QPoint(about->width() / 2, about->height() / 2));
    QVERIFY(waitFor([&] { return openDialog<TFormAbout>(c) == nullptr; }, 2000));
  }

  // "Помощь" twice: one viewer, and the second choice does nothing while it is open.
  void helpOpensOneViewer() {
    QTemporaryDir dir;
    const QString viewer = QString::fromLocal8Bit(qgetenv("OSTRAK_HELP_VIEWER"));
    if (viewer.isEmpty() || !QFile::exists(viewer)) QSKIP("no help viewer built");
    // A wrapper that notes each start (its process id, which the viewer keeps), then
    // becomes the viewer.
    const QString wrapper = dir.filePath(QStringLiteral("help.sh"));
    const QString count = dir.filePath(QStringLiteral("starts"));
    QVERIFY(writeFile(
        wrapper, QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec '%2' 2>>'%1.err'\n").arg(count, viewer).toUtf8()));
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("OSTRAK_HELP_VIEWER", wrapper.toLocal8Bit());
    qputenv("OSTRAK_LOCK_DIR", dir.path().toLocal8Bit());
    TestConsole c;
    const QString title = QStringLiteral("Ostrak Справка");
    action(c, "menuHelp")->trigger();
    QVERIFY2(waitFor([&] { return platform::SingleInstance::heldElsewhere(title); }, 10000),
             readFile(count) + readFile(count + QStringLiteral(".err")));
    action(c, "menuHelp")->trigger();
    QTest::qWait(500);
    const QList<QByteArray> starts = readFile(count).trimmed().split('\n');
    QCOMPARE(starts.size(), 1);
    QProcess::execute(QStringLiteral("kill"), {QString::fromLatin1(starts.first())});
    QVERIFY(waitFor([&] { return !platform::SingleInstance::heldElsewhere(title); }, 5000));
    qputenv("OSTRAK_HELP_VIEWER", viewer.toLocal8Bit());
  }
};

QTEST_MAIN(TestMenus)
#include "tst_app_menus.moc"
