// The serial devices behind the port names the operator chooses.
#pragma once

#include <QString>

// 1..3 for "COM1".."COM3"; 0 for any other name (case-sensitive, as the settings hold it).
int comPortNumber(const QString& portName);

// The device behind "COM<n>": the environment variable OSTRAK_COM<n>, else the key
// COM<n> of the section [PORTS] of the settings file, else /dev/ttyS<n-1>.
QString comDevicePath(int n);
