// The printed loading protocol: its heading and its page layout. The window puts the
// heading into the chart's title and prints the chart into the page rectangle.
#pragma once

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "results/Specimen.h"

// The chart's print resolution for the protocol: laid out at 1.8 times its on-screen size
// and scaled into the page rectangle, so that text and lines come out finer on paper.
constexpr int kProtocolPrintResolution = -80;

// The seven heading lines, each exactly as it is printed (leading spaces indent it): the
// title with the date text, a rule, the specimen's series, marking, size and area texts,
// and Dmax (mm) and Fmax (kN) as "%5.2f" with a decimal point whatever the locale.
// Blank lines are two spaces. The texts are put in as they are.
QStringList protocolHeading(const QString& dateText, const SpecimenTexts& specimen, double deformAtMax,
                            double forceMax);

// The eighth heading line, under the results: the account of the strength and the loading
// rate (strengthReport), indented to stand under the figures of the results line.
QString protocolResultLine(const QString& report);

// The rectangle the chart is printed into, in the page's pixels: the page less 15 % of
// its width on the left and on the right and 15 % of its height at the top and the
// bottom, then widened by 800 pixels to the left, up and to the right and 600 down. It
// may reach beyond the page (7000 x 4800: left 250, top -80, right 6750, bottom 4680);
// the page clips what falls outside.
QRectF protocolPrintRect(const QSizeF& pagePixels);

// The name of a protocol written as a PDF: "%u-%02u-%02u_%02u%02u_%s_%s.pdf" with the
// year, month, day, hour and minute of moment and the series and marking texts. A '/' in
// a text (which a file name cannot hold) becomes '_'.
QString protocolFileName(const QDateTime& moment, const QString& series, const QString& marking);
