// The configuration dialog and the force linearizer dialog on their own: key filters,
// checks and their messages in order, what is stored and saved, what a cancel keeps.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ConsoleHome.h"
#include "TestBoxes.h"
#include "TestUtil.h"
#include "config/Settings.h"
#include "control/KeyFilters.h"
#include "dialogs/TConfigForm.h"
#include "dialogs/TLinForm.h"
#include "platform/Cp1251.h"
#include "platform/ui/Widgets.h"

namespace {
// A settings file as the console writes it (Windows-1251).
QByteArray iniWith(int forceScale, int lengthScale, const QByteArray& port = "COM1", bool lin = false) {
  return platform::toCp1251(QStringLiteral("[USER]\nNAME=Иванов\nMACHINE=П-250\nSER_NUM=17\nFORCE_SCALE=%1\n"
                                           "LEN_SCALE=%2\n[CONFIG]\nLINK_PORT=%3\n[LINEAR]\nFLIN2%=10\n"
                                           "FLIN10%=20\nFLIN50%=30\nFLIN100%=40\nFORCE_LIN_ENABLE=%4\n")
                                .arg(forceScale)
                                .arg(lengthScale)
                                .arg(QString::fromLatin1(port))
                                .arg(lin ? 1 : 0));
}
}  // namespace

class tst_dialogs_config : public QObject {
  Q_OBJECT

  std::unique_ptr<ConsoleHome> home;
  std::unique_ptr<TestBoxes> boxes;

  // The settings file as found, read into the record as the console's start reads it.
  void useSettings(const QByteArray& ini) {
    QVERIFY(writeFile(home->file(QStringLiteral("OstrakPress.ini")), ini));
    LoadSettings();
  }
  template <typename T = QWidget>
  static T* ctl(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c) qFatal("no control %s", name);
    return c;
  }
  static TEdit* edit(QWidget* w, const char* name) { return ctl<TEdit>(w, name); }
  // Types into a field as the operator would: the field takes the focus, then the keys.
  static void type(TEdit* e, const QString& keys) {
    e->setFocus();
    e->setCursorPosition(int(e->text().size()));
    QTest::keyClicks(e, keys);
  }

 private slots:
  void init() {
    home = std::make_unique<ConsoleHome>();
    boxes = std::make_unique<TestBoxes>();
  }
  void cleanup() {
    boxes.reset();
    home.reset();
  }

  // ---------------------------------------------------------------- linearizer

  void linearizerKeyRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("key");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("verdict");  // LinKey
    const auto row = [](const char* name, const char* text, QChar key, int digits, LinKey v) {
      QTest::newRow(name) << QString::fromUtf8(text) << key << digits << int(v);
    };
    row("letter", "12", u'a', 4, LinKey::Drop);
    row("backspace", "12", QChar(8), 4, LinKey::Drop);
    row("plus", "", u'+', 4, LinKey::Drop);
    row("0 into empty", "", u'0', 4, LinKey::Drop);
    row("0 after a digit", "1", u'0', 4, LinKey::Take);
    row("- into empty", "", u'-', 4, LinKey::Take);
    row("- into non-empty", "5", u'-', 4, LinKey::Drop);
    row("after -0: cleared", "-0", u'5', 4, LinKey::DropAndClear);
    row("after a leading 0: cleared", "0", u'5', 4, LinKey::DropAndClear);
    row("- then 0", "-", u'0', 4, LinKey::Take);
    row("4 digits at limit 4", "1234", u'5', 4, LinKey::Drop);
    row("3 digits at limit 4", "123", u'4', 4, LinKey::Take);
    row("negative: 4 digits at limit 4", "-1234", u'5', 4, LinKey::Drop);
    row("negative: 3 digits at limit 4", "-123", u'4', 4, LinKey::Take);
    row("4 digits at limit 5", "1234", u'5', 5, LinKey::Take);
    row("5 digits at limit 5", "12345", u'6', 5, LinKey::Drop);
  }
  void linearizerKeyRules() {
    QFETCH(QString, text);
    QFETCH(QChar, key);
    QFETCH(int, digits);
    QFETCH(int, verdict);
    QCOMPARE(int(linearizerKeyFilter(text, key, digits)), verdict);
  }

  // Typed into the dialog: the digit limit follows the force scale (5 above 500 kN), and
  // the field's five characters bound a negative value to four digits.
  void linearizerTyping_data() {
    QTest::addColumn<int>("forceScale");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, int scale, const char* start, const char* keys, const char* shown) {
      QTest::newRow(name) << scale << QString::fromUtf8(start) << QString::fromUtf8(keys) << QString::fromUtf8(shown);
    };
    row("500: four digits", 500, "", "123456", "1234");
    row("501: five digits", 501, "", "123456", "12345");
    row("501: negative, four digits", 501, "", "-123456", "-1234");
    row("the first key after 0 clears it and is lost", 250, "0", "57", "7");
    row("backspace refused", 250, "12", "\b", "12");
  }
  void linearizerTyping() {
    QFETCH(int, forceScale);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    useSettings(iniWith(forceScale, 100, "COM1", true));
    TLinForm form;
    form.show();
    TEdit* e1 = edit(&form, "edE1");
    e1->setText(start);
    if (keys == QStringLiteral("\b"))
      QTest::keyClick(e1, Qt::Key_Backspace);
    else
      type(e1, keys);
    QCOMPARE(e1->text(), shown);
  }

  void linearizerOpensFromSettings() {
    useSettings(iniWith(250, 100));
    TLinForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Ostrak Devir Линеаризатор"));
    auto* cb = ctl<QCheckBox>(&form, "cbLinEn");
    auto* gb = ctl<QGroupBox>(&form, "gbLin");
    QCOMPARE(edit(&form, "edE3")->text(), QStringLiteral("30"));
    QVERIFY(!cb->isChecked());
    QVERIFY(!gb->isEnabled());
    QCOMPARE(edit(&form, "edE1")->color(), colors::silver);
    cb->click();
    QVERIFY(gb->isEnabled());
    for (const char* name : {"edE1", "edE2", "edE3", "edE4"}) QCOMPARE(edit(&form, name)->color(), colors::white);
    cb->click();
    QVERIFY(!gb->isEnabled());
    QCOMPARE(edit(&form, "edE4")->color(), colors::silver);
  }

  // OK: the range checks, then the zero checks, each in order, then the recommendation;
  // the focus on the edit of the last failing check; nothing stored unless all pass.
  void linearizerChecks_data() {
    QTest::addColumn<int>("forceScale");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");  // empty: stored and closed
    const QString range = QStringLiteral("Ошибка: значение ошибки в точке %1 больше допустимой ! ");
    const QString zero = QStringLiteral("Ошибка: значение в точке %1 равно нулю! ");
    const QString advice =
        QStringLiteral("Рекомендация: вместо нулевой ошибки введите малую величину ( от 1 до 10 ). ");
    QTest::newRow("250 kN: the bounds pass")
        << 250 << QStringList{"1250", "-1250", "2500", "-5000"} << true << QStringList{} << QString();
    QTest::newRow("250 kN: one past each bound")
        << 250 << QStringList{"1251", "-1251", "2501", "-5001"} << true
        << QStringList{range.arg("2%"), range.arg("10%"), range.arg("50%"), range.arg("100%")} << "edE4";
    QTest::newRow("zero refused with the linearizer off")
        << 250 << QStringList{"5", "0", "5", "5"} << false << QStringList{zero.arg("10%"), advice} << "edE2";
    QTest::newRow("range before zero, focus on the last")
        << 250 << QStringList{"0", "2000", "5", "0"} << true
        << QStringList{range.arg("10%"), zero.arg("2%"), zero.arg("100%"), advice} << "edE4";
    QTest::newRow("not an integer") << 250 << QStringList{"5", "-", "5", "5"} << true
                                    << QStringList{"'-' is not a valid integer value"} << "";
    // The settings keep an error in 16 bits: above that a bound refuses what they cannot hold.
    QTest::newRow("2000 kN: 32767 passes")
        << 2000 << QStringList{"10", "10", "10", "32767"} << true << QStringList{} << QString();
    QTest::newRow("2000 kN: 32768 refused")
        << 2000 << QStringList{"10", "10", "10", "32768"} << true << QStringList{range.arg("100%")} << "edE4";
  }
  void linearizerChecks() {
    QFETCH(int, forceScale);
    QFETCH(QStringList, values);
    QFETCH(bool, enable);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    useSettings(iniWith(forceScale, 100));
    const QByteArray before = readFile(settingsFilePath());
    TLinForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    if (enable) ctl<QCheckBox>(&form, "cbLinEn")->click();
    for (int i = 0; i < 4; ++i) edit(&form, qPrintable(QStringLiteral("edE%1").arg(i + 1)))->setText(values[i]);
    ctl<QPushButton>(&form, "btLinOK")->click();
    QCOMPARE(boxes->messages, messages);
    const bool stored = messages.isEmpty();
    QCOMPARE(form.isVisible(), !stored);
    // (The edits cannot take the focus while the switch is off and their group disabled.)
    if (!focus.isEmpty() && enable) QCOMPARE(QApplication::focusWidget(), edit(&form, qPrintable(focus)));
    LoadSettings();  // what the file holds now
    if (stored) {
      for (int i = 0; i < 4; ++i) QCOMPARE(int(Settings.ForceLin[i]), values[i].toInt());
      QCOMPARE(Settings.ForceLinEnable, enable);
    } else {
      QCOMPARE(readFile(settingsFilePath()), before);
      QCOMPARE(int(Settings.ForceLin[3]), 40);
    }
  }

  void linearizerCancelStoresNothing() {
    useSettings(iniWith(250, 100));
    TLinForm form;
    form.show();
    ctl<QCheckBox>(&form, "cbLinEn")->click();
    edit(&form, "edE1")->setText(QStringLiteral("99"));
    ctl<QPushButton>(&form, "btLinCancel")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(int(Settings.ForceLin[0]), 10);
    QVERIFY(!Settings.ForceLinEnable);
  }

  // ---------------------------------------------------------------- configuration

  void configOpensFromTheFile() {
    useSettings(iniWith(250, 100, "COM2"));
    Settings.ForceScale = 1000;  // in memory only: the dialog starts from the file
    TConfigForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Острак  Конфигурация"));
    QCOMPARE(edit(&form, "edUserName")->text(), QStringLiteral("Иванов"));
    QCOMPARE(edit(&form, "edMachineName")->text(), QStringLiteral("П-250"));
    QCOMPARE(edit(&form, "edSerNum")->text(), QStringLiteral("17"));
    QCOMPARE(edit(&form, "edFscale")->text(), QStringLiteral("250"));
    QCOMPARE(edit(&form, "edLscale")->text(), QStringLiteral("100"));
    QCOMPARE(edit(&form, "edUserName")->maxLength(), 40);
    QCOMPARE(edit(&form, "edMachineName")->maxLength(), 16);
    auto* port = ctl<QComboBox>(&form, "cbLinkPort");
    QCOMPARE(port->currentIndex(), 1);
    auto* rate = ctl<QComboBox>(&form, "ComboBox2");
    QVERIFY(!rate->isEnabled());
    QCOMPARE(rate->currentText(), QStringLiteral("57600"));
    QCOMPARE(ctl<QPushButton>(&form, "btConfigSave")->toolTip(), QStringLiteral("принять..."));
    QVERIFY(ctl<QPushButton>(&form, "btConfigSave")->isDefault());
  }

  // The device each name means here, under the port box.
  void configPortDevice() {
    useSettings(iniWith(250, 100, "COM4") + "[PORTS]\nCOM2=/dev/ttyUSB7\n");
    qputenv("OSTRAK_COM1", home->path().toLocal8Bit());  // a path that exists
    qunsetenv("OSTRAK_COM2");
    TConfigForm form;
    auto* port = ctl<QComboBox>(&form, "cbLinkPort");
    auto* device = ctl<QLabel>(&form, "lbPortDevice");
    QCOMPARE(port->currentIndex(), -1);  // COM4: "COM1" shown, nothing chosen
    QCOMPARE(port->currentText(), QStringLiteral("COM1"));
    QCOMPARE(device->text(), QStringLiteral("устройство: %1").arg(home->path()));
    port->setCurrentIndex(1);
    QCOMPARE(device->text(), QStringLiteral("устройство: /dev/ttyUSB7 (не найдено)"));
    port->setEditText(QStringLiteral("COM4"));
    QCOMPARE(device->text(), QStringLiteral("устройство: нет (допустимы COM1, COM2, COM3)"));
    qunsetenv("OSTRAK_COM1");
  }

  void configScaleFilter_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("digits only") << ""
                                 << "2a5,0"
                                 << "250";
    QTest::newRow("one leading zero") << ""
                                      << "005"
                                      << "05";
    QTest::newRow("four at most") << ""
                                  << "123456"
                                  << "1234";
  }
  void configScaleFilter() {
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    useSettings(iniWith(250, 100));
    TConfigForm form;
    form.show();
    for (const char* name : {"edFscale", "edLscale"}) {
      TEdit* e = edit(&form, name);
      e->setText(start);
      type(e, keys);
      QCOMPARE(e->text(), shown);
      QTest::keyClick(e, Qt::Key_Backspace);  // refused too
      QCOMPARE(e->text(), shown);
    }
  }

  // Accept: each scale checked against its range, the message and the old value on a
  // refusal (force first), the rest taken and saved all the same.
  void configRanges_data() {
    QTest::addColumn<QString>("force");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("forceKept");
    QTest::addColumn<int>("lengthKept");
    const QString f = QStringLiteral("Ошибка: недопустимое значение шкалы нагрузки! ");
    const QString l = QStringLiteral("Ошибка: недопустимое значение перемещения! ");
    QTest::newRow("lower ends") << "20"
                                << "10" << QStringList{} << 20 << 10;
    QTest::newRow("upper ends") << "5000"
                                << "2000" << QStringList{} << 5000 << 2000;
    QTest::newRow("below both") << "19"
                                << "9" << QStringList{f, l} << 250 << 100;
    QTest::newRow("above both") << "5001"
                                << "2001" << QStringList{f, l} << 250 << 100;
    QTest::newRow("length only") << "300"
                                 << "2001" << QStringList{l} << 300 << 100;
  }
  void configRanges() {
    QFETCH(QString, force);
    QFETCH(QString, length);
    QFETCH(QStringList, messages);
    QFETCH(int, forceKept);
    QFETCH(int, lengthKept);
    useSettings(iniWith(250, 100));
    TConfigForm form;
    form.show();
    edit(&form, "edUserName")->setText(QStringLiteral("Петрова"));
    edit(&form, "edFscale")->setText(force);
    edit(&form, "edLscale")->setText(length);
    ctl<QPushButton>(&form, "btConfigSave")->click();
    QCOMPARE(boxes->messages, messages);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(edit(&form, "edFscale")->text(), QString::number(forceKept));
    LoadSettings();  // saved
    QCOMPARE(int(Settings.ForceScale), forceKept);
    QCOMPARE(int(Settings.LengthScale), lengthKept);
    QCOMPARE(Settings.UserName, QStringLiteral("Петрова"));
  }

  // A field that is not an integer: its error, nothing taken, the dialog open on it.
  void configConversionTakesNothing_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("serial number") << QByteArray("edSerNum") << "12a";
    QTest::newRow("force scale") << QByteArray("edFscale") << "";
    QTest::newRow("length scale") << QByteArray("edLscale") << "";
  }
  void configConversionTakesNothing() {
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    useSettings(iniWith(250, 100));
    const QByteArray before = readFile(settingsFilePath());
    TConfigForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit(&form, "edUserName")->setText(QStringLiteral("Петрова"));
    edit(&form, field.constData())->setText(text);
    ctl<QPushButton>(&form, "btConfigSave")->click();
    QCOMPARE(boxes->messages, QStringList{QStringLiteral("'%1' is not a valid integer value").arg(text)});
    QVERIFY(form.isVisible());
    QCOMPARE(QApplication::focusWidget(), edit(&form, field.constData()));
    QCOMPARE(Settings.UserName, QStringLiteral("Иванов"));
    QCOMPARE(readFile(settingsFilePath()), before);
  }

  // The port text as typed or chosen; COM4 in the file becomes COM1 unless typed again.
  void configPortTaken_data() {
    QTest::addColumn<QString>("typed");  // empty: the box untouched
    QTest::addColumn<QString>("stored");
    QTest::newRow("untouched") << ""
                               << "COM1";
    QTest::newRow("COM4 typed") << "COM4"
                                << "COM4";
    QTest::newRow("COM3 typed") << "COM3"
                                << "COM3";
  }
  void configPortTaken() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    useSettings(iniWith(250, 100, "COM4"));
    TConfigForm form;
    form.show();
    if (!typed.isEmpty()) ctl<QComboBox>(&form, "cbLinkPort")->setEditText(typed);
    ctl<QPushButton>(&form, "btConfigSave")->click();
    LoadSettings();
    QCOMPARE(Settings.LinkPort, stored);
  }

  // Cancel takes nothing from the controls, but the record keeps what the opening read.
  void configCancelKeepsTheReload() {
    useSettings(iniWith(250, 100));
    QVERIFY(writeFile(settingsFilePath(), iniWith(600, 50, "COM3")));  // edited by hand
    TConfigForm form;
    form.show();
    edit(&form, "edFscale")->setText(QStringLiteral("1000"));
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QCOMPARE(int(Settings.ForceScale), 600);
    QCOMPARE(int(Settings.LengthScale), 50);
    QCOMPARE(Settings.LinkPort, QStringLiteral("COM3"));
  }

  // A new force scale with the linearizer on: one word about the linearizer's values.
  void configScaleChangeWithTheLinearizer_data() {
    QTest::addColumn<bool>("lin");
    QTest::addColumn<QString>("force");
    QTest::addColumn<bool>("said");
    QTest::newRow("on, changed") << true << "300" << true;
    QTest::newRow("on, same") << true << "250" << false;
    QTest::newRow("off, changed") << false << "300" << false;
  }
  void configScaleChangeWithTheLinearizer() {
    QFETCH(bool, lin);
    QFETCH(QString, force);
    QFETCH(bool, said);
    useSettings(iniWith(250, 100, "COM1", lin));
    TConfigForm form;
    form.show();
    edit(&form, "edFscale")->setText(force);
    ctl<QPushButton>(&form, "btConfigSave")->click();
    const QStringList expected =
        said ? QStringList{QStringLiteral("Шкала изменена: проверьте значения линеаризатора")} : QStringList{};
    QCOMPARE(boxes->messages, expected);
  }

  // "Линеаризатор" opens its dialog over the configuration; its OK saves at once, whatever
  // the configuration dialog does afterwards.
  void configLinearizerSavesAtOnce() {
    useSettings(iniWith(250, 100));
    TConfigForm form;
    form.show();
    ctl<QPushButton>(&form, "btLin")->click();
    TLinForm* lin = form.linearizer();
    QVERIFY(lin && lin->isVisible());
    QCOMPARE(lin->windowModality(), Qt::ApplicationModal);
    ctl<QCheckBox>(lin, "cbLinEn")->click();
    ctl<QPushButton>(lin, "btLinOK")->click();
    QVERIFY(waitFor([&] { return form.linearizer() == nullptr; }, 2000));
    QTest::keyClick(&form, Qt::Key_Escape);
    LoadSettings();
    QVERIFY(Settings.ForceLinEnable);
  }
};

QTEST_MAIN(tst_dialogs_config)
#include "tst_dialogs_config.moc"
