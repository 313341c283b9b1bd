// The individual-flow editor's ordered-reports page and its order dialog against the
// stand-in: orders placed through the dialog up to the limit, the commands without a
// chosen order, view, copy and delete, downloads of finished reports from the web
// stand-in, the dialog's defaults and checks, and pictures of the page and the dialog.

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/evacuation/editor/kv_f_eteitreportorder.h"
#include "models/evacuation/editor/kv_fr_eteitreportspage.h"
#include "models/evacuation/eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/kv_test_pg_db.h"
#include "support/kv_db_connection.h"
#include "support/kv_test_download.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_stringgrid.h"

namespace eteitreports_test {

// Tests ordering, viewing, copying, deleting and downloading reports on the page, with orders kept
// in a test database. Page() must come first in a test that uses FModel, Bar() or Grid(): it saves
// a calculation under FCalc, marks it computed and shows the page. Orders then come through the
// dialog, driven by WithDialog, or through Order(), which goes past the page and needs a reload to
// be seen. The page's own messages land in Errors, Infos and Questions, while the server's
// refusals are looked for in FBoxes. TearDown removes what the test's user stored.
const QString kLimit = QStringLiteral(
    "В действие отказано!  По 1 расчёту можно заказать максимум 3 отчёта. Если Вам нужен новый отчёт, то удалите "
    "старый и повторите попытку.");
const QString kSaved = QStringLiteral("Заказ на отчёт успешно сохранён в БД Vizedavа.");
const QString kDeleted = QStringLiteral("Заказ на отчёт успешно удалён из БД Vizedavа.");

// Holds one user, one calculation and one page for a test. Messages are recorded and answered from
// Yes, so no message waits for a person.
class EteItReports : public kvtest::LegacyDbTest {
protected:
  static void SetUpTestSuite() { KvgRegisterEngineClasses(); }

  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    // A skip or a fatal failure in the base SetUp ends just that function, so it has to be checked
    // here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    FUser = id_user.toStdString();
    // A fresh id for each test keeps its rows apart from those of other runs. It is written
    // without braces, as it is later put into SQL text.
    FCalc = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    KvApplication()->SetUserId(id_user);
    // An access service already in place is left alone. FAccess is filled only when this fixture
    // supplies one, and TearDown uses that to tell whether it has something to unset.
    if (!KvApplication()->UserAccess()) {
      FAccess = std::make_unique<TkvUserAccess>(nullptr);
      KvApplication()->SetUserAccessService(FAccess.get());
    }
    // The process id in the name keeps test processes running side by side apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-eteitreports-%1").arg(getpid()));
    FConnection->SetSessionUser(id_user, QString::fromStdString(kvtest::RecordSessionKey(FUser)));
    // Yes is read when a question comes up, so a test can change the answer midway, as the delete
    // test does.
    SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, Yes));
    FDialogs = std::make_unique<TkvModelDialogs>();
  }
  void TearDown() override {
    // Taken down from the user to the used: the page before the model it shows, the model before
    // the connection it works on. The answerer is cleared because it writes into this fixture's
    // lists.
    FPage.reset();
    FDialogs.reset();
    SetKvMessageAnswerer(nullptr);
    FModel.reset();
    FConnection.reset();
    if (KvApplicationIfExists()) {
      if (FAccess) KvApplication()->SetUserAccessService(nullptr);
      KvApplication()->SetUserId(QString());
    }
    // After an early return from SetUp there may be no connection or no user, and then there are
    // no rows to remove.
    if (FConn && !FUser.empty()) {
      // The first two deletes find their rows through tbl_kv_files, so that table's own rows must
      // go last.
      Scalar("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM "
             "sh_systems.tbl_files_report_options_s r JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file "
             "WHERE f.id_user = '" + FUser + "')");
      Scalar("DELETE FROM sh_computing_ete_it.tbl_kv_floors_c WHERE id_calc IN (SELECT id FROM "
             "sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    // Comes last, since the deletes above still need the base class's connection.
    kvtest::LegacyDbTest::TearDown();
  }

  // A computed calculation named "Кинозал" with the page showing its orders.
  TFr_kv_EteIt_ReportsPage* Page() {
    FModel.reset(new TkvEteItModel());
    // Set before filling and saving, so that the rows are stored under FCalc, which the SQL in
    // this fixture looks for.
    FModel->SetID(QString::fromStdString(FCalc));
    FModel->SetConnection(FConnection.get());
    FModel->LegacyDB = FDb.get();
    eteit_chain::FillChain(FModel.get(), QStringLiteral("Кинозал"));
    FModel->PrepareSave();
    {
      TkvQuery query(nullptr, FModel->Connection());
      FModel->SaveData(&query);
    }
    FModel->SetIsNew(false);
    // Changes the stored row, so it has to follow SaveData().
    Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + FCalc + "', 3)");
    FPage = std::make_unique<TFr_kv_EteIt_ReportsPage>();
    FPage->resize(760, 300);
    FPage->SetCalculation(FModel.get());
    FPage->Reload();
    FPage->show();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FPage.get()));
    return FPage.get();
  }
  Tj_fr_sb_control_* Bar() const { return FPage->ReportFilesOptions->j_fr_sb_control_1; }
  TStringGrid* Grid() const { return FPage->ReportFilesOptions->sg(); }
  // An order placed straight on the server, as another session would.
  void Order(const QString& name, const TkvEteItReportFormat& options = {}) {
    TkvEteItReportOrder order;
    order.filename = name;
    order.options = options;
    // A failure here leaves only this helper; the calling test runs on. The page is not told of
    // the new order, so callers reload the list themselves.
    ASSERT_TRUE(FModel->SaveReportOrder(order)) << FBoxes.join(" | ").toStdString();
  }
  void Select(const QString& name) {
    // Row 0 is the header and column 1 holds the order's name. The first row with that name
    // becomes current.
    for (int r = 1; r < Grid()->RowCount(); ++r)
      if (Grid()->Cells(1, r) == name) {
        Grid()->SetRow(r);
        return;
      }
    ADD_FAILURE() << "no row " << name.toStdString();
  }
  // Runs step once on every showing of the order dialog while body runs; counts them.
  int WithDialog(const std::function<void(Tf_ete_it_model_report*)>& step, const std::function<void()>& body) {
    int shown = 0;
    bool handled = false;
    QMetaObject::Connection closed;
    QTimer poll;
    poll.setInterval(20);
    // The dialog blocks body until it is closed, so the step has to run from a timer inside the
    // dialog's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<Tf_ete_it_model_report*>(QApplication::activeModalWidget());
      if (!dialog || handled) return;
      // Set before step runs, because step may process events and the timer would then enter it
      // again for the same dialog.
      handled = true;
      ++shown;
      // Closing the dialog arms the poll for the next showing. A dialog object that is shown again
      // is already connected, so it is connected only while there is no live connection.
      if (!closed) closed = QObject::connect(dialog, &QDialog::finished, [&handled] { handled = false; });
      step(dialog);
    });
    poll.start();
    body();
    poll.stop();
    // The connected lambda refers to the local handled, so it must not outlive this call.
    QObject::disconnect(closed);
    return shown;
  }
  // Saves as a user would. A refused save leaves the dialog open, so the caller checks what came
  // of it.
  static void SaveAs(Tf_ete_it_model_report* dialog, const QString& name) {
    dialog->e_filename->e_text->setText(name);
    dialog->j_fr_bb_yes_no1->bb_yes->click();
  }

  std::string FUser, FCalc;
  std::unique_ptr<TkvUserAccess> FAccess;
  // Declared from the used to the user: members are destroyed in reverse, which gives the same
  // order as TearDown.
  std::unique_ptr<TkvConnection> FConnection;
  eteit_chain::TModelPtr FModel;
  std::unique_ptr<TkvModelDialogs> FDialogs;
  std::unique_ptr<TFr_kv_EteIt_ReportsPage> FPage;
  QStringList Errors, Infos, Questions;
  bool Yes = true;
};

TEST_F(EteItReports, ThreeOrdersThroughTheDialogThenTheLimit) {
  Page();
  EXPECT_TRUE(Grid()->isHidden());
  EXPECT_TRUE(Bar()->sb_insert->isEnabled());
  for (QToolButton* b : {Bar()->sb_ok, Bar()->sb_delete, Bar()->sb_view}) EXPECT_FALSE(b->isEnabled());
  EXPECT_TRUE(Bar()->sb_update->isHidden());

  const char* names[] = {"Первый", "Второй", "Третий"};
  int next = 0;
  const int shown = WithDialog(
      [&](Tf_ete_it_model_report* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Создание заказа на отчёт");
        EXPECT_EQ(dialog->e_filename->e_text->text(), "Кинозал");
        // Each showing takes the next name, so the three clicks below use up the three names in
        // turn.
        SaveAs(dialog, QString::fromUtf8(names[next++]));
      },
      [&] {
        for (int i = 0; i < 3; ++i) Bar()->sb_insert->click();
      });
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(Infos.count(kSaved), 3);
  ASSERT_EQ(FModel->ReportOrders.count(), 3);
  EXPECT_FALSE(Grid()->isHidden());
  // Three orders and the header row.
  EXPECT_EQ(Grid()->RowCount(), 4);
  for (QToolButton* b : {Bar()->sb_ok, Bar()->sb_delete, Bar()->sb_view}) EXPECT_TRUE(b->isEnabled());

  // a fourth, new or copied, is refused before any dialog
  Select("Второй");
  for (QToolButton* button : {Bar()->sb_insert, Bar()->sb_copy}) {
    SCOPED_TRACE(button->objectName().toStdString());
    Errors.clear();
    // The step is there just to close a dialog that should not appear, as it would otherwise block
    // the test. The count of 0 is the actual check.
    EXPECT_EQ(WithDialog([](Tf_ete_it_model_report* d) { d->reject(); }, [&] { button->click(); }), 0);
    EXPECT_EQ(Errors, QStringList{kLimit});
  }
  EXPECT_EQ(FModel->ReportOrders.count(), 3);
  EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join(" | ").toStdString();
}

TEST_F(EteItReports, WithoutOrdersEveryCommandAsksForOne) {
  Page();
  ASSERT_TRUE(Grid()->isHidden());
  struct Case {
    const char* Word;
    std::function<void()> Run;
  };
  // delete, view and download are disabled on the bar: their handlers answer alike
  const Case cases[] = {
      {"удалить", [&] { FPage->sg_files_report_options_delete_Click(); }},
      {"копировать", [&] { Bar()->sb_copy->click(); }},
      {"посмотреть", [&] { FPage->sg_files_report_options_view_Click(); }},
      {"загрузить", [&] { FPage->sg_files_report_options_getClick(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Word);
    Errors.clear();
    EXPECT_EQ(WithDialog([](Tf_ete_it_model_report* d) { d->reject(); }, c.Run), 0);
    EXPECT_EQ(Errors, QStringList{"В действие отказано!  Выберите отчёт, который хотите " + QString::fromUtf8(c.Word) +
                                  "."});
  }
  // Deleting without a chosen order stops before it asks for confirmation.
  EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(EteItReports, ViewCopyAndDeleteTheChosenOrder) {
  Page();
  // Chosen to differ from a new order's defaults, for example section "3.4" against "2.1" and
  // table 7 against 1, so a dialog that showed the defaults would fail.
  TkvEteItReportFormat options;
  options.sectionNumber = "3.4";
  options.subSectionNumber = 2;
  options.mark = "отм. +3.000";
  options.tabNumber = 7;
  options.isPrintSchema = true;
  options.printBlankPages = false;
  options.isPrintPeopleTable = true;
  Order("Сводный", options);
  Order("Краткий");
  // Reads the list again, since both orders were written past the page.
  FPage->sg_files_report_options_select_Click();
  ASSERT_EQ(Grid()->RowCount(), 3);
  Select("Сводный");

  // viewing: everything read-only, Save disabled, the focus on Cancel; no reload after
  const int viewed = WithDialog(
      [](Tf_ete_it_model_report* d) {
        // Lets the focus settle before hasFocus() is asked below.
        QApplication::processEvents();
        EXPECT_EQ(d->windowTitle(), "Просмотр заказа на отчёт");
        Tfr_ete_it_model_report_* f = d->fr_ete_it_model_report_1;
        EXPECT_EQ(d->e_filename->e_text->text(), "Сводный");
        EXPECT_TRUE(d->e_filename->e_text->isReadOnly());
        EXPECT_FALSE(d->cb_send_email->isEnabled());
        EXPECT_FALSE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
        EXPECT_TRUE(d->j_fr_bb_yes_no1->bb_no->hasFocus());
        EXPECT_EQ(f->e_sectionNumber->e_text->text(), "3.4");
        EXPECT_EQ(f->e_subSectionNumber->e_text->text(), "2");
        EXPECT_EQ(f->e_mark->e_text->text(), "отм. +3.000");
        EXPECT_EQ(f->e_tabNumber->e_text->text(), "7");
        for (Tj_fr_gb_edit* e : {f->e_sectionNumber, f->e_subSectionNumber, f->e_mark, f->e_tabNumber})
          EXPECT_TRUE(e->e_text->isReadOnly());
        for (QWidget* p : {f->p_fileFormat, f->p_timeInMinutes, f->p_isPrintSchema, f->p_methodicSection,
                           f->p_AddCertificate})
          EXPECT_FALSE(p->isEnabled());
        EXPECT_TRUE(f->cb_isPrintPeopleTable->isChecked());
        // The box shows although its own option is off: it is the scheme option, on in this order,
        // that brings it up.
        EXPECT_TRUE(f->cb_printBlankPages->isVisible());
        d->j_fr_bb_yes_no1->bb_no->click();
      },
      [&] { Bar()->sb_view->click(); });
  EXPECT_EQ(viewed, 1);
  EXPECT_EQ(FModel->CurrentReportOrder, 0);

  // copying: editable, the chosen order's options; stored under the new name
  const int copied = WithDialog(
      [](Tf_ete_it_model_report* d) {
        EXPECT_EQ(d->windowTitle(), "Копирование заказа на отчёт");
        EXPECT_EQ(d->e_filename->e_text->text(), "Сводный");
        EXPECT_FALSE(d->e_filename->e_text->isReadOnly());
        EXPECT_TRUE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
        EXPECT_TRUE(d->fr_ete_it_model_report_1->p_timeInMinutes->isEnabled());
        SaveAs(d, "Сводный (копия)");
      },
      [&] { Bar()->sb_copy->click(); });
  EXPECT_EQ(copied, 1);
  ASSERT_EQ(FModel->ReportOrders.count(), 3);
  // The copy is looked for by name, so the test does not rely on where the list puts it. All its
  // options are compared at once with those of the order it came from.
  for (const TkvEteItReportOrder& o : FModel->ReportOrders)
    if (o.filename == "Сводный (копия)") {
      EXPECT_TRUE(o.options == options);
    }

  // deleting asks by name; No keeps it, Yes removes it and the list is read again
  Select("Краткий");
  Yes = false;
  Bar()->sb_delete->click();
  EXPECT_EQ(Questions, QStringList{"Вы уверены, что хотите удалить отчёт 'Краткий'?"});
  EXPECT_EQ(FModel->ReportOrders.count(), 3);
  Yes = true;
  // The refused delete left the list and the current row alone, so the same order is deleted now
  // without being selected again.
  Bar()->sb_delete->click();
  EXPECT_EQ(Infos.count(kDeleted), 1);
  ASSERT_EQ(FModel->ReportOrders.count(), 2);
  EXPECT_EQ(Grid()->RowCount(), 3);
  for (const TkvEteItReportOrder& o : FModel->ReportOrders) EXPECT_NE(o.filename, "Краткий");
}

TEST_F(EteItReports, AFailedDeleteStillReloads) {
  Page();
  Order("Один");
  FPage->sg_files_report_options_select_Click();
  Select("Один");
  // another session removed it meanwhile and a new one came
  Scalar("UPDATE sh_systems.tbl_files_report_options_s SET oper_type = 3 WHERE id_file = '" + FCalc + "'");
  Order("Два");
  // Changed just in the model's copy. Text that is no id makes the server turn the delete down,
  // which gives the failure this test needs.
  FModel->ReportOrders[0].id = "not-an-order";
  Bar()->sb_delete->click();
  EXPECT_EQ(Infos.count(kDeleted), 0);
  EXPECT_FALSE(FBoxes.isEmpty());
  // The list in memory still had the old order, so finding the new one alone proves that it was
  // read again after the failure.
  ASSERT_EQ(FModel->ReportOrders.count(), 1);
  EXPECT_EQ(FModel->ReportOrders[0].filename, "Два");
}

TEST_F(EteItReports, OnlyFinishedReportsDownloadUnderTheirSafeName) {
  kvtest::WebStub stub(FParams);
  QString error;
  if (!stub.Start(&error)) GTEST_SKIP() << error.toStdString();
  KvApplication()->SetServerURL(stub.BaseUrl());
  QTemporaryDir cache;
  // The setters return what was set before; it is kept and put back at the end, as these settings
  // outlive the test.
  const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
  const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
  // Reports success without opening anything, so the downloaded file does not start a program on
  // the desktop.
  const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });

  Page();
  // made READY by the stand-in's report step
  Order("A/B: test? #1");
  // Placed between the two orders on purpose: the first is finished already, while the second is
  // held back and stays unready.
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + FCalc + "')");
  Order("Ждёт");
  FPage->sg_files_report_options_select_Click();
  ASSERT_EQ(FModel->ReportOrders.count(), 2);

  Select("Ждёт");
  {
    // Has a block of its own, so this catcher is gone before the one for the successful download
    // is made.
    kvtest::TDownloadCatcher none;
    Bar()->sb_ok->click();
    none.Stop();
    EXPECT_TRUE(none.Url.isEmpty());
  }
  EXPECT_EQ(Errors, QStringList{"В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов."});

  Select("A/B: test? #1");
  const int index = FPage->SelectedOrder();
  // The index is used on ReportOrders right below, so a missing selection has to stop the test
  // here.
  ASSERT_GE(index, 0);
  EXPECT_EQ(FModel->ReportOrders[index].status, "READY");
  kvtest::TDownloadCatcher downloaded;
  Bar()->sb_ok->click();
  downloaded.Stop();
  // For the name "A/B: test? #1" the slash and the question mark become "_", the colon becomes
  // "-", the blanks "%20" and the "#" "%23". DOCX turns into the ending ".docx".
  EXPECT_EQ(downloaded.Url, stub.BaseUrl() + "/rudoded-war/getreport/A_B-%20test_%20%231.docx?id=" +
                                FModel->ReportOrders[index].id);
  EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);

  SetHttpDownloadOpener(oldOpener);
  SetHttpDownloadCacheFolder(oldCache);
  SetHttpDownloadOpenFolder(oldOpen);
  KvApplication()->SetServerURL(QString());
}

// The address's name: the report server's five characters and the shared rule's made
// safe, the rest encoded; the format in lower case.
TEST_F(EteItReports, AddressesOfOrderFiles) {
  struct Case {
    const char* Name;
    const char* Format;
    const char* Id;
    const char* Url;
  };
  // The third row shows that the id is encoded as well: "x y" becomes "x%20y". In the last one
  // "%", "&" and "+" are kept in the name but encoded, as "%25", "%26" and "%2B".
  const Case cases[] = {
      {"a;b,c", "DOCX", "42", "http://h/rudoded-war/getreport/a_b_c.docx?id=42"},
      {"a?b*c\"d", "DOCX", "1", "http://h/rudoded-war/getreport/a_b_c_d.docx?id=1"},
      {"Отчёт 1", "DOC", "x y", "http://h/rudoded-war/getreport/%D0%9E%D1%82%D1%87%D1%91%D1%82%201.doc?id=x%20y"},
      {"50% & more+", "docx", "7", "http://h/rudoded-war/getreport/50%25%20%26%20more%2B.docx?id=7"},
  };
  // Needs neither a connection nor a saved calculation, as the address is made from the order in
  // memory. Declared before the page, so it outlives the page.
  TkvEteItModel model;
  TFr_kv_EteIt_ReportsPage page;
  page.SetCalculation(&model);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    model.ReportOrders.clear();
    TkvEteItReportOrder& order = model.ReportOrders[model.ReportOrders.add(1)];
    order.filename = QString::fromUtf8(c.Name);
    order.options.fileFormat = QString::fromUtf8(c.Format);
    order.id = QString::fromUtf8(c.Id);
    EXPECT_EQ(page.ReportURL("http://h/", 0), QString::fromUtf8(c.Url));
  }
  page.SetCalculation(nullptr);
}

TEST_F(EteItReports, ANewOrderStartsFromTheDefaultsAndChecksItsFields) {
  Page();
  // the calculation's own settings are not the new order's
  FModel->ReportFormat.sectionNumber = "9.9";
  FModel->ReportFormat.isPrintSchema = true;
  FModel->ReportFormat.certificate = true;
  // The whole sequence runs in one showing: refused saves leave the dialog open, so WithDialog
  // does not call the step again.
  const auto step = [&](Tf_ete_it_model_report* d) {
        Tfr_ete_it_model_report_* f = d->fr_ete_it_model_report_1;
        EXPECT_EQ(f->e_sectionNumber->e_text->text(), "2.1");
        EXPECT_EQ(f->e_subSectionNumber->e_text->text(), "1");
        EXPECT_EQ(f->e_mark->e_text->text(), "");
        EXPECT_EQ(f->e_tabNumber->e_text->text(), "1");
        EXPECT_TRUE(f->cb_methodicSection->isChecked());
        EXPECT_TRUE(f->cb_printBlankPages->isChecked());
        for (QCheckBox* off : {f->cb_timeInMinutes, f->cb_isPrintSchema, f->AddCertificate, f->cb_isPrintPeopleTable})
          EXPECT_FALSE(off->isChecked()) << off->objectName().toStdString();
        EXPECT_FALSE(d->cb_send_email->isChecked());
        // the only format, fixed
        EXPECT_TRUE(f->rb_fileFormat_docx->isChecked());
        EXPECT_FALSE(f->rb_fileFormat_docx->isEnabled());
        EXPECT_EQ(f->gb_fileFormat->findChildren<QRadioButton*>().size(), 1);
        // blank pages only with the scheme
        EXPECT_TRUE(f->cb_printBlankPages->isHidden());
        f->cb_isPrintPeopleTable->click();
        EXPECT_TRUE(f->cb_printBlankPages->isHidden());
        // setChecked() does not emit clicked(), so the box's visibility is checked after the click
        // on the people table box that follows. That click also turns the people table off again.
        f->cb_isPrintSchema->setChecked(true);
        f->cb_isPrintPeopleTable->click();
        EXPECT_FALSE(f->cb_printBlankPages->isHidden());

        // refused: an empty name, then a table number that is no whole number
        SaveAs(d, "");
        EXPECT_EQ(Errors, QStringList{"Имя отчёта не может быть пустым."});
        f->e_tabNumber->e_text->setText("-1");
        SaveAs(d, "Отчёт");
        // One more than after the empty name, so "-1" was refused with a message of its own.
        EXPECT_EQ(Errors.size(), 2);
        EXPECT_TRUE(d->isVisible());
        f->e_tabNumber->e_text->setText("4");
        // blanks are a name to the dialog; the stand-in refuses them, and a refused write
        // keeps the dialog open with what was entered
        SaveAs(d, "   ");
        // Still two: the dialog's own checks let the blanks through, and the refusal shows up in
        // FBoxes.
        EXPECT_EQ(Errors.size(), 2);
        ASSERT_EQ(FBoxes.size(), 1);
        EXPECT_TRUE(FBoxes[0].contains("FILE_NAME_EMPTY")) << FBoxes[0].toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(f->e_tabNumber->e_text->text(), "4");
        SaveAs(d, "Отчёт 4");
        EXPECT_FALSE(d->isVisible());
      };
  // One showing in spite of three refused saves.
  const int shown = WithDialog(step, [&] { Bar()->sb_insert->click(); });
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(FModel->ReportOrders.count(), 1);
  const TkvEteItReportOrder& order = FModel->ReportOrders[0];
  EXPECT_EQ(order.filename, "Отчёт 4");
  EXPECT_EQ(order.options.tabNumber, 4);
  EXPECT_EQ(order.options.fileFormat, "DOCX");
  EXPECT_TRUE(order.options.isPrintSchema);
  // clicked on and off again
  EXPECT_FALSE(order.options.isPrintPeopleTable);
}

TEST_F(EteItReports, PageAndDialogLookAsStored) {
  Page();
  TkvEteItReportFormat options;
  options.isPrintSchema = true;
  Order("Отчёт по зданию", options);
  Order("Отчёт; второй");
  // fixed facts where the server's would change from run to run
  Scalar("UPDATE sh_systems.tbl_files_report_options_s SET oper_date = '2026-03-01 10:15:00', size = 24576, "
         "generation_time = 12 WHERE id_file = '" + FCalc + "' AND filename = 'Отчёт по зданию'");
  Scalar("UPDATE sh_systems.tbl_files_report_options_s SET oper_date = '2026-03-01 10:16:30', size = NULL, "
         "generation_time = NULL, status = 'BUSY' WHERE id_file = '" + FCalc + "' AND filename = 'Отчёт; второй'");
  FPage->sg_files_report_options_select_Click();
  Select("Отчёт по зданию");
  // the cells of both orders; no size shows -1, no generation time "-"
  QStringList rows;
  for (int r = 1; r < Grid()->RowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < 7; ++c) cells << Grid()->Cells(c, r);
    rows << cells.join('|');
  }
  // The order of the rows in the grid is not relied on; each text starts with the row's number
  // cell, so sorting puts them in a fixed order.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"1|Отчёт по зданию|Нет|Отчёт создан|24576|2026-03-01 10:15:00|12",
                               "2|Отчёт; второй|Нет|Идет создание отчёта|-1|2026-03-01 10:16:30|-"}));
  // Lets pending layout and painting finish before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(FPage.get()), "eteitreports_page"));

  WithDialog(
      [](Tf_ete_it_model_report* d) {
        QApplication::processEvents();
        EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(d), "eteitreports_dialog_view"));
        EXPECT_TRUE(kvtest::ClippedTexts(d).isEmpty()) << kvtest::ClippedTexts(d).join("\n").toStdString();
        d->j_fr_bb_yes_no1->bb_no->click();
      },
      [&] { Bar()->sb_view->click(); });
}

// The dialog's texts whole at the desktop's font sizes (a dialog made for each size).
TEST_F(EteItReports, DialogTextsWholeAtDesktopFontSizes) {
  Page();
  TkvEteItModel* calc = FModel.get();
  kvtest::AtDesktopFontSizes([calc](double) {
    Tf_ete_it_model_report dialog;
    dialog.calc = calc;
    // No order is current, as the dialog is opened to create one.
    calc->CurrentReportOrder = -1;
    QStringList cut;
    // Queued before CreateOrder(), which returns only when the dialog closes. It fires inside the
    // dialog's event loop, takes the measurements and closes the dialog.
    QTimer::singleShot(0, [&] {
      QApplication::processEvents();
      dialog.fr_ete_it_model_report_1->cb_isPrintSchema->setChecked(true);
      // setChecked() does not emit clicked(), so the handler is called by hand. The blank pages
      // box then shows and its text is measured too.
      dialog.fr_ete_it_model_report_1->cb_isPrintSchemaClick();
      QApplication::processEvents();
      // the shared legacy edit's caption lacks one pixel at 14 pt in every older dialog:
      // not this dialog's own layout
      static const QRegularExpression onePixel(QStringLiteral("/gb_caption: .* needs (\\d+)x\\d+, has (\\d+)x"));
      for (const QString& line : kvtest::ClippedTexts(&dialog)) {
        const QRegularExpressionMatch m = onePixel.match(line);
        // Compares the needed width with the given one for the captions the pattern matches: 101
        // against 100 is let pass, 102 against 100 is reported. A line that does not match is
        // always reported.
        if (!m.hasMatch() || m.captured(1).toInt() - m.captured(2).toInt() > 1) cut << line;
      }
      dialog.reject();
    });
    dialog.CreateOrder();
    EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
  });
}

}  // namespace eteitreports_test
