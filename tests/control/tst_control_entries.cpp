// Number entries, C-style formats, the journal line and the key filters.
#include <QtTest>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

#include "control/Entries.h"
#include "control/KeyFilters.h"

class TestCoreEntries : public QObject {
  Q_OBJECT

 private slots:
  void realEntry_data();
  void realEntry();
  void integerEntry_data();
  void integerEntry();
  void integerEntryRefused_data();
  void integerEntryRefused();
  void forceReadoutFormats_data();
  void forceReadoutFormats();
  void shortest_data();
  void shortest();
  void journal_data();
  void journal();
  void russianNumericLocale();
  void keyFilters_data();
  void keyFilters();
};

// The rows pin how cTextToNumber reads text. Leading blanks and one sign are skipped. Digits with
// at most one point are then read, and the first other character ends the number, so "1.5.3" gives
// 1.5 and "12.5 kN" gives 12.5. Text with no digit before that stop gives 0, which includes a
// comma used as the decimal mark and a blank after the sign.
void TestCoreEntries::realEntry_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<double>("value");
  QTest::newRow("plain") << "0.5" << 0.5;
  QTest::newRow("signed, leading blanks") << " \t-5.00" << -5.0;
  QTest::newRow("plus") << "+3" << 3.0;
  QTest::newRow("empty") << "" << 0.0;
  QTest::newRow("blanks only") << "   " << 0.0;
  QTest::newRow("letters") << "abc" << 0.0;
  QTest::newRow("sign only") << "-" << 0.0;
  QTest::newRow("point only") << "." << 0.0;
  QTest::newRow("sign and blank") << "- 5" << 0.0;
  QTest::newRow("leading point") << "-.5" << -0.5;
  QTest::newRow("trailing point") << "5." << 5.0;
  QTest::newRow("second point stops") << "1.5.3" << 1.5;
  QTest::newRow("comma stops") << "0,5" << 0.0;
  QTest::newRow("trailing text") << "12.5 kN" << 12.5;
  // An exponent counts only when digits follow its mark: "1e" and "1e+" stay 1, and "1e999"
  // overflows to HUGE_VAL. The inf, nan and hexadecimal forms that strtod would take all read as 0
  // here.
  QTest::newRow("exponent") << "1e3" << 1000.0;
  QTest::newRow("exponent sign") << "2E-2x" << 0.02;
  QTest::newRow("bare exponent mark") << "1e" << 1.0;
  QTest::newRow("exponent mark and sign") << "1e+" << 1.0;
  QTest::newRow("overflow") << "1e999" << HUGE_VAL;
  QTest::newRow("no infinity") << "inf" << 0.0;
  QTest::newRow("no NaN") << "nan" << 0.0;
  QTest::newRow("no hexadecimal") << "0x10" << 0.0;
  QTest::newRow("hand speed display") << " -0.50" << -0.5;
  QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661") << 0.0;
}

// QCOMPARE compares doubles fuzzily, so a parsed 0.02 need not match the literal in its last bit.
void TestCoreEntries::realEntry() {
  QFETCH(QString, text);
  QFETCH(double, value);
  QCOMPARE(cTextToNumber(text), value);
}

// strToIntChecked takes decimal text with one optional sign and leading blanks. It also takes
// hexadecimal after "$", "0x" or "0X" in either letter case, with the sign before the prefix, so
// "-$10" is -16. Both limits of a 32-bit int are accepted exactly.
void TestCoreEntries::integerEntry_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("value");
  QTest::newRow("zero") << "0" << 0;
  QTest::newRow("plain") << "123" << 123;
  QTest::newRow("leading zeros") << "007" << 7;
  QTest::newRow("negative") << "-45" << -45;
  QTest::newRow("plus") << "+7" << 7;
  QTest::newRow("leading blanks") << "  12" << 12;
  QTest::newRow("dollar hex") << "$1F" << 31;
  QTest::newRow("0x hex") << "0x1f" << 31;
  QTest::newRow("0X hex") << "0XfF" << 255;
  QTest::newRow("negative hex") << "-$10" << -16;
  QTest::newRow("largest") << "2147483647" << 2147483647;
  // 2147483648 does not fit an int before the minus is applied, so the smallest int is written as
  // a long long and narrowed.
  QTest::newRow("smallest") << "-2147483648" << int(-2147483648LL);
  QTest::newRow("largest hex") << "$7FFFFFFF" << 2147483647;
}

void TestCoreEntries::integerEntry() {
  QFETCH(QString, text);
  QFETCH(int, value);
  QCOMPARE(strToIntChecked(text), value);
}

// Leading blanks are accepted, but trailing and inner blanks are not. Also refused are a point, a
// bare sign or prefix, hex digits with no prefix, a doubled sign, and any value one past either
// limit, whether written in decimal or hex.
void TestCoreEntries::integerEntryRefused_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << "";
  QTest::newRow("blank") << " ";
  QTest::newRow("trailing blank") << "12 ";
  QTest::newRow("inner blank") << "1 2";
  QTest::newRow("real") << "1.5";
  QTest::newRow("letters") << "abc";
  QTest::newRow("sign only") << "-";
  QTest::newRow("dollar only") << "$";
  QTest::newRow("0x only") << "0x";
  QTest::newRow("hex digits without prefix") << "1F";
  QTest::newRow("double sign") << "--1";
  QTest::newRow("above range") << "2147483648";
  QTest::newRow("below range") << "-2147483649";
  QTest::newRow("very long") << "99999999999999999999999";
  QTest::newRow("hex above range") << "$80000000";
  QTest::newRow("Cyrillic") << QString::fromUtf8("десять");
}

// Every row must throw EConvertError, so reaching QFAIL means the call returned a value. The
// message quotes the input as given, and what() must carry the same text as UTF-8, so the Cyrillic
// row checks that the text survives both paths.
void TestCoreEntries::integerEntryRefused() {
  QFETCH(QString, text);
  try {
    strToIntChecked(text);
    QFAIL("no conversion error");
  } catch (const EConvertError& e) {
    QCOMPARE(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    QCOMPARE(QString::fromUtf8(e.what()), e.message());
  }
}

// The number of decimals falls as the scale grows: 3 up to 100, 2 up to 500, 1 up to 2500 and 0
// above that. Each pair of rows sits on either side of one boundary. Worked example at scale 101:
// 123.4567 with two decimals is "123.46", six characters, padded to width 7 and led by the
// format's blank, giving "  123.46".
void TestCoreEntries::forceReadoutFormats_data() {
  QTest::addColumn<int>("scale");
  QTest::addColumn<QString>("format");
  QTest::addColumn<QString>("readout");  // of 123.4567 kN
  QTest::newRow("100") << 100 << " %7.3f"
                       << " 123.457";
  QTest::newRow("101") << 101 << " %7.2f"
                       << "  123.46";
  QTest::newRow("500") << 500 << " %7.2f"
                       << "  123.46";
  QTest::newRow("501") << 501 << " %7.1f"
                       << "   123.5";
  QTest::newRow("2500") << 2500 << " %7.1f"
                        << "   123.5";
  QTest::newRow("2501") << 2501 << " %7.0f"
                        << "     123";
}

void TestCoreEntries::forceReadoutFormats() {
  QFETCH(int, scale);
  QFETCH(QString, format);
  QFETCH(QString, readout);
  // Checking the format and the readout together ties forceReadout to the same scale thresholds as
  // forceReadoutFormat.
  QCOMPARE(forceReadoutFormat(scale), format);
  QCOMPARE(forceReadout(123.4567, scale), readout);
}

// shortestReal keeps at most 15 significant digits, so 0.1 + 0.2 (0.30000000000000004) prints as
// "0.3" and 1/3 as fifteen threes. Trailing zeros and a bare point are dropped, and negative zero
// prints as "0". Fixed notation covers 0.0001 up to 1e14; beyond that an "E" is used, with no plus
// sign and no leading zeros in the exponent.
void TestCoreEntries::shortest_data() {
  QTest::addColumn<double>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("integer") << 5.0 << "5";
  QTest::newRow("half") << 2.5 << "2.5";
  QTest::newRow("negative") << -0.5 << "-0.5";
  QTest::newRow("zero") << 0.0 << "0";
  QTest::newRow("negative zero") << -0.0 << "0";
  QTest::newRow("hundred") << 100.0 << "100";
  QTest::newRow("tenth") << 0.1 << "0.1";
  QTest::newRow("binary noise rounded away") << 0.1 + 0.2 << "0.3";
  QTest::newRow("fifteen digits") << 1.0 / 3 << "0.333333333333333";
  QTest::newRow("mixed") << 1234567.125 << "1234567.125";
  QTest::newRow("smallest fixed") << 0.0001 << "0.0001";
  QTest::newRow("small") << 0.00001 << "1E-5";
  QTest::newRow("largest fixed") << 1e14 << "100000000000000";
  QTest::newRow("large") << 1e15 << "1E15";
  QTest::newRow("large with digits") << 1.5e20 << "1.5E20";
  // The rounding to 15 digits comes before the choice of form: 999999999999999.9 rounds to
  // 1000000000000000, which is past the fixed range, so the result is "1E15".
  QTest::newRow("rounds up into the exponent") << 999999999999999.9 << "1E15";
}

void TestCoreEntries::shortest() {
  QFETCH(double, value);
  QFETCH(QString, text);
  QCOMPARE(shortestReal(value), text);
}

// The counter is zero-padded to three digits inside the brackets and grows wider when it needs
// more. Each value gets three decimals, right-aligned so that "12.346", "-1.000" and " 1.235" take
// the same width. The units are written in Cyrillic.
void TestCoreEntries::journal_data() {
  QTest::addColumn<uint>("counter");
  QTest::addColumn<double>("force");
  QTest::addColumn<double>("position");
  QTest::addColumn<double>("deformation");
  QTest::addColumn<QString>("line");
  QTest::newRow("first line") << 1u << 12.3456 << 0.5 << 0.0123
                              << QString::fromUtf8(" [001]  F= 12.346 кН    L=  0.500 мм    D=  0.012 мм ");
  QTest::newRow("1000th line widens") << 1000u << -1.0 << 0.0 << 0.0
                                      << QString::fromUtf8(" [1000]  F= -1.000 кН    L=  0.000 мм    D=  0.000 мм ");
  // 1.2345 as a double formats as 1.234; rounded to single precision first it is 1.235.
  QTest::newRow("single precision first")
      << 2u << 1.2345 << 1.2345 << 1.2345 << QString::fromUtf8(" [002]  F=  1.235 кН    L=  1.235 мм    D=  1.235 мм ");
}

void TestCoreEntries::journal() {
  QFETCH(uint, counter);
  QFETCH(double, force);
  QFETCH(double, position);
  QFETCH(double, deformation);
  QFETCH(QString, line);
  QCOMPARE(journalLine(counter, force, position, deformation), line);
}

// A Russian desktop sets LC_NUMERIC: the C library then wants a comma. Our reading and
// formatting must not follow it.
void TestCoreEntries::russianNumericLocale() {
  // The old locale is copied into a std::string because the pointer setlocale returns may be
  // overwritten by the next setlocale call.
  const std::string saved = setlocale(LC_NUMERIC, nullptr);
  // Installed locale names differ in how they spell the codeset, so both spellings are tried
  // before skipping.
  if (!setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !setlocale(LC_NUMERIC, "ru_RU.utf8"))
    QSKIP("no Russian locale installed");
  // Under this locale strtod stops at the point and returns 0. Asserting that below proves the
  // locale really took effect, so the other checks are not passing by accident.
  const double cLibrary = std::strtod("0.5", nullptr);  // what the hazard looks like
  const double value = cTextToNumber(QStringLiteral("0.5"));
  const QString formatted = formatC("%5.2f", -5.0);
  const QString line = journalLine(1, 0.25, 0.5, 0.75);
  const QString readout = forceReadout(12.5, 250);
  // The locale is restored before any QCOMPARE because a failing comparison returns from the slot.
  // Restoring later would leave the comma locale in force for every test after this one.
  setlocale(LC_NUMERIC, saved.c_str());
  QCOMPARE(cLibrary, 0.0);
  QCOMPARE(value, 0.5);
  QCOMPARE(formatted, QStringLiteral("-5.00"));
  QVERIFY(line.contains(QStringLiteral("0.250")) && !line.contains(u','));
  QCOMPARE(readout, QStringLiteral("   12.50"));
}

// Rows for integerKeyFilter: digits pass, except that a 0 is refused when typed into "05". Point,
// comma, minus, Latin and Cyrillic letters and a non-ASCII digit are all refused. Rows for
// speedKeyFilter: a comma is turned into a point, and a point passes even after a first one. A 0
// is refused into "0" but accepted into "0.5" or into empty text. Letters and minus are refused.
void TestCoreEntries::keyFilters_data() {
  QTest::addColumn<bool>("speed");  // false: integer filter
  QTest::addColumn<QString>("text");
  QTest::addColumn<QChar>("key");
  QTest::addColumn<QChar>("result");
  // A NUL result means the key is swallowed. Backspace (code 8) must come back unchanged from both
  // filters so the user can still erase.
  const QChar none(0), bs(8);
  QTest::newRow("int: 0 after leading 0") << false << "05" << QChar(u'0') << none;
  QTest::newRow("int: digit after leading 0") << false << "05" << QChar(u'7') << QChar(u'7');
  QTest::newRow("int: 0 into empty") << false << "" << QChar(u'0') << QChar(u'0');
  QTest::newRow("int: 0 after other digit") << false << "10" << QChar(u'0') << QChar(u'0');
  QTest::newRow("int: backspace") << false << "05" << bs << bs;
  QTest::newRow("int: point") << false << "5" << QChar(u'.') << none;
  QTest::newRow("int: comma") << false << "5" << QChar(u',') << none;
  QTest::newRow("int: minus") << false << "" << QChar(u'-') << none;
  QTest::newRow("int: letter") << false << "" << QChar(u'a') << none;
  QTest::newRow("int: Cyrillic") << false << "" << QChar(u'д') << none;
  QTest::newRow("int: non-ASCII digit") << false << "" << QChar(u'\u0663') << none;
  QTest::newRow("speed: comma becomes point") << true << "0" << QChar(u',') << QChar(u'.');
  QTest::newRow("speed: point") << true << "1" << QChar(u'.') << QChar(u'.');
  QTest::newRow("speed: second point passes") << true << "1.5" << QChar(u'.') << QChar(u'.');
  QTest::newRow("speed: 0 into 0.5") << true << "0.5" << QChar(u'0') << QChar(u'0');
  QTest::newRow("speed: 0 into 0") << true << "0" << QChar(u'0') << none;
  QTest::newRow("speed: 0 into empty") << true << "" << QChar(u'0') << QChar(u'0');
  QTest::newRow("speed: digit into 0") << true << "0" << QChar(u'5') << QChar(u'5');
  QTest::newRow("speed: backspace") << true << "0" << bs << bs;
  QTest::newRow("speed: letter") << true << "1" << QChar(u'e') << none;
  QTest::newRow("speed: minus") << true << "" << QChar(u'-') << none;
}

void TestCoreEntries::keyFilters() {
  QFETCH(bool, speed);
  QFETCH(QString, text);
  QFETCH(QChar, key);
  QFETCH(QChar, result);
  // Each filter is given the current text and the typed key and returns the character to insert,
  // so one row tests a single keystroke.
  QCOMPARE(speed ? speedKeyFilter(text, key) : integerKeyFilter(text, key), result);
}

// The .moc include is needed because the Q_OBJECT class is declared inside this .cpp file rather
// than in a header.
QTEST_GUILESS_MAIN(TestCoreEntries)
#include "tst_control_entries.moc"
