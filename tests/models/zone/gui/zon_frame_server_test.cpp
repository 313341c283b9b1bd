// The zone editor frame on the stand-in server: a saved calculation opens read-only with
// the pages its status allows, and reselecting it with the same stamps reads nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>

#include "kv_test_zon_server.h"

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/zone/kv_test_zon_saved.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/zone/gui/u_f_zon_model_report.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "support/kv_test_download.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace zon_frame_server_test {

class ZonFrameServer : public kvtest::ZonServerTest {
protected:
  void SetUp() override {
    kvtest::ZonServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
    // checked here before the server is used.
    if (IsSkipped() || HasFatalFailure()) return;
    FMadeApp = KvApplicationIfExists() == nullptr;
    GetCalcEventTypes()->Open(true);
    ASSERT_TRUE(Saved.save()) << FBoxes.join('\n').toStdString();
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          Questions << text;
          return int(QMessageBox::Cancel);
        });
  }
  // Asks about the tab, not the page widget: a page behind another one is not visible itself
  // although its tab is.
  static bool tab_shown(const Tfr_zon_model_& f, QWidget* page) {
    return f.pc_zon_model->isTabVisible(f.pc_zon_model->indexOf(page));
  }
};

TEST_F(ZonFrameServer, SavedCalculationOpensReadOnlyAndReselectingReadsNothing) {
  Tfr_zon_model_ frame;
  point(frame);
  // Without this right the access page th_shared has to stay hidden, which the loop below checks.
  // The started calculation in the next test leaves the right alone and expects the page.
  frame.write_right = false;
  const TFileChanges stamps{QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("r1"), QStringLiteral("p1"),
                            QString()};
  frame.open(Saved.param.id, stamps);
  ASSERT_TRUE(Questions.isEmpty()) << FBoxes.join('\n').toStdString();
  EXPECT_EQ(frame.e_name->e_text->text(), QStringLiteral("Цех"));
  EXPECT_TRUE(frame.e_name->e_text->isReadOnly());
  EXPECT_TRUE(frame.parameter_edit("e_flame_height")->e_text->isReadOnly());
  EXPECT_EQ(frame.parameter_edit("e_flame_height")->e_text->text(), QStringLiteral("0.5"));
  // Three rows are the heading and two rooms. Cells takes the column first, so (1, 2) is the name
  // in the second room's row.
  EXPECT_EQ(frame.sg_placement->sg()->RowCount(), 3);
  EXPECT_EQ(frame.sg_placement->sg()->Cells(1, 2), QStringLiteral("Холл"));
  EXPECT_EQ(frame.sg_embrasure->sg()->Cells(2, 1), QStringLiteral("Зал"));
  // saved, never started: no results, no reports, no sharing without the right
  for (QWidget* page : {frame.th_data_ofp, frame.th_data_res, frame.th_event, frame.th_files_report_options,
                        frame.th_shared})
    EXPECT_FALSE(tab_shown(frame, page)) << page->objectName().toStdString();
  EXPECT_TRUE(tab_shown(frame, frame.th_placement));

  // the same stamps (a new fifth one too): no load, so a dead connection goes unnoticed
  frame.calc->db = nullptr;
  // A read would fail on the null connection and leave a text in Questions, so an empty list
  // proves that none was tried.
  frame.open(Saved.param.id, {stamps.Calc, stamps.Res, stamps.Data, stamps.Report, QStringLiteral("v2")});
  EXPECT_TRUE(Questions.isEmpty());
  // a moved stamp reads again
  frame.open(Saved.param.id, {QStringLiteral("c2"), stamps.Res, stamps.Data, stamps.Report, QString()});
  // Exactly one question: the read fails, and the Cancel given to it prevents a second attempt.
  EXPECT_EQ(Questions.size(), 1);
}

TEST_F(ZonFrameServer, StartedCalculationShowsItsResultPages) {
  // The start comes before the frame opens, so the frame's first load already sees the new status.
  ASSERT_TRUE(Saved.start_calc()) << FBoxes.join('\n').toStdString();
  Tfr_zon_model_ frame;
  point(frame);
  frame.open(Saved.param.id, {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("r1"), QStringLiteral("p1"),
                              QString()});
  ASSERT_TRUE(Questions.isEmpty()) << FBoxes.join('\n').toStdString();
  const int32_t status = frame.calc->param.id_last_status;
  ASSERT_GT(status, 1);
  for (QWidget* page : {frame.th_data_ofp, frame.th_data_res, frame.th_event, frame.th_shared})
    EXPECT_TRUE(tab_shown(frame, page)) << page->objectName().toStdString();
  // Unlike the four pages above, the reports page depends on the exact status: 3 or 5 shows it,
  // while 2 or 4 keeps it hidden.
  EXPECT_EQ(tab_shown(frame, frame.th_files_report_options), status == 3 || status == 5);
  EXPECT_FALSE(frame.calc_control->l_last_status->text().isEmpty());
  EXPECT_TRUE(frame.fr_zon_model_report_1->read_only);
}

TEST_F(ZonFrameServer, OrdersArePlacedCopiedViewedAndDeletedUpToTheLimit) {
  ASSERT_TRUE(Saved.start_calc()) << FBoxes.join('\n').toStdString();
  Tfr_zon_model_ frame;
  point(frame);
  frame.open(Saved.param.id, {QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("r1"), QStringLiteral("p1"),
                              QString()});
  ASSERT_TRUE(Questions.isEmpty()) << FBoxes.join('\n').toStdString();
  // Counts the notices to the owner: two inserts and a copy make 3, the refused insert and the
  // view leave it at 3, and the deletion makes it 4.
  int changed = 0;
  frame.on_changed = [&](TkvLegacyEditorFrame*) { ++changed; };
  Tf_zon_model_report* dialog = zon_model_report_dialog(&frame);
  // the modal dialog answered from the event loop: OK (or Cancel) once it shows
  const auto answer = [dialog](bool ok) {
    // The dialog's call returns only when the dialog closes, so the click is queued beforehand and
    // runs in the dialog's own event loop. Hence answer stands before each call that shows the
    // dialog.
    QTimer::singleShot(0, dialog, [dialog, ok] {
      // In view mode OK is disabled, so even answer(true) goes to the other button; otherwise the
      // dialog would stay open and the test would hang.
      if (ok && dialog->j_fr_bb_yes_no1->bb_yes->isEnabled())
        dialog->j_fr_bb_yes_no1bb_yesClick();
      else
        dialog->j_fr_bb_yes_no1bb_noClick();
    });
  };
  const auto reload = [&] { frame.sg_files_report_options_select_Click(); };

  answer(true);
  frame.sg_files_report_options_insert_Click();
  reload();
  ASSERT_EQ(frame.calc->report_order_count(), 1) << FBoxes.join('\n').toStdString();
  // The order's file name is the calculation's name, since the dialog was accepted without typing
  // anything.
  EXPECT_EQ(frame.calc->report_orders[0].filename, QStringLiteral("Цех"));
  answer(true);
  frame.sg_files_report_options_insert_Click();
  reload();
  // a copy of the first order, sent as a new one
  frame.sg_files_report_options->sg()->SetRow(1);
  answer(true);
  frame.sg_files_report_options_copy_Click();
  reload();
  ASSERT_EQ(frame.calc->report_order_count(), 3);
  EXPECT_EQ(changed, 3);
  EXPECT_TRUE(frame.reload_tree);

  // the fourth is refused before the dialog shows
  Questions.clear();
  // No answer is queued here: if the dialog did open, nothing would close it.
  frame.sg_files_report_options_insert_Click();
  EXPECT_EQ(frame.calc->report_order_count(), 3);
  EXPECT_EQ(changed, 3);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].contains(QStringLiteral("максимум 3 отчёта"))) << Questions[0].toStdString();

  // viewing changes nothing on the server and tells nobody
  answer(true);
  frame.sg_files_report_options_view_Click();
  EXPECT_EQ(dialog->mode, TkvReportOrderDialog::kModeView);
  EXPECT_FALSE(dialog->j_fr_bb_yes_no1->bb_yes->isEnabled());
  reload();
  EXPECT_EQ(frame.calc->report_order_count(), 3);
  EXPECT_EQ(changed, 3);

  // a ready order's file comes from the web application, named by the order
  {
    kvtest::WebStub stub(FParams);
    QString error;
    ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
    KvApplication()->SetServerURL(stub.BaseUrl());
    QTemporaryDir cache;
    const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
    const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
    // Reports success without opening the downloaded file in another program.
    const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });
    // A failed ASSERT returns from the test at once, and the guard still puts the settings back.
    // Being declared after the stub and the cache folder, it runs before either is destroyed.
    const auto restore = qScopeGuard([&] {
      SetHttpDownloadOpener(oldOpener);
      SetHttpDownloadCacheFolder(oldCache);
      SetHttpDownloadOpenFolder(oldOpen);
      KvApplication()->SetServerURL(QString());
    });
    // every order is built at once by the stand-in; the chosen row's is fetched
    QStringList ready;
    for (int i = 0; i < frame.calc->report_order_count(); ++i) {
      EXPECT_EQ(frame.calc->report_orders[i].status, QStringLiteral("READY"));
      EXPECT_EQ(frame.calc->report_orders[i].filename, QStringLiteral("Цех"));
      // The ids are collected because the test does not assume which order stands in row 1; the
      // requested id only has to be one of these.
      ready << frame.calc->report_orders[i].id;
    }
    frame.sg_files_report_options->sg()->SetRow(1);
    kvtest::TDownloadCatcher downloaded;
    ASSERT_TRUE(frame.sg_files_report_options->j_fr_sb_control_1->sb_ok->isEnabled());
    frame.sg_files_report_options->j_fr_sb_control_1->sb_ok->click();
    downloaded.Stop();
    const QString url = downloaded.Url, state = downloaded.State;
    // The name Цех stands in the path as percent-encoded UTF-8, two bytes a letter. What follows
    // the prefix is the bare id, so it can be looked up in the collected list.
    const QString prefix = stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/%D0%A6%D0%B5%D1%85.docx?id=");
    ASSERT_TRUE(url.startsWith(prefix)) << url.toStdString();
    EXPECT_TRUE(ready.contains(url.mid(prefix.size()))) << url.toStdString();
    EXPECT_EQ(state, kvsHttpDownloadLoaded);
  }

  // deleting asks first
  SetKvMessageAnswerer([](TkvMessageKind, const QString&, const QString&, QMessageBox::StandardButtons) {
    // The fixture's answerer would reply Cancel, so the deletion needs its own Yes.
    return int(QMessageBox::Yes);
  });
  frame.sg_files_report_options_delete_Click();
  reload();
  EXPECT_EQ(frame.calc->report_order_count(), 2);
  EXPECT_EQ(changed, 4);
}

}  // namespace zon_frame_server_test
