// A result file as the command-line tool takes it: read as the console's "Открыть" reads
// it, judged for soundness, and told as text (the info block) or as JSON.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "results/ResultFile.h"
#include "results/Strength.h"
#include "results/TTestRecord.h"

namespace zqd {

struct LoadedFile {
  QString path;     // as given on the command line
  QString failure;  // the file could not be read: the console's message; empty otherwise
  qint64 size = 0;  // bytes on disk
  ResultFile::ReadResult read;
  std::unique_ptr<TTestRecord> record = std::make_unique<TTestRecord>();

  // The record was taken (perhaps partly), as the console would show it.
  bool loaded() const { return failure.isEmpty() && read.outcome == ResultFile::ReadOutcome::Loaded; }
};

// Reads a result file as the console does: at most a full record's bytes are read.
LoadedFile load(const QString& path);

// Why the console would refuse the file (unreadable, short header, wrong tag); empty when
// it loads it.
QString refusal(const LoadedFile& f);

// Why the file is not sound, one line in the console's words; empty when it is. Besides
// the refusals: fewer samples than announced (the file ends early or in the middle of a
// sample), a count the record cannot hold, bytes after the announced samples.
QString brokenReason(const LoadedFile& f);

// The console's warning for a file it loads only in part; empty when it loads all.
QString partialWarning(const LoadedFile& f);

// The block of `info`: the header's fields, the samples, Fmax, Dmax, fc and the strength
// account; one "name: value" line each, ending in a line feed.
QString infoBlock(const LoadedFile& f, StrengthStandard standard);

// The file as a JSON document (UTF-8): the header's fields, the results and the samples
// as rows [time ms, deformation µm, force N].
QByteArray json(const LoadedFile& f, StrengthStandard standard);

}  // namespace zqd
