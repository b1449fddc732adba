// What the operator wrote about the specimen on the set-up page, as the readers and
// writers of results (the result file, the CSV export, the printed protocol) take it:
// a value, beside the test record, never the window's edits.
#pragma once

#include <QString>

struct SpecimenTexts {
  QString size;     // the dimensions ("размеры")
  QString marking;  // the marking ("маркировка")
  QString series;   // the series or description ("серия ( описание )")
  QString area;     // the area in mm² as typed ("площадь, мм.кв.")
};
