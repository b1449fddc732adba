// The loading protocol on paper: the heading above the plot in the chart's title, and the
// page — the chart printed into the protocol's rectangle of a printer's page or of an A4
// landscape PDF at 600 dpi. One implementation for the main window and the command-line
// tool.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "results/Strength.h"

class QPagedPaintDevice;
class QPrinterInfo;
class TChart;
class TTestRecord;
struct TResultHeader;

// The resolution of every protocol page, the one the page rectangle's fixed widenings are
// meant for.
constexpr int kProtocolDpi = 600;

// The specimen's area in mm² for its strength: the header's area text when it is a whole
// number, otherwise the header's area value (the low 16 bits of the area saved).
int protocolAreaMm2(const TResultHeader& header);

// The protocol's heading of a test: the seven lines of protocolHeading from the header's
// texts and the record's Dmax and Fmax, and the eighth, the account of its strength and
// loading rate against standard.
QStringList protocolHeadingLines(const TResultHeader& header, const TTestRecord& record, StrengthStandard standard);

// Puts lines into the chart's title, shows it and draws the chart at once.
void showProtocolHeading(TChart* chart, const QStringList& lines);

// The chart, its heading already shown, printed into the protocol's rectangle of the
// device's page (its printable area). False with the reason when the job failed.
bool printProtocolPage(TChart* chart, QPagedPaintDevice* device, QString* reason);

// The page on the printer, landscape at 600 dpi; an empty text when it went, otherwise the
// operator's message.
QString printToPrinter(TChart* chart, const QPrinterInfo& info);

// The page as an A4 landscape PDF with creator in its information; an empty text with the
// document in bytes, otherwise the operator's message.
QString printToPdfBytes(TChart* chart, const QString& creator, QByteArray* bytes);

// The same PDF written at path through the checked file writer (its folder made first); an
// empty text when it was written, otherwise the operator's message.
QString printToPdf(TChart* chart, const QString& path, const QString& creator);
