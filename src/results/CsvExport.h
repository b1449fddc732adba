// The CSV export of a test record: a semicolon-separated text for spreadsheet programs,
// one line per committed sample (time ms; deformation µm; force N), in a file named after
// the moment of export and the specimen's series and marking. Pure functions of values;
// the window decides where the file goes and writes it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

class TTestRecord;

namespace CsvExport {

// A record with fewer committed samples holds nothing worth exporting.
constexpr int32_t kLeastSamples = 10;

// True when text can stand in a file name on any system the file may be carried to: it
// holds none of \ / : * ? " < > | and no control character. Anything else (Cyrillic
// included) is kept; the file system gets the name in its own encoding.
bool fitsFileName(const QString& text);

// "%u-%02u-%02u_%02u%02u_%s_%s.csv": the year, month, day, hour and minute of moment,
// then series and marking as typed (an empty text stays empty). Seconds are not part of
// the name. Empty when series or marking does not fit a file name, so no name can
// leave the export folder.
QString fileName(const QDateTime& moment, const QString& series, const QString& marking);

// The column titles, "%s;%s;%s\n".
QByteArray headerLine();

// One sample, "%6ld;%6ld;%6ld\n": time ms, deformation µm, force N, each right-aligned in
// at least six characters and never cut.
QByteArray sampleLine(uint32_t timeMs, int32_t deformUm, int32_t forceN);

// The whole file: the header line, then one line per committed sample of record (the
// working entry is not written). Lines end in a line feed alone; the text is ASCII.
QByteArray fileBytes(const TTestRecord& record);

}  // namespace CsvExport
