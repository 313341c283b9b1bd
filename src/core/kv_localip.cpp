/*
 * Goes through the addresses of all network interfaces; each match overwrites the one before, and
 * the preset text remains otherwise.
 */
#include "core/kv_localip.h"

#include <QHostAddress>
#include <QNetworkInterface>

QString GetLocalIP() {
  QString result = QStringLiteral("255.255.255.255");
  const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
  for (const QHostAddress& a : addresses) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) result = a.toString();
  }
  return result;
}
