#include "results/ResultFile.h"

QString TResultHeader::dateText() const { return QString(); }
QString TResultHeader::sizeText() const { return QString(); }
QString TResultHeader::markingText() const { return QString(); }
QString TResultHeader::seriesText() const { return QString(); }
QString TResultHeader::areaText() const { return QString(); }
uint16_t TResultHeader::areaValue() const { return 0; }
uint32_t TResultHeader::sampleCount() const { return 0; }
int16_t TResultHeader::lengthScale() const { return 0; }
int16_t TResultHeader::forceScale() const { return 0; }
