// The report views against the stand-in server and web application: the order list,
// the order editor and the download of a finished document.

#include "calc/gui/kv_fr_reportitemedit.h"
#include "ui/kv_uiscale.h"
#include "calc/gui/kv_fr_reportstableview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QMenu>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "calc/kv_reportorders.h"
#include "calc/kv_test_calcmodel.h"
#include "core/kv_application.h"
#include "core/kv_sharedtexts.h"
#include "support/kv_test_widgets.h"
#include "support/kv_toolbar_fit.h"
#include "support/kv_test_env.h"
#include "support/kv_test_errors.h"
#include "support/kv_web_stub.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

namespace reportviews_test {

using kvtest::ErrorOf;

// An order class of a model that builds DOC documents only.
class TDocOnlyReport : public TkvReport {
  // Gives the class its own meta object, by which it is named as a report class. As the macro
  // stands in a source file, the moc output has to be included at the end of this one.
  Q_GADGET
public:
  // Cleared in the constructor, so an order has the restriction from the moment the table creates
  // it, before any editor loads it.
  explicit TDocOnlyReport(TCollection* collection = nullptr) : TkvReport(collection) { AllowDocx = false; }
};

// The test calculation kind, which may name the DOC-only order class.
class TReportViewCalc : public kvtest::TkvTestCalcModel {
public:
  using TkvTestCalcModel::TkvTestCalcModel;
  // To be set before the calculation's report table is first used, as DocOnlyClassOffersOnlyDoc
  // does.
  bool DocOnly = false;
  // Null names no order class of its own; the tests then treat the table's rows as TkvReport.
  const QMetaObject* GetReportClass() override { return DocOnly ? KvReportClass<TDocOnlyReport>() : nullptr; }
};

// What a modal window showed before the test closed it.
struct Seen {
  QString Class, Caption, Text;
};

// Runs step while answering every modal window: the database dialog through answer (it
// closes with "No" when answer does not close it), any other window is written down
// and closed.
std::vector<Seen> RunAnswering(const std::function<void()>& step,
                               const std::function<void(Tkv_DataBaseDialog*)>& answer = {}) {
  // Here answer runs directly in the timer's slot, and Qt does not deliver the timer again until
  // that slot returns. An answer may let events be processed, but it must not open a further modal
  // window: no tick would come to close it.
  std::vector<Seen> seen;
  QWidget* last = nullptr;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == last) return;
    last = w;
    if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w)) {
      seen.push_back({QStringLiteral("Tkv_DataBaseDialog"), dialog->windowTitle(), QString()});
      // The answer is optional, and calling an empty std::function would throw. Without one the
      // dialog is recorded and then closed with "No".
      if (answer) answer(dialog);
      if (dialog->isVisible()) dialog->done(2);
    } else if (auto* errors = qobject_cast<TKv_ErrorDialog*>(w)) {
      seen.push_back({QStringLiteral("TKv_ErrorDialog"), errors->windowTitle(), errors->GetText()});
      errors->close();
    } else {
      seen.push_back({QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), QString()});
      w->close();
    }
  });
  timer.start();
  step();
  return seen;
}

// One string for each row, cells joined by bars in column order: name, e-mail, status, size, time,
// duration. Tests pick single cells out of it by their place.
QStringList Cells(TFr_kv_ReportsTableView* view) {
  QStringList rows;
  TGridItems* items = view->GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i) rows << items->GetItem(i)->SubItems()->ToStringList().join('|');
  return rows;
}

class ReportViewsTest : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only, so it has to be
    // asked for here. Stopping early leaves FCalcId empty, which TearDown checks.
    if (IsSkipped() || HasFatalFailure()) return;
    // New ids for every test keep its rows apart from whatever other tests have left on the same
    // server.
    FFolder = NewId();
    FCalcId = NewId();
    // The folder and the calculation belong to the same user, so %2 appears twice; arg fills both
    // places from one value.
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                       "VALUES ('%1', '%2', 'Папка', 0), ('%3', '%2', 'Расчёт склада', 9)")
            .arg(FFolder, FUser, FCalcId));
    // the orders wait for the report server: these tests move them themselves
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('%1')").arg(FCalcId));
    // The pointer has a deleter of its own, which std::make_unique cannot supply.
    FCalc.reset(new TReportViewCalc(nullptr, FSchema));
    FCalc->SetConnection(FConnection.get());
    // The object is given the ids and the name of the row inserted above, so orders made through
    // it refer to a calculation the server knows.
    FCalc->SetID(FCalcId);
    FCalc->SetParentID(FFolder);
    FCalc->SetName(QStringLiteral("Расчёт склада"));
  }
  void TearDown() override {
    // The view shows a table that was reached through the calculation, so it has to go before the
    // calculation does.
    FView.reset();
    if (!FCalcId.isEmpty() && FConn) {
      // The documents are found through the orders of this calculation, so this has to run while
      // the order rows still exist. The id is cast because tbl_reports keeps it as text.
      Sql(QStringLiteral("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT id::text FROM "
                         "sh_systems.tbl_files_report_options_s WHERE id_file = '%1')")
              .arg(FCalcId));
    }
    FCalc.reset();
    CalcServerTest::TearDown();
  }
  static QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

  TkvReportTable* Reports() { return FCalc->GetReports(); }
  // An order written straight away.
  QString Order(const QString& name, const QString& format = QStringLiteral("DOCX")) {
    TkvReportTable* table = Reports();
    table->Open(false);
    auto* report = static_cast<TkvReport*>(table->AddItem(false, nullptr));
    report->FileName = name;
    report->FileFormat = format;
    // An ASSERT cannot be used in a function that returns a value; it contains a plain return.
    EXPECT_TRUE(report->Post());
    return report->GetID();
  }
  // The report server's work on an order.
  void Build(const QString& id, const QString& status, const QString& size = QStringLiteral("NULL"),
             const QString& seconds = QStringLiteral("NULL")) {
    // The status is quoted but size and duration go in as they are, so the default becomes an SQL
    // NULL and "5120" a number. The row changes on the server only: loaded orders show it after
    // the next Refresh, which View() does.
    Sql(QStringLiteral("UPDATE sh_systems.tbl_files_report_options_s SET status = '%2', size = %3, "
                       "generation_time = %4, oper_type = 2, oper_date = '2026-03-01 12:00:05.123' WHERE id = '%1'")
            .arg(id, status, size, seconds));
  }
  // The list over the calculation's orders, shown and read anew.
  TFr_kv_ReportsTableView* View() {
    // The widget is created once and then reused, while the table is read again on every call.
    // Tests can therefore change rows by SQL and call View() to see the result.
    if (!FView) {
      FView = std::make_unique<TFr_kv_ReportsTableView>();
      FView->resize(900, 300);
      FView->SetTable(Reports());
      FView->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
    }
    Reports()->Refresh();
    FView->OpenTable();
    QApplication::processEvents();
    return FView.get();
  }
  void Select(const QString& id) {
    // Works on the existing view, so View() has to come first. The actions are updated explicitly,
    // so that a test can check them right after the selection.
    FView->LocateId(id);
    FView->UpdateActionState();
  }

  QString FFolder, FCalcId;
  std::unique_ptr<TReportViewCalc, kvtest::TkvCalcFree> FCalc;
  std::unique_ptr<TFr_kv_ReportsTableView> FView;
};

// ---------------------------------------------------------------- the list

TEST_F(ReportViewsTest, ListShowsColumnsAndCellsOfEachOrder) {
  const QString ready = Order(QStringLiteral("Готовый"));
  Build(ready, QStringLiteral("READY"), QStringLiteral("5120"), QStringLiteral("42"));
  // Set in the row itself, since Build does not touch it. It turns the second cell to "Да", and
  // the status text of the finished order then speaks of the e-mail too.
  Sql(QStringLiteral("UPDATE sh_systems.tbl_files_report_options_s SET send_email = true WHERE id = '%1'").arg(ready));
  Order(QStringLiteral("Новый"));

  TFr_kv_ReportsTableView* view = View();
  EXPECT_EQ(view->GetTitle(), QStringLiteral("Список заказанных отчётов"));
  // isHidden asks about the button itself, independent of whether the windows around it are on
  // screen.
  EXPECT_TRUE(view->BtnEdit->isHidden());
  EXPECT_FALSE(view->BtnDownloadReport->isHidden());
  EXPECT_EQ(view->ActDownloadReport->text(), QStringLiteral("Загрузить отчёт"));
  EXPECT_EQ(view->ActDownloadReport->toolTip(), QStringLiteral("Загрузить отчёт"));
  TGridColumns* columns = view->GetGrid()->Columns();
  QStringList captions;
  for (int i = 0; i < columns->Count(); ++i) captions << columns->GetItem(i)->Caption();
  EXPECT_EQ(captions, (QStringList{"Имя файла", "Выслать\nна E-mail", "Статус", "Размер,\nбайт", "Дата и время\nсоздания",
                                   "Длительность\nсоздания, c"}));
  // Sorted here because the server promises no order; "Готовый" comes before "Новый", so the
  // finished order is row 0.
  QStringList rows = Cells(view);
  rows.sort();
  ASSERT_EQ(rows.size(), 2);
  // Build stored the time as 12:00:05.123; the cell drops the fraction of the second. For the new
  // order the exact time is unknown, so its row is matched by a pattern that fixes everything
  // else.
  EXPECT_EQ(rows[0], QStringLiteral("Готовый|Да|Отчёт создан и отправлен на Ваш E-mail|5120|2026-03-01 12:00:05|42"));
  // null size and duration give empty cells
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Новый\\|Нет\\|Поставлен на подготовку\\|\\|\\d{4}-\\d\\d-\\d\\d "
                                                "\\d\\d:\\d\\d:\\d\\d\\|$"))
                  .match(rows[1])
                  .hasMatch())
      << rows[1].toStdString();

  // the context menu has the download entry after a separator
  view->RebuildPopupMenu();
  const QList<QAction*> menu = view->PopupMenu->actions();
  // Needed before the separator is read at size minus two, which would otherwise be an invalid
  // index.
  ASSERT_GE(menu.size(), 2);
  EXPECT_EQ(menu.last()->text(), QStringLiteral("Загрузить отчёт"));
  EXPECT_TRUE(menu[menu.size() - 2]->isSeparator());
}

TEST_F(ReportViewsTest, DownloadOnlyForReadyDocuments) {
  const QString id = Order(QStringLiteral("Отчёт"));
  struct Case {
    QString status;
    bool enabled;
  } cases[] = {{"START", false}, {"BUSY", false}, {"ERROR", false}, {"READY", true}, {"SENT", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    // A single order passes through all the states. View() reads it anew each time and Select
    // refreshes the actions, so each check sees the state just written.
    Build(id, c.status);
    TFr_kv_ReportsTableView* view = View();
    Select(id);
    ASSERT_NE(view->SelectedReport(), nullptr);
    EXPECT_EQ(view->ActDownloadReport->isEnabled(), c.enabled);
    EXPECT_EQ(view->BtnDownloadReport->isEnabled(), c.enabled);
  }
}

// Ordering through the list: the editor opens for the new order and a confirmed order is
// written; with three orders the fourth is refused before any editor opens.
TEST_F(ReportViewsTest, ThreeOrdersThenTheFourthIsRefused) {
  Order(QStringLiteral("Первый"));
  Order(QStringLiteral("Второй"));
  TFr_kv_ReportsTableView* view = View();

  // Execute does not return until the dialog is closed, so the order is filled in and confirmed
  // from within the answer.
  auto seen = RunAnswering([&] { view->ActAdd->Execute(); },
                           [](Tkv_DataBaseDialog* dialog) {
                             auto* editor = qobject_cast<TFr_kv_ReportItemEdit*>(dialog->Editor());
                             ASSERT_NE(editor, nullptr);
                             EXPECT_FALSE(editor->ReadOnly());
                             // the calculation's name is offered for a new order
                             EXPECT_EQ(editor->EditName->GetText(), QStringLiteral("Расчёт склада"));
                             // The first box stands for DOC and the second for DOCX, which a new
                             // order starts with. Checking the first one is what makes the stored
                             // data below read DOC.
                             EXPECT_TRUE(editor->ReportFormat->IsChecked2());
                             editor->EditName->SetText(QStringLiteral("Третий"));
                             editor->ReportFormat->SetChecked1(true);
                             dialog->ButtonsYesClick();
                           });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Class, QStringLiteral("Tkv_DataBaseDialog"));
  EXPECT_EQ(seen[0].Caption, QStringLiteral("Параметры заказа расчёта"));
  // arg leaves "%%" as it is, and LIKE treats two wildcards in a row like one, so this looks for
  // the format anywhere in the stored data.
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1' "
                               "AND filename = 'Третий' AND data LIKE '%%<fileFormat>DOC</fileFormat>%%'")
                    .arg(FCalcId)),
            "1");
  ASSERT_EQ(Reports()->GetCount(), 3);

  // No answer is passed. Had an editor opened, it would have been recorded as a window of its own;
  // a single error window shows that the refusal came first.
  seen = RunAnswering([&] { view->ActAdd->Execute(); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Class, QStringLiteral("TKv_ErrorDialog"));
  EXPECT_EQ(seen[0].Caption, QStringLiteral("Заказ отчёта"));
  EXPECT_EQ(seen[0].Text, kvsMaxThreeReports);
  // Neither the list nor the server may keep a trace of the refused order.
  EXPECT_EQ(Reports()->GetCount(), 3);
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1'")
                    .arg(FCalcId)),
            "3");
}

// The order dialog as the program opens it from the list: both format boxes and every
// other caption whole.
TEST_F(ReportViewsTest, TheOrderDialogShowsEveryCaptionWhole) {
  TFr_kv_ReportsTableView* view = View();
  QStringList cut;
  auto seen = RunAnswering([&] { view->ActAdd->Execute(); },
                           [&](Tkv_DataBaseDialog* dialog) {
                             // The timer can find the dialog before it is on screen, and texts can
                             // only be measured after the layout is done.
                             ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                             QApplication::processEvents();
                             // Collected here while the dialog exists and compared after it has
                             // closed. The answer leaves the dialog open, so the order is
                             // cancelled and not written.
                             cut = kvtest::ClippedTexts(dialog);
                             kvtest::Snapshot(dialog).save(kvtest::ScreenshotDir() + QStringLiteral("/report_order_dialog.png"));
                           });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(cut, QStringList());
}

// While its order dialog is open the new order is not queued: its row shows no status;
// once confirmed it is "Поставлен на подготовку", without reading the list again.
TEST_F(ReportViewsTest, AnOrderInItsDialogHasNoStatusUntilConfirmed) {
  TFr_kv_ReportsTableView* view = View();
  // Picks the third cell of every row: "Новый|Нет|Поставлен на подготовку|..." gives "Поставлен на
  // подготовку".
  const auto statuses = [view] {
    QStringList shown;
    for (const QString& row : Cells(view)) shown << row.section('|', 2, 2);
    return shown;
  };
  QStringList whileOpen;
  auto seen = RunAnswering([&] { view->ActAdd->Execute(); },
                           [&](Tkv_DataBaseDialog* dialog) {
                             QApplication::processEvents();
                             whileOpen = statuses();
                             dialog->ButtonsYesClick();
                           });
  ASSERT_EQ(seen.size(), 1u);
  // A list holding one empty string, not an empty list: the new row must be there already, with a
  // blank status.
  EXPECT_EQ(whileOpen, QStringList{QString()});
  // View() is deliberately not called again, as it would read the orders from the server and hide
  // a row that was not updated by itself.
  EXPECT_EQ(statuses(), QStringList{QStringLiteral("Поставлен на подготовку")});
  // a cancelled order leaves neither a row nor a status
  seen = RunAnswering([&] { view->ActAdd->Execute(); },
                      [&](Tkv_DataBaseDialog*) { whileOpen = statuses(); });
  ASSERT_EQ(seen.size(), 1u);
  // The confirmed order keeps its status while the second one, still in its dialog, has a row with
  // a blank status behind it.
  EXPECT_EQ(whileOpen, (QStringList{QStringLiteral("Поставлен на подготовку"), QString()}));
  EXPECT_EQ(statuses(), QStringList{QStringLiteral("Поставлен на подготовку")});
}

// ---------------------------------------------------------------- the editor

TEST_F(ReportViewsTest, WrittenOrderIsOnlyViewed) {
  Order(QStringLiteral("Записанный"));
  // Reads the order back, so the row tested is one that came from the server. It has to precede
  // the AddItem below, whose row exists only in memory.
  Reports()->Refresh();
  ASSERT_EQ(Reports()->GetCount(), 1);
  auto* written = static_cast<TkvReport*>(Reports()->GetItem(0));
  auto* fresh = static_cast<TkvReport*>(Reports()->AddItem(false, nullptr));

  struct Case {
    TkvReport* report;
    bool readOnly;
  } cases[] = {{written, true}, {fresh, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readOnly);
    TFr_kv_ReportItemEdit editor;
    editor.SetItem(c.report);
    EXPECT_EQ(editor.ReadOnly(), c.readOnly);
    EXPECT_EQ(editor.EditName->GetReadOnly(), c.readOnly);
    // The inner line edit is checked as well, because it is the widget that takes the typing.
    EXPECT_EQ(editor.EditName->Edit()->isReadOnly(), c.readOnly);
    EXPECT_EQ(editor.SendEmail->GetReadOnly(), c.readOnly);
    EXPECT_EQ(editor.AddCertificate->GetReadOnly(), c.readOnly);
    EXPECT_EQ(editor.ReportFormat->GetReadOnly(), c.readOnly);
    // isVisibleTo tells whether the box would show if the editor did. The editor itself is never
    // shown here, so isVisible would be false in any case.
    EXPECT_TRUE(editor.ReportFormat->CheckBox2()->isVisibleTo(&editor));
  }
}

TEST_F(ReportViewsTest, DocOnlyClassOffersOnlyDoc) {
  // Switched before the first call of Reports() in this test, so the table makes its rows from the
  // DOC-only class; the dynamic_cast below proves that it did.
  FCalc->DocOnly = true;
  Reports()->Open(false);
  auto* report = dynamic_cast<TDocOnlyReport*>(Reports()->AddItem(false, nullptr));
  ASSERT_NE(report, nullptr);
  report->FileFormat = QStringLiteral("DOCX");  // a stale format does not get through

  TFr_kv_ReportItemEdit editor;
  editor.SetItem(report);
  EXPECT_FALSE(editor.ReadOnly());
  EXPECT_FALSE(editor.EditName->GetReadOnly());
  EXPECT_TRUE(editor.ReportFormat->IsChecked1());
  EXPECT_FALSE(editor.ReportFormat->CheckBox2()->isVisibleTo(&editor));
  // Only the choice of format is locked, since one format leaves nothing to choose. The name can
  // still be edited.
  EXPECT_TRUE(editor.ReportFormat->GetReadOnly());
  editor.EditName->SetText(QStringLiteral("Только DOC"));
  EXPECT_TRUE(editor.Save(false));
  // The order came in with DOCX and leaves with DOC: saving writes what the boxes show, not what
  // the order held before.
  EXPECT_EQ(report->FileFormat, QStringLiteral("DOC"));
  EXPECT_EQ(report->FileName, QStringLiteral("Только DOC"));
  ASSERT_TRUE(report->Post());
  EXPECT_EQ(Sql(QStringLiteral("SELECT data FROM sh_systems.tbl_files_report_options_s WHERE id = '%1'")
                    .arg(report->GetID())),
            "<model className=\"voridaza.model::ReportFormat\"><fileFormat>DOC</fileFormat></model>");
}

TEST_F(ReportViewsTest, EditorSavesTheChoiceAndRefusesBadInput) {
  Reports()->Open(false);
  auto* report = static_cast<TkvReport*>(Reports()->AddItem(false, nullptr));
  TFr_kv_ReportItemEdit editor;
  editor.SetItem(report);
  editor.SendEmail->SetChecked(true);
  editor.AddCertificate->SetChecked(true);
  // the pair keeps exactly one format
  editor.ReportFormat->SetChecked1(true);
  EXPECT_FALSE(editor.ReportFormat->IsChecked2());
  // Clearing the checked box has no effect, because the order would be left without any format.
  // The other box has to be checked instead.
  editor.ReportFormat->SetChecked1(false);
  EXPECT_TRUE(editor.ReportFormat->IsChecked1());

  // A name of blanks alone counts as missing, the same as an empty one. The same editor then saves
  // once it has a real name, so a refusal does not spoil it.
  for (const QString& blank : {QString(), QStringLiteral("   ")}) {
    editor.EditName->SetText(blank);
    EXPECT_EQ(ErrorOf([&] { editor.SaveToItem(); }), QStringLiteral("Укажите название отчёта."));
  }
  editor.EditName->SetText(QStringLiteral("Отчёт"));
  EXPECT_TRUE(editor.SaveToItem());
  EXPECT_EQ(report->FileName, QStringLiteral("Отчёт"));
  EXPECT_TRUE(report->SendEmail.Value());
  EXPECT_TRUE(report->Certificate.Value());
  EXPECT_EQ(report->FileFormat, QStringLiteral("DOC"));

  // an editor without an order
  EXPECT_EQ(ErrorOf([&] {
              TFr_kv_ReportItemEdit direct;
              direct.LoadFromItem();
            }),
            QStringLiteral("Элемент не является настройкой отчёта."));
}

// ---------------------------------------------------------------- the download

// Mend: the name goes into the address percent-encoded, so "#", "%", "+" and blanks stay
// part of the file name instead of cutting the address or changing the path.
TEST(ReportURL, NameIsMadeSafeAndEncoded) {
  // A missing name becomes "report" and a missing format DOCX. "/" and "?" turn into "_" and ":"
  // into "-", so "A/B: test?" gives "A_B- test_.docx". The characters "#", "%" and "+" are kept in
  // the name and only encoded in the address.
  struct Case {
    QString name, format, path;
  } cases[] = {
      {"", "DOCX", "report.docx"},
      {"", "", "report.docx"},
      {"Итог", "DOC", "Итог.doc"},
      {"A/B: test?", "DOCX", "A_B- test_.docx"},
      {"A/B: test? #1", "DOCX", "A_B- test_ #1.docx"},
      {"50% + 1", "DOC", "50% + 1.doc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    TkvReport report;
    report.SetID(QStringLiteral("0f1e2d3c-0000-4000-8000-000000000001"));
    report.FileName = c.name;
    report.FileFormat = c.format;
    const QString text = TFr_kv_ReportsTableView::ReportURL(QStringLiteral("http://host:8080"), &report);
    EXPECT_TRUE(text.startsWith(QStringLiteral("http://host:8080/rudoded-war/getreport/"))) << text.toStdString();
    // Strict parsing refuses characters that should have been encoded; the default mode would
    // repair them silently and the test would prove nothing.
    const QUrl url(text, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << text.toStdString();
    // A bare "#" would start a fragment and cut the name off there.
    EXPECT_FALSE(url.hasFragment()) << text.toStdString();
    // Decoding has to bring back exactly the file name, so a percent sign encoded twice or not at
    // all would show up here.
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("/rudoded-war/getreport/") + c.path);
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("id")), report.GetID());
  }
}

// A READY document goes through the download dialog from the web stand-in: the file
// arrives whole and is offered to the opener.
TEST_F(ReportViewsTest, ReadyDocumentIsDownloaded) {
  kvtest::WebStub stub(FParams);
  QString error;
  ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  // The server address belongs to the application object and outlives this test, so the old one is
  // kept to be put back.
  const QString previousServer = KvApplication()->ServerURL();
  KvApplication()->SetServerURL(stub.BaseUrl());
  // Both folders lie in a new temporary directory: the cache starts empty, the document has to
  // come over the network, and everything disappears with root. Each setter returns the previous
  // value for restoring.
  const QString oldCache = SetHttpDownloadCacheFolder(root.filePath(QStringLiteral("cache")) + '/');
  const QString oldOpen = SetHttpDownloadOpenFolder(root.filePath(QStringLiteral("open")) + '/');
  std::vector<QString> opened;
  std::vector<QByteArray> contents;
  // Stands in for opening the document in another program. The file is read during the call, so
  // the check does not depend on how long it is kept afterwards.
  TkvFileOpener oldOpener = SetHttpDownloadOpener([&](const QString& fileName) {
    opened.push_back(fileName);
    QFile f(fileName);
    contents.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    return true;
  });

  const QString id = Order(QStringLiteral("A/B: test? #1"));
  Build(id, QStringLiteral("READY"), QStringLiteral("300000"), QStringLiteral("3"));
  // a document of 300000 bytes: several pieces of the stand-in
  Sql(QStringLiteral("INSERT INTO sh_web.tbl_reports (id, fmt, name, content) SELECT '%1', 'docx', 'A/B: test? #1', "
                     "string_agg(set_byte('\\x00'::bytea, 0, i % 251), ''::bytea ORDER BY i) "
                     "FROM generate_series(0, 299999) i")
          .arg(id));
  // The same pattern as in the SQL above: byte i is i modulo 251, so byte 250 is 250, byte 251 is
  // 0 again and the last one, 299999, is 54. As 251 does not divide a power of two, a missing or
  // swapped piece of such a size would break the pattern.
  QByteArray expected(300000, Qt::Uninitialized);
  for (int i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>(i % 251);

  TFr_kv_ReportsTableView* view = View();
  Select(id);
  ASSERT_TRUE(view->ActDownloadReport->isEnabled());
  QString state, shownName;
  QTimer timer;
  timer.setInterval(10);
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* d = qobject_cast<TF_kv_HttpDownloadFile*>(QApplication::activeModalWidget());
    if (!d) return;
    // A limit against hanging: the ticks are counted while the download dialog is the active
    // window, and 2000 of them at 10 ms are about 20 seconds. After that the dialog is rejected
    // and the checks on state fail.
    if (++ticks > 2000) {
      d->reject();
      return;
    }
    // Waits until the transfer has ended and the label shows a result. Pressing the button earlier
    // would act on a document that has not arrived.
    if (d->Downloading() || d->l_state->text().isEmpty() || d->l_state->text() == kvsHttpDownloadLoading) return;
    state = d->l_state->text();
    shownName = d->DocumentName();
    // Confirming the finished download hands the file to the opener. The dialog is rejected only
    // if that has left it open, as Execute below would otherwise not return.
    d->Buttons->BtnYes->click();
    if (d->isVisible()) d->reject();
  });
  timer.start();
  EXPECT_TRUE(view->ActDownloadReport->Execute());
  timer.stop();

  // Put back before the checks, since a failed ASSERT leaves the test at once. The opener refers
  // to local variables and must not stay installed after they are gone.
  SetHttpDownloadOpener(oldOpener);
  SetHttpDownloadCacheFolder(oldCache);
  SetHttpDownloadOpenFolder(oldOpen);
  KvApplication()->SetServerURL(previousServer);

  EXPECT_EQ(state, kvsHttpDownloadLoaded);
  EXPECT_EQ(shownName, QStringLiteral("A_B- test_ #1.docx"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("A_B- test_ #1.docx"))) << opened[0].toStdString();
  EXPECT_EQ(contents[0].size(), expected.size());
  // Compared as a plain bool, so a failure does not print 300000 bytes twice.
  EXPECT_TRUE(contents[0] == expected);
  // the local copy is keyed by the order's id
  const QStringList kept = QDir(root.filePath(QStringLiteral("cache"))).entryList(QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept[0].endsWith(QStringLiteral("_HTTP_FILE_") + id)) << kept[0].toStdString();
}

// The stand-in builds an order at once: it turns READY, and the address the list builds
// for it gives a document of the asked format that names the calculation, the report kind
// and the time. A held calculation's order waits.
TEST_F(ReportViewsTest, OrderedReportIsBuiltAndServed) {
  kvtest::WebStub stub(FParams);
  QString error;
  ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
  TkvCalcTypeInfo type;
  FCalc->GetFileType(type);
  // the kind's title where the server knows the kind
  const QString kind = QStringLiteral("Вид отчёта: ") +
                       QString::fromStdString(Sql(QStringLiteral("SELECT coalesce((SELECT title FROM sh_computing."
                                                                 "tbl_sys_file_types WHERE name_file_type = '%1'), "
                                                                 "'не указан')")
                                                      .arg(type.Key)));
  // A held order stays at START, and its address has to answer 404 as no document exists yet.
  const struct {
    const char* Format;
    bool Held;
    const char* Status;
    int HttpStatus;
  } cases[] = {
      {"DOCX", false, "READY", 200},
      {"DOC", false, "READY", 200},
      {"DOCX", true, "START", 404},
  };
  QNetworkAccessManager manager;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Format) + (c.Held ? " held" : ""));
    Sql(QStringLiteral("DELETE FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1'").arg(FCalcId));
    Sql(QStringLiteral("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '%1'").arg(FCalcId));
    if (c.Held) Sql(QStringLiteral("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('%1')").arg(FCalcId));
    const QString id = Order(QStringLiteral("Записка"), QString::fromLatin1(c.Format));
    // The status and size were changed on the server after the post, so the row is read again
    // before it is checked.
    Reports()->Refresh();
    auto* report = dynamic_cast<TkvReport*>(Reports()->FindByID(id));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Status(), QLatin1String(c.Status));

    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(TFr_kv_ReportsTableView::ReportURL(stub.BaseUrl(), report))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 10 seconds if no answer comes; isFinished then tells the two endings
    // apart. With the loop as context object the call is dropped when the loop is destroyed.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(reply->isFinished());
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.HttpStatus);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // Only a delivered document has contents to check.
    if (c.HttpStatus != 200) continue;
    EXPECT_EQ(report->Size.Value(), body.size());
    QString text;
    if (QLatin1String(c.Format) == QLatin1String("DOCX")) {
      // a Word document is a ZIP package whose entries check out
      QFile file(dir.filePath(QStringLiteral("r.docx")));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(body);
      // Closed so that all bytes are on disk before another process opens the file.
      file.close();
      QProcess unzip;
      // testzip reads every entry and checks its checksum, and the content type list must be
      // present. A failed assert makes python exit with a code other than 0; on success the
      // document's XML is written to the output, where the texts are looked for.
      unzip.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "assert z.testzip() is None\n"
                                  "assert '[Content_Types].xml' in z.namelist()\n"
                                  "sys.stdout.buffer.write(z.read('word/document.xml'))\n"),
                   file.fileName()});
      ASSERT_TRUE(unzip.waitForFinished(20000));
      EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
      text = QString::fromUtf8(unzip.readAllStandardOutput());
    } else {
      // A DOC document is served as an HTML page, so its text can be searched without unpacking.
      text = QString::fromUtf8(body);
      EXPECT_TRUE(text.startsWith(QStringLiteral("<!DOCTYPE html>")));
    }
    EXPECT_TRUE(text.contains(QStringLiteral("Расчёт склада"))) << text.toStdString();
    EXPECT_TRUE(text.contains(kind)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Записка"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d"))))
        << text.toStdString();
  }
}

// ---------------------------------------------------------------- pictures

// The list with its tool bar and title at the desktop's font: at 9, 11 and 14 pt no caption
// or cell is cut once the view is as wide as its tool bar.
TEST_F(ReportViewsTest, NothingIsCutAtTheDesktopsFont) {
  const QString ready = Order(QStringLiteral("Пояснительная записка"));
  Build(ready, QStringLiteral("READY"), QStringLiteral("1048576"), QStringLiteral("37"));
  Build(Order(QStringLiteral("Отчёт для экспертизы"), QStringLiteral("DOC")), QStringLiteral("BUSY"));
  kvtest::AtDesktopFontSizes([&](double) {
    // Dropped so that View() builds a new widget under the font size being tried; a kept one would
    // have been laid out with the previous size.
    FView.reset();
    TFr_kv_ReportsTableView* view = View();
    view->resize(kvtest::ToolBarFittingWidth(view, KvScaled(1000, view)), KvScaled(260, view));
    Select(ready);
    QApplication::processEvents();
    EXPECT_EQ(kvtest::ClippedTexts(view), QStringList());
  });
  FView.reset();
}

TEST_F(ReportViewsTest, Screenshots) {
  // a name the file name column shows whole: a longer one is cut by design
  const QString ready = Order(QStringLiteral("Пояснительная записка"));
  Build(ready, QStringLiteral("READY"), QStringLiteral("1048576"), QStringLiteral("37"));
  Build(Order(QStringLiteral("Отчёт для экспертизы"), QStringLiteral("DOC")), QStringLiteral("BUSY"));
  Order(QStringLiteral("Черновик"));
  TFr_kv_ReportsTableView* view = View();
  view->resize(kvtest::ToolBarFittingWidth(view, 1000), 260);
  // the server returns the orders in no set order: by name, the draft of today comes last
  view->GetGrid()->SortByColumn(view->GetGrid()->Columns()->GetItem(0));
  // Selected after sorting, so the highlighted row in the picture is the finished order wherever
  // the sort has put it.
  Select(ready);
  QApplication::processEvents();
  EXPECT_EQ(kvtest::ClippedTexts(view), QStringList());
  // the order just made shows the time of the run
  kvtest::ImageTolerance tolerance;
  TkvGridView* grid = view->GetGrid();
  // Looks through the third row, the draft, for the cell that starts with today's date. The other
  // two orders have the fixed time written by Build and can be compared pixel by pixel.
  for (int c = 0; c < grid->Columns()->Count(); ++c)
    if (grid->Items()->GetItem(2)->GetCellText(c).startsWith(QDate::currentDate().toString(Qt::ISODate))) {
      // CellRect counts the header rows and fixed columns too, so data row 2 is FixedRows() + 2.
      // The rectangle is then mapped from the grid to the view, because the picture is taken of
      // the whole view.
      const QRect cell = grid->CellRect(c + grid->FixedCols(), grid->FixedRows() + 2);
      tolerance.Ignored << QRect(grid->mapTo(view, cell.topLeft()), cell.size());
    }
  // Exactly one cell may be left out of the comparison. None would mean that the draft is not in
  // the expected row.
  EXPECT_EQ(tolerance.Ignored.size(), 1);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(view), QStringLiteral("reports_table_view"), tolerance));

  // An order of its own, outside any table. The dialog is only looked at and then closed with
  // "No", so the order is not written.
  TkvReport order;
  order.FileName = QStringLiteral("Отчёт о расчёте времени эвакуации");
  TkvReport* fresh = &order;
  // the editor in its dialog, as the list opens it
  bool post = false;
  RunAnswering([&] { EditItemInDialog(QStringLiteral("Параметры заказа расчёта"), &TFr_kv_ReportItemEdit::staticMetaObject,
                                      fresh, post, false); },
               [&](Tkv_DataBaseDialog* dialog) {
                 QApplication::processEvents();
                 auto* editor = qobject_cast<TFr_kv_ReportItemEdit*>(dialog->Editor());
                 ASSERT_NE(editor, nullptr);
                 EXPECT_EQ(editor->height(), KvScaled(110));
                 EXPECT_GE(editor->width(), KvScaled(500));
                 // every row fits: nothing scrolls
                 for (QWidget* row : std::initializer_list<QWidget*>{editor->EditName, editor->SendEmail,
                                                                     editor->AddCertificate, editor->ReportFormat}) {
                   // Each row's rectangle is mapped into the editor and must lie wholly inside it,
                   // whatever containers stand between.
                   const QRect r(row->mapTo(editor, QPoint(0, 0)), row->size());
                   EXPECT_TRUE(editor->rect().contains(r)) << row->objectName().toStdString();
                 }
                 // A box at least as wide as its size hint has room for its whole caption.
                 for (QCheckBox* box : {editor->ReportFormat->CheckBox1(), editor->ReportFormat->CheckBox2()})
                   EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
                 EXPECT_TRUE(kvtest::CompareWithReference(dialog->grab().toImage(), QStringLiteral("report_item_edit")));
               });
}

}  // namespace reportviews_test

#include "reportviews_test.moc"
