// User options: the typed reading of option values, lookups by key, the ids that enter
// statement texts, and the options against the server: loading under the operator's
// ids and mode, saving a value, reference choices and the option groups.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>
#include <QStringList>
#include <QUuid>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_labeltree.h"
#include "db/kv_labeltreelinks.h"
#include "db/kv_tablesql.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_errors.h"
#include "ui/data/kv_useroption.h"
#include "ui/data/kv_useroptionstree.h"
#include "ui/data/kv_useroptiontable.h"

namespace kv_useroption_test {

// toVirtual is a bit number, hence the shift. Tables made with this mask open and take rows
// without a connection being set.
constexpr uint32_t MemoryOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

// Without braces, the form in which the ids are expected in the statement texts below.
QString NewUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Returns an open, empty table. A later SetUserId with a different id closes it again, so such
// tests must call Open once more.
std::unique_ptr<TkvUserOptionTable> MemoryTable() {
  auto table = TkvTable::Create<TkvUserOptionTable>(nullptr, MemoryOptions);
  table->Open(false);
  return table;
}

TkvUserOption* AddOption(TkvUserOptionTable* table, const QString& key, const QString& value,
                         const QString& dataType = uoTypeText) {
  // AddItem returns the base type; the cast relies on this table creating TkvUserOption rows.
  // Callers use the pointer but do not delete it.
  auto* option = static_cast<TkvUserOption*>(table->AddItem());
  option->SetKey(key);
  option->SetDataType(dataType);
  option->SetValue(value);
  return option;
}

// ---------------------------------------------------------------- typed getters

struct GetterCase {
  const char* Value;
  const char* DataType;
  // Input, set on the option before reading. The last field is the text expected back from
  // GetDisplayValue.
  const char* DisplayValue;
  // When true, the number beside it is only a filler and is not compared; the same goes for the
  // pair for doubles.
  bool IntNull;
  int Int;
  bool DoubleNull;
  double Double;
  bool Bool;
  const char* Display;
};

// The value text decides, not the declared type: "1" in a BOOLEAN still reads as the int 1, but
// not as true. 2147483648 is too large for an int and fits a double. Both comma and point work as
// the decimal sign. A display value that is set wins over the Boolean words, as the row with
// "Выключено" shows.
const GetterCase GetterCases[] = {
    // value     type         display  int?   int  dbl?   double  bool   shown
    {"12", "INTEGER", "", false, 12, false, 12.0, false, "12"},
    {"-7", "SMALLINT", "", false, -7, false, -7.0, false, "-7"},
    {"12a", "INTEGER", "", true, 0, true, 0, false, "12a"},
    {"", "INTEGER", "", true, 0, true, 0, false, ""},
    {"2147483648", "BIGINT", "", true, 0, false, 2147483648.0, false, "2147483648"},
    {"2,5", "FLOAT8", "", true, 0, false, 2.5, false, "2,5"},
    {"2.5", "FLOAT8", "", true, 0, false, 2.5, false, "2.5"},
    {"-1,25e2", "FLOAT8", "", true, 0, false, -125.0, false, "-1,25e2"},
    {"1.2.3", "FLOAT8", "", true, 0, true, 0, false, "1.2.3"},
    {"TRUE", "BOOLEAN", "", true, 0, true, 0, true, "Да"},
    {"t", "boolean", "", true, 0, true, 0, true, "Да"},
    {"true", "BOOLEAN", "", true, 0, true, 0, true, "Да"},
    {"T", "BOOLEAN", "", true, 0, true, 0, true, "Да"},
    {"1", "BOOLEAN", "", false, 1, false, 1.0, false, "Нет"},
    {"", "BOOLEAN", "", true, 0, true, 0, false, "Нет"},
    {"FALSE", "BOOLEAN", "Выключено", true, 0, true, 0, false, "Выключено"},
    {"tr", "TEXT", "", true, 0, true, 0, false, "tr"},
    {"abc", "CLASS_ID", "Выбор А", true, 0, true, 0, false, "Выбор А"},
};

TEST(UserOptionGetters, ReadTheValueByTypeUnderTheRussianLocale) {
  // Stops here if the locale has another decimal sign, since rows such as "2,5" would then not
  // test reading under a decimal comma.
  ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));  // the shared main pins it
  auto table = MemoryTable();
  for (const GetterCase& c : GetterCases) {
    SCOPED_TRACE(std::string(c.Value) + " / " + c.DataType);
    // The rows pile up in one table under the same key, which does no harm because the test uses
    // the returned pointer and never looks up by key.
    TkvUserOption* option = AddOption(table.get(), QStringLiteral("k"), QString::fromUtf8(c.Value),
                                      QString::fromUtf8(c.DataType));
    option->SetDisplayValue(QString::fromUtf8(c.DisplayValue));
    // Set by hand because this row is built in memory; rows read from a stream or the server get
    // the function along with their type.
    if (option->IsDataType(uoTypeBoolean))
      option->SetDisplayFunction(&TkvUserOption::BoolDisplayText);

    const kvInt i = option->GetIntValue();
    EXPECT_EQ(i.IsNull(), c.IntNull);
    if (!c.IntNull) {
      EXPECT_EQ(i.Value(), c.Int);
    }
    const kvDouble d = option->GetDoubleValue();
    EXPECT_EQ(d.IsNull(), c.DoubleNull);
    if (!c.DoubleNull) {
      EXPECT_DOUBLE_EQ(d.Value(), c.Double);
    }
    // Unlike the number getters, the Boolean one never answers null here: empty and unreadable
    // texts read as false.
    const kvBool b = option->GetBoolValue();
    EXPECT_FALSE(b.IsNull());
    EXPECT_EQ(b.Value(), c.Bool);
    EXPECT_EQ(option->GetDisplayValue(), QString::fromUtf8(c.Display));
  }
}

// ChangeTick must grow only on a real change, so storing the same text again gives observers of
// the tick nothing to react to. Booleans are stored as TRUE or FALSE.
TEST(UserOptionGetters, ValueChangesSignalOnlyWhenTheyDifferAndBooleansWriteServerWords) {
  auto table = MemoryTable();
  TkvUserOption* option = AddOption(table.get(), QStringLiteral("k"), QStringLiteral("x"), QStringLiteral("Boolean"));
  const uint64_t before = option->ChangeTick();
  option->SetValue(QStringLiteral("x"));
  // The display value is still empty, so this is a repeated setting as well.
  option->SetDisplayValue(QString());
  EXPECT_EQ(option->ChangeTick(), before);
  option->SetBoolValue(kvBool(true));
  EXPECT_EQ(option->Value(), QStringLiteral("TRUE"));
  EXPECT_GT(option->ChangeTick(), before);
  const uint64_t changed = option->ChangeTick();
  option->SetDisplayValue(QStringLiteral("Вкл"));
  EXPECT_GT(option->ChangeTick(), changed);
  option->SetBoolValue(kvBool());  // null reads as false
  EXPECT_EQ(option->Value(), QStringLiteral("FALSE"));

  // Types are compared as whole words without regard to case: the stored "Boolean" matches BOOLEAN
  // but not the shorter BOOL.
  EXPECT_TRUE(option->IsDataType(QStringLiteral("BOOLEAN")));
  EXPECT_FALSE(option->IsDataType(QStringLiteral("BOOL")));
  option->SetDataType(QString());
  EXPECT_FALSE(option->IsDataType(QString()));  // no type is no type, not a match
}

// An option shows its description and, when that is empty, its key; a choice shows its display
// text and, when that is empty, its id. A row with neither filled in by the catalogue still has a
// label this way.
TEST(UserOptionGetters, DisplayNamesFallBackToKeyOrId) {
  auto table = MemoryTable();
  TkvUserOption* option = AddOption(table.get(), QStringLiteral("MaxFloors"), QString());
  EXPECT_EQ(option->GetDisplayName(), QStringLiteral("MaxFloors"));
  option->SetDescription(QStringLiteral("Наибольшее число этажей"));
  EXPECT_EQ(option->GetDisplayName(), QStringLiteral("Наибольшее число этажей"));

  auto choices = TkvTable::Create<TkvUOReferenceTable>(nullptr, MemoryOptions);
  auto* choice = static_cast<TkvUOValue*>(choices->AddItem());
  choice->SetID(QStringLiteral("c-1"));
  EXPECT_EQ(choice->GetDisplayName(), QStringLiteral("c-1"));
  choice->SetDisplayText(QStringLiteral("Бетон"));
  EXPECT_EQ(choice->GetDisplayName(), QStringLiteral("Бетон"));
}

// ---------------------------------------------------------------- lookups by key

TEST(UserOptionTable, FindByKeyIgnoresCaseTakesTheFirstAndNeverMatchesAnEmptyKey) {
  // The first row has an empty key on purpose: a plain comparison would return it for an empty
  // search key, where nullptr is expected.
  auto table = MemoryTable();
  AddOption(table.get(), QString(), QStringLiteral("no key"));
  TkvUserOption* first = AddOption(table.get(), QStringLiteral("Этажность"), QStringLiteral("9"), uoTypeInteger);
  first->SetDescription(QStringLiteral("Этажей"));
  // Same key in other letter case with the value 12. Reading 9 below proves that the earlier row
  // wins.
  AddOption(table.get(), QStringLiteral("ЭТАЖНОСТЬ"), QStringLiteral("12"), uoTypeInteger);
  TkvUserOption* flag = AddOption(table.get(), QStringLiteral("Flag"), QStringLiteral("t"), uoTypeBoolean);
  flag->SetDisplayFunction(&TkvUserOption::BoolDisplayText);

  EXPECT_EQ(table->FindByKey(QString()), nullptr);
  EXPECT_EQ(table->FindByKey(QStringLiteral("этажность")), first);
  EXPECT_EQ(table->GetIntByKey(QStringLiteral("ЭтажностЬ")), kvInt(9));
  EXPECT_EQ(table->GetDescriptionByKey(QStringLiteral("этажность")), QStringLiteral("Этажей"));
  EXPECT_EQ(table->GetDisplayValueByKey(QStringLiteral("FLAG")), QStringLiteral("Да"));

  EXPECT_EQ(table->FindByKey(QStringLiteral("absent")), nullptr);
  // A missing key gives a null number, while the text lookups give an empty string. Callers need
  // no check for the row itself.
  EXPECT_TRUE(table->GetIntByKey(QStringLiteral("absent")).IsNull());
  EXPECT_TRUE(table->GetIntByKey(QString()).IsNull());
  EXPECT_EQ(table->GetDescriptionByKey(QStringLiteral("absent")), QString());
  EXPECT_EQ(table->GetDisplayValueByKey(QStringLiteral("absent")), QString());
}

TEST(UserOptionTable, LookupsDoNotOpenAClosedTable) {
  TkvUserOptionTable table;  // no connection: an open would raise
  EXPECT_EQ(table.FindByKey(QStringLiteral("k")), nullptr);
  EXPECT_TRUE(table.GetIntByKey(QStringLiteral("k")).IsNull());
  // A lookup on a closed table answers "not found" and leaves it closed, so loading stays an
  // explicit step of the caller.
  EXPECT_FALSE(table.GetActive());
}

// Rows belong to the user they were read for, so a different id drops them and closes the table.
// Setting the same id must keep them, or each repeated call would cost a new load.
TEST(UserOptionTable, AnotherUserIdClosesTheTableTheSameOneDoesNot) {
  auto table = MemoryTable();
  const QString user = NewUuid();
  table->SetUserId(user);
  // The id set above differs from the initial one and closes the table, so it has to be opened
  // again before rows are added.
  table->Open(false);
  AddOption(table.get(), QStringLiteral("k"), QStringLiteral("1"));
  table->SetUserId(user);
  EXPECT_TRUE(table->GetActive());
  EXPECT_EQ(table->GetCount(), 1);
  table->SetUserId(NewUuid());
  EXPECT_FALSE(table->GetActive());
  EXPECT_EQ(table->GetCount(), 0);
}

// ---------------------------------------------------------------- ids in statement texts

TEST(UserOptionStatements, LoadTextCarriesTheCurrentIdsAndMode) {
  // Never opened and without a connection: building the text alone needs neither.
  TkvUserOptionTable table;
  const QString user = NewUuid(), oper = NewUuid();
  table.SetUserId(user);
  table.SetOperUserId(oper);
  // The SELECT has no parameters of its own. The edited user, the operator and the mode travel as
  // settings placed before it in the same text.
  EXPECT_EQ(table.BuildSelectSQL(), "SET var.id_user = '" + user + "'; SET var.oper_id_user = '" + oper +
                                        "'; SET var.oper_key_ff = 'FF_USER_OPTIONS'; "
                                        "SELECT * FROM sh_systems.vw_kv_user_option_by_kvn;");
  const QString other = NewUuid();
  // Both settings change after a text was already built, which proves that the text is put
  // together anew on each call.
  table.SetUserId(other);
  table.SetAdminMode(true);
  EXPECT_EQ(table.BuildSelectSQL(), "SET var.id_user = '" + other + "'; SET var.oper_id_user = '" + oper +
                                        "'; SET var.oper_key_ff = 'FF_ADMIN'; "
                                        "SELECT * FROM sh_systems.vw_kv_user_option_by_kvn;");
}

// The ids are placed between apostrophes in the statement text, so the check on their form is what
// keeps other SQL out. It runs when the text is built: the setters take any string without an
// error.
TEST(UserOptionStatements, OnlyUuidTextsEnterAStatement) {
  const QString good = NewUuid();
  // Upper case, surrounding braces and the empty id pass. An accepted id goes into the text
  // exactly as given, which the loop below verifies. A single brace or a trailing blank is already
  // refused.
  const QString accepted[] = {good, good.toUpper(), "{" + good + "}", QString()};
  const QString refused[] = {
      QStringLiteral("x'; DROP TABLE sh_systems.tbl_kv_user_option; --"),
      good + "'",
      good + " ",
      "{" + good,
      QStringLiteral("1234"),
      QStringLiteral("zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"),
      QStringLiteral("$USER_ID$"),
  };
  for (const QString& id : accepted) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(kvtest::ErrorOf([&] { CheckUserOptionUuid(id); }), QStringLiteral("<no error>"));
    TkvUserOptionTable table;
    table.SetUserId(id);
    table.SetOperUserId(id);
    EXPECT_TRUE(table.BuildSelectSQL().contains("'" + id + "'"));
  }
  for (const QString& id : refused) {
    SCOPED_TRACE(id.toStdString());
    const QString expected = "Идентификатор '" + id + "' не является UUID.";
    TkvUserOptionTable table;
    table.SetUserId(id);
    EXPECT_EQ(kvtest::ErrorOf([&] { table.BuildSelectSQL(); }), expected);
    // Here the user id stays empty, which is allowed, so the error can only come from the
    // operator's id.
    TkvUserOptionTable byOperator;
    byOperator.SetOperUserId(id);
    EXPECT_EQ(kvtest::ErrorOf([&] { byOperator.BuildSelectSQL(); }), expected);

    // the reference list of an option takes the operator's id and the option's id
    auto options = MemoryTable();
    options->SetOperUserId(good);
    TkvUserOption* option = AddOption(options.get(), QStringLiteral("k"), QString(), uoTypeClassID);
    option->SetID(id);
    EXPECT_EQ(kvtest::ErrorOf([&] { option->GetReferenceTable(); }), expected);
    // Swaps the roles so that each id is checked alone: first a bad option id with a good
    // operator, now the reverse. The failed attempt above must not have left a table that this
    // call would simply return.
    options->SetOperUserId(id);
    option->SetID(good);
    EXPECT_EQ(kvtest::ErrorOf([&] { option->GetReferenceTable(); }), expected);
  }
}

// The list of choices is created on the first request and then handed out again. It comes back
// closed, so the caller decides when the query runs.
TEST(UserOptionStatements, ReferenceTableIsMadeOnceUnopenedWithBothIds) {
  auto options = MemoryTable();
  const QString oper = NewUuid(), id = NewUuid();
  options->SetOperUserId(oper);
  TkvUserOption* option = AddOption(options.get(), QStringLiteral("k"), QString(), uoTypeClassID);
  option->SetID(id);
  TkvUOReferenceTable* choices = option->GetReferenceTable();
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(option->GetReferenceTable(), choices);
  EXPECT_FALSE(choices->GetActive());
  // The order of the arguments matters: the operator first, then the option.
  EXPECT_EQ(choices->GetSQL()->Select(),
            "SELECT * FROM sh_systems.fn_kv_options_reference('" + oper + "', '" + id + "');");
}

// ---------------------------------------------------------------- the written form

TEST(UserOptionTable, WrittenRowsReadBackWithTheirFlags) {
  // One row carries changed flags, a class text and a description with quotes, "&" and angle
  // brackets, which XML must escape. The other keeps its flags untouched but has a display value,
  // so a loss in either direction shows.
  auto table = MemoryTable();
  TkvUserOption* flag = AddOption(table.get(), QStringLiteral("Flag"), QStringLiteral("t"), uoTypeBoolean);
  flag->SetID(NewUuid());
  flag->SetDescription(QStringLiteral("Флаг \"с кавычками\" & <угловыми>"));
  flag->SetClassKv(QStringLiteral("notnull=TRUE"));
  // Read and the read-only state are separate flags and must both survive the stream.
  flag->SetRead(false);
  flag->SetState(TkvDBItem::isReadOnly, true);
  TkvUserOption* text = AddOption(table.get(), QStringLiteral("Text"), QStringLiteral("a'b"));
  text->SetID(NewUuid());
  text->SetDisplayValue(QStringLiteral("shown"));

  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  table->SaveToXMLStream(&buffer);
  // Writing left the position at the end of the buffer; without going back, the loading would find
  // nothing to read.
  buffer.seek(0);
  auto copy = MemoryTable();
  copy->LoadFromXMLStream(&buffer);
  ASSERT_EQ(copy->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    // Pairs the rows by index, so the order of the rows is checked too.
    TkvUserOption* a = table->Option(i);
    TkvUserOption* b = copy->Option(i);
    SCOPED_TRACE(a->Key().toStdString());
    EXPECT_EQ(b->GetID(), a->GetID());
    EXPECT_EQ(b->Key(), a->Key());
    EXPECT_EQ(b->Description(), a->Description());
    EXPECT_EQ(b->Value(), a->Value());
    EXPECT_EQ(b->DisplayValue(), a->DisplayValue());
    EXPECT_EQ(b->DataType(), a->DataType());
    EXPECT_EQ(b->ClassKv(), a->ClassKv());
    EXPECT_EQ(b->Read(), a->Read());
    EXPECT_EQ(b->HasState(TkvDBItem::isReadOnly), a->HasState(TkvDBItem::isReadOnly));
  }
  // the Boolean display comes with the type on reading
  EXPECT_EQ(copy->Option(0)->DisplayFunction(), &TkvUserOption::BoolDisplayText);
  // Neither row had a display function when it was written, and the flag has no display value, so
  // "Да" can only come from the function assigned while reading.
  EXPECT_EQ(copy->Option(0)->GetDisplayValue(), QStringLiteral("Да"));
  EXPECT_EQ(copy->Option(1)->DisplayFunction(), nullptr);
}

// ---------------------------------------------------------------- against the server

class UserOptionServerTest : public kvtest::DbTest {
protected:
  // The base fixture may skip the test or fail to set up; then nothing is inserted and no
  // connection is made here.
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Must be set before Cleanup runs: with an empty prefix its pattern would be "%" and match
    // every label and option. The process id keeps parallel runs apart.
    FPrefix = "kvtest_uo_" + std::to_string(getpid()) + "_";
    FUser = NewUuid();
    FOther = NewUuid();
    FAdmin = NewUuid();
    // Clears leftovers of an earlier run that had the same process id, whose rows would carry the
    // same derived ids.
    Cleanup();
    // sort orders put these first; other options of the catalogue may follow
    Scalar("INSERT INTO sh_systems.tbl_kv_user_option "
           "(id, name, description, data_type, class_kv, default_val, read_user, write_user, sort_order) VALUES "
           "('" + Id("int") + "', '" + Key("int") + "', 'Целое', 'INTEGER', 'min=1;max=99', '5', true, true, -90), "
           "('" + Id("float") + "', '" + Key("float") + "', 'Дробное', 'FLOAT8', '', '1,5', true, true, -80), "
           "('" + Id("bool") + "', '" + Key("bool") + "', 'Флаг', 'BOOLEAN', '', 'TRUE', true, true, -70), "
           "('" + Id("text") + "', '" + Key("text") + "', '', 'TEXT', '', NULL, true, true, -60), "
           "('" + Id("ref") + "', '" + Key("ref") + "', 'Выбор', 'CLASS_ID', '', NULL, true, true, -50), "
           "('" + Id("ro") + "', '" + Key("ro") + "', 'Только чтение', 'TEXT', '', 'fixed', true, false, -40), "
           "('" + Id("hidden") + "', '" + Key("hidden") + "', 'Скрытое', 'TEXT', '', 'h', false, true, -30)");
    // The second choice is inserted first, so the order test cannot pass merely because rows come
    // back in insertion order.
    Scalar("INSERT INTO sh_systems.tbl_kv_user_option_reference (id, id_option, name, sort_order) VALUES "
           "('" + Id("choice2") + "', '" + Id("ref") + "', 'Второй', 2), "
           "('" + Id("choice1") + "', '" + Id("ref") + "', 'Первый', 1)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-useroption-%1").arg(getpid()));
    // Records each statement text of this connection. The tests read the log to see what was sent
    // and, just as important, that nothing was.
    FConnection->OnLogQuery = [this](TkvCustomQuery*, const QString& sql) { FSent << sql; };
  }
  // The rows go before the base class is torn down, because Scalar is still needed to delete them.
  // FConn may be null when the set-up was skipped.
  void TearDown() override {
    if (FConn) Cleanup();
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  // Labels and options are found by the name prefix, the access key by the administrator id made
  // for this test, so the catalogue's other rows are left alone.
  void Cleanup() {
    Scalar("DELETE FROM sh_sfod.tbl_kv_label WHERE id_label LIKE '" + FPrefix + "%'");
    Scalar("DELETE FROM sh_systems.tbl_kv_user_option WHERE name LIKE '" + FPrefix + "%'");
    Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + FAdmin.toStdString() + "'");
  }
  std::string Key(const std::string& name) const { return FPrefix + name; }
  QString QKey(const std::string& name) const { return QString::fromStdString(Key(name)); }
  // A fixed uuid per name for this process.
  std::string Id(const std::string& name) const {
    // A version 5 uuid is computed from the name, so SetUp and the tests arrive at the same id
    // without storing it. The process id inside the key makes it differ between runs.
    return QUuid::createUuidV5(QUuid(), QString::fromStdString(Key(name))).toString(QUuid::WithoutBraces).toStdString();
  }
  QString QId(const std::string& name) const { return QString::fromStdString(Id(name)); }

  // A table of the user's options read by the operator, whose login bound the connection
  // (FConnection unless given); an operator id that is no uuid never reaches the server.
  std::unique_ptr<TkvUserOptionTable> MakeTable(const QString& user, const QString& oper,
                                                TkvConnection* connection = nullptr) {
    if (!connection) connection = FConnection.get();
    // The session user belongs to the connection and not to the table: a later MakeTable on the
    // same connection rebinds it for all tables there. This leaves no entry in FSent.
    if (!QUuid::fromString(oper).isNull()) connection->SetSessionUser(oper);
    auto table = TkvTable::Create<TkvUserOptionTable>();
    table->SetConnection(connection);
    table->SetUserId(user);
    table->SetOperUserId(oper);
    // Expected again as an argument of the saving statement and in the stored oper_ip.
    table->SetClientIP(QStringLiteral("10.1.2.3"));
    // The table is returned closed, so a test can still set the mode or expect Open itself to
    // fail.
    return table;
  }
  // The own options of a loaded table, by key.
  QStringList OwnKeys(const TkvUserOptionTable* table) const {
    // The catalogue may hold other options, so only keys with this run's prefix count. The order
    // of the table is kept, which lets a test compare the sort order.
    QStringList keys;
    for (int i = 0; i < table->GetCount(); ++i)
      if (table->Option(i)->Key().startsWith(QString::fromStdString(FPrefix))) keys << table->Option(i)->Key();
    return keys;
  }

  std::string FPrefix;
  QString FUser, FOther, FAdmin;
  // Declared before the connection and thus destroyed after it, since the logging handler writes
  // into this list.
  QStringList FSent;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(UserOptionServerTest, LoadSendsTheCurrentIdsAndModeAndReadsEveryRow) {
  auto table = MakeTable(FUser, FUser);
  table->Open(false);
  // One entry, because the settings and the SELECT are sent together as a single text.
  ASSERT_EQ(FSent.size(), 1);
  EXPECT_EQ(FSent[0], "SET var.id_user = '" + FUser + "'; SET var.oper_id_user = '" + FUser +
                          "'; SET var.oper_key_ff = 'FF_USER_OPTIONS'; "
                          "SELECT * FROM sh_systems.vw_kv_user_option_by_kvn;");
  // a row whose "read" is false stays: only the editor hides it
  ASSERT_EQ(OwnKeys(table.get()),
            QStringList({QKey("int"), QKey("float"), QKey("bool"), QKey("text"), QKey("ref"), QKey("ro"), QKey("hidden")}));

  // The suffix is in upper case while the stored key is in lower case, so this lookup also checks
  // that case is ignored on loaded rows.
  TkvUserOption* number = table->FindByKey(QKey("INT"));
  EXPECT_EQ(number->GetID(), QId("int"));
  EXPECT_EQ(number->Description(), QStringLiteral("Целое"));
  EXPECT_EQ(number->ClassKv(), QStringLiteral("min=1;max=99"));
  EXPECT_EQ(number->GetIntValue(), kvInt(5));  // the default: no value of the user's own
  EXPECT_FALSE(number->IsSetUserValue());
  EXPECT_FALSE(number->HasState(TkvDBItem::isReadOnly));
  // Filling a row from the server must not count as an edit.
  EXPECT_FALSE(number->HasState(TkvDBItem::isModified));
  // The default is stored as "1,5" with a comma and still reads as 1.5.
  EXPECT_DOUBLE_EQ(table->FindByKey(QKey("float"))->GetDoubleValue().Value(), 1.5);
  TkvUserOption* flag = table->FindByKey(QKey("bool"));
  EXPECT_EQ(flag->GetDisplayValue(), QStringLiteral("Да"));
  EXPECT_EQ(flag->DisplayFunction(), &TkvUserOption::BoolDisplayText);
  // This option has an empty description in the catalogue, so the key is shown in its place.
  EXPECT_EQ(table->FindByKey(QKey("text"))->GetDisplayName(), QKey("text"));
  // The read-only state follows write_user and Read follows read_user: "ro" can be read but not
  // written, "hidden" is the other way round.
  EXPECT_TRUE(table->FindByKey(QKey("ro"))->HasState(TkvDBItem::isReadOnly));
  EXPECT_TRUE(table->FindByKey(QKey("ro"))->Read());
  EXPECT_FALSE(table->FindByKey(QKey("hidden"))->Read());
  EXPECT_EQ(table->FindByKey(QKey("int"))->DisplayFunction(), nullptr);

  // the same user again keeps the rows; another user is read anew under his id
  table->SetUserId(FUser);
  EXPECT_TRUE(table->GetActive());
  // Changing the user only closes the table. The second statement is sent by the following Open,
  // which is why the log is checked after it.
  table->SetUserId(FOther);
  EXPECT_FALSE(table->GetActive());
  table->Open(false);
  ASSERT_EQ(FSent.size(), 2);
  EXPECT_TRUE(FSent[1].startsWith("SET var.id_user = '" + FOther + "'; SET var.oper_id_user = '" + FUser + "';"));
  EXPECT_TRUE(OwnKeys(table.get()).isEmpty());  // another user's options need the administrator's key
}

// Admin mode on the client is only a request: the server returns rows once the operator's key is
// present in its access table. The test therefore loads twice, before and after granting the key.
TEST_F(UserOptionServerTest, AdministratorModeReadsAnotherUserWithEveryOptionChangeable) {
  auto table = MakeTable(FUser, FAdmin);
  table->SetAdminMode(true);
  table->Open(false);
  EXPECT_TRUE(FSent.last().contains(QStringLiteral("SET var.oper_key_ff = 'FF_ADMIN';")));
  EXPECT_TRUE(OwnKeys(table.get()).isEmpty());  // without the key: nothing

  Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FAdmin.toStdString() + "', 'FF_ADMIN')");
  table->Refresh();
  // All seven options arrive, and the one that users cannot write is no longer read-only in this
  // mode.
  ASSERT_EQ(OwnKeys(table.get()).size(), 7);
  EXPECT_FALSE(table->FindByKey(QKey("ro"))->HasState(TkvDBItem::isReadOnly));

  // the administrator's save lands on the edited user, not on himself
  table->FindByKey(QKey("ro"))->SetValue(QStringLiteral("set by admin"));
  table->FindByKey(QKey("ro"))->SaveToServer();
  // Joins the value, the operator and the address into one text, so a single query proves that the
  // row is filed under the edited user while the administrator is recorded as the one who wrote
  // it.
  EXPECT_EQ(Scalar("SELECT val || ' ' || oper_id_user || ' ' || host(oper_ip) FROM sh_systems.tbl_kv_user_option_value "
                   "WHERE id_user = '" + FUser.toStdString() + "' AND id_option = '" + Id("ro") + "'"),
            "set by admin " + FAdmin.toStdString() + " 10.1.2.3");
}

// Saves one value of each type, reloads them, and then checks from two sides that nobody else is
// affected: another user keeps the defaults, and a session moved to another user does not redirect
// a save.
TEST_F(UserOptionServerTest, SavedValuesReadBackAsTheUsersOwnAndStayHis) {
  auto table = MakeTable(FUser, FUser);
  table->Open(false);
  struct SaveCase {
    std::string Key;
    QString Value;
  };
  // The text value holds an apostrophe, a semicolon, a comment mark and a backslash, so it only
  // survives if it is escaped correctly. The reference option stores the id of a choice, not its
  // name.
  const SaveCase cases[] = {
      {"int", QStringLiteral("42")},
      {"float", QStringLiteral("2,75")},
      {"bool", QStringLiteral("FALSE")},
      {"text", QStringLiteral("it's; DROP TABLE x; -- \\ кавычка")},
      {"ref", QId("choice2")},
  };
  for (const SaveCase& c : cases) {
    TkvUserOption* option = table->FindByKey(QString::fromStdString(Key(c.Key)));
    ASSERT_NE(option, nullptr) << c.Key;
    option->SetValue(c.Value);
    option->SaveToServer();
    if (c.Key == "int") {
      // The user is set in the same text as the saving call, so the save does not depend on what
      // an earlier load left in the session. User and operator are the same here; the
      // administrator test tells them apart.
      EXPECT_EQ(FSent.last(), "SET var.id_user = '" + FUser + "'; SELECT sh_systems.fn_user_options_u('" + FUser +
                                  "','10.1.2.3','" + QId("int") + "','42');");
    }
  }
  // After this the values come from the server, so the comparison below does not just return what
  // was typed in. The options are looked up again instead of keeping pointers from before.
  table->Refresh();
  for (const SaveCase& c : cases) {
    TkvUserOption* option = table->FindByKey(QString::fromStdString(Key(c.Key)));
    ASSERT_NE(option, nullptr) << c.Key;
    EXPECT_EQ(option->Value(), c.Value) << c.Key;
    EXPECT_TRUE(option->IsSetUserValue()) << c.Key;
  }
  EXPECT_EQ(table->GetIntByKey(QKey("int")), kvInt(42));
  EXPECT_DOUBLE_EQ(table->FindByKey(QKey("float"))->GetDoubleValue().Value(), 2.75);
  EXPECT_EQ(table->GetDisplayValueByKey(QKey("bool")), QStringLiteral("Нет"));
  EXPECT_EQ(table->GetDisplayValueByKey(QKey("ref")), QStringLiteral("Второй"));  // named by the server
  EXPECT_FALSE(table->FindByKey(QKey("ro"))->IsSetUserValue());

  // another user, logged in elsewhere, still reads the defaults
  auto otherConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-useroption-other"));
  // Uses a connection of its own, because MakeTable binds the session to the operator and would
  // otherwise take FConnection away from the first user.
  auto other = MakeTable(FOther, FOther, otherConnection.get());
  other->Open(false);
  EXPECT_EQ(other->GetIntByKey(QKey("int")), kvInt(5));
  EXPECT_FALSE(other->FindByKey(QKey("int"))->IsSetUserValue());

  // A load of the other user's options moved the session's user to him; an emptied value
  // of the first user's still reaches the first user (the default applies again), not the
  // other.
  auto moved = MakeTable(FOther, FUser);
  moved->Open(false);
  // Gives the other user a value of his own as a marker. If the save below followed the session's
  // user, this 77 would be changed or removed.
  Scalar("INSERT INTO sh_systems.tbl_kv_user_option_value (id_user, id_option, val) VALUES ('" + FOther.toStdString() +
         "', '" + Id("int") + "', '77')");
  // Saving an empty text removes the user's own value: the next load gives the default 5 and
  // IsSetUserValue turns false.
  table->FindByKey(QKey("int"))->SetValue(QString());
  table->FindByKey(QKey("int"))->SaveToServer();
  EXPECT_EQ(Scalar("SELECT val FROM sh_systems.tbl_kv_user_option_value WHERE id_user = '" + FOther.toStdString() +
                   "' AND id_option = '" + Id("int") + "'"),
            "77");
  table->Refresh();
  EXPECT_EQ(table->GetIntByKey(QKey("int")), kvInt(5));
  EXPECT_FALSE(table->FindByKey(QKey("int"))->IsSetUserValue());
}

// Covers three refusals: an option closed for writing, a text that is no integer, and a uuid that
// is not among the choices of the option. The error must carry its code to the caller, and the
// count of stored values must stay zero.
TEST_F(UserOptionServerTest, RefusedSavesReachTheCallerAndChangeNothing) {
  auto table = MakeTable(FUser, FUser);
  table->Open(false);
  const struct {
    std::string Key;
    QString Value;
    const char* Code;
  } cases[] = {
      {"ro", QStringLiteral("changed"), "USER_OPTION_READ_ONLY"},
      {"int", QStringLiteral("12a"), "USER_OPTION_BAD_VALUE"},
      {"ref", NewUuid(), "USER_OPTION_BAD_VALUE"},
  };
  for (const auto& c : cases) {
    TkvUserOption* option = table->FindByKey(QString::fromStdString(Key(c.Key)));
    // Setting the value succeeds locally even for the read-only option; the refusal comes only
    // from SaveToServer.
    option->SetValue(c.Value);
    EXPECT_TRUE(kvtest::ErrorOf([&] { option->SaveToServer(); }).contains(QString::fromLatin1(c.Code))) << c.Key;
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_systems.tbl_kv_user_option_value WHERE id_user = '" + FUser.toStdString() + "'"),
            "0");
}

// Puts the same SQL text first into the user id and then into the operator id. Open must raise,
// the table must stay closed, and the log must stay empty, which shows that the check comes before
// sending.
TEST_F(UserOptionServerTest, HostileIdsAreRefusedBeforeAnythingIsSent) {
  const QString hostile = QStringLiteral("x'; DELETE FROM sh_systems.tbl_kv_user_option; --");
  for (int which = 0; which < 2; ++which) {
    auto table = which == 0 ? MakeTable(hostile, FUser) : MakeTable(FUser, hostile);
    EXPECT_EQ(kvtest::ErrorOf([&] { table->Open(false); }), "Идентификатор '" + hostile + "' не является UUID.");
    EXPECT_FALSE(table->GetActive());
  }
  EXPECT_TRUE(FSent.isEmpty());
  // All seven options from SetUp are still there, so the DELETE inside the id was never executed.
  EXPECT_EQ(Scalar("SELECT count(*) FROM sh_systems.tbl_kv_user_option WHERE name LIKE '" + FPrefix + "%'"), "7");
}

TEST_F(UserOptionServerTest, ReferenceTableListsTheChoicesInOrder) {
  auto table = MakeTable(FUser, FUser);
  table->Open(false);
  TkvUOReferenceTable* choices = table->FindByKey(QKey("ref"))->GetReferenceTable();
  // The test sets no connection on the list of choices and only opens it; the statement still
  // appears in the log of the options table's connection.
  choices->Open(false);
  ASSERT_EQ(choices->GetCount(), 2);
  EXPECT_EQ(choices->GetItem(0)->GetID(), QId("choice1"));
  EXPECT_EQ(choices->GetItem(0)->GetDisplayName(), QStringLiteral("Первый"));
  EXPECT_EQ(static_cast<TkvUOValue*>(choices->GetItem(1))->DisplayText(), QStringLiteral("Второй"));
  EXPECT_EQ(FSent.last(),
            "SELECT * FROM sh_systems.fn_kv_options_reference('" + FUser + "', '" + QId("ref") + "');");
  // an option without choices lists none
  TkvUOReferenceTable* none = table->FindByKey(QKey("text"))->GetReferenceTable();
  none->Open(false);
  EXPECT_EQ(none->GetCount(), 0);
}

// Builds two nested labels for the options screen and one for another screen, links options to all
// three, and checks that the tree shows only its own labels and selects options through the links.
TEST_F(UserOptionServerTest, OptionsTreeFilesOptionsUnderItsLabels) {
  const std::string i = uoInterfaceID.toStdString();
  Scalar("INSERT INTO sh_sfod.tbl_kv_label (id_label, id_interface, id_parent, name, sort_order) VALUES "
         "('" + Key("lbl_a") + "', '" + i + "', NULL, 'Расчёты', -100), "
         "('" + Key("lbl_b") + "', '" + i + "', '" + Key("lbl_a") + "', 'Ограничения', -99), "
         "('" + Key("lbl_x") + "', 'another-screen', NULL, 'Чужая', -98)");
  Scalar("INSERT INTO sh_sfod.tbl_kv_label_user_option (id_label, id_user_option) VALUES "
         "('" + Key("lbl_a") + "', '" + Id("int") + "'), ('" + Key("lbl_a") + "', '" + Id("bool") + "'), "
         "('" + Key("lbl_b") + "', '" + Id("float") + "'), ('" + Key("lbl_x") + "', '" + Id("text") + "')");

  auto tree = TkvTable::Create<TkvUserOptionsTree>();
  tree->SetConnection(FConnection.get());
  // Adds the pseudo label that selects everything; the next check expects it at index 0, ahead of
  // the stored labels.
  tree->SetShowAll(true);
  tree->Open(false);
  EXPECT_EQ(tree->Label(0)->PseudoKind(), TkvDBLabel::lkShowAll);
  TkvDBLabel* a = static_cast<TkvDBLabel*>(tree->FindByID(QString::fromStdString(Key("lbl_a"))));
  TkvDBLabel* b = static_cast<TkvDBLabel*>(tree->FindByID(QString::fromStdString(Key("lbl_b"))));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Parent(), a);
  EXPECT_EQ(tree->FindByID(QString::fromStdString(Key("lbl_x"))), nullptr);  // another screen's label
  EXPECT_TRUE(FSent.contains(QStringLiteral("SET var.id_interface = '43e4b511-7915-4f76-97f0-6aa3eb9d9092'; "
                                            "SELECT * FROM sh_sfod.vw_kv_label_user_options;")));

  auto options = MakeTable(FUser, FUser);
  options->Open(false);
  // SelectByLabel fills the list with the options filed under one label. The links are fetched
  // from the tree on each call, so the helper also works after a refresh.
  auto keysOf = [&](TkvDBLabel* label) {
    std::vector<TkvDBItem*> list;
    SelectByLabel(tree->LabelLinks(), label, options.get(), &list);
    QStringList keys;
    for (TkvDBItem* item : list) keys << static_cast<TkvUserOption*>(item)->Key();
    return keys;
  };
  // The label holds only its own links: the option filed under its child b is not included.
  EXPECT_EQ(keysOf(a), QStringList({QKey("int"), QKey("bool")}));
  EXPECT_EQ(keysOf(b), QStringList({QKey("float")}));
  EXPECT_EQ(keysOf(tree->Label(0)).size(), options->GetCount());

  // a refresh reads the links anew
  Scalar("INSERT INTO sh_sfod.tbl_kv_label_user_option (id_label, id_user_option) VALUES ('" + Key("lbl_b") + "', '" +
         Id("ro") + "')");
  tree->Refresh();
  // Finds the label again by its id instead of using the pointer obtained before the refresh.
  EXPECT_EQ(keysOf(static_cast<TkvDBLabel*>(tree->FindByID(QString::fromStdString(Key("lbl_b"))))),
            QStringList({QKey("float"), QKey("ro")}));
  // Cleanup does not name the link table, so the links made here are removed by the test itself.
  Scalar("DELETE FROM sh_sfod.tbl_kv_label_user_option WHERE id_label LIKE '" + FPrefix + "%'");
}

}  // namespace kv_useroption_test
