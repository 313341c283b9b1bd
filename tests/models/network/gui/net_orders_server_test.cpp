// The network editor's report orders against the stand-in: three orders through the
// dialog, then the limit, a delete that closes the editor, and a download from the web
// stand-in under the name made safe.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUuid>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_f_net_model_report.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_rudoded_mem_net_model.h"
#include "models/network/u_rudoded_net_model.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_workdir.h"
#include "support/kv_test_download.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_stringgrid.h"

namespace net_orders_server_test {

// Takes report orders through the whole path a user takes: a calculation is stored and computed in
// the test database, the directory frame shows it in its editor, and the order list's buttons are
// clicked there. Computed hands out only an id, and Shown turns that id into the editor currently
// on screen. Storing or deleting an order closes the editor, so the test calls Shown again after
// each such step and takes the button bar anew from the result. The server address, the download
// folders and the file opener are settings outside the fixture, which the test swaps and puts back
// at its end.
class NetOrdersServerTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // asked for here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_NET"));
    RegisterNetModelKind();
    kvtest::BindLegacyDb(FDb.get(), FUser);
    // Group 1 is the one Computed gives its calculation; the conflict clause lets the row stay
    // from an earlier test.
    Sql(QStringLiteral(
        "INSERT INTO sh_computing_evac_time.tbl_sys_mobility_group (id, short_name, description, f_def, sort, "
        "horisontal, embrasure, ladder_down, ladder_up, ramp_down, ramp_up) VALUES "
        "(1, 'М1', 'Без ограничений', 0.1, 1, true, true, true, true, true, true) ON CONFLICT (id) DO NOTHING"));
    ASSERT_NE(GetMobilityGroups(true), nullptr);
  }
  void TearDown() override {
    if (FConn) {
      // The frame, with the editor it shows, goes before the calculation kind is unregistered and
      // before the base class tears down.
      FFrame.reset();
      UnregisterKvLegacyCalcKind(5);
    }
    WorkDirTest::TearDown();
  }
  // A computed calculation of one corridor with people.
  QString Computed(const QString& name) {
    Raraduru_net_model_calc calc;
    calc.db = FDb.get();
    calc.name = name;
    calc.id_parent = FSub;
    calc.after_calc_mode = QStringLiteral("FULL");
    calc.id_mobility_group = 1;
    calc.people_projection = 0.125;
    calc.report_format_default(calc.report_options);
    auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
    p->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p->number = QStringLiteral("1");
    p->type_index = 0;
    p->type_plot = kv_net_type_code(0);
    p->people_count = 10;
    p->width = 2.0;
    p->length = 10.0;
    calc.append_segment(std::move(p));
    // EXPECT and not ASSERT, because ASSERT needs a function returning void; after a failure the
    // test goes on to the null check behind Shown.
    EXPECT_TRUE(calc.save()) << FErrors.join('\n').toStdString();
    EXPECT_TRUE(calc.start_calc()) << FErrors.join('\n').toStdString();
    return calc.id.toLower();
  }
  Tfr_net_model_* Shown(const QString& id) {
    // The reload comes first, so that a calculation stored since the last listing can be selected.
    // The cast gives null when another control is shown, which callers must check.
    FFrame->Reload();
    FFrame->SelectById(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    return qobject_cast<Tfr_net_model_*>(FFrame->ShownControl);
  }
};

TEST_F(NetOrdersServerTest, OrdersUpToTheLimitDeleteAndDownload) {
  kvtest::WebStub stub(FParams);
  QString error;
  // Skips before any outside setting is changed, so there is nothing to put back on this path.
  if (!stub.Start(&error)) GTEST_SKIP() << error.toStdString();
  KvApplication()->SetServerURL(stub.BaseUrl());
  QTemporaryDir cache;
  const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
  const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
  const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });

  const QString id = Computed(QStringLiteral("Коридор"));
  MakeFrame();
  Tfr_net_model_* viewer = Shown(id);
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->calc->id_last_status, 3);
  Tj_fr_sb_control_* bar = viewer->sg_files_report_options->j_fr_sb_control_1;
  ASSERT_TRUE(viewer->sg_files_report_options->sg()->isHidden());
  QString name;
  QTimer answer;
  answer.setInterval(20);
  // The insert click blocks in the dialog's own event loop, so this timer answers from inside it.
  // It holds name by reference and therefore types the name of the current round.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Tf_net_model_report*>(QApplication::activeModalWidget());
    if (!dialog) return;
    EXPECT_EQ(dialog->e_filename->e_text->text(), QStringLiteral("Коридор"));
    dialog->e_filename->e_text->setText(name);
    dialog->j_fr_bb_yes_no1->bb_yes->click();
  });
  answer.start();
  for (const char* order : {"Первый", "a?b*c;d,e #1", "Третий"}) {
    name = QString::fromUtf8(order);
    bar->sb_insert->click();
    // a stored order closes the editor and the directory shows it again
    viewer = Shown(id);
    ASSERT_NE(viewer, nullptr);
    bar = viewer->sg_files_report_options->j_fr_sb_control_1;
  }
  answer.stop();
  ASSERT_EQ(viewer->calc->reports.count(), 3);
  EXPECT_EQ(FInfos.count(QStringLiteral("Заказ на отчёт успешно сохранён в БД Vizedavа.")), 3);
  bar->sb_insert->click();
  ASSERT_FALSE(FErrors.isEmpty());
  EXPECT_TRUE(FErrors.last().startsWith(QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум 3")));

  // the report built: downloaded under the name made safe
  Sql(QStringLiteral("UPDATE sh_systems.tbl_files_report_options_s SET status = 'READY' WHERE id_file = '%1'").arg(id));
  // The status was changed straight in the database, so the editor has to read its orders again;
  // it refuses to download one that is not READY.
  viewer->sg_files_report_options_select_Click();
  TStringGrid* grid = viewer->sg_files_report_options->sg();
  int row = -1;
  for (int r = 1; r < grid->RowCount(); ++r)
    if (grid->Cells(1, r) == QStringLiteral("a?b*c;d,e #1")) row = r;
  ASSERT_GT(row, 0);
  grid->SetRow(row);
  kvtest::TDownloadCatcher downloaded;
  bar->sb_ok->click();
  downloaded.Stop();
  const auto& order = viewer->calc->reports[viewer->current_order()];
  // "a?b*c;d,e #1" first becomes "a_b_c_d_e #1"; then the blank is encoded as %20 and the "#" as
  // %23.
  EXPECT_EQ(downloaded.Url, stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/a_b_c_d_e%20%231.docx?id=") + order.id);

  // a delete asks, then closes the editor; one order fewer lets a new one in
  FAnswerYes = true;
  bar->sb_delete->click();
  ASSERT_FALSE(FQuestions.isEmpty());
  EXPECT_TRUE(FQuestions.last().startsWith(QStringLiteral("Вы уверены, что хотите удалить отчёт '")));
  EXPECT_EQ(FInfos.count(QStringLiteral("Заказ на отчёт успешно удалён из БД Vizedavа.")), 1);
  EXPECT_TRUE(viewer->reload_tree);
  viewer = Shown(id);
  ASSERT_NE(viewer, nullptr);
  // Three orders less the deleted one.
  EXPECT_EQ(viewer->calc->reports.count(), 2);

  SetHttpDownloadOpener(oldOpener);
  SetHttpDownloadCacheFolder(oldCache);
  SetHttpDownloadOpenFolder(oldOpen);
  KvApplication()->SetServerURL(QString());
}

}  // namespace net_orders_server_test
