// The integral editor's report orders as a user reaches them: the bar of the list "Список
// отчётов" offers ordering, deleting, downloading, copying and viewing, and a ready order is
// downloaded from the web application by its own button.

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/kv_application.h"
#include "kv_test_int_workdir.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/integral/gui/u_f_int_model_report.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "support/kv_test_download.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_stringgrid.h"

namespace {

// Drives the order list's bar with real mouse clicks on one stored calculation: an order is placed
// through the modal dialog, viewed, then downloaded from a stub web server. A polling timer
// answers the dialog, because the click that opens it stays inside the dialog until it closes. The
// viewer, its bar and the order belong to the calculation as last opened, so they are fetched
// again after a reselect. The helper checks that a button is shown and enabled first, since a
// click on a hidden or disabled one would silently do nothing.
void click(QToolButton* button) {
  ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is not shown";
  ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
  QTest::mouseClick(button, Qt::LeftButton);
}

TEST_F(IntModelWorkDirTest, ReportBarOrdersViewsAndDownloadsAReadyReport) {
  const QString id = SaveCalculation(QStringLiteral("Отчёт склада"), true);
  ASSERT_FALSE(id.isEmpty());
  TkvModelDialogs dialogs;
  MakeFrame();
  // Opens the calculation anew and returns the viewer then shown, or null. Pointers taken from an
  // earlier viewer must not be used after a call.
  const auto reselect = [this, &id] {
    Select(id);
    FFrame->ShowFile(FFrame->DBFiles->currentIndex(), false);
    Tfr_int_model_* viewer = ShownViewer();
    if (viewer) viewer->pc_int_model->setCurrentWidget(viewer->th_files_report_options);
    return viewer;
  };
  Tfr_int_model_* viewer = reselect();
  ASSERT_NE(viewer, nullptr);
  ASSERT_EQ(viewer->pc_int_model->currentWidget(), viewer->th_files_report_options);
  Tj_fr_sb_control_* bar = viewer->sg_files_report_options->j_fr_sb_control_1;
  for (QToolButton* b : {bar->sb_insert, bar->sb_delete, bar->sb_ok, bar->sb_copy, bar->sb_view})
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
  for (QToolButton* b : {bar->sb_update, bar->sb_select, bar->sb_word, bar->sb_excel})
    EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();

  // the order dialog answered as the user answers it: a name, then OK (view: Cancel)
  int views = 0;
  QTimer answer;
  // The timer repeats, and ticks that find no order dialog return at once, so it can be started
  // before the click that opens one.
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<Tf_int_model_report*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (dialog->mode == TkvReportOrderDialog::kModeView) {
      ++views;
      QTest::mouseClick(dialog->j_fr_bb_yes_no1->bb_no, Qt::LeftButton);
      return;
    }
    // The name holds '?', a space and '*' so that the address checked at the end shows both
    // treatments: "Склад? *1" becomes "Склад_ _1", and then the space becomes %20.
    dialog->e_filename->e_text->setText(QStringLiteral("Склад? *1"));
    QTest::mouseClick(dialog->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
  });
  answer.start();
  click(bar->sb_insert);
  // the directory reopens the calculation with its order; the stand-in builds it at once
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        viewer = reselect();
        return viewer && viewer->calc->report_count() == 1 &&
               viewer->calc->reports[0].status == QLatin1String("READY");
      },
      10000))
      << FErrors.join('\n').toStdString();
  // The wait above replaced the viewer, so the bar is fetched again. Row 0 holds the headings,
  // which makes row 1 the order at index 0.
  bar = viewer->sg_files_report_options->j_fr_sb_control_1;
  viewer->sg_files_report_options->sg()->SetRow(1);
  QImage shot = kvtest::Snapshot(FFrame.get());
  shot.save(kvtest::ScreenshotDir() + QStringLiteral("/int_report_bar.png"));

  click(bar->sb_view);
  EXPECT_EQ(views, 1);
  answer.stop();

  kvtest::WebStub stub(FParams);
  QString error;
  ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
  KvApplication()->SetServerURL(stub.BaseUrl());
  QTemporaryDir cache;
  const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
  const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
  const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });
  // The setters above return the former values, and the guard puts them back even when an
  // assertion ends the test early. Being declared after the stub and the cache folder, it runs
  // before either is destroyed.
  const auto restore = qScopeGuard([&] {
    SetHttpDownloadOpener(oldOpener);
    SetHttpDownloadCacheFolder(oldCache);
    SetHttpDownloadOpenFolder(oldOpen);
    KvApplication()->SetServerURL(QString());
  });
  // A reference into the viewer's calculation: nothing may reselect between here and the last
  // check.
  const auto& order = viewer->calc->reports[0];
  kvtest::TDownloadCatcher downloaded;
  click(bar->sb_ok);
  downloaded.Stop();
  EXPECT_EQ(downloaded.Url, stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/") +
                                QStringLiteral("%D0%A1%D0%BA%D0%BB%D0%B0%D0%B4_%20_1.docx?id=") + order.id);
  EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);
}

}  // namespace
