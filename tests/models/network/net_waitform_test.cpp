// The network load under the program's wait form: the job runs on the form's thread while
// the form is shown, the progress reaches the form and the form closes on every way out.

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <thread>

#include "models/common/kv_modelloader.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "ui/kv_f_load.h"

namespace net_waitform_test {

// A connection that answers nothing: the calculation is not found.
class TEmpty final : public TkvLoadLink {
public:
  std::thread::id thread;
  bool open(QString&) override {
    thread = std::this_thread::get_id();
    return true;
  }
  PGresult* exec(const QString&) override { return PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK); }
  QString error_message() const override { return {}; }
  void close() override {}
};

TEST(NetWaitForm, LoadRunsOnTheFormsWorkerAndTheFormCloses) {
  QStringList boxes;
  const TLegacyErrorBox previous = set_legacy_error_box([&boxes](const QString& text) { boxes << text; });
  Tj_f_load form;
  TkvNetFormRunner<Tj_f_load> runner(&form);
  Raraduru_net_model_calc c;
  c.mobility_source = [] { return TkvNetMobility{}; };
  TEmpty link;
  EXPECT_FALSE(c.open_calc(QStringLiteral("X"), QString(), true, {}, runner, link));
  EXPECT_NE(link.thread, std::this_thread::get_id());
  EXPECT_TRUE(form.Finished.load());
  EXPECT_FALSE(form.isVisible());
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], QStringLiteral("Ошибка! Расчёт не найден, обратитесь в службу технической поддержки Vizedavа."));
  // an empty id succeeds at once
  EXPECT_TRUE(c.open_calc(QString(), QString(), true, {}, runner, link));
  set_legacy_error_box(previous);
}

}  // namespace net_waitform_test
