#pragma once
// The request side of the web stand-in: a small HTTP/1.x request head parser.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

struct TkvWebRequest {
  QByteArray Method;
  QByteArray Target;   // as sent
  QByteArray Version;  // "HTTP/1.0" or "HTTP/1.1"
  QList<QPair<QByteArray, QByteArray>> Headers;  // names in lower case
  qint64 BodyLength = 0;

  QString Path;     // percent-decoded
  QUrlQuery Query;

  // The first header of that (lower case) name, or an empty array.
  QByteArray Header(const QByteArray& name) const;
  bool HasHeader(const QByteArray& name) const;
  bool KeepAlive() const;
  // A query parameter, fully decoded; null when absent.
  QString Param(const QString& name) const;
};

enum class TkvWebParse { Incomplete, Ok, Bad, TooLarge };

// Takes one request head (and, on success, nothing else) from the front of buffer.
// On Bad/TooLarge the buffer is left as it was; the connection is not worth keeping.
TkvWebParse KvParseWebRequest(QByteArray& buffer, TkvWebRequest& request, QString* error = nullptr);

// Largest request head accepted.
constexpr int KvWebMaxHead = 64 * 1024;
// Largest request body accepted (and thrown away: the routes take none).
constexpr qint64 KvWebMaxBody = 1024 * 1024;
