/*
 * Parses one HTTP/1.x request head from the front of a byte buffer and answers questions about the
 * result. The parser looks for the empty line that ends the head, checks request line, headers and
 * body length, then splits the target into path and query. It fills a local request and hands it
 * over after the last check, so the caller's request changes on Ok alone. Header names are stored
 * in lower case, which the exact comparisons in the lookups depend on.
 */
#include "kv_web_request.h"

#include <QUrl>

namespace kv_web_request_impl {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool IsToken(const QByteArray& s) {
  if (s.isEmpty()) return false;
  for (char c : s)
    if (!IsTokenChar(c)) return false;
  return true;
}

// The unsigned cast matters where char is signed: byte 0xD0 would be negative there and count as
// below 0x20, so UTF-8 text would be taken for control characters.
bool HasControl(const QByteArray& s, bool allowTab) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && !(allowTab && c == '\t')) || u == 0x7F) return true;
  }
  return false;
}

// Where the head ends (index just past its empty line), or -1. Lines end in LF, optionally
// preceded by CR.
qsizetype HeadEnd(const QByteArray& buffer) {
  qsizetype pos = 0;
  while (true) {
    const qsizetype nl = buffer.indexOf('\n', pos);
    if (nl < 0) return -1;
    const qsizetype len = nl - pos;
    // In "A\r\n\r\n" the first LF is at 2 and its line has length 2, so pos becomes 3; the next LF
    // is at 4, the line is a lone CR, and the result is 5.
    if (len == 0 || (len == 1 && buffer[pos] == '\r')) return nl + 1;
    pos = nl + 1;
  }
}

}  // namespace kv_web_request_impl

QByteArray TkvWebRequest::Header(const QByteArray& name) const {
  for (const auto& h : Headers)
    if (h.first == name) return h.second;
  return {};
}

bool TkvWebRequest::HasHeader(const QByteArray& name) const {
  for (const auto& h : Headers)
    if (h.first == name) return true;
  return false;
}

bool TkvWebRequest::KeepAlive() const {
  const QList<QByteArray> tokens = Header("connection").toLower().split(',');
  bool close = false, keep = false;
  for (const QByteArray& t : tokens) {
    const QByteArray v = t.trimmed();
    if (v == "close") close = true;
    if (v == "keep-alive") keep = true;
  }
  // close wins when both are listed; with neither, 1.1 stays open and 1.0 does not.
  if (close) return false;
  return Version == "HTTP/1.1" || keep;
}

QString TkvWebRequest::Param(const QString& name) const {
  if (!Query.hasQueryItem(name)) return {};
  QString v = Query.queryItemValue(name, QUrl::FullyDecoded);
  // A parameter present without a value must differ from an absent one, so null is turned into an
  // empty string.
  if (v.isNull()) v = QStringLiteral("");
  return v;
}

TkvWebParse KvParseWebRequest(QByteArray& buffer, TkvWebRequest& request, QString* error) {
  using namespace kv_web_request_impl;
  auto fail = [error](const char* why) {
    if (error) *error = QString::fromLatin1(why);
    return TkvWebParse::Bad;
  };
  // Empty lines before a request are allowed (left over from a previous body).
  qsizetype start = 0;
  while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n')) ++start;
  const QByteArray rest = buffer.mid(start);
  const qsizetype end = HeadEnd(rest);
  if (end < 0) {
    // Incomplete asks for more data, so without this limit a head that never ends would let the
    // buffer grow on and on.
    if (rest.size() > KvWebMaxHead) {
      if (error) *error = QStringLiteral("request head too large");
      return TkvWebParse::TooLarge;
    }
    if (start > 0) buffer.remove(0, start);
    return TkvWebParse::Incomplete;
  }
  if (end > KvWebMaxHead) {
    if (error) *error = QStringLiteral("request head too large");
    return TkvWebParse::TooLarge;
  }

  QList<QByteArray> lines = rest.left(end).split('\n');
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  if (lines.isEmpty()) return fail("empty request");

  TkvWebRequest r;
  const QList<QByteArray> parts = lines.first().split(' ');
  if (parts.size() != 3) return fail("malformed request line");
  r.Method = parts[0];
  r.Target = parts[1];
  r.Version = parts[2];
  if (!IsToken(r.Method)) return fail("malformed method");
  if (r.Version != "HTTP/1.1" && r.Version != "HTTP/1.0") return fail("unsupported version");
  if (r.Target.isEmpty() || HasControl(r.Target, false)) return fail("malformed target");

  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& l = lines[i];
    if (l.startsWith(' ') || l.startsWith('\t')) return fail("folded header");
    const qsizetype colon = l.indexOf(':');
    // Zero means an empty name, -1 no colon at all. A space before the colon stays in the name and
    // fails IsToken.
    if (colon <= 0) return fail("malformed header");
    const QByteArray name = l.left(colon).toLower();
    const QByteArray value = l.mid(colon + 1).trimmed();
    if (!IsToken(name)) return fail("malformed header name");
    if (HasControl(value, true)) return fail("malformed header value");
    r.Headers.append({name, value});
  }

  if (r.HasHeader("transfer-encoding")) return fail("request bodies are not taken");
  bool haveLength = false;
  for (const auto& h : r.Headers) {
    if (h.first != "content-length") continue;
    // Digits are checked by hand because toLongLong also accepts a sign, as in "+5"; a number too
    // big for 64 bits clears ok. Repeated headers pass only if their values are equal.
    bool ok = !h.second.isEmpty();
    for (char c : h.second)
      if (c < '0' || c > '9') ok = false;
    const qint64 n = ok ? h.second.toLongLong(&ok) : -1;
    if (!ok || n < 0) return fail("malformed content length");
    if (haveLength && n != r.BodyLength) return fail("conflicting content lengths");
    haveLength = true;
    r.BodyLength = n;
  }
  if (r.BodyLength > KvWebMaxBody) {
    if (error) *error = QStringLiteral("request body too large");
    return TkvWebParse::TooLarge;
  }

  // Origin form ("/path?query"), or absolute form from a proxy-minded client.
  QByteArray target = r.Target;
  if (target.startsWith("http://") || target.startsWith("https://")) {
    const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
    target = slash < 0 ? QByteArray("/") : target.mid(slash);
  }
  if (!target.startsWith('/')) return fail("malformed target");
  const qsizetype hash = target.indexOf('#');
  if (hash >= 0) target.truncate(hash);
  const qsizetype q = target.indexOf('?');
  const QByteArray rawPath = q < 0 ? target : target.left(q);
  // Decoding comes after the split at '?', so "/a%3Fb?c" gives the path "/a?b" and the query "c".
  r.Path = QUrl::fromPercentEncoding(rawPath);
  if (q >= 0) r.Query.setQuery(QString::fromUtf8(target.mid(q + 1)));

  // end counts from rest, so the skipped empty lines are added; body bytes that have already
  // arrived stay in the buffer.
  buffer.remove(0, start + end);
  request = std::move(r);
  return TkvWebParse::Ok;
}
