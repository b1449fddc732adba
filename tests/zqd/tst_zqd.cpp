// ostrak-zqd run as a process on result files made by the console's own writer: its CSV
// against the console's export of the same test, its JSON read back (and by Python), the
// check against files broken in each way, info on two files, the protocol PDF read back
// with poppler, and its errors and exit codes.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "TestUtil.h"
#include "results/CsvExport.h"
#include "results/Protocol.h"
#include "results/ResultFile.h"
#include "results/Strength.h"
#include "results/TTestRecord.h"

namespace {

// Holds the result of one tool run. The code stays -1 if the process timed out, crashed or never
// started.
struct Run {
  int code = -1;
  QByteArray out, err;
};

// Runs the ostrak-zqd binary found next to the test executable and waits up to 60 s. Output is
// collected only after a normal exit.
Run zqd(const QStringList& args) {
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ostrak-zqd"), args);
  Run r;
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return r;
  r.code = p.exitCode();
  r.out = p.readAllStandardOutput();
  r.err = p.readAllStandardError();
  return r;
}

// Runs an external helper such as pdfinfo or python3 and returns its standard output. When code is
// given, it receives -1 for an abnormal exit.
QString tool(const QString& program, const QStringList& args, int* code = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

// A cube of 100 mm loaded at 6 kN/s (0.6 MPa/s), a sample every 100 ms: 300 kN at 50 s
// (fc 30 MPa), where the deformation is 2.5 mm, then the fall of the broken specimen.
constexpr int32_t kSamples = 600;

// Samples come every 100 ms. The force rises 600 N per sample to 300000 N at i = 500 (50 s), then
// drops 2500 N per sample to 52500 N at the last one. The deformation grows 5 µm per sample, to
// 2500 µm at i = 500. The stored maxima match these numbers.
std::unique_ptr<TTestRecord> cubeRecord() {
  auto r = std::make_unique<TTestRecord>();
  for (int32_t i = 0; i < kSamples; ++i) {
    r->timeMs[i] = uint32_t(i) * 100u;
    r->forceN[i] = i <= 500 ? i * 600 : 300000 - (i - 500) * 2500;
    r->deformUm[i] = i * 5;
  }
  r->sampleCount = kSamples;
  r->forceMax = 300.0;
  r->deformAtMax = 2.5;
  return r;
}

// The four texts are size, marking, series and area, as the info and JSON checks read them. The
// area of 10000 mm² gives fc = 300000 N / 10000 mm² = 30 MPa.
const SpecimenTexts kCube{QStringLiteral("100х100х100"), QStringLiteral("А-7"), QStringLiteral("С1-1-1"),
                          QStringLiteral("10000")};

// Builds the file in memory with the console's own writer. The area value is parsed from the
// specimen's area text, so an empty text gives 0.
QByteArray cubeFile(const SpecimenTexts& specimen = kCube) {
  ResultFile::SaveValues v;
  v.dateText = QStringLiteral("07.03.2026");
  v.lengthScale = 100;
  v.forceScale = 2500;
  v.areaValue = specimen.area.toInt();
  return ResultFile::fileBytes(*cubeRecord(), specimen, v);
}

// Computes the strength account straight from the same record with area 10000, as the expected
// text for the tool's output.
StrengthResult cubeStrength(StrengthStandard standard) {
  const auto r = cubeRecord();
  return evaluateStrength(r->timeMs, r->forceN, r->sampleCount, 10000, standard);
}

}  // namespace

class TstZqd : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // dir_ lives as long as the test object, so files written by one slot, cube.zqd above all, are
  // reused by later slots.
  QString file(const QString& name) const { return dir_.filePath(name); }
  // The sound cube file is written only the first time its path is asked for.
  QString cube(const QString& name = QStringLiteral("cube.zqd")) const {
    const QString path = file(name);
    if (!QFile::exists(path)) writeFile(path, cubeFile());
    return path;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // The CSV of a file is byte for byte the console's export of the same record, on
  // standard output and with -o.
  void csvIsTheConsolesExport() {
    // The expected bytes come from the console's CSV exporter run on the same record. The tool
    // must match them exactly and leave standard error empty.
    const QByteArray expected = CsvExport::fileBytes(*cubeRecord());
    const Run r = zqd({QStringLiteral("csv"), cube()});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.out, expected);

    const QString out = file(QStringLiteral("cube.csv"));
    QCOMPARE(zqd({QStringLiteral("csv"), cube(), QStringLiteral("-o"), out}).code, 0);
    QCOMPARE(readFile(out), expected);
  }

  // Valid JSON (for Qt and for Python), UTF-8 texts, every sample in order, the results.
  void jsonReadsBack() {
    const QString out = file(QStringLiteral("cube.json"));
    // This test uses the --output= spelling, while the CSV test uses -o, so both forms are
    // exercised.
    const Run r = zqd({QStringLiteral("json"), cube(), QStringLiteral("--output=") + out});
    QCOMPARE(r.code, 0);
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(readFile(out), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));

    const QJsonObject header = doc[QStringLiteral("header")].toObject();
    QCOMPARE(header[QStringLiteral("series")].toString(), kCube.series);
    QCOMPARE(header[QStringLiteral("marking")].toString(), kCube.marking);
    QCOMPARE(header[QStringLiteral("size")].toString(), kCube.size);
    QCOMPARE(header[QStringLiteral("date")].toString(), QStringLiteral("07.03.2026"));
    QCOMPARE(header[QStringLiteral("area_value")].toInt(), 10000);
    QCOMPARE(header[QStringLiteral("force_scale_kn")].toInt(), 2500);
    // A sample_count of 600 with partial false shows that the whole file was read.
    QCOMPARE(header[QStringLiteral("sample_count")].toInt(), kSamples);
    QCOMPARE(doc[QStringLiteral("partial")].toBool(), false);

    const QJsonObject results = doc[QStringLiteral("results")].toObject();
    QCOMPARE(results[QStringLiteral("fmax_kn")].toDouble(), 300.0);
    QCOMPARE(results[QStringLiteral("dmax_mm")].toDouble(), 2.5);
    // An fc of 30.0 follows from 300 kN over the 10000 mm² area.
    QCOMPARE(results[QStringLiteral("fc_mpa")].toDouble(), 30.0);
    QCOMPARE(results[QStringLiteral("verdict")].toString(), QStringLiteral("соответствует"));
    QCOMPARE(results[QStringLiteral("report")].toString(),
             strengthReport(cubeStrength(StrengthStandard::En12390_3), StrengthStandard::En12390_3));

    const QJsonArray samples = doc[QStringLiteral("samples")].toArray();
    QCOMPARE(samples.size(), kSamples);
    const auto rec = cubeRecord();
    // Rows are [time ms, deformation µm, force N]. Index 500 is the peak, and the last index lies
    // in the falling part.
    for (int i : {0, 1, 500, kSamples - 1}) {
      const QJsonArray row = samples[i].toArray();
      QCOMPARE(row.size(), 3);
      QCOMPARE(row[0].toInteger(), qint64(rec->timeMs[i]));
      QCOMPARE(row[1].toInteger(), qint64(rec->deformUm[i]));
      QCOMPARE(row[2].toInteger(), qint64(rec->forceN[i]));
    }

    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Python's json.tool must parse the same output with exit 0. Without python3, the rest of the
    // test is skipped.
    if (python.isEmpty()) QSKIP("python3 is not installed");
    int code = -1;
    tool(python, {QStringLiteral("-m"), QStringLiteral("json.tool"), out}, &code);
    QCOMPARE(code, 0);
  }

  // check: silent with exit 0 for sound files; for a broken one among them, one line
  // naming it and why, and exit 1.
  void checkFindsBrokenFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");  // empty: sound
    const QByteArray sound = cubeFile();
    QByteArray wrongTag = sound;
    // Changing byte 14 breaks the format tag in the header.
    wrongTag[14] = '1';
    QByteArray beyondRecord = sound;
    // Keeps the header, appends room for 32768 samples of 12 bytes, and writes a sample count of
    // 40000 at header offset 44. That is more than the 32767 samples a record can hold.
    beyondRecord.resize(TResultHeader::kSize);
    beyondRecord.append(QByteArray(12 * 32768, '\0'));
    qToLittleEndian<uint32_t>(40000, beyondRecord.data() + 44);

    QTest::newRow("sound") << sound << QString();
    // Cutting 12 * 100 bytes drops 100 whole samples, leaving 500 of 600. Cutting 6 bytes leaves
    // 599 whole samples and half of the last one.
    QTest::newRow("truncated") << sound.left(sound.size() - 12 * 100)
                               << "прочитан не полностью: загружено измерений 500 из 600 (файл обрывается)";
    QTest::newRow("half a sample") << sound.left(sound.size() - 6)
                                   << "прочитан не полностью: загружено измерений 599 из 600 (файл обрывается "
                                      "посреди измерения)";
    QTest::newRow("count beyond the record")
        << beyondRecord << "загружено измерений 32767 из 40000 (запись вмещает не более 32767)";
    QTest::newRow("bytes after the samples") << sound + QByteArray(7, 'x') << "после 600 измерений лишние байты (7)";
    // 119 bytes is shorter than the header. An empty file is reported the same way, with 0 bytes.
    QTest::newRow("short header") << sound.left(119) << "Неверный формат файла (119 байт, короче заголовка";
    QTest::newRow("wrong tag") << wrongTag << "Неверный формат файла (в заголовке не та метка формата)";
    QTest::newRow("empty") << QByteArray() << "Неверный формат файла (0 байт";
  }
  void checkFindsBrokenFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = file(QStringLiteral("checked.zqd"));
    QVERIFY(writeFile(path, bytes));
    // The sound cube is checked alongside. A single output line then shows that sound files print
    // nothing and only the broken one is named.
    const Run r = zqd({QStringLiteral("check"), cube(), path});
    QCOMPARE(r.err, QByteArray());
    if (reason.isEmpty()) {
      QCOMPARE(r.code, 0);
      QCOMPARE(r.out, QByteArray());
      return;
    }
    QCOMPARE(r.code, 1);
    const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    // The line must start with the path and contain the expected reason as a substring.
    QVERIFY2(lines[0].startsWith(QStringLiteral("Файл ") + path), qPrintable(lines[0]));
    QVERIFY2(lines[0].contains(reason), qPrintable(lines[0]));
  }

  // A file that cannot be opened is broken too, and the others are still checked.
  void checkGoesOnPastAMissingFile() {
    const QString missing = file(QStringLiteral("missing.zqd"));
    // The missing file comes first. Exit 1 with this as the only line shows that the cube after it
    // was still checked, and passed silently.
    const Run r = zqd({QStringLiteral("check"), missing, cube()});
    QCOMPARE(r.code, 1);
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("Не удалось открыть файл %1: файл не найден.\n").arg(missing));
  }

  // info: a block per file, fields from the header and the record, the strength account
  // against the standard asked for, decimal points.
  void infoOnTwoFiles_data() {
    QTest::addColumn<QStringList>("standardArgs");
    QTest::addColumn<int>("standard");
    // Without --standard, the EN 12390-3 account is used. The text "astm c39", in lower case with
    // a space, selects ASTM C39.
    QTest::newRow("default") << QStringList() << int(StrengthStandard::En12390_3);
    QTest::newRow("ASTM C39") << QStringList{QStringLiteral("--standard"), QStringLiteral("astm c39")}
                              << int(StrengthStandard::AstmC39);
  }
  void infoOnTwoFiles() {
    QFETCH(QStringList, standardArgs);
    QFETCH(int, standard);
    const QString second = file(QStringLiteral("second.zqd"));
    SpecimenTexts other = kCube;
    other.series = QStringLiteral("С2");
    // An empty area text gives an area value of 0, so the second file has no fc.
    other.area = QString();
    QVERIFY(writeFile(second, cubeFile(other)));

    const Run r = zqd(QStringList{QStringLiteral("info"), cube(), second} + standardArgs);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    // Blocks are separated by one blank line, so exactly two pieces means one block per file.
    const QStringList blocks = QString::fromUtf8(r.out).split(QStringLiteral("\n\n"));
    QCOMPARE(blocks.size(), 2);
    const StrengthStandard s = StrengthStandard(standard);
    const QString report = strengthReport(cubeStrength(s), s);
    // Each expected line must appear whole in the first block. Fmax has three decimals and Dmax
    // two, written with decimal points.
    for (const QString& line : {QStringLiteral("Файл ") + cube(), QStringLiteral("  Серия:       С1-1-1"),
                                QStringLiteral("  Маркировка:  А-7"), QStringLiteral("  Дата:        07.03.2026"),
                                QStringLiteral("  Измерений:   600"), QStringLiteral("  Fmax:        300.000 кН"),
                                QStringLiteral("  Dmax:        2.50 мм"), QStringLiteral("  fc:          30.000 МПа"),
                                QStringLiteral("  Оценка:      ") + report})
      QVERIFY2(blocks[0].split(u'\n').contains(line), qPrintable(line + QStringLiteral(" in\n") + blocks[0]));
    // Without an area: no fc, the account says so.
    QVERIFY2(blocks[1].contains(QStringLiteral("  Серия:       С2\n")), qPrintable(blocks[1]));
    // Without an area, the fc line says so, and the strength account mentions it too.
    QVERIFY2(blocks[1].contains(QStringLiteral("  fc:          — (площадь не задана)\n")), qPrintable(blocks[1]));
    QVERIFY2(blocks[1].contains(QStringLiteral("площадь не задана;")), qPrintable(blocks[1]));
  }

  // A file read only in part is shown with the console's warning on standard error.
  void infoOnAPartialFile() {
    const QString path = file(QStringLiteral("partial.zqd"));
    const QByteArray sound = cubeFile();
    // This is the same cut as the truncated check row: 500 of 600 samples. info still exits with
    // 0, marks the count in its block and prints the console's warning on standard error.
    QVERIFY(writeFile(path, sound.left(sound.size() - 12 * 100)));
    const Run r = zqd({QStringLiteral("info"), path});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("  Измерений:   500 из заявленных 600 (файл прочитан не полностью)\n"), r.out);
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("ostrak-zqd: Файл %1 прочитан не полностью: загружено измерений 500 из 600.\n").arg(path));
  }

  // The protocol: one A4 landscape page whose text starts with the seven heading lines and
  // has the strength account under them.
  void pdfIsTheProtocol() {
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "poppler-utils missing: run scripts/install-deps.sh");
    const QString out = file(QStringLiteral("protocol.pdf"));
    const Run r = zqd({QStringLiteral("pdf"), cube(), QStringLiteral("-o"), out});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QByteArray());
    const QString keep = qEnvironmentVariable("OSTRAK_PNG_DIR");
    // When OSTRAK_PNG_DIR is set, the PDF is also copied there as zqd-protocol.pdf; a failed copy
    // is ignored.
    if (!keep.isEmpty()) QFile::copy(out, keep + QStringLiteral("/zqd-protocol.pdf"));

    const QString info = tool(QStringLiteral("pdfinfo"), {out});
    // The PDF must have exactly one page, and its A4 size must have a width greater than its
    // height, i.e. landscape.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("\\nPages:\\s+1\\n"))), qPrintable(info));
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts \\(A4\\)")).match(info);
    QVERIFY2(page.hasMatch() && page.captured(1).toDouble() > page.captured(2).toDouble(), qPrintable(info));

    QStringList text;
    // pdftotext -layout pads columns with spaces, so each line is simplified before comparison.
    // Leading blank lines are dropped so that the heading starts at index 0.
    for (const QString& line :
         tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), out, QStringLiteral("-")}).split(u'\n'))
      text << line.simplified();
    while (!text.isEmpty() && text.first().isEmpty()) text.removeFirst();
    const QStringList heading = protocolHeading(QStringLiteral("07.03.2026"), kCube, 2.5, 300.0);
    // More than 8 lines means there is text below the seven heading lines. The heading is built
    // from the same date, specimen, Dmax 2.5 and Fmax 300, and must match line by line.
    QVERIFY2(text.size() > 8, qPrintable(text.join(u'\n')));
    for (int i = 0; i < heading.size(); ++i) QCOMPARE(text[i], heading[i].simplified());
    const QString eighth =
        protocolResultLine(strengthReport(cubeStrength(StrengthStandard::En12390_3), StrengthStandard::En12390_3));
    // The result line may sit anywhere in the page text, but it must appear as a whole simplified
    // line.
    QVERIFY2(text.contains(eighth.simplified()), qPrintable(eighth + QStringLiteral(" in\n") + text.join(u'\n')));
    // The F(L) view.
    QVERIFY2(text.contains(QStringLiteral("Деформация, мм")), qPrintable(text.join(u'\n')));
  }

  // Wrong command lines and files that cannot be used: the reason on standard error, exit 2.
  void errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString missing = file(QStringLiteral("missing.zqd"));
    // Every command reports a missing input file with the same message, prefixed with the tool's
    // name.
    const QString notFound = QStringLiteral("ostrak-zqd: Не удалось открыть файл %1: файл не найден.").arg(missing);
    QTest::newRow("no command") << QStringList() << "Использование: ostrak-zqd КОМАНДА";
    QTest::newRow("unknown command") << QStringList{"show", cube()} << "неизвестная команда «show»";
    QTest::newRow("unknown option") << QStringList{"info", "--fast", cube()} << "неизвестный параметр «--fast»";
    QTest::newRow("option without a value") << QStringList{"csv", cube(), "-o"} << "у параметра «-o» нет значения";
    // pdf requires -o, and the row looks for the usage text that names it.
    QTest::newRow("pdf without -o") << QStringList{"pdf", cube()} << "-o ВЫХОД.pdf";
    QTest::newRow("two files for csv") << QStringList{"csv", cube(), cube()} << "команда csv берёт один файл";
    QTest::newRow("unknown standard") << QStringList{"info", "--standard", "EN 206", cube()}
                                      << "неизвестный стандарт «EN 206»";
    const QString out = file(QStringLiteral("out"));
    QTest::newRow("info of a missing file") << QStringList{"info", missing} << notFound;
    QTest::newRow("csv of a missing file") << QStringList{"csv", missing, "-o", out} << notFound;
    QTest::newRow("json of a missing file") << QStringList{"json", missing} << notFound;
    QTest::newRow("pdf of a missing file") << QStringList{"pdf", missing, "-o", out} << notFound;
    // A file with a bad format tag is written during data setup, so the csv row reads a file that
    // exists but is foreign.
    QByteArray wrongTag = cubeFile();
    wrongTag[14] = '1';
    writeFile(file(QStringLiteral("wrong.zqd")), wrongTag);
    QTest::newRow("csv of a foreign file")
        << QStringList{"csv", file(QStringLiteral("wrong.zqd"))} << "Неверный формат файла";
    // Writing into a directory that does not exist must fail.
    QTest::newRow("output not written") << QStringList{"csv", cube(), "-o", file(QStringLiteral("no/such/dir.csv"))}
                                        << "Не удалось записать файл";
  }
  void errors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = zqd(args);
    // Every row must exit with 2, write the reason to standard error and write nothing to standard
    // output.
    QCOMPARE(r.code, 2);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    QCOMPARE(r.out, QByteArray());
  }

  void helpAndVersion() {
    const Run help = zqd({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    QVERIFY(help.out.contains("Коды завершения"));
    // --version is honoured even after a command, printing the name and version line with exit 0.
    const Run version = zqd({QStringLiteral("csv"), QStringLiteral("--version")});
    QCOMPARE(version.code, 0);
    QVERIFY2(version.out.startsWith("ostrak-zqd 1.2 (сборка "), version.out);
  }
};

QTEST_GUILESS_MAIN(TstZqd)
#include "tst_zqd.moc"
