// The stamped loader's decisions with a recording model and a spy connection: which parts come
// from the cache and which statements are sent, by stamps, status and the series flag; the
// failures; cache files that do not read.

#include <gtest/gtest.h>

#include <QStringList>

#include <array>
#include <functional>

#include "models/common/kv_modelloader.h"
#include "models/common/kv_test_load_spy.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

namespace model_loader_test {

using kvtest::Rows;
using Part = TkvCachePart;

// Indexed by the number of the part, so the order here has to follow the enum. cache_read() builds
// its log entries from these names, and the tests compare them as text: index 1 gives "cache RES".
const char* const kPartNames[] = {"CPE", "RES", "DATA", "REPORT"};
// Indexed by the number of the query. query() puts the name before a parenthesis and
// statement_names() cuts it off there, so a name must not contain "(" itself.
const char* const kQueryNames[] = {"calc", "rooms", "openings", "hazards", "events", "orders", "series"};

// A model without data: it keeps only the stamps and the status on which the loader decides, and
// logs the calls. A part read from the server takes the server's stamp, a part read from its file
// takes the file's, so the loader sees the same progress as with a real model.
class RecordingTarget final : public TkvLoadTarget {
public:
  // "-1" differs from the stamps used here and from an empty one, so no part counts as loaded at
  // the start. The other sets start as null strings, which compare equal to empty ones.
  std::array<QString, 4> loaded{"-1", "-1", "-1", "-1"}, server{}, cache{}, files{};
  std::array<bool, 4> file_reads{true, true, true, true};  // the cache file of the part reads
  // Reaches status_value only when cache_read() takes the CPE file.
  int32_t cached_status = 3;                               // the status in the CPE file
  int32_t status_value = -1;
  bool want = false;
  QStringList log;
  // Run inside the call, after its log entry, so a test can throw from the middle of a load.
  std::function<void()> on_read_inputs, on_cache_write;

  // Returns a reference, so the loader can replace a stamp as well as compare it.
  QString& stamp(TkvLoadStamps set, Part part) override {
    auto& stamps = set == TkvLoadStamps::Loaded ? loaded : set == TkvLoadStamps::Server ? server : cache;
    return stamps[static_cast<size_t>(part)];
  }
  void begin(const QString&, bool want_data) override { want = want_data; }
  void set_server_stamps(const std::array<QString, 5>& s) override {
    // The fifth stamp is dropped, as it belongs to none of the four parts.
    for (size_t i = 0; i < 4; ++i) server[i] = s[i];
  }
  void clear_new() override { log << "clear_new"; }
  void clear_inputs() override { log << "clear_inputs"; }
  void clear_results() override { log << "clear_results"; }
  void clear_orders() override { log << "clear_orders"; }
  int32_t status() const override { return status_value; }
  void set_status(int32_t status) override { status_value = status; }
  QString query(TkvLoadQuery query, const QString& id) const override {
    return QString::fromLatin1(kQueryNames[static_cast<int>(query)]) + QLatin1Char('(') + id + QLatin1Char(')');
  }
  void read_inputs(const PGresult*, const PGresult*, const PGresult*) override {
    log << "read_inputs";
    // The hook comes before the stamp is taken: if it throws, loaded[0] keeps its old value.
    if (on_read_inputs) on_read_inputs();
    loaded[0] = server[0];
  }
  void read_results(const PGresult*, const PGresult*) override {
    log << "read_results";
    loaded[1] = server[1];
  }
  void read_series(const PGresult*) override {
    log << "read_series";
    loaded[2] = server[2];
  }
  void read_orders(const PGresult*) override {
    log << "read_orders";
    loaded[3] = server[3];
  }
  // Works on a copy, because cache_read() may clear a stamp in cache while files keeps what the
  // test set.
  void cache_read_stamps() override { cache = files; }
  // As the models' readers: the file is taken when its stamp is the server's and it reads.
  bool cache_read(Part part) override {
    const size_t i = static_cast<size_t>(part);
    log << QStringLiteral("cache %1").arg(QLatin1String(kPartNames[i]));
    // Unwanted series are refused with the cache stamp left as it is, unlike a file that fails to
    // read.
    if (part == Part::Data && !want) return false;
    // Two empty stamps are equal and pass this check, which matters for a part the server never
    // stamped.
    if (cache[i] != server[i]) return false;
    if (!file_reads[i]) {
      // Clearing the stamp marks the failed read: it no longer equals a server stamp such as "d2",
      // so the part can be told from one refused for another reason. Against an empty server stamp
      // it still compares equal.
      cache[i].clear();
      return false;
    }
    // With the inputs cached no calculation row is asked for, so the status that decides about the
    // other parts has to come from this file.
    if (part == Part::Cpe) status_value = cached_status;
    loaded[i] = cache[i];
    return true;
  }
  void cache_write() override {
    log << "cache_write";
    if (on_cache_write) on_cache_write();
  }
  void validate() override { log << "validate"; }
};

// All five differ from one another and from "old", so a stamp put in the wrong place shows up as a
// mismatch.
const std::array<QString, 5> kServer{"c2", "r2", "d2", "p2", "v"};

// Cache files at the server's stamps for the parts marked '=', older ones for the others.
void set_files(RecordingTarget& target, const char* equal) {
  // Needs at least four characters in part order: "=x==" gives "c2", "old", "d2", "p2".
  for (size_t i = 0; i < 4; ++i) target.files[i] = equal[i] == '=' ? kServer[i] : QStringLiteral("old");
}

// One calculation row with the status (NULL for -1).
Rows calc_rows(int32_t status) {
  // Starts with the column name and no rows; the same form without the add() below stands for a
  // calculation that is not found.
  Rows rows{{"id_last_status"}, {}};
  rows.add({status < 0 ? kvtest::Cell() : kvtest::Cell(QString::number(status))});
  return rows;
}

// Keeps the order of sending: "calc(id1)", "rooms(id1)" become "calc", "rooms", so comparing the
// lists checks the sequence too.
QStringList statement_names(const QStringList& sent) {
  QStringList names;
  for (const QString& sql : sent) names << sql.section(QLatin1Char('('), 0, 0);
  return names;
}

class ModelLoader : public ::testing::Test {
protected:
  void SetUp() override {
    // Collects the message texts so that tests can count them. The lambda holds this fixture's
    // address, therefore TearDown() has to put the previous handler back before the fixture is
    // gone.
    FPrevious = set_legacy_error_box([this](const QString& text) { boxes << text; });
  }
  void TearDown() override { set_legacy_error_box(FPrevious); }
  // Uses the fixture's own target and spy. The table tests make new ones for each case instead,
  // since the log, the stamps and the sent statements pile up.
  bool load(bool want, const QString& id = QStringLiteral("id1")) {
    return kv_model_load(target, spy, id, want, kServer);
  }

  RecordingTarget target;
  kvtest::LoadSpy spy;
  QStringList boxes;

private:
  TLegacyErrorBox FPrevious;
};

TEST_F(ModelLoader, EmptyIdClearsWithoutConnectionOrCache) {
  EXPECT_TRUE(load(true, QString()));
  // The single entry also shows that an empty id leads to no cache read and no validate.
  EXPECT_EQ(target.log, QStringList{"clear_new"});
  EXPECT_EQ(spy.opens, 0);
}

TEST_F(ModelLoader, StatementsByStampsStatusAndSeriesFlag) {
  struct Case {
    const char* name;
    const char* equal;  // CPE RES DATA REPORT: '=' cached at the server's stamp
    bool want;
    int32_t status;  // from the calculation row or, with the CPE cached, the CPE file
    int opens;
    QStringList statements;
  };
  const QStringList inputs{"calc", "rooms", "openings"};
  // The status limits what is asked for beyond the inputs: 1 and NULL add nothing, 2 and 7 add
  // hazards and events, 3 and 5 add orders and, if wanted, series. A part cached at the server's
  // stamp is left out of that list, so "=xxx" with status 3 sends four statements and no inputs.
  const Case cases[] = {
      {"all cached", "====", true, 3, 0, {}},
      {"series differ, not asked", "==x=", false, 3, 0, {}},
      {"series differ, asked", "==x=", true, 3, 1, {"series"}},
      {"inputs cached, results new", "=xxx", true, 3, 1, {"hazards", "events", "orders", "series"}},
      {"inputs cached, results new, no series", "=x==", false, 3, 1, {"hazards", "events"}},
      {"queued", "xxxx", true, 1, 1, inputs},
      {"hazard times only", "xxxx", true, 2, 1, inputs + QStringList{"hazards", "events"}},
      {"finished", "xxxx", true, 3, 1, inputs + QStringList{"hazards", "events", "orders", "series"}},
      {"finished at the time limit, no series", "xxxx", false, 5, 1,
       inputs + QStringList{"hazards", "events", "orders"}},
      {"running", "xxxx", true, 7, 1, inputs + QStringList{"hazards", "events"}},
      {"never started (NULL)", "xxxx", true, -1, 1, inputs},
      {"inputs new, the rest cached", "x===", true, 3, 1, inputs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget fresh;
    kvtest::LoadSpy link;
    set_files(fresh, c.equal);
    // The file and the calculation row get the same status, so the check of status_value below
    // holds whichever of them the loader uses.
    fresh.cached_status = c.status;
    link.answers[QStringLiteral("calc")] = calc_rows(c.status);
    EXPECT_TRUE(kv_model_load(fresh, link, QStringLiteral("id1"), c.want, kServer));
    EXPECT_EQ(link.opens, c.opens);
    EXPECT_EQ(statement_names(link.sent), c.statements);
    EXPECT_FALSE(link.open_now);
    EXPECT_EQ(fresh.status_value, c.status);
    EXPECT_EQ(fresh.log.last(), QStringLiteral("validate"));
    // The cache is rewritten exactly when something was fetched; a load served wholly from files
    // leaves them alone.
    EXPECT_EQ(fresh.log.contains("cache_write"), c.opens > 0);
  }
}

TEST_F(ModelLoader, EverythingCachedReadsTheFourFilesInOrder) {
  set_files(target, "====");
  EXPECT_TRUE(load(true));
  // No clear_inputs and no cache_write: the files alone fill the model.
  EXPECT_EQ(target.log, (QStringList{"cache CPE", "cache RES", "cache DATA", "cache REPORT", "validate"}));
}

TEST_F(ModelLoader, ServerPartsAreReadAfterTheConnectionClosedAndCachedOnesAfterTheInputs) {
  set_files(target, "x=x=");
  spy.answers[QStringLiteral("calc")] = calc_rows(3);
  EXPECT_TRUE(load(true));
  // There is no "cache CPE" or "cache DATA" entry: a file with an older stamp is not even tried.
  // The parts follow in fixed order whatever their source, with the inputs first.
  EXPECT_EQ(target.log, (QStringList{"clear_inputs", "read_inputs", "cache RES", "read_series",
                                     "cache REPORT", "cache_write", "validate"}));
}

TEST_F(ModelLoader, FailuresShowOneBoxAndAnswerFalse) {
  struct Case {
    const char* name;
    QString refuse;
    QString fail;
    int32_t rows_status;  // -2: the calculation row missing
    QString box;
    int sent;
  };
  // The count includes the refused statement, after which nothing more is sent: openings is third,
  // events fifth, series seventh. A missing calculation row is noticed only after the three input
  // statements have been answered.
  const Case cases[] = {
      {"no connection", "сервер недоступен", "", 3, "сервер недоступен", 0},
      {"calculation refused", "", "calc", 3, "ошибка сервера: отказано", 1},
      {"openings refused", "", "openings", 3, "ошибка сервера: отказано", 3},
      {"events refused", "", "events", 3, "ошибка сервера: отказано", 5},
      {"series refused", "", "series", 3, "ошибка сервера: отказано", 7},
      {"calculation not found", "", "", -2, kv_load_not_found_text(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget fresh;
    kvtest::LoadSpy link;
    boxes.clear();
    set_files(fresh, "xxxx");
    link.refuse_connection = c.refuse;
    link.fail_statement = c.fail;
    // -2 is kept apart from -1, which calc_rows() turns into a row with a NULL status, a valid
    // answer.
    link.answers[QStringLiteral("calc")] = c.rows_status == -2 ? Rows{{"id_last_status"}, {}} : calc_rows(3);
    EXPECT_FALSE(kv_model_load(fresh, link, QStringLiteral("id1"), true, kServer));
    EXPECT_EQ(boxes, QStringList{c.box});
    EXPECT_EQ(link.sent.size(), c.sent);
    EXPECT_FALSE(link.open_now);
    EXPECT_FALSE(fresh.log.contains("cache_write"));
    // Statements are all answered before the first part is read, so even a refused seventh one
    // leaves the new data unread.
    EXPECT_FALSE(fresh.log.contains("read_inputs"));
  }
}

TEST_F(ModelLoader, AnExceptionWhileReadingIsShownAndNothingIsWritten) {
  set_files(target, "xxxx");
  spy.answers[QStringLiteral("calc")] = calc_rows(3);
  // Thrown after the statements have succeeded. The exception's text has to reach the box
  // unchanged, and the load has to stop before the cache is written.
  target.on_read_inputs = [] { throw EConvertError(QStringLiteral("'abc' is not a valid floating point value")); };
  EXPECT_FALSE(load(true));
  EXPECT_EQ(boxes, QStringList{"'abc' is not a valid floating point value"});
  EXPECT_FALSE(target.log.contains("cache_write"));
}

TEST_F(ModelLoader, ACacheThatCannotBeWrittenDoesNotFailTheLoad) {
  set_files(target, "xxxx");
  spy.answers[QStringLiteral("calc")] = calc_rows(3);
  // Unlike an error while reading, this one is swallowed: the data is already in the model, so
  // there is no box and validate still runs.
  target.on_cache_write = [] { throw Exception(QStringLiteral("Нет доступа к папке")); };
  EXPECT_TRUE(load(true));
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_EQ(target.log.last(), QStringLiteral("validate"));
}

// A cache file at the server's stamp that does not read is a miss: its part comes from the
// server, when the server has it for the status.
TEST_F(ModelLoader, FilesThatDoNotReadAreReplacedFromTheServer) {
  struct Case {
    const char* name;
    const char* equal;
    int damaged;  // part index
    int32_t status;
    int opens;
    QStringList statements;
  };
  const QStringList inputs{"calc", "rooms", "openings"};
  // A second connection is needed when the damage shows only after the first one has been used.
  // For "x===" with orders damaged the inputs come first, then the orders file fails and "orders"
  // is sent on a new connection, giving 2 opens. With status 1 or 7 the damaged part is not due
  // from the server, so nothing is opened.
  const Case cases[] = {
      {"all cached, inputs damaged", "====", 0, 3, 1, inputs},
      {"all cached, results damaged", "====", 1, 3, 1, {"hazards", "events"}},
      {"all cached, series damaged", "====", 2, 5, 1, {"series"}},
      {"all cached, orders damaged", "====", 3, 3, 1, {"orders"}},
      {"all cached, results damaged but queued", "====", 1, 1, 0, {}},
      {"all cached, orders damaged while running", "====", 3, 7, 0, {}},
      {"inputs from the server, orders damaged", "x===", 3, 3, 2, inputs + QStringList{"orders"}},
      {"inputs from the server, results damaged", "x===", 1, 2, 2, inputs + QStringList{"hazards", "events"}},
      {"inputs cached, results new, series damaged", "=x==", 2, 3, 2, {"hazards", "events", "series"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget fresh;
    kvtest::LoadSpy link;
    set_files(fresh, c.equal);
    // The stamp still matches; only the reading fails.
    fresh.file_reads[static_cast<size_t>(c.damaged)] = false;
    fresh.cached_status = c.status;
    link.answers[QStringLiteral("calc")] = calc_rows(c.status);
    EXPECT_TRUE(kv_model_load(fresh, link, QStringLiteral("id1"), true, kServer));
    EXPECT_EQ(link.opens, c.opens);
    EXPECT_EQ(statement_names(link.sent), c.statements);
    EXPECT_EQ(fresh.log.contains("cache_write"), c.opens > 0);
  }
}

// Orders never made have no stamp on the server and no file: an empty stamp on both sides is
// equal, and the missing file is no miss.
TEST_F(ModelLoader, APartTheServerNeverStampedIsNotMissing) {
  set_files(target, "====");
  target.server[3].clear();
  target.files[3].clear();
  // cache_read() therefore cannot take this part, and any change of loaded[3] is made by the
  // loader through stamp().
  target.file_reads[3] = false;
  std::array<QString, 5> server = kServer;
  server[3].clear();
  EXPECT_TRUE(kv_model_load(target, spy, QStringLiteral("id1"), true, server));
  EXPECT_EQ(spy.opens, 0);
  EXPECT_TRUE(target.loaded[3].isEmpty());  // held empty: no file under "-1" is written
  EXPECT_TRUE(target.log.contains("clear_orders"));

  // the inputs are never taken as empty: stamps all empty and no file read from the server
  RecordingTarget unknown;
  unknown.file_reads = {false, false, false, false};
  kvtest::LoadSpy link;
  link.answers[QStringLiteral("calc")] = calc_rows(1);
  // Five empty stamps equal the empty file stamps of the new target, so by stamps alone the inputs
  // would look up to date. Status 1 keeps the other parts out of the list.
  EXPECT_TRUE(kv_model_load(unknown, link, QStringLiteral("id1"), false, {}));
  EXPECT_EQ(statement_names(link.sent), (QStringList{"calc", "rooms", "openings"}));
}

TEST(ModelLoaderSql, StatementTextsQuoteTheId) {
  EXPECT_EQ(kv_load_function_sql("sh_computing_integral.fnw_calcs_s", QStringLiteral("ab"), false),
            QStringLiteral("SELECT * FROM sh_computing_integral.fnw_calcs_s('ab');"));
  // A quote inside the id is doubled, and the last argument adds a space before the parenthesis.
  EXPECT_EQ(kv_load_function_sql("sh_computing_zone.fnw_placements_s", QStringLiteral("a'b"), true),
            QStringLiteral("SELECT * FROM sh_computing_zone.fnw_placements_s ('a''b');"));
}

TEST(ModelLoaderSql, TenthsRoundHalvesToEven) {
  // 20.25 and 20.75 are exact in binary, so they are true ties: 202.5 goes to 202 and 207.5 to
  // 208. 19.96 is no tie and just rounds up to the next whole degree.
  EXPECT_EQ(kv_round_tenth(20.25), 20.2);
  EXPECT_EQ(kv_round_tenth(20.75), 20.8);
  EXPECT_EQ(kv_round_tenth(19.96), 20.0);
}

}  // namespace model_loader_test
