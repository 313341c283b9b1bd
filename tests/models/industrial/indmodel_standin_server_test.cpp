// The industrial-risk calculation's rows on the stand-in server, driven by the texts the
// program sends, as the client role: a whole save read back through every view, another
// user's session reading and writing nothing, the clear, the computation at start, a held
// start walked through its statuses, a copy and a delete through the file functions.

#include "models/industrial/kv_indstatements.h"

#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/kv_client_session.h"
#include "support/kv_db_fixture.h"

namespace indmodel_standin_server_test {

using Rows = std::vector<std::vector<std::string>>;

// The form without braces is 36 characters long, the length the copy test expects of an id that
// comes back from the server.
QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
// Makes an SQL string literal by doubling the quotes inside, so O'Neil goes out as 'O''Neil'. An
// empty text becomes '' and not NULL; a NULL has to be written as the bare word.
QString Q(const QString& text) { return QLatin1Char('\'') + QString(text).replace('\'', "''") + QLatin1Char('\''); }

// Ends in the dot, so a table name is appended directly.
const QString Ia = QStringLiteral("sh_computing_industrial_accident.");
// the calculation's own texts
const QString CalcRowS =
    QStringLiteral("SELECT * FROM sh_computing_industrial_accident.tbl_calcs_c WHERE id='%CALC_ID%' AND oper_type!=3;");
// The named holes are filled by plain text replacement through Fill, not by arg(), and the values
// must already be SQL literals.
const QString CalcsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calcs_iu(%CALC_FIELDS%) AS id;");
const QString ClearD = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_clear_d('%USER_ID%','%CALC_ID%');");
// Left open after the quote on purpose: Status() appends the id and the closing quote.
const QString StatusS = QStringLiteral("SELECT id_last_status FROM sh_computing_industrial_accident.tbl_calcs_c WHERE id = '");
const QString ObjectsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fnw_objects_iu(%VAR_FIELDS%);");
const QString PointsIU = QStringLiteral("SELECT sh_computing_industrial_accident.fvw_object_points_iu(%VAR_FIELDS%);");
const QString LegendS = QStringLiteral(
    "SELECT legend FROM sh_computing_industrial_accident.tbl_calcs_c WHERE id='$CALC_ID$' AND oper_type!=3;");
const QString LegendU =
    QStringLiteral("UPDATE sh_computing_industrial_accident.tbl_calcs_c SET legend=$VALUES$ WHERE id='$CALC_ID$';");
// The SELECT has no condition of its own; the calculation is named by the session setting put in
// front. Both statements go out in one string, and PQexec hands back the result of the last one,
// the rows.
const QString ObjectsS = QStringLiteral("SET var.id_calc='%1';\nSELECT * FROM sh_computing_industrial_accident.vw_objects_c;");
const QString PointsS =
    QStringLiteral("SET var.id_calc='%1';\nSELECT * FROM sh_computing_industrial_accident.vw_object_points_c;");
// The order matters to the start test, which reads the columns by index: 0 is the object, 1 the
// situation, 2 the pressure wave on the cascade and 12 the heat wave.
const QString ProbNames = QStringLiteral(
    "id_object,id_situation,prob_pressure_wave_on_cascade,prob_vertical_jet,prob_horizontal_jet,prob_cascade_pressure,"
    "prob_cascade_heat,prob_flash,prob_flame,prob_splinters,prob_fireball,prob_pressure,prob_heat_wave");

// The model's stored tables (the owner's view of them), all keyed by id_calc.
const char* const StoredTables[] = {
    "tbl_calcs_s", "tbl_objects_s", "tbl_object_points_s", "tbl_combustible_instance_s", "tbl_calc_cs_s",
    "tbl_equipment_s", "tbl_situations_s", "tbl_calc_imgs_s", "tbl_fire_risk_s", "tbl_positions_s",
    "tbl_position_objects_s", "tbl_calc_literature_s", "tbl_calc_activites_s", "tbl_acceptable_probability_s",
    "tbl_including_objects_s", "tbl_object_distances_s", "tbl_damage_probability_s"};

// A literal list of n values, NULL but where given (1-based, as the argument lists count).
QString Literals(int n, const std::map<int, QString>& given) {
  // Values go in as raw SQL, so a text needs Q() first. Literals(3, {{2, "8"}}) gives NULL,8,NULL;
  // a position above n is dropped without a word, so n has to match the argument count of the
  // function called.
  QStringList out;
  for (int i = 1; i <= n; ++i) {
    const auto it = given.find(i);
    out << (it == given.end() ? QStringLiteral("NULL") : it->second);
  }
  return out.join(QLatin1Char(','));
}

// Two connections work side by side: Session sends the program's texts as the client role under
// User, while Owner() looks at the stored tables and prepares rows the client can't. The ids are
// new for each test, so rows of one test can't be mistaken for those of another.
class IndModelStandIn : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skipped or failed base set-up leaves nothing to work with. Folder then stays empty, which
    // is how TearDown knows that there are no rows to remove.
    if (IsSkipped() || HasFatalFailure()) return;
    User = NewId();
    Other = NewId();
    Folder = NewId();
    Calc = NewId();
    // The ids are made here and not by the server, so the texts of one save can refer to each
    // other's rows and the tests can compare what comes back with known values.
    for (QString* id : {&R, &B, &P, &Cs, &Link, &Eq, &S1, &S2, &S3, &V1, &V2, &V3, &V4, &Img, &Bin, &Fr, &Pos, &PosObj,
                        &Lit, &Act, &Ap})
      *id = NewId();
    // The folder must exist before any save, because CalcText names it as the parent of the
    // calculation.
    Owner("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + Folder + "', '" +
          User + "', 'Площадка " + Folder.left(8) + "', 0)");
    Session = std::make_unique<kvtest::TClientSession>(FParams);
    ASSERT_TRUE(Session->Ok());
    Session->ActAs(User.toStdString(), true);
  }
  void TearDown() override {
    // Goes before the deletes, which run on the other connection: a test that stopped half way may
    // leave this session inside a transaction, and the deletes would wait for its row locks.
    Session.reset();
    if (FConn && !Folder.isEmpty()) {
      // Deletes by user and not by id, since a test may make more than Folder and the current
      // Calc: a copy, or a second calculation when Calc is replaced midway.
      Owner("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + User + "'");
      Owner("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + Calc + "'");
    }
    DbTest::TearDown();
  }

  // Runs on the fixture's own connection, which may read the stored tables that are refused to the
  // client role.
  std::string Owner(const QString& sql) { return Scalar(sql.toStdString()); }
  // An error comes back as text starting with '!' and the SQLSTATE, as in "!42501". Hence the
  // checks with rfind('!', 0): with position 0 it matches only at the very start, so a '!' further
  // on in an answer does no harm.
  std::string Exec(const QString& sql) { return Session->Exec(sql.toStdString()); }
  // Takes the connection as an argument so that another user's session can be read too. A failed
  // statement records a test failure and also returns no rows, so an expected empty result can't
  // be met by an error unnoticed.
  static Rows RowsOf(PGconn* conn, const QString& sql) {
    Rows rows;
    PGresult* res = PQexec(conn, sql.toUtf8().constData());
    EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << sql.toStdString() << ": " << PQresultErrorMessage(res);
    for (int r = 0; r < PQntuples(res); ++r) {
      rows.emplace_back();
      // A NULL becomes the text "NULL", which keeps it apart from an empty string; expected values
      // are written the same way.
      for (int c = 0; c < PQnfields(res); ++c) rows.back().push_back(PQgetisnull(res, r, c) ? "NULL" : PQgetvalue(res, r, c));
    }
    PQclear(res);
    return rows;
  }
  Rows Read(const QString& sql) { return RowsOf(Session->Conn(), sql); }
  // One column of a read, by name.
  std::vector<std::string> Column(const QString& sql, const char* name) {
    std::vector<std::string> out;
    PGresult* res = PQexec(Session->Conn(), sql.toUtf8().constData());
    EXPECT_EQ(PQresultStatus(res), PGRES_TUPLES_OK) << sql.toStdString() << ": " << PQresultErrorMessage(res);
    // PQfnumber gives -1 for a name the result doesn't have. The loop below checks for it, so a
    // wrong name fails the test without reading a column that isn't there.
    const int c = PQfnumber(res, name);
    EXPECT_GE(c, 0) << name;
    for (int r = 0; c >= 0 && r < PQntuples(res); ++r) out.emplace_back(PQgetisnull(res, r, c) ? "NULL" : PQgetvalue(res, r, c));
    PQclear(res);
    return out;
  }
  // The calculation's own table is keyed by id, the others in StoredTables by id_calc.
  std::string StoredCount(const char* table, const QString& calc) {
    return Owner(QStringLiteral("SELECT count(*) FROM %1%2 WHERE %3 = '%4'")
                     .arg(Ia, QString::fromLatin1(table),
                          QString::fromLatin1(std::string(table) == "tbl_calcs_s" ? "id" : "id_calc"), calc));
  }

  // The text comes by value, so the shared constants stay as they are. Every occurrence of the
  // hole is replaced, including one inside values filled in by an earlier call.
  QString Fill(QString text, const QString& hole, const QString& values) { return text.replace(hole, values); }
  // The population is raw SQL, a number or NULL. The name's first letter doubles as argument 6.
  // The calculation is whatever Calc holds at the time of the call.
  QString ObjectText(const QString& id, const QString& name, const QString& type, const QString& population,
                     bool withSubstance) {
    std::map<int, QString> v{{1, Q(id)},       {2, Q(Calc)},      {3, Q(name)},        {4, Q("")},
                             {5, Q(User)},     {6, Q(name.left(1))}, {7, Q(type)},     {10, "false"},
                             {16, "false"},    {17, population},  {19, "false"},       {22, "false"},
                             {23, "false"},    {24, "false"},     {33, "false"},       {34, "1"},
                             {37, "0.45"},     {38, "0.55"},      {41, "0"},           {42, "0"}};
    for (int i = 25; i <= 32; ++i) v[i] = "true";
    // Arguments 35 and 39 are the object's primary substance and equipment. The ids are the
    // fixture's single Cs and Eq, which belong to R, so only R is written with this flag.
    if (withSubstance) {
      v[35] = Q(Cs);
      v[39] = Q(Eq);
    }
    return Fill(ObjectsIU, "%VAR_FIELDS%", Literals(45, v));
  }
  // The vertex's own id goes last and z is fixed at 0: PointText(V2, R, V1, 10, 0) yields User, R,
  // V1, 10, 0, 0, V2. No argument names the calculation; the server has to find it through the
  // object. A first vertex passes an empty parent, which reads back as NULL.
  QString PointText(const QString& id, const QString& object, const QString& parent, double x, double y) {
    return Fill(PointsIU, "%VAR_FIELDS%",
                QStringLiteral("%1,%2,%3,%4,%5,0,%6").arg(Q(User), Q(object), Q(parent)).arg(x).arg(y).arg(Q(id)));
  }
  // Every situation belongs to R. The multiplier is the share of the equipment's mass that takes
  // part in the accident: 0.125 of 8000 kg gives the 1000 kg the start test expects.
  QString SituationText(const QString& id, const QString& code, double frequency, bool on, double multiplier) {
    return Fill(iasql::SituationsIU, "%s",
                Literals(27, {{1, Q(User)}, {2, Q(id)}, {3, Q(R)}, {4, Q(code)}, {5, Q("CompleteDestruction")},
                              {18, "true"}, {19, QString::number(frequency)}, {24, on ? "true" : "false"},
                              {25, QString::number(multiplier)}, {26, "NULL"}, {27, "0"}}));
  }
  // Names the fixture's Calc and Folder. A test that writes another calculation replaces the
  // quoted id in the finished text.
  QString CalcText(const QString& name) {
    return Fill(CalcsIU, "%CALC_FIELDS%",
                Literals(42, {{1, Q(User)}, {2, Q(Calc)}, {3, Q(name)}, {4, Q("")}, {5, Q(Folder)}, {8, "20"},
                              {9, "1.29"}, {10, "70"}, {13, "2"}, {14, "0.5"}, {21, "false"}, {26, Q("ул. Заводская, 1")},
                              {40, Q("нефтебазы")}, {42, "90"}}));
  }

  // The whole write of a calculation as the program's save sends it, one transaction:
  // R a reservoir with its substance, parameters, two situations on and one off; B a
  // building 50 m off with its fire risk; P a risk point 10 m off, inside B.
  QString SaveText(bool clearFirst) {
    const QString calcFilled = [&] {
      QString t = ClearD;
      return t.replace("%USER_ID%", User).replace("%CALC_ID%", Calc);
    }();
    // The whole save is one string with its own BEGIN and COMMIT. When a statement fails, the
    // server drops the rest of the string, COMMIT included, and the session stays in the failed
    // transaction until a ROLLBACK; tests that expect a failure send one.
    QStringList s{"BEGIN;"};
    // Stands inside the transaction, so a save that fails later also takes the clear back and the
    // earlier rows survive.
    if (clearFirst) s << calcFilled;
    // The order counts. The calculation's row comes first, and each object comes before its
    // vertices, since a vertex of an unknown object is refused with CALC_NOT_FOUND. The distances
    // are asked for once all vertices are written, because they are measured between first
    // vertices.
    s << CalcText("Нефтебаза O'Neil")
      << Fill(iasql::AcceptableProbabilityIU, "%s",
              Literals(14, {{1, Q(User)}, {2, Q(Calc)}, {3, Q(Ap)}, {4, Q("")}, {5, "0.02"}, {6, "0.01"}, {7, "0.01"},
                            {8, "0.01"}, {9, "0.01"}, {10, "0.01"}, {11, "0"}, {12, "0"}, {13, "0.01"}, {14, "0.01"}}))
      << ObjectText(R, "Резервуар", "Reservoir", "NULL", true)
      << Fill(iasql::CombustibleInstanceIU, "%s",
              Literals(39, {{1, Q(User)}, {2, Q(Cs)}, {3, Q(R)}, {5, "2::smallint"}, {6, Q("Бензин")}, {8, "750"},
                            {24, "1"}, {25, "false"}, {36, "false"}, {37, "true"}, {38, "true"}}))
      << Fill(iasql::CalcCsIU, "%s", QStringList{Q(User), Q(Link), Q(Calc), Q(Cs)}.join(','))
      << Fill(iasql::EquipmentIU, "%s",
              Literals(53, {{1, Q(User)}, {2, Q(Eq)}, {3, Q(R)}, {11, "8000"}, {20, "0.1"}, {21, "1.5"},
                            {24, "true"}, {39, "false"}, {52, "false"}, {53, "false"}}))
      << PointText(V1, R, "", 0, 0) << PointText(V2, R, V1, 10, 0) << SituationText(S1, "С1", 1e-5, true, 1)
      << SituationText(S2, "С2", 2e-5, true, 0.125) << SituationText(S3, "С3", 3e-5, false, 1)
      << ObjectText(B, "Цех", "Building", "40", false) << PointText(V3, B, "", 30, 40)
      << Fill(iasql::FireRiskIU, "$VALUES$",
              Literals(28, {{1, Q(User)}, {2, Q(Fr)}, {3, Q(B)}, {4, "true"}, {8, "2e-06"}, {9, "1"}, {10, "25"},
                            {20, Q("год")}})) +
             ";"  // the last of its object's text, which the program sends alone
      << ObjectText(P, "Точка", "MeasuringPoint", "NULL", false) << PointText(V4, P, "", 6, 8)
      << Fill(iasql::CalcImgsIU, "%s",
              QStringList{Q(User), Q(Img), Q(Calc), Q(Bin), "1", "2", "NULL", "300", "200", "0", "0", "0"}.join(','))
      << Fill(Fill(LegendU, "$VALUES$", Q("Легенда: <x/>")), "$CALC_ID$", Calc)
      << Fill(iasql::ObjectsDistancesU, "$VALUES$", QStringList{Q(User), Q("127.0.0.1"), Q(""), Q(Calc)}.join(','))
      << Fill(iasql::IncludingObjectsPartU, "$VALUES$",
              QStringList{Q(User), Q("127.0.0.1"), Q(Calc), "true", Q(B), Q(P)}.join(','))
      << Fill(iasql::PositionsIU, "%s",
              QStringList{Q(User), Q(Pos), Q(Calc), Q("Оператор"), Q(""), "8", "250", "NULL"}.join(','))
      << Fill(iasql::PositionObjectsIU, "%s", QStringList{Q(User), Q(PosObj), Q(P), Q(Pos), "60", "120"}.join(','))
      << Fill(iasql::CalcLiteratureIU, "%s", QStringList{Q(User), Q(Lit), Q(Calc), Q(NewId())}.join(','))
      << Fill(iasql::CalcActivitiesIU, "%s", QStringList{Q(User), Q(Act), Q(Calc), Q(NewId())}.join(','))
      << "COMMIT;";
    // Joined by line breaks only, so each text must bring its own semicolon or it would run into
    // the next one.
    return s.join(QLatin1Char('\n'));
  }
  void Save(bool clearFirst = false) {
    const std::string answer = Exec(SaveText(clearFirst));
    ASSERT_EQ(answer.rfind('!', 0), std::string::npos) << answer;
  }
  // Answers with the status reached, "3" when computed and "1" when the start is held, or with an
  // error text if refused.
  std::string Start() {
    return Exec(QStringLiteral("SELECT sh_computing_industrial_accident.fn_calcs_start_u('%1','%2','%3', 'CALC_START');")
                    .arg(User, QStringLiteral("127.0.0.1"), Calc));
  }
  // A calculation never started has no status, and that comes back as an empty string here, unlike
  // Column(), which would say "NULL".
  std::string Status(const QString& calc) { return Exec(StatusS + calc + "';"); }
  // Calc is read at each call, so a test that changes it gets the reads of the new calculation.
  QString Of(const QString& text) const { return iasql::FillID(text, Calc); }

  QString User, Other, Folder, Calc;
  // R owns Cs, Eq, the vertices V1 and V2 and the situations S1 to S3; B has V3 and Fr; P has V4
  // and is tied to Pos through PosObj. Link joins Cs to the calculation, and Img refers to the
  // picture data by Bin.
  QString R, B, P, Cs, Link, Eq, S1, S2, S3, V1, V2, V3, V4, Img, Bin, Fr, Pos, PosObj, Lit, Act, Ap;
  std::unique_ptr<kvtest::TClientSession> Session;
};

TEST_F(IndModelStandIn, ASaveReadsBackThroughEveryStatementOfTheProgram) {
  Save();
  ASSERT_EQ(Read(Fill(CalcRowS, "%CALC_ID%", Calc)).size(), 1u);
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", Calc), "name"), std::vector<std::string>{"Нефтебаза O'Neil"});
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", Calc), "id_parent"), std::vector<std::string>{Folder.toStdString()});
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", Calc), "id_user_owner"), std::vector<std::string>{User.toStdString()});
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", Calc), "address"), std::vector<std::string>{"ул. Заводская, 1"});
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", Calc), "encumber_class"), std::vector<std::string>{"2"});
  EXPECT_EQ(Status(Calc), "");  // never started
  // the client role reads the views, never a stored table
  EXPECT_EQ(Exec("SELECT count(*) FROM " + Ia + "tbl_objects_s").substr(0, 6), "!42501");
  // Writing the calculation also registers it as a file of type 7, the type the copy test passes
  // to the copy function.
  EXPECT_EQ(Owner("SELECT i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '" + Calc + "'"), "7");

  // every read of one calculation, the column that names its rows and what it holds
  const struct {
    // The whole column is compared in order, so a missing, extra or misplaced row fails as well as
    // a wrong value.
    QString text;
    const char* column;
    std::vector<std::string> values;
  } reads[] = {
      {ObjectsS.arg(Calc), "id", {P.toStdString(), B.toStdString(), R.toStdString()}},  // newest first
      {PointsS.arg(Calc), "id", {V1.toStdString(), V2.toStdString(), V3.toStdString(), V4.toStdString()}},
      {Of(iasql::CombustibleInstanceS), "density", {"750"}},
      {Of(iasql::CalcCsS), "id_cs", {Cs.toStdString()}},
      {Of(iasql::EquipmentS), "mass", {"8000"}},
      {Of(iasql::SituationsS), "type", {"CompleteDestruction", "CompleteDestruction", "CompleteDestruction"}},
      {Of(iasql::CalcImgsS), "id_bin", {Bin.toStdString()}},
      {Of(iasql::FireRiskS), "person_count", {"25"}},
      {Of(iasql::IncludingObjectsS), "id_object2", {P.toStdString()}},
      {Of(iasql::PositionsS), "shifts_per_year", {"250"}},
      {Of(iasql::PositionObjectsS), "id_position", {Pos.toStdString()}},
      {Of(iasql::CalcLiteratureS), "id", {Lit.toStdString()}},
      {Of(iasql::CalcActivitiesS), "id", {Act.toStdString()}},
      {Of(iasql::AcceptableProbabilityS), "prob_heat_wave", {"0.02"}},
      {Of(iasql::AcceptableProbabilityS), "id_object", {"NULL"}},
      {Fill(LegendS, "$CALC_ID$", Calc), "legend", {"Легенда: <x/>"}},
  };
  for (const auto& r : reads) EXPECT_EQ(Column(r.text, r.column), r.values) << r.text.toStdString();
  // a row written again replaces its values and keeps its place
  ASSERT_EQ(Exec(ObjectText(B, "Цех №2", "Building", "40", false)).rfind('!', 0), std::string::npos);
  EXPECT_EQ(Column(ObjectsS.arg(Calc), "name"), (std::vector<std::string>{"Точка", "Цех №2", "Резервуар"}));
  // a vertex chain keeps its parent; the first vertex has none
  EXPECT_EQ(Column(PointsS.arg(Calc), "id_parent"), (std::vector<std::string>{"NULL", V1.toStdString(), "NULL", "NULL"}));
  // the distances of first vertices, every pair
  std::map<std::pair<std::string, std::string>, double> dist;
  // Three separate reads put together by index, which holds as long as the view returns its rows
  // in the same order each time.
  const auto o1 = Column(Of(iasql::ObjectDistancesS), "id_object1");
  const auto o2 = Column(Of(iasql::ObjectDistancesS), "id_object2");
  const auto ds = Column(Of(iasql::ObjectDistancesS), "distance");
  // Three objects give 3 x 3 = 9 ordered pairs, each object with itself included. The check stops
  // the test before the loop could build a partial map.
  ASSERT_EQ(ds.size(), 9u);
  for (size_t i = 0; i < ds.size(); ++i) dist[{o1[i], o2[i]}] = std::stod(ds[i]);
  // B's first vertex is at (30, 40) and R's at (0, 0), so the distance is the root of 900 + 1600,
  // 50. P at (6, 8) gives 10 in the same way.
  EXPECT_DOUBLE_EQ((dist[{R.toStdString(), B.toStdString()}]), 50);
  EXPECT_DOUBLE_EQ((dist[{P.toStdString(), R.toStdString()}]), 10);
  EXPECT_DOUBLE_EQ((dist[{B.toStdString(), B.toStdString()}]), 0);
  // the six tables the developer's frame reads; only the situations have a column "type"
  EXPECT_EQ(Exec("SELECT count(*) FROM " + Ia + "tbl_objects_c o JOIN " + Ia + "tbl_situations_c s ON s.id_object = o.id "
                 "JOIN " + Ia + "tbl_equipment_c e ON e.id = o.id_primary_equipment JOIN " + Ia +
                 "tbl_combustible_instance_c c ON c.id = o.id_primary_combustible JOIN " + Ia +
                 "tbl_acceptable_probability_c a ON a.id_calc = o.id_calc JOIN " + Ia +
                 "tbl_calcs_c k ON k.id = o.id_calc WHERE o.id_calc = '" + Calc + "' AND type = 'CompleteDestruction'"),
            "3");
}

TEST_F(IndModelStandIn, AnotherUsersSessionReadsAndWritesNone) {
  Save();
  kvtest::TClientSession other(FParams);
  ASSERT_TRUE(other.Ok());
  other.ActAs(Other.toStdString(), true);
  // These are the texts the owner's session reads with, naming the same calculation, so only the
  // session's user can make the difference.
  const QString reads[] = {Fill(CalcRowS, "%CALC_ID%", Calc), ObjectsS.arg(Calc), PointsS.arg(Calc),
                           Of(iasql::CombustibleInstanceS), Of(iasql::CalcCsS), Of(iasql::EquipmentS),
                           Of(iasql::SituationsS), Of(iasql::CalcImgsS), Of(iasql::FireRiskS),
                           Of(iasql::IncludingObjectsS), Of(iasql::PositionsS), Of(iasql::PositionObjectsS),
                           Of(iasql::CalcLiteratureS), Of(iasql::CalcActivitiesS), Of(iasql::AcceptableProbabilityS),
                           Of(iasql::ObjectDistancesS), Fill(LegendS, "$CALC_ID$", Calc),
                           "SET var.id_calc='" + Calc + "'; SELECT * FROM " + Ia + "vw_kv_sys_damage_probability;",
                           "SELECT * FROM " + Ia + "tbl_objects_c WHERE id_calc = '" + Calc + "'",
                           "SELECT * FROM " + Ia + "tbl_situations_c WHERE id_calc = '" + Calc + "'"};
  // RowsOf also demands a successful result: the reads must answer with no rows, and a refusal
  // with an error would fail here.
  for (const QString& text : reads) EXPECT_TRUE(RowsOf(other.Conn(), text).empty()) << text.toStdString();
  // his writes into the calculation are refused and change nothing
  const QString u = "'" + Other + "'";
  // Each write carries the other user's own id, matching his session, so the refusal has to come
  // from whose calculation it is and not from a mismatch between session and argument.
  const QString writes[] = {
      ObjectText(NewId(), "Чужой", "Building", "NULL", false).replace("'" + User + "'", u),
      Fill(ClearD, "%USER_ID%", Other).replace("%CALC_ID%", Calc),
      Fill(iasql::PositionsIU, "%s", QStringList{u, Q(NewId()), Q(Calc), Q("Чужая"), Q(""), "8", "1", "NULL"}.join(',')),
      "SELECT sh_computing_industrial_accident.fn_calcs_start_u(" + u + ",'127.0.0.1','" + Calc + "', 'CALC_START');"};
  // Looks for the name of the refusal and not just for an error, so a malformed text can't pass as
  // a denied one.
  for (const QString& text : writes)
    EXPECT_NE(other.Exec(text.toStdString()).find("CALC_CHANGE_DENIED"), std::string::npos) << text.toStdString();
  // The answer is left unchecked because this is a plain UPDATE and not a call that reports a
  // refusal; what counts is that the owner still reads his legend in the next line.
  other.Exec(Fill(Fill(LegendU, "$VALUES$", Q("чужая")), "$CALC_ID$", Calc).toStdString());
  EXPECT_EQ(Column(Fill(LegendS, "$CALC_ID$", Calc), "legend"), std::vector<std::string>{"Легенда: <x/>"});
  EXPECT_EQ(StoredCount("tbl_objects_s", Calc), "3");
  EXPECT_EQ(StoredCount("tbl_positions_s", Calc), "1");
  EXPECT_EQ(Status(Calc), "");
}

TEST_F(IndModelStandIn, TheClearDeletesEveryDependentRowAndASecondSaveWritesThemOnce) {
  Save();
  // ClearD itself is constant; Fill works on a copy, and the second replace changes that
  // temporary. The function answers with the id of the calculation it cleared.
  const std::string cleared = Exec(Fill(ClearD, "%USER_ID%", User).replace("%CALC_ID%", Calc));
  EXPECT_EQ(cleared, Calc.toStdString());
  // The calculation's own row must survive the clear, hence 1 for its table and 0 for the rest.
  for (const char* table : StoredTables)
    EXPECT_EQ(StoredCount(table, Calc), std::string(table) == "tbl_calcs_s" ? "1" : "0") << table;
  // a save after the clear writes each row once, under the program's ids
  Save(true);
  // The first save after the clear found empty tables; this one finds full ones, so the counts
  // below hold only if its own clear removes the earlier rows.
  Save(true);
  EXPECT_EQ(StoredCount("tbl_objects_s", Calc), "3");
  EXPECT_EQ(StoredCount("tbl_object_points_s", Calc), "4");
  EXPECT_EQ(StoredCount("tbl_situations_s", Calc), "3");
  EXPECT_EQ(StoredCount("tbl_object_distances_s", Calc), "9");
  EXPECT_EQ(Column(ObjectsS.arg(Calc), "id"), (std::vector<std::string>{P.toStdString(), B.toStdString(), R.toStdString()}));
  // a failing row rolls the whole save back: the rows stay as they were
  QString broken = SaveText(true);
  // PointText is called again with the same arguments to get the exact text to look for; if
  // SaveText wrote V2 differently, nothing would be replaced and the save would succeed. The new
  // vertex names an object that doesn't exist, and it comes after the clear and R's row, so both
  // have to be undone.
  broken.replace(PointText(V2, R, V1, 10, 0), PointText(V2, NewId(), V1, 10, 0));
  EXPECT_NE(Exec(broken).find("CALC_NOT_FOUND"), std::string::npos);
  // The COMMIT at the end of the failed string was never reached, so the session is still in the
  // broken transaction and would refuse further statements.
  Exec("ROLLBACK");
  EXPECT_EQ(StoredCount("tbl_object_points_s", Calc), "4");
  EXPECT_EQ(StoredCount("tbl_objects_s", Calc), "3");
}

TEST_F(IndModelStandIn, AStartComputesRisksRadiiAndProbabilitiesByThePlainFormula) {
  Save();
  EXPECT_EQ(Start(), "3");
  EXPECT_EQ(Status(Calc), "3");
  EXPECT_EQ(Owner("SELECT time_change_res IS NOT NULL FROM sh_computing.tbl_kv_files WHERE id = '" + Calc + "'"), "t");
  // radii k·∛m: S1 8000 kg (∛ = 20), S2 an eighth of it (∛ = 10); S3 is off
  const auto heat = Column(Of(iasql::SituationsS), "safe_radius_heat_wave");
  const auto codes = Column(Of(iasql::SituationsS), "code");
  const auto mass = Column(Of(iasql::SituationsS), "accident_mass");
  // The radii and masses are picked by index below, which is valid only if the situations come in
  // this order.
  ASSERT_EQ(codes, (std::vector<std::string>{"С1", "С2", "С3"}));
  // The factor for the heat wave is 3: 3 x 20 = 60 for S1 and 3 x 10 = 30 for S2.
  EXPECT_NEAR(std::stod(heat[0]), 60, 1e-9);
  EXPECT_NEAR(std::stod(heat[1]), 30, 1e-9);
  EXPECT_EQ(heat[2], "NULL");
  EXPECT_NEAR(std::stod(mass[1]), 1000, 1e-9);

  // a row per (building or risk point, situation on), situations interleaved in row order
  const QString copy = QString(iasql::DamageProbabilityCopy).replace("$NAMES$", ProbNames).replace("$CALC_ID$", Calc);
  // Turns the COPY into a readable query: keeps the SET in front of it and takes what stands
  // between the first opening and the last closing bracket. The text must therefore have no other
  // brackets outside the inner SELECT.
  const QString asSelect = copy.left(copy.indexOf("COPY")) +
                           copy.mid(copy.indexOf("(") + 1, copy.lastIndexOf(")") - copy.indexOf("(") - 1);
  const Rows probs = Read(asSelect);
  // Two objects, B and P, times the two situations that are on. R gets no row and neither does S3.
  ASSERT_EQ(probs.size(), 4u);
  const std::pair<QString, QString> order[] = {{B, S1}, {B, S2}, {P, S1}, {P, S2}};
  // Parallel to order, one entry per row. The distances are those between first vertices and the
  // radii the ones checked above.
  const double distance[] = {50, 50, 10, 10}, frequency[] = {1e-5, 2e-5, 1e-5, 2e-5}, radius[] = {60, 30, 60, 30};
  for (size_t i = 0; i < probs.size(); ++i) {
    EXPECT_EQ(probs[i][0], order[i].first.toStdString()) << i;
    EXPECT_EQ(probs[i][1], order[i].second.toStdString()) << i;
    EXPECT_EQ(probs[i][2], "NULL");  // the cascade ones are left to the real method
    // The expected value is frequency x exp(-distance / radius). For B and S1 that is 1e-5 x
    // exp(-50/60), about 4.35e-6. The ratio is compared because the values are tiny, and 1e-6 is
    // as close as a 4-byte float allows.
    EXPECT_NEAR(std::stod(probs[i][12]) / (frequency[i] * std::exp(-distance[i] / radius[i])), 1, 1e-6) << i;
  }
  // the COPY the program sends answers as it stands, in 4-byte floats
  PGresult* res = PQexec(Session->Conn(), copy.toUtf8().constData());
  // PQexec returns as soon as the copy begins, and the connection stays in copy mode until the
  // data are read to the end.
  EXPECT_EQ(PQresultStatus(res), PGRES_COPY_OUT) << PQresultErrorMessage(res);
  PQclear(res);
  int messages = 0;
  // With 0 as last argument the call waits for each message and returns its length, -1 at the end
  // or -2 on an error, either of which ends the loop. libpq allocates each buffer, so it is freed
  // on every pass.
  for (char* buffer = nullptr; PQgetCopyData(Session->Conn(), &buffer, 0) > 0; ++messages) PQfreemem(buffer);
  while ((res = PQgetResult(Session->Conn()))) PQclear(res);
  // The header of the binary format travels in the same message as the first row, so it adds none
  // to the count.
  EXPECT_EQ(messages, 5);  // four rows and the trailer
  EXPECT_EQ(Exec("SELECT format_type(atttypid, NULL) FROM pg_attribute WHERE attrelid = '" + Ia +
                 "vw_kv_sys_damage_probability'::regclass AND attname = 'prob_heat_wave'"),
            "real");

  // risks: a risk point's is the sum of its rows; the calculation's the largest; the
  // position's the share of the year its staff spend at the point
  const auto ids = Column(ObjectsS.arg(Calc), "id");
  const auto risks = Column(ObjectsS.arg(Calc), "accident_risk_value");
  std::map<std::string, std::string> risk;
  for (size_t i = 0; i < ids.size(); ++i) risk[ids[i]] = risks[i];
  // std::stod throws on "NULL", so a missing risk has to stop the test here.
  ASSERT_NE(risk[P.toStdString()], "NULL");
  const double pointRisk = std::stod(risk[P.toStdString()]);
  // P is 10 m off and B 50 m, with the same situations: the sums are about 2.28e-5 and 8.1e-6.
  EXPECT_GT(pointRisk, std::stod(risk[B.toStdString()]));
  EXPECT_EQ(risk[R.toStdString()], "NULL");
  EXPECT_NEAR(std::stod(Column(Fill(CalcRowS, "%CALC_ID%", Calc), "individual_risk")[0]) / pointRisk, 1, 1e-12);
  // 60 minutes in each of 250 shifts plus 120 more make 15120 of the 525600 minutes in a year of
  // 365 days, about 2.9 percent of the point's risk.
  EXPECT_NEAR(std::stod(Column(Of(iasql::PositionsS), "probability")[0]) / (pointRisk * (60 * 250 + 120) / 525600.0), 1,
              1e-9);
  // Index 1 is B, as the objects come newest first: P, B, R.
  EXPECT_EQ(Column(ObjectsS.arg(Calc), "fire_risk_value")[1], "2e-06");  // B's own fire risk
  // a computed calculation is not saved or started again
  EXPECT_NE(Exec(SaveText(true)).find("CALC_CHANGE_DENIED"), std::string::npos);
  // The refused save left its transaction open and failed; without this the next start would be
  // turned down for that reason and not with CALC_ALREADY_STARTED.
  Exec("ROLLBACK");
  EXPECT_NE(Start().find("CALC_ALREADY_STARTED"), std::string::npos);
}

// "Индивидуальный риск в селитебной зоне" is the risk of the residential areas drawn: 0
// without one, the largest area's risk with one; the object's individual risk stays the
// largest of the risk points and buildings, however close an area lies.
TEST_F(IndModelStandIn, TheResidentialRiskIsTheResidentialAreasOnly) {
  for (const bool withArea : {false, true}) {
    SCOPED_TRACE(withArea ? "an area 5 m off the reservoir" : "no area");
    // A computed calculation refuses another save, so each pass needs its own. The object ids stay
    // the same in both passes, and TearDown finds both calculations by user.
    Calc = NewId();
    Save();
    const QString area = NewId();
    if (withArea) {
      // Added in a transaction of its own after the save and before the start, so that the
      // computation sees it. Its vertex (3, 4) lies 5 m from R's first one.
      const std::string answer =
          Exec(QStringList{"BEGIN;", ObjectText(area, "Посёлок", "ResidentialArea", "300", false),
                           PointText(NewId(), area, "", 3, 4), "COMMIT;"}
                   .join('\n'));
      ASSERT_EQ(answer.rfind('!', 0), std::string::npos) << answer;
    }
    ASSERT_EQ(Start(), "3");
    const auto ids = Column(ObjectsS.arg(Calc), "id");
    const auto risks = Column(ObjectsS.arg(Calc), "accident_risk_value");
    std::map<std::string, std::string> risk;
    for (size_t i = 0; i < ids.size(); ++i) risk[ids[i]] = risks[i];
    // std::stod throws on "NULL", so the residential risk without an area has to be a stored 0 and
    // not an empty value.
    const auto row = [&](const char* name) { return std::stod(Column(Fill(CalcRowS, "%CALC_ID%", Calc), name)[0]); };
    ASSERT_NE(risk[P.toStdString()], "NULL");
    // With the area drawn this is the telling check: the area's risk is higher than P's, so the
    // ratio would leave 1 if areas counted towards the individual risk.
    EXPECT_NEAR(row("individual_risk") / std::stod(risk[P.toStdString()]), 1, 1e-12);
    if (!withArea) {
      EXPECT_EQ(row("residential_individual_risk"), 0);
      continue;
    }
    ASSERT_NE(risk[area.toStdString()], "NULL");
    const double areaRisk = std::stod(risk[area.toStdString()]);
    // At 5 m the plain formula gives about 2.61e-5 against 2.28e-5 for P at 10 m. Were the area
    // not the riskier one, the check of the individual risk above would prove nothing.
    EXPECT_GT(areaRisk, std::stod(risk[P.toStdString()]));
    EXPECT_NEAR(row("residential_individual_risk") / areaRisk, 1, 1e-12);
  }
}

TEST_F(IndModelStandIn, AHeldStartStaysQueuedAndTheTestStepMovesItsStatus) {
  Save();
  // The row must be there before the start, which then leaves the calculation at status 1 and
  // writes no probabilities.
  Owner("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + Calc + "')");
  EXPECT_EQ(Start(), "1");
  EXPECT_EQ(Status(Calc), "1");
  EXPECT_EQ(StoredCount("tbl_damage_probability_s", Calc), "0");
  // coalesce turns a stamp not yet set into an empty string, so it can be compared like the later
  // ones.
  const std::string resStamp = "SELECT coalesce(time_change_res::text, '') FROM sh_computing.tbl_kv_files WHERE id = '" +
                               Calc.toStdString() + "'";
  std::string before = Scalar(resStamp);
  // Each pair is a status and whether setting it must move the result stamp: 3 and 5 do, while 7,
  // 4 and 6 leave it alone. 4 and 6 come after the stamp has been set, so they also show that it
  // isn't cleared.
  for (const auto& [status, movesResults] : {std::pair{7, false}, {3, true}, {5, true}, {4, false}, {6, false}}) {
    Owner(QStringLiteral("SELECT sh_computing.fn_kv_calc_set_status('%1', %2)").arg(Calc).arg(status));
    EXPECT_EQ(Status(Calc), std::to_string(status));
    const std::string after = Scalar(resStamp);
    EXPECT_EQ(after != before, movesResults) << status;
    // Carried over so that each status is judged against the stamp left by the one before it.
    before = after;
  }
}

TEST_F(IndModelStandIn, ACopyKeepsTheInputsUnderTheSameIdsWithoutResults) {
  Save();
  ASSERT_EQ(Start(), "3");
  const QString copy = QString::fromStdString(
      Exec("SELECT sh_computing.fnw_files_copy('" + User + "', '127.0.0.1', '" + Calc + "', 7, '" + Folder + "', 'Копия')"));
  // An id has 36 characters; anything else is an error text, which the message then shows.
  ASSERT_EQ(copy.size(), 36) << copy.toStdString();
  // Every table must hold as many rows for the copy as for the source, apart from the damage
  // probabilities, which are results and start at none.
  for (const char* table : StoredTables) {
    const std::string n = StoredCount(table, copy);
    if (std::string(table) == "tbl_damage_probability_s") EXPECT_EQ(n, "0");
    else EXPECT_EQ(n, StoredCount(table, Calc)) << table;
  }
  EXPECT_EQ(Status(copy), "");
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", copy), "individual_risk"), std::vector<std::string>{"NULL"});
  EXPECT_EQ(Column(Fill(CalcRowS, "%CALC_ID%", copy), "address"), std::vector<std::string>{"ул. Заводская, 1"});
  // Both calculations now hold objects with the same ids, so an object id alone no longer tells
  // whose row it is; it takes id_calc as well.
  EXPECT_EQ(Column(ObjectsS.arg(copy), "id"), (std::vector<std::string>{P.toStdString(), B.toStdString(), R.toStdString()}));
  EXPECT_EQ(Column(ObjectsS.arg(copy), "accident_risk_value"), (std::vector<std::string>{"NULL", "NULL", "NULL"}));
  EXPECT_EQ(Column(iasql::FillID(iasql::SituationsS, copy), "safe_radius_heat_wave"),
            (std::vector<std::string>{"NULL", "NULL", "NULL"}));
  EXPECT_EQ(Column(iasql::FillID(iasql::PositionsS, copy), "probability"), std::vector<std::string>{"NULL"});
  EXPECT_EQ(Column(iasql::FillID(iasql::CombustibleInstanceS, copy), "density"), std::vector<std::string>{"750"});

  // a save of the copy names the source's object ids: its rows land in the copy
  const QString calcRow = CalcText("Копия").replace("'" + Calc + "'", "'" + copy + "'");
  const QString moved = NewId();
  // The calculation's row has to go first: it alone names the copy, as the vertex's text gives
  // just the object R, which exists in both calculations.
  ASSERT_EQ(Exec("BEGIN;\n" + calcRow + "\n" + PointText(moved, R, V2, 20, 0) + "\nCOMMIT;").rfind('!', 0),
            std::string::npos);
  EXPECT_EQ(Owner("SELECT id_calc FROM " + Ia + "tbl_object_points_s WHERE id = '" + moved + "'"), copy.toStdString());
  // The source keeps its four vertices, so the new one was not added there too.
  EXPECT_EQ(StoredCount("tbl_object_points_s", Calc), "4");
}

TEST_F(IndModelStandIn, DeletingTheCalculationLeavesNoModelRow) {
  Save();
  ASSERT_EQ(Exec("SELECT sh_computing.fn_files_d('" + User + "', '127.0.0.1', 'FF_FILES', '" + Calc + "')"),
            Calc.toStdString());
  // Here the calculation's own row must go as well, unlike after the clear, so all tables expect
  // 0.
  for (const char* table : StoredTables) EXPECT_EQ(StoredCount(table, Calc), "0") << table;
}

}  // namespace indmodel_standin_server_test
