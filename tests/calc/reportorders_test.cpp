// Report orders: the order's options text, its status, and the orders of a calculation
// against the stand-in server.

#include "calc/kv_reportorders.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_application.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_xmlnode.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "kv_calcstub.h"
#include "kv_test_calcmodel.h"
#include "support/kv_test_errors.h"

namespace kv_reportorders_test {

using kvtest::ErrorOf;

// An order class of a model with one option more.
class TModelReport : public TkvReport {
  // Gives the class a staticMetaObject of its own, by which the order classes are told apart;
  // without it the name would resolve to the base's. Since the class is declared in a .cpp, the
  // .moc include at the end is needed too.
  Q_GADGET
public:
  explicit TModelReport(TCollection* collection = nullptr) : TkvReport(collection) {}
  QString Scale;

  void ClearFormat() override {
    TkvReport::ClearFormat();
    Scale.clear();
  }
  void ReadFormat(TkvXMLNode* element) override {
    TkvReport::ReadFormat(element);
    Scale = element->GetChildText(QStringLiteral("scale"));
  }
  // The base's elements come first and scale last. An empty Scale adds nothing, so the text is
  // then the same as that of a plain order.
  void WriteFormat(TkvXMLNode* element) override {
    TkvReport::WriteFormat(element);
    if (!Scale.isEmpty())
      element->AddTextChild(QStringLiteral("scale"), Scale);
  }
};

// A calculation that may name its own order class and fills the defaults of new orders.
class TReportCalc : public kvtest::TkvCalcStub {
public:
  using TkvCalcStub::TkvCalcStub;
  // Read when a table is set up, not for each row: changing it later does not alter the class of a
  // table's rows.
  bool OwnClass = false;
  int FillCount = 0;

  // The key goes into the order as name_file_type, and the server tests need one that the server
  // knows. The code stays the stub's 42.
  void GetFileType(TkvCalcTypeInfo& info) override {
    TkvCalcStub::GetFileType(info);
    info.Key = QStringLiteral("TF_CALC_FIELD");
  }
  const QMetaObject* GetReportClass() override { return OwnClass ? KvReportClass<TModelReport>() : nullptr; }
  // Runs when an order is added through the table's AddItem. Rows added through Items() skip it,
  // so they have no default object name and do not raise FillCount.
  void FillReportRequest(TkvReport* report) override {
    ++FillCount;
    report->NameObject = QStringLiteral("Объект по умолчанию");
  }
};
using CalcPtr = std::unique_ptr<TReportCalc, kvtest::TkvCalcStubFree>;

// Only the opening tag; each expected text adds its own closing one. The class name is demanded of
// written text alone: the reading tests below pass a bare model element.
const QString Root = QStringLiteral("<model className=\"voridaza.model::ReportFormat\">");

// ---------------------------------------------------------------- the options text

TEST(ReportOrder, NewOrderDefaults) {
  TkvReport report;
  EXPECT_EQ(report.Status(), QStringLiteral("START"));
  EXPECT_FALSE(report.IsReady());
  EXPECT_EQ(report.FileFormat, QStringLiteral("DOCX"));
  EXPECT_FALSE(report.Certificate.Value());
  EXPECT_TRUE(report.AllowDocx);
  // Flags that are off and empty texts leave no element, so an untouched order yields the format
  // alone. AllowDocx is on here and still does not appear: it is not part of the request.
  EXPECT_EQ(report.GetRequestXML(), Root + "<fileFormat>DOCX</fileFormat></model>");
  EXPECT_EQ(TkvReport::GetReportStatusText(&report), kvsReportQueued);
}

// Each option is written only when set, in a fixed order, and reads back the same.
TEST(ReportOrder, OptionsTextRoundTrip) {
  // The format is the exception to writing only what is set: the last case has it empty and still
  // expects an empty fileFormat element, while an empty section number leaves none. The third case
  // has all options on and an object name whose angle brackets and ampersand must come out
  // escaped.
  struct Case {
    QString format;
    bool certificate, methodic;
    QString section, object, xml;
  } cases[] = {
      {"DOC", false, false, "", "", Root + "<fileFormat>DOC</fileFormat></model>"},
      {"DOCX", true, false, "", "", Root + "<fileFormat>DOCX</fileFormat><certificate>true</certificate></model>"},
      {"DOCX", true, true, "2.1", "Склад № 3 <А&Б>",
       Root + "<fileFormat>DOCX</fileFormat><certificate>true</certificate><methodicSection>true</methodicSection>"
              "<sectionNumber>2.1</sectionNumber><nameObject>Склад № 3 &lt;А&amp;Б&gt;</nameObject></model>"},
      {"", false, true, "", "Цех", Root + "<fileFormat/><methodicSection>true</methodicSection>"
                                          "<nameObject>Цех</nameObject></model>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml.toStdString());
    TkvReport written;
    written.FileFormat = c.format;
    written.Certificate = c.certificate;
    written.MethodicSection = c.methodic;
    written.SectionNumber = c.section;
    written.NameObject = c.object;
    EXPECT_EQ(written.GetRequestXML(), c.xml);

    TkvReport read;
    // A new order starts as DOCX, so the case with the empty format also shows that an empty
    // element overwrites the default instead of being passed over.
    read.SetRequestXML(c.xml);
    EXPECT_EQ(read.FileFormat, c.format);
    EXPECT_EQ(read.Certificate.Value(), c.certificate);
    EXPECT_EQ(read.MethodicSection.Value(), c.methodic);
    EXPECT_EQ(read.SectionNumber, c.section);
    EXPECT_EQ(read.NameObject, c.object);
  }
}

// Whatever the text, the options it does not hold are cleared, not left from before.
TEST(ReportOrder, ReadingClearsOptionsTheTextLacks) {
  // The root's name is matched in any case but the names of its children exactly, so FileFormat is
  // not taken for fileFormat. Both True and 1 switch a flag on, and an empty element leaves it
  // off. A text with another root is no error: it reads as one without options.
  struct Case {
    const char* what;
    QString xml;
    QString format, object;
    bool certificate;
  } cases[] = {
      {"empty text", "", "", "", false},
      {"other root", "<report><fileFormat>DOC</fileFormat></report>", "", "", false},
      {"root in other case", "<MODEL><fileFormat>DOC</fileFormat><certificate>True</certificate></MODEL>", "DOC", "",
       true},
      {"children are case-sensitive", "<model><FileFormat>DOC</FileFormat><nameobject>X</nameobject></model>", "", "",
       false},
      {"empty flags are off", "<model><fileFormat>DOC</fileFormat><certificate/></model>", "DOC", "", false},
      {"numeric flag", "<model><certificate>1</certificate><nameObject>Цех</nameObject></model>", "", "Цех", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkvReport report;
    // Each option starts with a value that differs from a cleared one, so a leftover would show;
    // the format has DOCX from the constructor. None of the texts holds the methodic flag or the
    // section number, which is why those two are expected empty in all cases.
    report.Certificate = true;
    report.MethodicSection = true;
    report.SectionNumber = QStringLiteral("old");
    report.NameObject = QStringLiteral("old");
    report.SetRequestXML(c.xml);
    EXPECT_EQ(report.FileFormat, c.format);
    EXPECT_EQ(report.NameObject, c.object);
    EXPECT_EQ(report.Certificate.Value(), c.certificate);
    EXPECT_FALSE(report.MethodicSection.Value());
    EXPECT_TRUE(report.SectionNumber.isEmpty());
  }
}

TEST(ReportOrder, BrokenOptionsTextRaises) {
  // Three ways to fail: tags that do not match, text that is no XML, and a flag that is neither a
  // truth word nor a number. An empty text is not among them, since it reads as no options. Only
  // the fact of an error is checked, not its wording, which partly belongs to the XML parser.
  for (const char* text : {"<model><fileFormat>DOC</model>", "not xml at all <", "<model><certificate>yes</certificate></model>"}) {
    SCOPED_TRACE(text);
    TkvReport report;
    EXPECT_NE(ErrorOf([&] { report.SetRequestXML(QString::fromUtf8(text)); }), QStringLiteral("<no error>"));
  }
}

// ---------------------------------------------------------------- status and date

TEST(ReportOrder, StatusDecidesReadinessAndText) {
  // The status is recognised in any case but kept as it was given: busy counts as BUSY, yet
  // Status() still answers busy. SendEmail changes the text of a ready order only, and SENT reads
  // as sent even without it. An unknown status is not ready and has no text.
  struct Case {
    QString status;
    bool sendEmail, ready;
    QString text;
  } cases[] = {
      {"START", false, false, kvsReportQueued},
      {"busy", false, false, kvsReportInProgress},
      {"READY", false, true, kvsReportCreated},
      {"ready", true, true, kvsReportCreatedAndSent},
      {"SENT", false, true, kvsReportCreatedAndSent},
      {"Error", false, false, kvsReportFailed},
      {"PENDING", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    TkvReport report;
    report.SendEmail = c.sendEmail;
    // through another status first, so that a stale flag would show
    report.SetStatus(c.ready ? QStringLiteral("BUSY") : QStringLiteral("SENT"));
    report.SetStatus(c.status);
    EXPECT_EQ(report.Status(), c.status);
    EXPECT_EQ(report.IsReady(), c.ready);
    EXPECT_EQ(TkvReport::GetReportStatusText(&report), c.text);
  }
  // A null order is accepted and has no text. QString's comparison does not tell null from empty,
  // so either answer passes.
  EXPECT_EQ(TkvReport::GetReportStatusText(nullptr), QString());
}

TEST(ReportOrder, OperDateLosesOnlyTheFraction) {
  TkvReport report;
  report.SetOperDate(QStringLiteral("2020-03-01 12:00:05.123"));
  EXPECT_EQ(report.OperDate(), QStringLiteral("2020-03-01 12:00:05"));
  // With no point to cut at, the text must come through whole.
  report.SetOperDate(QStringLiteral("2020-03-01 12:00:06"));
  EXPECT_EQ(report.OperDate(), QStringLiteral("2020-03-01 12:00:06"));
}

// A copy takes what the user chose, never the server's data of the source.
TEST(ReportOrder, AssignCopiesTheUsersChoiceOnly) {
  TkvReport source;
  source.FileName = QStringLiteral("Отчёт");
  source.FileFormat = QStringLiteral("DOC");
  source.SendEmail = true;
  source.Certificate = true;
  source.MethodicSection = true;
  source.SectionNumber = QStringLiteral("4");
  source.NameObject = QStringLiteral("Цех");
  // From here on the source gets what a copy must not take. Each value differs from a new order's
  // (READY against START, 100 against null, an id against none), so a copied one would be seen in
  // the checks below.
  source.SetStatus(QStringLiteral("READY"));
  source.Size = 100;
  source.IdFile = QStringLiteral("f");
  source.SetID(QStringLiteral("id1"));

  TkvReport copy;
  copy.AssignItem(&source);
  EXPECT_EQ(copy.FileName, source.FileName);
  EXPECT_EQ(copy.FileFormat, source.FileFormat);
  EXPECT_TRUE(copy.SendEmail.Value());
  EXPECT_TRUE(copy.Certificate.Value());
  EXPECT_TRUE(copy.MethodicSection.Value());
  EXPECT_EQ(copy.SectionNumber, source.SectionNumber);
  EXPECT_EQ(copy.NameObject, source.NameObject);
  EXPECT_EQ(copy.Status(), QStringLiteral("START"));
  EXPECT_TRUE(copy.Size.IsNull());
  EXPECT_TRUE(copy.IdFile.isEmpty());
  EXPECT_TRUE(copy.GetID().isEmpty());
}

// ---------------------------------------------------------------- the table without a server

class ReportTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    FCalc.reset(new TReportCalc());
    FCalc->SetID(QStringLiteral("6f9619ff-8b86-d011-b42d-00cf4fc964ff"));
    FCalc->SetParentID(QStringLiteral("00000000-0000-0000-0000-0000000000aa"));
  }
  // The calculation goes before the application object. That object exists only if a test asked
  // for it, and freeing it keeps the user id set in one test from reaching the next.
  void TearDown() override {
    FCalc.reset();
    if (KvApplicationIfExists())
      FreeKvApplication();
  }
  CalcPtr FCalc;
};

TEST_F(ReportTableTest, CalculationMadeOnceAndForgetsAFreedTable) {
  TkvReportTable* first = FCalc->GetReports();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(FCalc->GetReports(), first);
  EXPECT_EQ(first->Calculation(), FCalc.get());
  // Deleted without telling the calculation, which has to drop its pointer by itself. The test
  // does not compare the addresses of the two tables, because the allocator may give the second
  // the place of the first.
  delete first;
  TkvReportTable* second = FCalc->GetReports();
  ASSERT_NE(second, nullptr);
  // the new table is usable: a dangling one would trip the sanitizer here
  EXPECT_EQ(second->GetCount(), 0);
  EXPECT_EQ(second->Calculation(), FCalc.get());
}

TEST_F(ReportTableTest, RowsAreOfTheCalculationsClass) {
  // The flag is switched off again before any row is added, yet the first table must still make
  // TModelReport rows: the class is settled while the table is set up. A table made directly needs
  // its AfterConstruction called by hand, unlike one from GetReports.
  FCalc->OwnClass = true;
  TkvReportTable own(FCalc.get());
  own.AfterConstruction();
  FCalc->OwnClass = false;
  TkvReportTable plain(FCalc.get());
  plain.AfterConstruction();
  TkvReportTable orphan(nullptr);
  orphan.AfterConstruction();

  EXPECT_NE(dynamic_cast<TModelReport*>(own.Items()->AddItem()), nullptr);
  TkvDBItem* row = plain.Items()->AddItem();
  // Both casts are needed: a TModelReport is a TkvReport too, so the first alone would also pass
  // for a row of the wrong class.
  EXPECT_NE(dynamic_cast<TkvReport*>(row), nullptr);
  EXPECT_EQ(dynamic_cast<TModelReport*>(row), nullptr);
  EXPECT_NE(dynamic_cast<TkvReport*>(orphan.Items()->AddItem()), nullptr);
  // a class derived further than any registered one gets its nearest registered ancestor
  EXPECT_EQ(ReportClassMaker(&TModelReport::staticMetaObject), ReportClassMaker(KvReportClass<TModelReport>()));
  // A class with no order class among its ancestors gets the same maker as no class at all.
  EXPECT_EQ(ReportClassMaker(&QObject::staticMetaObject), ReportClassMaker(nullptr));
}

TEST_F(ReportTableTest, InsertValuesOfANewOrder) {
  KvApplication()->SetUserId(QStringLiteral("11111111-2222-3333-4444-555555555555"));
  TkvReportTable table(FCalc.get());
  table.AfterConstruction();
  // Added through Items(), so FillReportRequest does not run and the expected options text has no
  // object name. That also leaves the new state to be set by hand, without which WriteFields
  // refuses the order.
  auto* report = static_cast<TkvReport*>(table.Items()->AddItem());
  report->AfterConstruction();
  report->SetState(TkvDBItem::isNew, true);
  report->FileName = QStringLiteral("Отчёт 'первый'");
  report->SendEmail = true;

  TkvDBFields fields;
  report->WriteFields(&fields);
  // The test never set IdFile: WriteFields takes it from the calculation and stores it in the
  // order as well.
  EXPECT_EQ(report->IdFile, FCalc->ID());
  EXPECT_EQ(fields.GetNamesText(),
            QStringLiteral("oper_id_user,oper_ip,id_file,name_file_type,data,status,id_parent,filename,send_email"));
  // Only the values are compared, so the names a to i are arbitrary, but their order must be that
  // of the nine names above. Building the expectation from the same field types leaves the quoting
  // of each type to TkvDBFields.
  TkvDBFields expected;
  expected.SetUUID(QStringLiteral("a"), QStringLiteral("11111111-2222-3333-4444-555555555555"));
  expected.SetInet(QStringLiteral("b"), KvApplication()->ClientIP());
  expected.SetUUID(QStringLiteral("c"), FCalc->ID());
  expected.SetText(QStringLiteral("d"), QStringLiteral("TF_CALC_FIELD"));
  expected.SetText(QStringLiteral("e"), Root + "<fileFormat>DOCX</fileFormat></model>");
  expected.SetText(QStringLiteral("f"), QStringLiteral("START"));
  expected.SetUUID(QStringLiteral("g"), FCalc->ParentID());
  expected.SetText(QStringLiteral("h"), QStringLiteral("Отчёт 'первый'"));
  expected.SetBoolean(QStringLiteral("i"), true);
  EXPECT_EQ(fields.GetValuesText(), expected.GetValuesText());

  // once written, an order is never written again
  report->SetState(TkvDBItem::isNew, false);
  TkvDBFields again;
  EXPECT_EQ(ErrorOf([&] { report->WriteFields(&again); }),
            QStringLiteral("Невозможно принять изменения параметров отчёта."));
  // an order outside a calculation's table has nothing to name
  TkvReport loose;
  // Marked as new, so that the refusal comes from the missing calculation and not from the check
  // for stored orders.
  loose.SetState(TkvDBItem::isNew, true);
  EXPECT_EQ(ErrorOf([&] { loose.WriteFields(&again); }), kvsNoCalc);
}

TEST_F(ReportTableTest, LoadingWithoutCalculationRaises) {
  TkvConnection connection;
  TkvReportTable table(nullptr);
  table.AfterConstruction();
  // The connection is never opened. It is set so that the missing calculation is the one thing
  // left to complain about.
  table.SetConnection(&connection);
  EXPECT_EQ(ErrorOf([&] { table.Open(false); }), QStringLiteral("Не установлен расчёт."));
  // A failed Open must not leave the table looking open.
  EXPECT_FALSE(table.GetActive());
}

// ---------------------------------------------------------------- against the server

class ReportOrdersServerTest : public kvtest::CalcServerTest {
protected:
  void SetUp() override {
    CalcServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    FFolder = NewId();
    FCalcId = NewId();
    // Both rows belong to FUser, so the base's TearDown deletes them by that user. The
    // calculation's row must have the id given to FCalc below, because the server checks orders
    // against it.
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                       "VALUES ('%1', '%2', 'Папка', 0), ('%3', '%2', 'Расчёт', 9)")
            .arg(FFolder, FUser, FCalcId));
    // the orders wait for the report server: these tests move them themselves
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('%1')").arg(FCalcId));
    FCalc.reset(new TReportCalc());
    FCalc->SetConnection(FConnection.get());
    FCalc->SetID(FCalcId);
    FCalc->SetParentID(FFolder);
  }
  // The calculation works over FConnection, which the base's TearDown resets, so it has to be
  // freed first.
  void TearDown() override {
    FCalc.reset();
    CalcServerTest::TearDown();
  }
  static QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

  // A new order written straight away (not through the editor: no reload).
  TkvReport* Order(TkvReportTable* table, const QString& name) {
    auto* report = static_cast<TkvReport*>(table->AddItem(false, nullptr));
    report->FileName = name;
    report->Post();
    return report;
  }
  // The condition is put into the SQL as it stands, and the count comes back as text, hence the
  // comparisons with "3" and the like. Deleted orders are counted too unless the condition leaves
  // them out: their rows stay, with oper_type 3.
  QString Count(const QString& where) {
    return QString::fromStdString(
        Sql(QStringLiteral("SELECT count(*) FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1' AND %2")
                .arg(FCalcId, where)));
  }

  QString FFolder, FCalcId;
  CalcPtr FCalc;
};

TEST_F(ReportOrdersServerTest, OrderIsWrittenAndReadBack) {
  TkvReportTable* table = FCalc->GetReports();
  table->Open(false);
  EXPECT_EQ(table->GetCount(), 0);

  auto* report = static_cast<TkvReport*>(table->AddItem(false, nullptr));
  EXPECT_EQ(FCalc->FillCount, 1);
  EXPECT_EQ(report->NameObject, QStringLiteral("Объект по умолчанию"));
  report->FileName = QStringLiteral("Отчёт о расчёте");
  report->FileFormat = QStringLiteral("DOC");
  report->Certificate = true;
  report->SendEmail = true;
  ASSERT_TRUE(report->Post());
  // the id the insert answered, so that the order can be deleted without a reload
  const QString id = report->GetID();
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(Count(QStringLiteral("id = '") + id + "'"), "1");

  // Until now the row held what the test put into it. The reload replaces that by what the server
  // stored, so the options checked below have gone through the options text and back.
  table->Refresh();
  ASSERT_EQ(table->GetCount(), 1);
  auto* read = static_cast<TkvReport*>(table->GetItem(0));
  EXPECT_EQ(read->GetID(), id);
  EXPECT_EQ(read->Status(), QStringLiteral("START"));
  EXPECT_EQ(read->FileName, QStringLiteral("Отчёт о расчёте"));
  EXPECT_EQ(read->FileFormat, QStringLiteral("DOC"));
  EXPECT_TRUE(read->Certificate.Value());
  EXPECT_FALSE(read->MethodicSection.Value());
  EXPECT_EQ(read->NameObject, QStringLiteral("Объект по умолчанию"));
  EXPECT_TRUE(read->SendEmail.Value());
  EXPECT_EQ(read->IdFile, FCalcId);
  EXPECT_EQ(read->IdParent, FFolder);
  EXPECT_EQ(read->IdUserOwner, FUser);
  EXPECT_FALSE(read->IdFileType.isEmpty());  // TF_CALC_FIELD is a known type
  EXPECT_FALSE(read->OperDate().isEmpty());
  EXPECT_FALSE(read->OperDate().contains(QLatin1Char('.')));
  // Null rather than 0: no file has been reported for this order yet.
  EXPECT_TRUE(read->Size.IsNull());
  // a stored order is not written again
  EXPECT_EQ(ErrorOf([&] { read->Post(); }), QStringLiteral("Невозможно принять изменения параметров отчёта."));
}

// The server's progress shows on reload; the size's bigint keeps its low 32 bits.
TEST_F(ReportOrdersServerTest, ServerStatusShowsOnReload) {
  TkvReportTable* table = FCalc->GetReports();
  table->Open(false);
  const QString id = Order(table, QStringLiteral("Отчёт"))->GetID();
  // 5000000000 is 4294967296 + 705032704, so the READY step expects 705032704. It is the same
  // order in all three steps, so each reload must also replace the size of the step before.
  struct Step {
    QString status;
    qint64 size;
    bool ready;
    int expectedSize;
  } steps[] = {
      {"BUSY", 0, false, 0},
      {"READY", 5000000000LL, true, static_cast<int>(5000000000LL & 0xFFFFFFFF)},
      {"SENT", 1234, true, 1234},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.status.toStdString());
    Sql(QStringLiteral("SELECT sh_systems.fn_files_report_options_status_u('%1', '%2', '/srv/r.docx', %3, 17)")
            .arg(id, s.status)
            .arg(s.size));
    table->Refresh();
    ASSERT_EQ(table->GetCount(), 1);
    auto* read = static_cast<TkvReport*>(table->GetItem(0));
    EXPECT_EQ(read->Status(), s.status);
    EXPECT_EQ(read->IsReady(), s.ready);
    EXPECT_EQ(read->Size.Value(), s.expectedSize);
    EXPECT_EQ(read->GenerationTime.Value(), 17);
    EXPECT_EQ(read->FilePath, QStringLiteral("/srv/r.docx"));
  }
}

// Three orders at most: the table refuses a fourth before anything is made, and the
// server refuses one from a table that did not know of the others.
TEST_F(ReportOrdersServerTest, AtMostThreeOrders) {
  TkvReportTable* table = FCalc->GetReports();
  table->Open(false);
  for (int i = 1; i <= 3; ++i)
    Order(table, QStringLiteral("Отчёт %1").arg(i));
  EXPECT_EQ(ErrorOf([&] { table->AddItem(false, nullptr); }), kvsMaxThreeReports);
  EXPECT_EQ(table->GetCount(), 3);
  // One fill for each accepted order. A fourth would mean that the table asked for the defaults
  // before it refused.
  EXPECT_EQ(FCalc->FillCount, 3);

  TkvReportTable stale(FCalc.get());
  stale.AfterConstruction();
  stale.Open(true);  // active, not loaded: it believes there are no orders
  // The same call that failed on the first table succeeds here, since this one counts no rows of
  // its own. Only Post reaches the server's limit.
  auto* fourth = static_cast<TkvReport*>(stale.AddItem(false, nullptr));
  fourth->FileName = QStringLiteral("Четвёртый");
  EXPECT_TRUE(ErrorOf([&] { fourth->Post(); }).contains(QStringLiteral("TOO_MANY_REPORTS")));
  EXPECT_EQ(Count(QStringLiteral("oper_type <> 3")), "3");
}

// Deleting marks the row deleted on the server and reloads, so an order deleted
// elsewhere disappears at the same time; a freed slot takes a new order.
TEST_F(ReportOrdersServerTest, DeleteReloadsAndFreesASlot) {
  TkvReportTable* table = FCalc->GetReports();
  table->Open(false);
  TkvReport* first = Order(table, QStringLiteral("Первый"));
  Order(table, QStringLiteral("Второй"));
  const QString third = Order(table, QStringLiteral("Третий"))->GetID();
  // the third one is deleted by another client
  Sql(QStringLiteral("SELECT sh_systems.fn_files_report_options_d('%1', '127.0.0.1', '%2')").arg(FUser, third));

  // Kept now because the reload in DeleteItem replaces the rows, after which first must not be
  // used.
  const QString firstId = first->GetID();
  ASSERT_TRUE(table->DeleteItem(first, false));
  // Three orders less the one deleted here and the one deleted by the other client. Without the
  // reload there would still be two.
  ASSERT_EQ(table->GetCount(), 1);
  EXPECT_EQ(static_cast<TkvReport*>(table->GetItem(0))->FileName, QStringLiteral("Второй"));
  EXPECT_EQ(Count(QStringLiteral("oper_type = 3")), "2");
  EXPECT_EQ(Count(QStringLiteral("id = '") + firstId + "' AND oper_type = 3"), "1");

  // One order is left and two more bring it back to three. The server now holds five rows for the
  // calculation, so those marked deleted do not count towards the limit.
  Order(table, QStringLiteral("Новый"));
  Order(table, QStringLiteral("Ещё один"));
  EXPECT_EQ(Count(QStringLiteral("oper_type <> 3")), "3");
}

// An order written from the editor reloads the table: it shows what the server made.
TEST_F(ReportOrdersServerTest, EditorWriteReloads) {
  TkvReportTable* table = FCalc->GetReports();
  table->Open(false);
  // Takes the place of the dialog: it fills in the order, and setting post has EditItem write it.
  table->OnEditItem = [](TkvDBItem* item, int& result, bool& post) {
    static_cast<TkvReport*>(item)->FileName = QStringLiteral("Из редактора");
    result = 2;
    post = true;
  };
  // Only added so far, not written: EditItem below does that. The other client's order goes in
  // between, so the count of 2 can only come from a reload.
  TkvDBItem* row = table->AddItem(false, nullptr);
  // an order placed meanwhile by another client
  Sql(QStringLiteral("SELECT sh_systems.fn_files_report_options_i('%1', '127.0.0.1', '%2', 'TF_CALC_FIELD', "
                     "NULL, 'START', NULL, 'Чужой', false)")
          .arg(FUser, FCalcId));
  ASSERT_TRUE(table->EditItem(row));
  ASSERT_EQ(table->GetCount(), 2);
  // The rows are told apart by file name, so the test does not depend on the order in which the
  // server lists them.
  for (int i = 0; i < 2; ++i) {
    auto* read = static_cast<TkvReport*>(table->GetItem(i));
    EXPECT_FALSE(read->HasState(TkvDBItem::isNew));
    EXPECT_FALSE(read->OperDate().isEmpty());
    if (read->FileName == QStringLiteral("Чужой"))  // no data: empty format, options off
      EXPECT_TRUE(read->FileFormat.isEmpty());
    else
      EXPECT_EQ(read->FileName, QStringLiteral("Из редактора"));
  }
}

// The server takes orders only from users who see the calculation, and deletes only the
// orderer's or the owner's.
TEST_F(ReportOrdersServerTest, ServerRefusesOtherUsers) {
  TkvReportTable* table = FCalc->GetReports();
  table->Open(false);
  TkvReport* report = Order(table, QStringLiteral("Свой"));
  // Switches the application's user and the connection's together to an id that owns nothing. The
  // table and the order in it remain those of the first user.
  ActAs(NewId());
  auto* foreign = static_cast<TkvReport*>(table->AddItem(false, nullptr));
  foreign->FileName = QStringLiteral("Чужой");
  EXPECT_TRUE(ErrorOf([&] { foreign->Post(); }).contains(QStringLiteral("REPORT_ACCESS_DENIED")));
  EXPECT_TRUE(ErrorOf([&] { table->DeleteItem(report, false); }).contains(QStringLiteral("REPORT_ACCESS_DENIED")));
  // Covers both refusals: the foreign order left no row, and the first user's order was not marked
  // deleted.
  EXPECT_EQ(Count(QStringLiteral("oper_type <> 3")), "1");
}

// A calculation id (calculation files carry it) enters as a literal that reads the same
// whatever standard_conforming_strings is: doubled quotes alone did not.
TEST_F(ReportOrdersServerTest, CalculationIdEntersTheSelectAsOneLiteral) {
  QStringList sent;
  // The handler refers to the local list, so it is taken off again before the list goes: teardown
  // still has the connection to close.
  FConnection->OnLogQuery = [&sent](TkvCustomQuery*, const QString& sql) { sent.append(sql); };
  // As C++ reads it, the id is x, a backslash, a quote and then the rest. In the select both the
  // backslash and the quote must be doubled inside an E literal, so that the whole id, semicolons
  // included, stays one value.
  FCalc->SetID(QStringLiteral("x\\';SELECT 1;--"));
  ErrorOf([&] { FCalc->GetReports()->Open(false); });  // the server refuses the text as uuid
  FConnection->OnLogQuery = nullptr;
  ASSERT_FALSE(sent.isEmpty());
  EXPECT_TRUE(sent.last().contains(QStringLiteral("WHERE id_file=E'x\\\\'';SELECT 1;--' AND"))) << sent.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace kv_reportorders_test

#include "reportorders_test.moc"
