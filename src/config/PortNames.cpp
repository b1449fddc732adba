/*
 * Turns the port names "COM1" to "COM3" into numbers and each number into a device path. A
 * non-empty environment variable wins over the settings record, which wins over the built-in
 * serial device.
 */
#include "config/PortNames.h"

#include "config/Settings.h"

int comPortNumber(const QString& portName) {
  if (portName == QLatin1String("COM1")) return 1;
  if (portName == QLatin1String("COM2")) return 2;
  if (portName == QLatin1String("COM3")) return 3;
  return 0;
}

QString comDevicePath(int n) {
  if (n < 1 || n > 3) return QString();
  const QByteArray env = qgetenv(QByteArray("OSTRAK_COM") + QByteArray::number(n));
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  // The settings only count once they are loaded; before that PortPaths is empty and the built-in
  // device is used.
  if (!Settings.PortPaths[n - 1].isEmpty()) return Settings.PortPaths[n - 1];
  // The device index is one below the port number: port 1 gives /dev/ttyS0 and port 3 gives
  // /dev/ttyS2.
  return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}
