// The stand-in web application: stored reports and temporary files served byte-exact and
// in slices, HEAD, error statuses, keep-alive, the test behaviours (delay, status, empty,
// drop, stall, redirect) only when started for tests, and connections served side by side.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <string>

#include "support/kv_db_fixture.h"
#include "support/kv_web_stub.h"

namespace kv_webstub_test {

struct Response {
  int Status = 0;
  QMap<QByteArray, QByteArray> Headers;  // names in lower case
  QByteArray Body;
  bool Complete = false;  // the announced length arrived
  bool Closed = false;    // the server closed the connection
  qint64 Length() const { return Headers.value("content-length", "-1").toLongLong(); }
};

// A plain HTTP client on one connection, so a test sees exactly what the server sends.
class Client {
public:
  bool Connect(int port) {
    FSocket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    return FSocket.waitForConnected(5000);
  }

  void Send(const QByteArray& raw) {
    FSocket.write(raw);
    while (FSocket.bytesToWrite() > 0 && FSocket.waitForBytesWritten(5000)) {
    }
  }

  void Get(const QByteArray& target, const QByteArray& method = "GET") {
    Send(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }

  // Reads one response; gives up on the body when nothing arrives for quietMs.
  Response Read(bool head = false, int quietMs = 10000) {
    Response r;
    qsizetype end;
    while ((end = FBuffer.indexOf("\r\n\r\n")) < 0)
      if (!More(quietMs, &r)) return r;
    const QList<QByteArray> lines = FBuffer.left(end).split('\n');
    FBuffer.remove(0, end + 4);
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    if (status.size() >= 2) r.Status = status[1].toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) r.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qint64 length = head ? 0 : r.Length();
    while (FBuffer.size() < length)
      if (!More(quietMs, &r)) break;
    r.Body = FBuffer.left(length);
    FBuffer.remove(0, r.Body.size());
    r.Complete = r.Body.size() == length;
    if (!r.Closed) r.Closed = FSocket.state() != QAbstractSocket::ConnectedState;
    return r;
  }

  // The server closes the connection within two seconds.
  static bool EndsSoon(QTcpSocket& socket) {
    if (socket.state() == QAbstractSocket::ConnectedState) socket.waitForDisconnected(2000);
    return socket.state() == QAbstractSocket::UnconnectedState;
  }

  QTcpSocket& Socket() { return FSocket; }
  QByteArray& Buffer() { return FBuffer; }

private:
  bool More(int quietMs, Response* r) {
    if (FSocket.bytesAvailable() > 0 || FSocket.waitForReadyRead(quietMs)) {
      FBuffer += FSocket.readAll();
      return true;
    }
    FBuffer += FSocket.readAll();
    r->Closed = FSocket.state() != QAbstractSocket::ConnectedState;
    return false;
  }

  QTcpSocket FSocket;
  QByteArray FBuffer;
};

// Content with 0x00 and 0xFF at the ends and around the server's 1 MB and 64 KB slice edges.
QByteArray TestContent(qsizetype size, quint32 seed) {
  QByteArray b(size, Qt::Uninitialized);
  QRandomGenerator gen(seed);
  for (qsizetype i = 0; i < size; ++i) b[i] = static_cast<char>(gen.generate() & 0xFF);
  for (qsizetype edge : {qsizetype(0), qsizetype(64 * 1024), qsizetype(1024 * 1024), size - 1}) {
    if (edge >= size) continue;
    b[edge] = '\0';
    if (edge > 0) b[edge - 1] = '\xFF';
  }
  return b;
}

QByteArray GeneratedContent(qint64 size) {
  QByteArray b(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) b[i] = static_cast<char>(i % 251);
  return b;
}

class WebStubTest : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() {
    const kvtest::DbParams params = kvtest::TestDbParams();
    if (!params.Valid()) return;
    FStub = std::make_unique<kvtest::WebStub>(params);
    if (!FStub->Start(&FStartError)) FStub.reset();
  }
  static void TearDownTestSuite() { FStub.reset(); }

  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FStub) << FStartError.toStdString();
    // ids of the test's own in the shape of the orders' ids: a uuid's first 24 characters
    FPrefix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(24).toStdString();
    FFile = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    DropRows();
  }
  void TearDown() override {
    if (FConn) DropRows();
    DbTest::TearDown();
  }

  void DropRows() {
    Scalar("DELETE FROM sh_web.tbl_reports WHERE id LIKE '" + FPrefix + "%'");
    Scalar("DELETE FROM sh_web.tbl_temp_files WHERE id LIKE '" + TempId("").left(20).toStdString() + "%'");
    Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + FFile + "'");
  }

  // An id of the test's own (dropped in TearDown), a uuid.
  QByteArray Id(const char* name) const {
    const QByteArray tail = QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex().left(12);
    return QByteArray::fromStdString(FPrefix) + tail;
  }

  // A temporary file's id of the test's own in the shape of the ids the server makes.
  QByteArray TempId(const char* name) const {
    const QByteArray tail = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(44);
    return QByteArray::fromStdString(FPrefix).replace('-', "") + tail + ".zip";
  }

  // A stored document of a live order (the order made unless there).
  void PutReport(const QByteArray& id, const QByteArray& fmt, const QByteArray& name, const QByteArray& content) {
    Scalar(kvtest::WebReportOrderSQL(FFile, id.toStdString()));
    PutDocument(id, fmt, name, content);
  }

  // A stored document alone.
  void PutDocument(const QByteArray& id, const QByteArray& fmt, const QByteArray& name, const QByteArray& content) {
    const char* values[] = {id.constData(), fmt.constData(), name.constData(), content.constData()};
    const int lengths[] = {0, 0, 0, static_cast<int>(content.size())};
    const int formats[] = {0, 0, 0, 1};
    Exec("INSERT INTO sh_web.tbl_reports (id, fmt, name, content) VALUES ($1, $2, $3, $4)", 4, values, lengths, formats);
  }

  // A temporary file under an id made for it.
  void PutTempFile(const QByteArray& id, const QByteArray& content) {
    Scalar(kvtest::WebTempFileSQL(FFile, id.toStdString()));
    const char* values[] = {id.constData(), content.constData()};
    const int lengths[] = {0, static_cast<int>(content.size())};
    const int formats[] = {0, 1};
    Exec("INSERT INTO sh_web.tbl_temp_files (id, content) VALUES ($1, $2)", 2, values, lengths, formats);
  }

  void Exec(const char* sql, int n, const char* const* values, const int* lengths, const int* formats) {
    PGresult* r = PQexecParams(FConn, sql, n, nullptr, values, lengths, formats, 0);
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
  }

  std::unique_ptr<Client> Connected() {
    auto c = std::make_unique<Client>();
    EXPECT_TRUE(c->Connect(FStub->Port()));
    return c;
  }

  Response Fetch(const QByteArray& target, const QByteArray& method = "GET", int quietMs = 10000) {
    auto c = Connected();
    c->Get(target, method);
    return c->Read(method == "HEAD", quietMs);
  }

  static inline std::unique_ptr<kvtest::WebStub> FStub;
  static inline QString FStartError;
  std::string FPrefix;
  std::string FFile;  // the calculation entry the orders are of
};

TEST_F(WebStubTest, StoredFilesArriveByteExact) {
  const QByteArray small = QByteArray::fromHex("00ff00ff7f80000aff0d0a00");
  const QByteArray large = TestContent(2 * 1024 * 1024 + 12345, 7);  // crosses the 1 MB slices
  const QByteArray html = QByteArray("<html><body>Отчёт</body></html>");
  PutReport(Id("small"), "pdf", "Отчёт", small);
  PutReport(Id("large"), "xlsx", "big", large);
  PutReport(Id("html"), "html", "page", html);
  PutReport(Id("empty"), "doc", "nothing", QByteArray());
  PutTempFile(TempId("video"), large);
  // Another format of the same id must not be mixed up with the one asked for.
  PutReport(Id("small"), "rtf", "Отчёт", "{\\rtf1}");

  struct Case {
    const char* What;
    QByteArray Target;
    QByteArray Expected;
    QByteArray ContentType;
  };
  const QByteArray base = "/rudoded-war/getreport/";
  const Case cases[] = {
      {"small pdf", base + "report.pdf?id=" + Id("small"), small, "application/pdf"},
      {"format asked in upper case", base + "report.PDF?id=" + Id("small"), small, "application/pdf"},
      {"other format of the same id", base + "report.rtf?id=" + Id("small"), "{\\rtf1}", "application/rtf"},
      {"cyrillic name, percent-encoded", base + QUrl::toPercentEncoding(QStringLiteral("Отчёт №1")) + ".pdf?id=" + Id("small"),
       small, "application/pdf"},
      {"large over slices", base + "big.xlsx?id=" + Id("large"), large,
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"large in delayed 64 KB pieces", base + "big.xlsx?id=" + Id("large") + "&kv_delay_ms=1", large,
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"html", base + "page.html?id=" + Id("html"), html, "text/html; charset=utf-8"},
      {"empty content", base + "nothing.doc?id=" + Id("empty"), QByteArray(), "application/msword"},
      {"temp file", base + "tempFile?id=" + TempId("video"), large, "application/octet-stream"},
      {"generated", "/any?kv_size=70000", GeneratedContent(70000), "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Response r = Fetch(c.Target);
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Headers.value("content-type"), c.ContentType);
    EXPECT_EQ(r.Length(), c.Expected.size());
    EXPECT_TRUE(r.Complete);
    EXPECT_TRUE(r.Body == c.Expected) << "body differs (" << r.Body.size() << " bytes)";
  }
}

TEST_F(WebStubTest, ContentTypeFollowsFormat) {
  const struct {
    const char* Fmt;
    const char* Type;
  } cases[] = {
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"avi", "video/x-msvideo"},
      {"mp4", "video/mp4"},
      {"odt", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fmt);
    PutReport(Id("typed"), c.Fmt, "n", "x");
    const Response r = Fetch("/rudoded-war/getreport/n." + QByteArray(c.Fmt) + "?id=" + Id("typed"));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Headers.value("content-type"), QByteArray(c.Type));
  }
}

// A standard client takes the answers as they are meant (framing, keep-alive, a short body).
TEST_F(WebStubTest, NetworkAccessManagerDownloadsAndSeesDrops) {
  const QByteArray content = TestContent(300000, 11);
  PutTempFile(TempId("qnam"), content);
  QNetworkAccessManager manager;
  qint64 announced = -1;
  auto get = [&](const QByteArray& target, QNetworkReply::NetworkError* error) {
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(FStub->BaseUrl() + QString::fromUtf8(target))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(reply->isFinished());
    *error = reply->error();
    announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
  };
  QNetworkReply::NetworkError error;
  for (int round = 0; round < 2; ++round) {  // the second on the kept-alive connection
    EXPECT_TRUE(get("/rudoded-war/getreport/tempFile?id=" + TempId("qnam"), &error) == content);
    EXPECT_EQ(error, QNetworkReply::NoError);
  }
  const QByteArray cut = get("/rudoded-war/getreport/tempFile?id=" + TempId("qnam") + "&kv_drop_after=1000", &error);
  // Qt does not always report the early close as an error: the client can tell by the
  // announced length.
  EXPECT_LE(cut.size(), 1000);
  EXPECT_TRUE(error != QNetworkReply::NoError || announced == content.size()) << error << " " << announced;
  get("/rudoded-war/getreport/x.pdf?id=" + Id("missing"), &error);
  EXPECT_EQ(error, QNetworkReply::ContentNotFoundError);
}

// HEAD announces the length but sends no body: the next answer on the same connection
// starts right after the head.
TEST_F(WebStubTest, HeadGivesLengthWithoutBody) {
  PutReport(Id("head"), "pdf", "r", TestContent(5000, 3));
  auto c = Connected();
  c->Get("/rudoded-war/getreport/r.pdf?id=" + Id("head"), "HEAD");
  const Response head = c->Read(true);
  EXPECT_EQ(head.Status, 200);
  EXPECT_EQ(head.Length(), 5000);
  EXPECT_EQ(head.Headers.value("content-type"), "application/pdf");
  c->Get("/any?kv_status=404", "HEAD");
  const Response missing = c->Read(true);
  EXPECT_EQ(missing.Status, 404);
  c->Get("/any?kv_size=10");
  const Response next = c->Read();
  EXPECT_EQ(next.Status, 200);
  EXPECT_TRUE(next.Body == GeneratedContent(10));
  EXPECT_FALSE(c->Socket().waitForReadyRead(200)) << "unexpected bytes: " << c->Socket().readAll().toStdString();
}

TEST_F(WebStubTest, ErrorStatuses) {
  PutReport(Id("there"), "pdf", "r", "x");
  const QByteArray base = "/rudoded-war/getreport/";
  const struct {
    const char* What;
    QByteArray Raw;
    int Status;
  } cases[] = {
      {"no such id", "GET " + base + "r.pdf?id=" + Id("absent") + " HTTP/1.1\r\n\r\n", 404},
      {"no row of that format", "GET " + base + "r.doc?id=" + Id("there") + " HTTP/1.1\r\n\r\n", 404},
      {"no such temp file", "GET " + base + "tempFile?id=" + TempId("there") + " HTTP/1.1\r\n\r\n", 404},
      {"name without format", "GET " + base + "report?id=" + Id("there") + " HTTP/1.1\r\n\r\n", 404},
      {"other path", "GET /elsewhere/r.pdf?id=" + Id("there") + " HTTP/1.1\r\n\r\n", 404},
      {"no id", "GET " + base + "r.pdf HTTP/1.1\r\n\r\n", 400},
      {"empty id", "GET " + base + "tempFile?id= HTTP/1.1\r\n\r\n", 400},
      {"other method", "POST " + base + "r.pdf?id=" + Id("there") + " HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 405},
      {"DELETE", "DELETE " + base + "r.pdf?id=" + Id("there") + " HTTP/1.1\r\n\r\n", 405},
      {"request line of two parts", "GET " + base + "r.pdf?id=1\r\n\r\n", 400},
      {"unknown version", "GET / HTTP/2.0\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n", 400},
      {"bad content length", "GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
      {"chunked request body", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"bad kv_status", "GET /x?kv_status=abc HTTP/1.1\r\n\r\n", 400},
      {"bad kv_delay_ms", "GET /x?kv_size=3&kv_delay_ms=-1 HTTP/1.1\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto client = Connected();
    client->Send(c.Raw);
    const Response r = client->Read();
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_TRUE(r.Complete);
    if (c.Status == 405) {
      EXPECT_EQ(r.Headers.value("allow"), "GET, HEAD");
    }
  }
}

TEST_F(WebStubTest, OversizedRequestHeadIsRefused) {
  auto c = Connected();
  c->Send("GET /x HTTP/1.1\r\nX-Long: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n");
  const Response r = c->Read();
  EXPECT_EQ(r.Status, 431);
  EXPECT_TRUE(Client::EndsSoon(c->Socket()));
}

TEST_F(WebStubTest, StatusEmptyAndRedirectBehaviours) {
  const Response status = Fetch("/rudoded-war/getreport/r.pdf?id=x&kv_status=503");
  EXPECT_EQ(status.Status, 503);
  EXPECT_FALSE(status.Body.isEmpty());
  EXPECT_TRUE(status.Complete);

  const Response empty = Fetch("/rudoded-war/getreport/r.pdf?id=x&kv_empty=1");
  EXPECT_EQ(empty.Status, 200);
  EXPECT_EQ(empty.Headers.value("content-length"), "0");
  EXPECT_TRUE(empty.Body.isEmpty());

  const Response redirect = Fetch("/any?kv_redirect=" + QUrl::toPercentEncoding(QStringLiteral("http://127.0.0.1:1/a?b=c&d")));
  EXPECT_EQ(redirect.Status, 302);
  EXPECT_EQ(redirect.Headers.value("location"), "http://127.0.0.1:1/a?b=c&d");
}

TEST_F(WebStubTest, DelayHoldsBackHeadOfBodyAndEachPiece) {
  struct Case {
    const char* What;
    QByteArray Target;
    qint64 Size;
    int MinMs;
  };
  const Case cases[] = {
      {"before the body", "/any?kv_size=100&kv_delay_ms=300", 100, 300},
      // three 64 KB pieces: a pause before the first and between the others
      {"between pieces", "/any?kv_size=196608&kv_delay_ms=150", 196608, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    QElapsedTimer t;
    t.start();
    const Response r = Fetch(c.Target);
    EXPECT_GE(t.elapsed(), c.MinMs);
    EXPECT_EQ(r.Status, 200);
    EXPECT_TRUE(r.Body == GeneratedContent(c.Size));
  }
}

TEST_F(WebStubTest, DropClosesAfterTheGivenBytes) {
  const QByteArray content = TestContent(3 * 1024 * 1024, 5);
  PutTempFile(TempId("drop"), content);
  for (qint64 after : {qint64(0), qint64(1000), qint64(1024 * 1024 + 1)}) {
    SCOPED_TRACE(after);
    const Response r =
        Fetch("/rudoded-war/getreport/tempFile?id=" + TempId("drop") + "&kv_drop_after=" + QByteArray::number(after));
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Length(), content.size());  // the full length is announced
    EXPECT_FALSE(r.Complete);
    EXPECT_TRUE(r.Closed);
    EXPECT_TRUE(r.Body == content.left(after)) << r.Body.size() << " bytes";
  }
}

TEST_F(WebStubTest, StallSendsNothingMoreButKeepsTheConnection) {
  PutReport(Id("stall"), "pdf", "r", TestContent(100000, 9));
  auto c = Connected();
  c->Get("/rudoded-war/getreport/r.pdf?id=" + Id("stall") + "&kv_stall_after=1000");
  const Response r = c->Read(false, 700);
  EXPECT_EQ(r.Status, 200);
  EXPECT_EQ(r.Length(), 100000);
  EXPECT_EQ(r.Body.size(), 1000);
  EXPECT_FALSE(r.Complete);
  EXPECT_FALSE(r.Closed);
  EXPECT_EQ(c->Socket().state(), QAbstractSocket::ConnectedState);
}

// A stalled and a slow client hold up nobody: a plain request on a third connection is
// answered while the slow one still waits.
TEST_F(WebStubTest, ClientsAreServedSideBySide) {
  const QByteArray content = TestContent(60000, 13);  // one piece: one pause for the slow client
  PutReport(Id("many"), "pdf", "r", content);
  const QByteArray target = "/rudoded-war/getreport/r.pdf?id=" + Id("many");
  auto stalled = Connected();
  stalled->Get(target + "&kv_stall_after=10");
  // generous waits: a loaded machine must not fail what only the order of answers shows
  EXPECT_EQ(stalled->Read(false, 5000).Body.size(), 10);

  auto slow = Connected();
  auto quick = Connected();
  QElapsedTimer t;
  t.start();
  slow->Get(target + "&kv_delay_ms=5000");
  quick->Get(target);
  const Response q = quick->Read(false, 4500);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_TRUE(q.Complete);
  EXPECT_TRUE(q.Body == content);
  const Response s = slow->Read(false, 10000);
  EXPECT_GE(t.elapsed(), 5000);
  EXPECT_TRUE(s.Body == content);
  EXPECT_EQ(stalled->Socket().state(), QAbstractSocket::ConnectedState);
}

TEST_F(WebStubTest, KeepAliveAndConnectionClose) {
  auto c = Connected();
  c->Send("GET /a?kv_size=5 HTTP/1.1\r\n\r\nGET /b?kv_size=7 HTTP/1.1\r\nConnection: close\r\n\r\n");  // pipelined
  const Response first = c->Read();
  EXPECT_EQ(first.Headers.value("connection"), "keep-alive");
  EXPECT_TRUE(first.Body == GeneratedContent(5));
  const Response second = c->Read();
  EXPECT_EQ(second.Headers.value("connection"), "close");
  EXPECT_TRUE(second.Body == GeneratedContent(7));
  EXPECT_TRUE(Client::EndsSoon(c->Socket()));
}

// A 100 MB file arrives whole; the server reads it slice by slice.
TEST_F(WebStubTest, LargeFileIsServed) {
  Scalar(kvtest::WebTempFileSQL(FFile, TempId("huge").toStdString()));
  Scalar("INSERT INTO sh_web.tbl_temp_files (id, content) VALUES ('" + TempId("huge").toStdString() +
         "', decode(repeat('00ff4142', 25 * 1024 * 1024), 'hex'))");
  auto c = Connected();
  c->Get("/rudoded-war/getreport/tempFile?id=" + TempId("huge"));
  Response head;
  {
    // Read the head alone, then count and check the body as it streams.
    QByteArray& buf = c->Buffer();
    while (buf.indexOf("\r\n\r\n") < 0 && c->Socket().waitForReadyRead(10000)) buf += c->Socket().readAll();
    ASSERT_GE(buf.indexOf("\r\n\r\n"), 0);
    ASSERT_TRUE(buf.startsWith("HTTP/1.1 200 ")) << buf.left(100).toStdString();
    EXPECT_TRUE(buf.contains("Content-Length: 104857600\r\n"));
    buf.remove(0, buf.indexOf("\r\n\r\n") + 4);
  }
  const QByteArray pattern = QByteArray::fromHex("00ff4142");
  qint64 received = 0;
  bool matches = true;
  QByteArray chunk = c->Buffer();
  c->Buffer().clear();
  while (true) {
    for (qsizetype i = 0; i < chunk.size() && matches; ++i)
      matches = chunk[i] == pattern[(received + i) % 4];
    received += chunk.size();
    if (received >= 104857600 || !c->Socket().waitForReadyRead(10000)) break;
    chunk = c->Socket().readAll();
  }
  EXPECT_EQ(received, 104857600);
  EXPECT_TRUE(matches);
}

// Ending the stub does not wait for clients that never finish.
TEST_F(WebStubTest, StopsPromptlyWithStalledClients) {
  auto own = std::make_unique<kvtest::WebStub>(FParams);
  QString error;
  ASSERT_TRUE(own->Start(&error)) << error.toStdString();
  EXPECT_NE(own->Port(), FStub->Port());
  Client stalled;
  ASSERT_TRUE(stalled.Connect(own->Port()));
  stalled.Get("/any?kv_size=1000000&kv_stall_after=10");
  EXPECT_EQ(stalled.Read(false, 500).Body.size(), 10);
  Client idle;
  ASSERT_TRUE(idle.Connect(own->Port()));
  QElapsedTimer t;
  t.start();
  own.reset();
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_TRUE(Client::EndsSoon(stalled.Socket()));
}

// Nobody holds credentials in the address: a stored document is handed out only when it is
// a live order's (under the order's id) or a legislation document of the catalogue, a
// temporary file only under an id made for it; any other row, whatever its id, is answered
// like a missing one.
TEST_F(WebStubTest, HandsOutOnlyWhatTheServerMade) {
  PutReport(Id("ordered"), "pdf", "r", "ordered");
  PutReport(Id("deleted"), "pdf", "r", "deleted");
  Scalar("UPDATE sh_systems.tbl_files_report_options_s SET oper_type = 3 WHERE id = '" + Id("deleted").toStdString() +
         "'");
  PutDocument(Id("orderless"), "pdf", "r", "orderless");
  const QByteArray shortId = QByteArray::fromStdString(FPrefix).left(8);
  PutDocument(shortId, "pdf", "r", "short");
  // the order's id in another case is another id
  const QByteArray upper = Id("ordered").toUpper();
  PutDocument(upper, "pdf", "r", "upper");
  // a legislation document, served by its file name
  const QByteArray law = "kvweb_law_" + Id("law") + ".docx";
  Scalar("INSERT INTO sh_sfod.tbl_kv_fod (id, id_sfod, name, filename_on_disc) VALUES ('" + Id("law").toStdString() +
         "', 'kvweb', 'law', '" + law.toStdString() + "')");
  PutDocument(law, "docx", "law", "law");
  // temporary files: one under a made id, others under ids nobody made
  PutTempFile(TempId("made"), "made");
  const QByteArray unmade = TempId("unmade"), bare = QByteArray::fromStdString(FFile) + ".zip";
  for (const QByteArray& id : {unmade, bare, shortId})
    Scalar("INSERT INTO sh_web.tbl_temp_files (id, content) VALUES ('" + id.toStdString() + "', '\\x00')");
  const QByteArray base = "/rudoded-war/getreport/";
  const struct {
    const char* What;
    QByteArray Target;
    int Status;
    QByteArray Body;
  } cases[] = {
      {"live order", base + "r.pdf?id=" + Id("ordered"), 200, "ordered"},
      {"catalogue document", base + "law.docx?id=" + law, 200, "law"},
      {"deleted order", base + "r.pdf?id=" + Id("deleted"), 404, {}},
      {"row of no order", base + "r.pdf?id=" + Id("orderless"), 404, {}},
      {"short id", base + "r.pdf?id=" + shortId, 404, {}},
      {"order's id in upper case", base + "r.pdf?id=" + upper, 404, {}},
      {"no row at all", base + "r.pdf?id=" + Id("absent"), 404, {}},
      {"temporary file under a made id", base + "tempFile?id=" + TempId("made"), 200, "made"},
      {"temporary file under an id nobody made", base + "tempFile?id=" + unmade, 404, {}},
      {"temporary file under a calculation's id", base + "tempFile?id=" + bare, 404, {}},
      {"temporary file under a short id", base + "tempFile?id=" + shortId, 404, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const Response r = Fetch(c.Target);
    EXPECT_EQ(r.Status, c.Status);
    if (c.Status == 200) EXPECT_EQ(r.Body, c.Body);
    // the same answer for a foreign row as for a missing one
    if (c.Status == 404) EXPECT_EQ(r.Body, "no such file\n");
  }
  Scalar("DELETE FROM sh_sfod.tbl_kv_fod WHERE id = '" + Id("law").toStdString() + "'");
  Scalar("DELETE FROM sh_web.tbl_reports WHERE id IN ('" + law.toStdString() + "', '" + shortId.toStdString() + "', '" +
         upper.toStdString() + "')");
  Scalar("DELETE FROM sh_web.tbl_temp_files WHERE id IN ('" + bare.toStdString() + "', '" + shortId.toStdString() +
         "')");
}

// The application as scripts/server.sh starts it, without the test hooks: a request with
// the tests' parameters gets what it would get without them, nothing more.
TEST_F(WebStubTest, ServedApplicationIgnoresTheTestParameters) {
  kvtest::WebStub served(FParams, false);
  QString error;
  ASSERT_TRUE(served.Start(&error)) << error.toStdString();
  const QByteArray content = TestContent(200000, 5);
  PutTempFile(TempId("served"), content);
  const QByteArray file = "/rudoded-war/getreport/tempFile?id=" + TempId("served");
  const struct {
    const char* What;
    QByteArray Target;
    int Status;
    QByteArray Body;  // checked for 200
    QByteArray Method = "GET";
  } cases[] = {
      {"redirect elsewhere", "/elsewhere?kv_redirect=http://example.com/", 404, {}},
      {"redirect on a file", file + "&kv_redirect=http://example.com/", 200, content},
      // HEAD: a faulty answer announces the gigabytes without sending them
      {"generated gigabytes", "/elsewhere?kv_size=100000000000", 404, {}, "HEAD"},
      {"generated body on a file", file + "&kv_size=10", 200, content},
      {"status asked for", file + "&kv_status=503", 200, content},
      {"empty body asked for", file + "&kv_empty=1", 200, content},
      {"dropped after a byte", file + "&kv_drop_after=1", 200, content},
      {"stalled after a byte", file + "&kv_stall_after=1", 200, content},
      {"delayed a minute", file + "&kv_delay_ms=60000", 200, content},
      {"malformed parameter", file + "&kv_delay_ms=abc", 200, content},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Client client;
    ASSERT_TRUE(client.Connect(served.Port()));
    QElapsedTimer t;
    t.start();
    client.Get(c.Target, c.Method);
    const Response r = client.Read(c.Method == "HEAD", 5000);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(r.Status, c.Status);
    EXPECT_FALSE(r.Headers.contains("location"));
    EXPECT_TRUE(r.Complete);
    if (c.Status == 200 && c.Method == "GET")
      EXPECT_TRUE(r.Body == c.Body) << "body differs (" << r.Body.size() << " bytes)";
    // the connection stays for the next request, as after any full answer
    EXPECT_FALSE(r.Closed);
    EXPECT_EQ(r.Headers.value("connection"), "keep-alive");
  }
}

TEST(WebStubStart, ReportsAWrongDatabase) {
  kvtest::DbParams params;
  params.Host = QStringLiteral("127.0.0.1");
  params.Port = QStringLiteral("1");
  params.Database = QStringLiteral("none");
  params.User = QStringLiteral("none");
  kvtest::WebStub stub(params);
  QString error;
  EXPECT_FALSE(stub.Start(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("cannot connect to the database"))) << error.toStdString();
}

}  // namespace kv_webstub_test
