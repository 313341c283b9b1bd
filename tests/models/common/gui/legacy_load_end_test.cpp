// A calculation of an older model loading when the program ends: the load stops where it is,
// shows no box (no error, no question to load again) and reaches for no server afterwards, so
// nothing keeps the ended program alive.

#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "models/common/gui/kv_legacyeditorpool.h"
#include "models/common/kv_modelloader.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_msgbox.h"

namespace legacy_load_end_test {

// What the loader fills; nothing of it matters here but that the load gets so far.
class TNoTarget final : public TkvLoadTarget {
public:
  QString& stamp(TkvLoadStamps set, TkvCachePart part) override {
    return FStamps[static_cast<size_t>(set)][static_cast<size_t>(part)];
  }
  void begin(const QString&, bool) override {}
  void set_server_stamps(const std::array<QString, 5>& stamps) override {
    for (size_t i = 0; i < 4; ++i) FStamps[1][i] = stamps[i];
  }
  void clear_new() override {}
  void clear_inputs() override {}
  void clear_results() override {}
  void clear_orders() override {}
  int32_t status() const override { return -1; }
  void set_status(int32_t) override {}
  QString query(TkvLoadQuery, const QString& id) const override { return QStringLiteral("SELECT ") + id; }
  void read_inputs(const PGresult*, const PGresult*, const PGresult*) override {}
  void read_results(const PGresult*, const PGresult*) override {}
  void read_series(const PGresult*) override {}
  void read_orders(const PGresult*) override {}
  void cache_read_stamps() override {}
  bool cache_read(TkvCachePart) override { return false; }
  void cache_write() override {}
  void validate() override {}

private:
  std::array<std::array<QString, 4>, 3> FStamps;
};

// The server side of the load: the program's end comes while the first statement runs (the
// user closed the last window) and cuts it.
class TCutLink final : public TkvLoadLink {
public:
  int opens = 0;
  QStringList sent;
  bool end_on_statement = true;
  bool open(QString&) override {
    ++opens;
    return true;
  }
  PGresult* exec(const QString& sql) override {
    sent << sql;
    if (end_on_statement) kv_model_loads_end();
    return PQmakeEmptyPGresult(nullptr, PGRES_FATAL_ERROR);
  }
  QString error_message() const override { return QStringLiteral("server closed the connection unexpectedly"); }
  void close() override {}
};

// A viewer that loads as the fire models' viewers do: through the loader, asking to try again.
class TLoadingFrame : public TkvLegacyEditorFrame {
public:
  TCutLink link;
  int opens = 0;
  bool loaded = false;
  void open(const QString& id, const TFileChanges& stamps) override {
    ++opens;
    calc_id = id;
    TNoTarget target;
    loaded = load_with_retry(
        [&] { return kv_model_load(target, link, id, false, {stamps.Calc, stamps.Res, stamps.Data, stamps.Report}); },
        load_failed_question());
    open_cancelled = !loaded;
  }
  void edit_calc(const QString&, const QString&, const TFileChanges&) override {}
  void forget_stamps() override {}
};

class LegacyLoadEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    FOldBox = set_legacy_error_box([this](const QString& text) { Boxes << text; });
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      Boxes << text;
      // "try again" once, then give up
      return int(++Questions == 1 ? QMessageBox::Yes : QMessageBox::Cancel);
    });
  }
  void TearDown() override {
    kv_model_loads_end(false);
    SetKvMessageAnswerer(FOldAnswerer);
    set_legacy_error_box(FOldBox);
  }
  static QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

  QStringList Boxes;
  int Questions = 0;

private:
  TLegacyErrorBox FOldBox;
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(LegacyLoadEndTest, ALoadCutByTheEndReturnsWithoutABoxAndWithoutAnotherTry) {
  TkvLegacyEditorPool<TLoadingFrame> pool(nullptr, QString(), QString());
  int shown = 0;
  pool.on_show = [&shown](QWidget*, bool) { ++shown; };
  pool.open(NewId(), {QStringLiteral("c1"), {}, {}, {}, {}});
  ASSERT_EQ(pool.count(), 1);
  TLoadingFrame* frame = pool.frame(0);
  EXPECT_EQ(frame->opens, 1);
  EXPECT_FALSE(frame->loaded);
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
  EXPECT_EQ(frame->link.opens, 1);
  EXPECT_EQ(frame->link.sent.size(), 1);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(kv_model_loads_ended());
}

TEST_F(LegacyLoadEndTest, AfterTheEndNothingIsOpenedOrAsked) {
  kv_model_loads_end();
  // the loader alone: no connection, no box
  TNoTarget target;
  TCutLink link;
  link.end_on_statement = false;
  EXPECT_FALSE(kv_model_load(target, link, NewId(), false, {QStringLiteral("c1"), {}, {}, {}, {}}));
  EXPECT_EQ(link.opens, 0);
  // a viewer asked for (a late selection): none is made or loaded
  TkvLegacyEditorPool<TLoadingFrame> pool(nullptr, QString(), QString());
  pool.on_show = [](QWidget*, bool) { ADD_FAILURE() << "shown after the end"; };
  pool.open(NewId(), {});
  EXPECT_EQ(pool.count(), 0);
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
}

}  // namespace legacy_load_end_test
