/*
 * Gives the calculation tests a calculation kind that is really kept in PostgreSQL, with the
 * tables and functions behind it. The model's writes go through functions in its own schema, which
 * call the shared sh_computing ones in turn. The fixture makes the schema, then the connection,
 * then the user, and hands out models bound to them; teardown waits for the calculation threads
 * before it takes these away. SetServerStatus plays the computing server, and a model sees the new
 * status at its next load or status query.
 */
#include "kv_test_calcmodel.h"

#include <QDataStream>
#include <QIODevice>
#include <QUuid>

#include "calc/kv_calcfile.h"
#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_xmlnode.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"

namespace kvtest {

// Status 0 is stored as null, and the model's selects turn null back into 0. A move to 3 or 5
// writes the result row, a move to 0 deletes it, and other statuses leave it as it was. fn_calcs_u
// deletes the old item rows, so the whole list has to be inserted again after it. An item of more
// than 32 characters is refused, which lets a save fail halfway.
std::string TestCalcSchemaSql(const std::string& schema) {
  std::string sql = R"SQL(
CREATE TABLE $S$.tbl_calcs_c (
  id uuid PRIMARY KEY,
  name text NOT NULL,
  description text,
  param text,
  id_last_status integer
);
CREATE TABLE $S$.tbl_calcs_items (
  id_calc uuid NOT NULL REFERENCES $S$.tbl_calcs_c (id) ON DELETE CASCADE,
  n integer NOT NULL,
  value text NOT NULL CONSTRAINT ck_calcs_items_value CHECK (length(value) <= 32),
  PRIMARY KEY (id_calc, n)
);
CREATE TABLE $S$.tbl_calcs_res (
  id_calc uuid PRIMARY KEY REFERENCES $S$.tbl_calcs_c (id) ON DELETE CASCADE,
  result double precision NOT NULL
);
CREATE FUNCTION $S$.fn_calcs_u(p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent uuid, p_name text,
                               p_description text, p_param text, p_i_id_file_type integer) RETURNS uuid
LANGUAGE plpgsql AS $f$
BEGIN
  PERFORM sh_computing.fn_kv_calc_file_save(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_name, p_i_id_file_type);
  INSERT INTO $S$.tbl_calcs_c (id, name, description, param) VALUES (p_id, p_name, p_description, p_param)
  ON CONFLICT (id) DO UPDATE SET name = excluded.name, description = excluded.description, param = excluded.param;
  DELETE FROM $S$.tbl_calcs_items WHERE id_calc = p_id;
  RETURN p_id;
END;
$f$;
CREATE FUNCTION $S$.fn_calcs_items_i(p_id_calc uuid, p_n integer, p_value text) RETURNS integer
LANGUAGE sql AS $f$
  INSERT INTO $S$.tbl_calcs_items (id_calc, n, value) VALUES (p_id_calc, p_n, p_value) RETURNING n;
$f$;
CREATE FUNCTION $S$.fn_calcs_start_u(p_oper_id_user uuid, p_oper_ip inet, p_id uuid) RETURNS integer
LANGUAGE plpgsql AS $f$
BEGIN
  PERFORM sh_computing.fn_kv_calc_start(p_oper_id_user, p_oper_ip, p_id);
  UPDATE $S$.tbl_calcs_c SET id_last_status = 1 WHERE id = p_id;
  RETURN 1;
END;
$f$;
CREATE FUNCTION $S$.fn_calcs_status_u(p_id uuid, p_status integer, p_result double precision) RETURNS integer
LANGUAGE plpgsql AS $f$
BEGIN
  PERFORM sh_computing.fn_kv_calc_set_status(p_id, p_status);
  UPDATE $S$.tbl_calcs_c SET id_last_status = nullif(p_status, 0) WHERE id = p_id;
  IF p_status IN (3, 5) THEN
    INSERT INTO $S$.tbl_calcs_res (id_calc, result) VALUES (p_id, p_result)
    ON CONFLICT (id_calc) DO UPDATE SET result = excluded.result;
  ELSIF p_status = 0 THEN
    DELETE FROM $S$.tbl_calcs_res WHERE id_calc = p_id;
  END IF;
  RETURN p_status;
END;
$f$;
CREATE FUNCTION $S$.fn_calc_copy(p_oper_id_user uuid, p_oper_ip inet, p_id uuid, p_id_parent uuid, p_new_name text)
RETURNS uuid
LANGUAGE plpgsql AS $f$
DECLARE
  v_id uuid;
BEGIN
  v_id := sh_computing.fn_kv_calc_file_copy(p_oper_id_user, p_oper_ip, p_id, p_id_parent, p_new_name, 99);
  INSERT INTO $S$.tbl_calcs_c (id, name, description, param)
  SELECT v_id, p_new_name, description, param FROM $S$.tbl_calcs_c WHERE id = p_id;
  INSERT INTO $S$.tbl_calcs_items (id_calc, n, value)
  SELECT v_id, n, value FROM $S$.tbl_calcs_items WHERE id_calc = p_id;
  RETURN v_id;
END;
$f$;
CREATE FUNCTION $S$.fn_calc_edit_begin(p_oper_id_user uuid, p_oper_ip inet, p_id uuid) RETURNS boolean
LANGUAGE sql AS $f$ SELECT sh_computing.fn_kv_calc_edit_begin(p_oper_id_user, p_oper_ip, p_id); $f$;
CREATE FUNCTION $S$.fn_calc_edit_end(p_oper_id_user uuid, p_oper_ip inet, p_id uuid) RETURNS boolean
LANGUAGE sql AS $f$ SELECT sh_computing.fn_kv_calc_edit_end(p_oper_id_user, p_oper_ip, p_id); $f$;
)SQL";
  // The search starts from the beginning after each replacement, so the schema name must not hold
  // the marker itself, or the loop would not end.
  for (size_t at; (at = sql.find("$S$")) != std::string::npos;) sql.replace(at, 3, schema);
  return sql;
}

// ---------------------------------------------------------------------------------------

TkvTestCalcModel::TkvTestCalcModel(QObject* owner, const QString& schema) : TkvCalculation(owner), Schema(schema) {}

// fn_calc_copy repeats the code 99 as a literal and DoCopyOnServer repeats the key, so a change
// here has to be made there as well.
void TkvTestCalcModel::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = TestCalcFileType;
  info.Key = QStringLiteral("TF_CALC_TEST");
  info.Name = QStringLiteral("Тестовый расчёт");
  info.Extension = QStringLiteral(".kvtest");
}

void TkvTestCalcModel::ClearData() {
  Param.clear();
  Items.clear();
  HasResult = false;
  Result = 0;
}

// The SQL functions take their arguments by position, so these three go first and in this order,
// and callers append theirs. Clearing first keeps the fields of an earlier call on the same query
// out of the list.
void TkvTestCalcModel::SetOperFields(TkvQuery* query) {
  TkvDBFields* f = query->Fields();
  f->Clear();
  f->SetUUID(QStringLiteral("oper_id_user"), KvApplication()->UserId());
  f->SetInet(QStringLiteral("oper_ip"), KvApplication()->ClientIP());
  f->SetUUID(QStringLiteral("id"), ID());
}

void TkvTestCalcModel::LoadData(TkvQuery* query) {
  ++LoadDataCount;
  if (OnLoadData) OnLoadData();
  const QString id = QStringLiteral("'%1'").arg(ID());
  query->ExecSQL(QStringLiteral("SELECT name, description, param, coalesce(id_last_status, 0) AS id_last_status FROM %1 "
                                "WHERE id = %2;")
                     .arg(Table("tbl_calcs_c"), id));
  if (query->Eof()) throw Exception(QStringLiteral("Расчёт %1 не найден").arg(ID()));
  SetName(query->GetString(QStringLiteral("name")));
  SetDescription(query->GetString(QStringLiteral("description")));
  Param = query->GetString(QStringLiteral("param"));
  SetStatus(query->GetInt(QStringLiteral("id_last_status")));
  SetProgressText(QStringLiteral("Обрабатываем загруженные данные"));
  query->ExecSQL(QStringLiteral("SELECT value FROM %1 WHERE id_calc = %2 ORDER BY n;").arg(Table("tbl_calcs_items"), id));
  // Rows are appended, so Items has to be empty beforehand; ClearData empties it.
  for (; !query->Eof(); query->Next()) Items.append(query->GetString(QStringLiteral("value")));
  if (LoadResults() && HasResults()) {
    query->ExecSQL(QStringLiteral("SELECT result FROM %1 WHERE id_calc = %2;").arg(Table("tbl_calcs_res"), id));
    // A missing result row is no error: HasResult and Result keep the values they had before the
    // load.
    if (!query->Eof()) {
      HasResult = true;
      Result = query->GetDouble(QStringLiteral("result")).Value();
    }
  }
}

void TkvTestCalcModel::SaveData(TkvQuery* query) {
  ++SaveDataCount;
  if (OnSaveData) OnSaveData();
  // The header row and the items are one transaction: if the third item is too long, the header
  // and the first two are undone with it, and the items stored before the save remain.
  query->StartTransaction();
  try {
    SetOperFields(query);
    TkvDBFields* f = query->Fields();
    f->SetUUID(QStringLiteral("id_parent"), ParentID());
    f->SetText(QStringLiteral("name"), Name());
    f->SetText(QStringLiteral("description"), Description());
    f->SetText(QStringLiteral("param"), Param);
    // kinds derived for other tests file themselves under their own type code
    TkvCalcTypeInfo type;
    GetFileType(type);
    f->SetInteger(QStringLiteral("i_id_file_type"), kvInt(type.Code));
    query->ExecValues(QStringLiteral("SELECT %1($VALUES$);").arg(Table("fn_calcs_u")));
    for (int i = 0; i < Items.size(); ++i) {
      f->Clear();
      f->SetUUID(QStringLiteral("id_calc"), ID());
      f->SetInteger(QStringLiteral("n"), kvInt(i));
      f->SetText(QStringLiteral("value"), Items[i]);
      query->ExecValues(QStringLiteral("SELECT %1($VALUES$);").arg(Table("fn_calcs_items_i")));
    }
    query->Commit();
  } catch (...) {
    // A rollback can fail too, for instance on a lost connection. Its error is dropped so that the
    // caller gets the one that stopped the save.
    try {
      query->Rollback();
    } catch (...) {
    }
    throw;
  }
}

void TkvTestCalcModel::StartOnServer(TkvQuery* query) {
  SetOperFields(query);
  query->ExecValues(QStringLiteral("SELECT %1($VALUES$) AS id_last_status;").arg(Table("fn_calcs_start_u")));
  SetStatus(query->GetInt(QStringLiteral("id_last_status")));
}

bool TkvTestCalcModel::QueryStatus(TkvQuery* query, int& status) {
  ++QueryStatusCount;
  query->ExecSQL(QStringLiteral("SELECT coalesce(id_last_status, 0) AS id_last_status FROM %1 WHERE id = '%2';")
                     .arg(Table("tbl_calcs_c"), ID()));
  // False means there is no such calculation and leaves status untouched; a stored null does count
  // as a status, read as 0.
  if (query->Eof()) return false;
  status = query->GetInt(QStringLiteral("id_last_status")).Value();
  return true;
}

// Sets no fields itself: fn_calc_copy gets those already in the query, so the caller must have put
// the user, address, id, parent and new name there in that order. Another target type is turned
// down before anything is sent.
bool TkvTestCalcModel::DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString&) {
  if (targetFileTypeKey != QStringLiteral("TF_CALC_TEST")) return false;
  query->ExecValues(QStringLiteral("SELECT %1($VALUES$) AS id;").arg(Table("fn_calc_copy")));
  return true;
}

void TkvTestCalcModel::BeginEditOnServer(TkvQuery* query) {
  SetOperFields(query);
  query->ExecValues(QStringLiteral("SELECT %1($VALUES$);").arg(Table("fn_calc_edit_begin")));
}

void TkvTestCalcModel::CancelEditOnServer(TkvQuery* query) {
  SetOperFields(query);
  query->ExecValues(QStringLiteral("SELECT %1($VALUES$);").arg(Table("fn_calc_edit_end")));
}

void TkvTestCalcModel::SaveCacheData(QIODevice* stream) {
  QDataStream out(stream);
  out << Param << Items << HasResult << Result;
}

bool TkvTestCalcModel::LoadCacheData(QIODevice* stream) {
  QDataStream in(stream);
  in >> Param >> Items >> HasResult >> Result;
  // The four values have no version or marker before them, so they must be read in the order
  // SaveCacheData writes them. A stream that ends early gives false, but members read up to that
  // point have already been replaced.
  return in.status() == QDataStream::Ok;
}

// ---------------------------------------------------------------------------------------

void CalcServerTest::SetUp() {
  DbTest::SetUp();
  // A skip or fatal failure in the base's SetUp only returns from that function, so it has to be
  // checked here. FUser then stays empty, which TearDown tests for.
  if (IsSkipped() || HasFatalFailure()) return;
  FSchema = QString::fromStdString(OwnSchema("kvcalc"));
  Scalar(TestCalcSchemaSql(FSchema.toStdString()));
  FConnection = MakeTestConnection(FParams, QStringLiteral("calc tests"));
  FUser = QUuid::createUuid().toString(QUuid::WithoutBraces);
  ActAs(FUser);
}

void CalcServerTest::ActAs(const QString& userId) {
  KvApplication()->SetUserId(userId);
  FConnection->SetSessionUser(userId);
}

void CalcServerTest::TearDown() {
  EXPECT_TRUE(WaitThreads()) << "a calculation thread did not end";
  // The file rows are in sh_computing, outside the test's own schema, so they are deleted by hand.
  // FUser is a fresh id for each test, which limits the delete to its own rows.
  if (FConn && !FUser.isEmpty()) {
    Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(FUser));
  }
  FConnection.reset();
  if (KvApplicationIfExists()) FreeKvApplication();
  DbTest::TearDown();
}

// The model works over the fixture's connection, so it has to be freed before TearDown resets
// that.
TestCalcPtr CalcServerTest::NewModel() {
  TestCalcPtr model(new TkvTestCalcModel(nullptr, FSchema));
  model->SetConnection(FConnection.get());
  return model;
}

// arg writes a double with six significant digits: a result of 1234.5678 reaches the server as
// 1234.57.
void CalcServerTest::SetServerStatus(const QString& id, int status, double result) {
  Sql(QStringLiteral("SELECT %1.fn_calcs_status_u('%2', %3, %4)").arg(FSchema, id).arg(status).arg(result));
}

bool CalcServerTest::WaitThreads(int timeoutMs) {
  return WaitServing([] { return TCalcThread::RunningCount() == 0; }, timeoutMs);
}

namespace {

class TTestCalcFile : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;

protected:
  TkvTestCalcModel& Calc() const { return *static_cast<TkvTestCalcModel*>(Calculation()); }
  void WriteParams(TkvXMLNode* params) override { params->AddTextChild(QStringLiteral("Param"), Calc().Param); }
  void ReadParams(TkvXMLNode* params) override { Calc().Param = params->GetChildText(QStringLiteral("Param")); }
};

}  // namespace

TkvCalcFile* NewTestCalcFile(TkvTestCalcModel* calculation) { return new TTestCalcFile(calculation); }

}  // namespace kvtest
