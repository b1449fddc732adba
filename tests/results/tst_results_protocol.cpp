// The printed protocol: its heading lines, its page rectangle and the name of its PDF.
#include <QtTest>
#include <clocale>

#include "results/Protocol.h"

namespace {

// Lets each expected line state its padding as a count rather than as blanks that are hard to
// count by eye.
QString spaces(int n) { return QString(n, QLatin1Char(' ')); }

}  // namespace

class TstResultsProtocol : public QObject {
  Q_OBJECT
 private slots:
  // The title is fixed padding, the blank number and "от", then the date and one trailing blank.
  void heading_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("texts");  // series, marking, size, area
    QTest::addColumn<double>("deformAtMax");
    QTest::addColumn<double>("forceMax");
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line4");
    QTest::addColumn<QString>("line6");
    const QString title =
        spaces(28) + QStringLiteral("ПРОТОКОЛ НАГРУЖЕНИЯ №______") + spaces(4) + QStringLiteral("от") + spaces(4);
    // 2.5 prints as " 2.50" in a five-character field, while 152.40 is already wider, so only the
    // literal blank follows "Fmax=".
    QTest::newRow("Dmax 2.5 mm, Fmax 152.4 kN")
        << "07.03.2026" << QStringList{"С1-1-1", "А-7", "100x100x100", "10000"} << 2.5 << 152.4 << title + "07.03.2026 "
        << spaces(8) + "ОБРАЗЕЦ:" + spaces(3) + "Серия ( описание )...С1-1-1" + spaces(4) + "Маркировка...А-7" +
               spaces(5) + "Размеры...100x100x100" + spaces(4) + "Площадь...10000"
        << spaces(8) + "РЕЗУЛЬТАТЫ: Dmax=  2.50 мм" + spaces(3) + "при" + spaces(3) + "Fmax= 152.40 кН ";
    // A null date and empty texts still leave every label and all the padding, and zero prints as
    // 0.00.
    QTest::newRow("empty texts: the labels alone")
        << QString() << QStringList{"", "", "", ""} << 0.0 << 0.0 << title + " "
        << spaces(8) + "ОБРАЗЕЦ:" + spaces(3) + "Серия ( описание )..." + spaces(4) + "Маркировка..." + spaces(5) +
               "Размеры..." + spaces(4) + "Площадь..."
        << spaces(8) + "РЕЗУЛЬТАТЫ: Dmax=  0.00 мм" + spaces(3) + "при" + spaces(3) + "Fmax=  0.00 кН ";
    // Texts go in as they are; wide values widen the field; halves round as printf does.
    QTest::newRow("a % in a text, wide values")
        << "%s" << QStringList{"50%s", "%d", "", "%"} << 12.345 << 2345.678 << title + "%s "
        << spaces(8) + "ОБРАЗЕЦ:" + spaces(3) + "Серия ( описание )...50%s" + spaces(4) + "Маркировка...%d" +
               spaces(5) + "Размеры..." + spaces(4) + "Площадь...%"
        << spaces(8) + "РЕЗУЛЬТАТЫ: Dmax= 12.35 мм" + spaces(3) + "при" + spaces(3) + "Fmax= 2345.68 кН ";
  }
  // Only entries 0, 3 and 5 vary by row. The rule of 8 blanks, 78 underscores and one blank, and
  // the two-blank spacers, are the same for every row.
  void heading() {
    QFETCH(QString, date);
    QFETCH(QStringList, texts);
    QFETCH(double, deformAtMax);
    QFETCH(double, forceMax);
    QFETCH(QString, line1);
    QFETCH(QString, line4);
    QFETCH(QString, line6);
    // The first row's four distinct texts make any mix-up of this order show in the specimen line.
    const SpecimenTexts specimen{texts[2], texts[1], texts[0], texts[3]};  // size, marking, series, area
    const QStringList lines = protocolHeading(date, specimen, deformAtMax, forceMax);
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], line1);
    QCOMPARE(lines[1], spaces(8) + QString(78, QLatin1Char('_')) + spaces(1));
    QCOMPARE(lines[3], line4);
    QCOMPARE(lines[5], line6);
    for (int blank : {2, 4, 6}) QCOMPARE(lines[blank], spaces(2));
  }

  // The literals' lengths, each "%s" filled with nothing and each "%5.2f" with five
  // characters: 68 - 2, 87, 94 - 8, 58.
  void literalLengths() {
    // 2.5 and 52.4 both print as exactly five characters, " 2.50" and "52.40", so the results line
    // keeps 58; 152.4 would make it 59.
    const QStringList lines = protocolHeading(QString(), SpecimenTexts{}, 2.5, 52.4);
    QCOMPARE(lines[0].size(), 66);
    QCOMPARE(lines[1].size(), 87);
    QCOMPARE(lines[3].size(), 86);
    QCOMPARE(lines[5].size(), 58);
    for (int blank : {2, 4, 6}) QCOMPARE(lines[blank].size(), 2);
  }

  // A Russian desktop's numeric locale writes a decimal comma; the protocol never does.
  void decimalPointWhateverTheLocale() {
    // A later setlocale call may overwrite the returned string, so the name is copied before
    // switching.
    const QByteArray before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns null when the locale is not installed.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) QSKIP("no ru_RU.UTF-8 locale here");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const QStringList lines = protocolHeading(QString(), SpecimenTexts{}, 2.5, 152.4);
    // The locale is restored before any comparison, because a failing QCOMPARE returns from the
    // slot and would leave the comma locale in force for later tests.
    std::setlocale(LC_NUMERIC, before.constData());
    QCOMPARE(QByteArray(probe), QByteArray("0,5"));  // the locale is really in force
    QVERIFY2(lines[5].contains(QStringLiteral("Dmax=  2.50 мм")) && lines[5].contains(QStringLiteral("152.40")),
             qPrintable(lines[5]));
  }

  void printRect_data() {
    QTest::addColumn<QSizeF>("page");
    QTest::addColumn<QRectF>("rect");
    QTest::newRow("7000 x 4800") << QSizeF(7000, 4800) << QRectF(QPointF(250, -80), QPointF(6750, 4680));
    // 15 % of 7016 is 1052.4, of 4961 744.15: whole pixels.
    QTest::newRow("A4 landscape at 600 dpi") << QSizeF(7016, 4961) << QRectF(QPointF(252, -56), QPointF(6764, 4817));
    // The margins are equal on both sides, 7000 - 6750 = 250 in the first row. Here they turn
    // negative, -650 and 1000 - 1650, so the rectangle passes every edge of the page.
    QTest::newRow("a small page: the widening reaches far beyond it")
        << QSizeF(1000, 1000) << QRectF(QPointF(-650, -650), QPointF(1650, 1450));
  }
  void printRect() {
    QFETCH(QSizeF, page);
    QFETCH(QRectF, rect);
    QCOMPARE(protocolPrintRect(page), rect);
  }

  // Date, hour and minute, series and marking are joined by underscores, and the seconds do not
  // appear.
  void fileName_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("marking");
    QTest::addColumn<QString>("name");
    QTest::newRow("series and marking") << "С1-1-1"
                                        << "А-7"
                                        << "2026-03-07_1405_С1-1-1_А-7.pdf";
    QTest::newRow("empty texts") << ""
                                 << ""
                                 << "2026-03-07_1405__.pdf";
    // Each "/" becomes "_" and the dots stay, so the name holds no folder separator.
    QTest::newRow("a slash cannot be part of a name") << "С1/2"
                                                      << "../x"
                                                      << "2026-03-07_1405_С1_2_.._x.pdf";
  }
  void fileName() {
    QFETCH(QString, series);
    QFETCH(QString, marking);
    QFETCH(QString, name);
    // 59 seconds still give "1405": the minute is cut off, not rounded up.
    const QDateTime moment(QDate(2026, 3, 7), QTime(14, 5, 59));
    QCOMPARE(protocolFileName(moment, series, marking), name);
  }
};

QTEST_MAIN(TstResultsProtocol)
#include "tst_results_protocol.moc"
