// The rescue model against the stand-in, as the program's client role: what a save
// sends, what a load reads back (people, results, a stored loop), that the host's
// pre-save call keeps deleted items deleted, and that only users who may read the
// calculation read its rows. Fixtures go through the schema's owner.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <string>
#include <unistd.h>

#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"
#include "support/kv_test_errors.h"

namespace etsmodel_server_test {

const QString Schema = QStringLiteral("sh_computing_ete_it");

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

QString Row(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

// Plots each with its people and staff and first path, then paths with their next path.
QStringList Rows(TkvEtsModel& model) {
  QStringList out;
  for (int i = 0; i < model.Plots()->GetCount(); ++i) {
    TkvEtsPlot* plot = model.Plots()->GetPlot(i);
    out << QStringLiteral("plot ") + Row(plot) + QStringLiteral(" first=") +
               (plot->GetPath() ? plot->GetPath()->GetID() : QString());
    for (TkvTable* table : {static_cast<TkvTable*>(plot->GetPeoples()), static_cast<TkvTable*>(plot->GetStaff())})
      for (int k = 0; k < table->GetCount(); ++k) out << QStringLiteral("  person ") + Row(table->GetItem(k));
  }
  for (int i = 0; i < model.Paths()->GetCount(); ++i) {
    TkvEtsPath* path = model.Paths()->GetPath(i);
    out << QStringLiteral("path ") + Row(path) + QStringLiteral(" next=") +
               (path->GetNextPath() ? path->GetNextPath()->GetID() : QString());
  }
  return out;
}

void SetPoints(TkvDBGItem* item, const std::vector<TPoint3>& points) {
  TkvPoints* own = item->GetPoints();
  own->SetCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) own->GetItem(static_cast<int>(i))->SetPoint(points[i]);
}

// Plot 1 with two non-mobile people and two staff, its chain a -> b (10 m horizontal,
// 6 m stair down); plot 2 with nobody and no path.
void Fill(TkvEtsModel& model) {
  auto* p1 = static_cast<TkvEtsPlot*>(model.Plots()->AddItem());
  auto* p2 = static_cast<TkvEtsPlot*>(model.Plots()->AddItem());
  p1->SetFloor(kvInt(-1));
  p1->SetTimeShifting(kvDouble(0.3));
  p1->SetLayerID(QStringLiteral("0b5b7a3e-6c1d-4f2a-9e8b-1a2b3c4d5e6f"));
  SetPoints(p1, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}});
  SetPoints(p2, {{10, 0, 3}, {12, 0, 3}, {12, 2, 3}, {10, 2.5, 3}});
  p1->GetPeoples()->AddItem();
  p1->GetPeoples()->AddItem()->SetName(QStringLiteral("О'Нил"));
  p1->GetStaff()->AddItem();
  p1->GetStaff()->AddItem();
  auto* a = static_cast<TkvEtsPath*>(model.Paths()->AddItem());
  auto* b = static_cast<TkvEtsPath*>(model.Paths()->AddItem());
  SetPoints(a, {{1, 1, 0}, {11, 1, 0}});
  SetPoints(b, {{11, 1, 0}, {11, 7, 0}});
  b->SetType(kvInt(etsPathStairDown));
  b->SetLadderHeight(kvDouble(3.3));
  b->SetSpeedWithPeople(kvDouble(20));
  b->SetSpeedWithoutPeople(kvDouble(80));
  p1->SetPath(a);
  a->SetNextPath(b);
}

// One user's program connection as the client role, bound as after his login, sending
// from the client address as the host's prelude does.
struct TUser {
  std::string Id;
  std::unique_ptr<TkvConnection> Connection;
};

class EtsModelServerTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (TUser* user : {&FOwner, &FReader, &FStranger}) {
      user->Id = NewId();
      user->Connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-rescue-%1").arg(getpid()));
      user->Connection->SetSessionUser(QString::fromStdString(user->Id),
                                       QString::fromStdString(kvtest::RecordSessionKey(user->Id)));
      Exec(*user, "SELECT set_config('var.oper_ip', '127.0.0.1', false);");
    }
    FCalc = NewId();
    ASSERT_EQ(Exec(FOwner, "SELECT sh_computing.fn_kv_calc_file_save('" + FOwner.Id + "', '127.0.0.1', '" + FCalc +
                               "', NULL, 'Спасение', 8);"),
              QString());
    Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + FCalc + "', '" +
           FReader.Id + "', false)");
  }
  void TearDown() override {
    for (TUser* user : {&FOwner, &FReader, &FStranger}) user->Connection.reset();
    if (FConn && !FOwner.Id.empty())
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner.Id + "'");
    kvtest::DbTest::TearDown();
  }

  // The statement on the user's connection; the server's message, "" when it ran.
  QString Exec(TUser& user, const std::string& sql) {
    QString error;
    TkvQuery q(nullptr, user.Connection.get());
    q.MapServerErrors = false;
    q.OnError = [&](QObject*, const QString& text) { error = text.isEmpty() ? QStringLiteral("?") : text; };
    q.ExecSQL(QString::fromStdString(sql));
    return error;
  }

  std::unique_ptr<TkvEtsModel> Model(TUser& user) {
    auto model = std::make_unique<TkvEtsModel>();
    model->SetSchemeName(Schema);
    model->SetConnection(user.Connection.get());
    model->SetCalcID(QString::fromStdString(FCalc));
    return model;
  }

  // The host's save: its pre-save call, then the model's rows.
  void HostSave(TkvEtsModel& model) {
    ASSERT_EQ(Exec(FOwner, "SELECT " + Schema.toStdString() + ".fn_kv_calc_before_iu('" + FCalc + "');"), QString());
    model.SaveToBase();
  }

  TUser FOwner, FReader, FStranger;
  std::string FCalc;
};

// A save sends the paths, the plots and then one text of four lines for the plot with two
// non-mobile people and two staff (the people first), and nothing to start, end or
// delete; a load gives back every row and link.
TEST_F(EtsModelServerTest, SaveAndLoadRoundTrip) {
  auto model = Model(FOwner);
  Fill(*model);
  kvtest::StatementLog log;
  model->SaveToBase();
  QStringList people;
  for (const QString& sql : log.Sql) {
    EXPECT_FALSE(sql.contains(QStringLiteral("BEGIN"), Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("COMMIT"), Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_FALSE(sql.contains(QStringLiteral("DELETE"), Qt::CaseInsensitive)) << sql.toStdString();
    if (sql.contains(QStringLiteral("_peoples_iu")) || sql.contains(QStringLiteral("fn_kv_staffs_iu")))
      people << sql;
  }
  ASSERT_EQ(people.size(), 1) << log.Sql.join(QLatin1Char('\n')).toStdString();
  QStringList kinds;
  for (const QString& line : people[0].split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    if (line.startsWith(QStringLiteral("SET ")))
      continue;
    kinds << (line.contains(QStringLiteral(".fn_kv_no_mobile_peoples_iu(")) ? QStringLiteral("people")
              : line.contains(QStringLiteral(".fn_kv_staffs_iu("))        ? QStringLiteral("staff")
                                                                           : line);
  }
  EXPECT_EQ(kinds, (QStringList{QStringLiteral("people"), QStringLiteral("people"), QStringLiteral("staff"),
                                QStringLiteral("staff")}));

  auto read = Model(FOwner);
  read->LoadFromBase(false);
  EXPECT_TRUE(read->Loaded());
  EXPECT_EQ(Rows(*read), Rows(*model));
  TkvEtsPlot* plot = read->Plots()->GetPlot(0);
  EXPECT_EQ(plot->GetPeoples()->GetItem(1)->GetName(), QStringLiteral("О'Нил"));
  EXPECT_NEAR(plot->GetMaxTripTime().Value(), 0.3 + 0.15 + 10.0 / 70 + 6.0 / 20 + 10.0 / 100 + 6.0 / 80, 1e-4);
}

// A model without people sends no people text.
TEST_F(EtsModelServerTest, NoPeopleNoPeopleText) {
  auto model = Model(FOwner);
  model->Plots()->AddItem();
  model->Paths()->AddItem();
  kvtest::StatementLog log;
  model->SaveToBase();
  for (const QString& sql : log.Sql) EXPECT_FALSE(sql.contains(QStringLiteral("peoples_iu"))) << sql.toStdString();
  EXPECT_FALSE(log.Sql.filter(QStringLiteral("fn_kv_plot_salvations_iu")).isEmpty());
}

// A person of a plot that is not stored fails the load naming the plot's id; the events
// ran before the error; the model is not loaded.
TEST_F(EtsModelServerTest, UnknownPeoplePlotFails) {
  auto model = Model(FOwner);
  Fill(*model);
  model->SaveToBase();
  const std::string lost = NewId();
  Scalar("INSERT INTO sh_computing_ete_it.tbl_kv_staffs (id_calc, id, name, id_plot_salvations, i_id, is_def_name) "
         "VALUES ('" + FCalc + "', '" + NewId() + "', 'П 9', '" + lost + "', 8, true)");
  auto read = Model(FOwner);
  QStringList events;
  read->OnBeginLoad = [&](TkvEtsModel*) { events << QStringLiteral("begin"); };
  read->OnEndLoad = [&](TkvEtsModel* m) { events << QStringLiteral("end %1").arg(m->Loaded()); };
  EXPECT_EQ(kvtest::ErrorOf([&] { read->LoadFromBase(false); }),
            QStringLiteral("TkvEtsModel.LoadFromBase: TkvEtsModel.LoadPeopleFromBase: Не удалось найти участок с id=") +
                QString::fromStdString(lost));
  EXPECT_EQ(events, (QStringList{QStringLiteral("begin"), QStringLiteral("end 0")}));
  EXPECT_FALSE(read->Loaded());
}

// The server's results: read only when asked, tied to their people, each plot's t_рсп the
// largest time of its people (4 decimals, halves to even).
TEST_F(EtsModelServerTest, ResultsGiveRescueTime) {
  auto model = Model(FOwner);
  Fill(*model);
  model->SaveToBase();
  TkvEtsPlot* p1 = model->Plots()->GetPlot(0);
  TkvEtsPath* a = model->Paths()->GetPath(0);
  const struct {
    TkvDBItem* Person;
    const char* T;
  } results[] = {
      {p1->GetPeoples()->GetItem(0), "1.25"},
      {p1->GetPeoples()->GetItem(1), "3.14159"},
      {p1->GetStaff()->GetItem(0), "2.00005"},
  };
  for (const auto& r : results)
    Scalar("INSERT INTO sh_computing_ete_it.tbl_kv_sys_salvation_people_results "
           "(id_calc, id_people, id_plot_salvations, id_track_salvation, t, t_pr) VALUES ('" +
           FCalc + "', '" + r.Person->GetID().toStdString() + "', '" + p1->GetID().toStdString() + "', '" +
           a->GetID().toStdString() + "', " + r.T + ", 0.5)");

  auto read = Model(FOwner);
  read->LoadFromBase(false);
  EXPECT_FALSE(read->WithResults());
  EXPECT_EQ(read->Results()->ResultCount(), 0);
  read->LoadFromBase(true);
  EXPECT_TRUE(read->WithResults());
  ASSERT_EQ(read->Results()->ResultCount(), 3);
  TkvEtsPlot* plot = read->Plots()->GetPlot(0);
  ASSERT_FALSE(plot->GetRescueTime().IsNull());
  EXPECT_DOUBLE_EQ(plot->GetRescueTime().Value(), 3.1416);
  EXPECT_TRUE(read->Plots()->GetPlot(1)->GetRescueTime().IsNull());
  auto* staff = static_cast<TkvEtsPeople*>(plot->GetStaff()->GetItem(0));
  ASSERT_TRUE(staff->MaxResult());
  EXPECT_DOUBLE_EQ(staff->MaxResult()->T.Value(), 2.0);
  EXPECT_EQ(staff->MaxResult()->Path, read->Paths()->GetPath(0));
}

// The host's save sends fn_kv_calc_before_iu first: a plot deleted in the program (with
// its people and its path) is gone after the next save and load.
TEST_F(EtsModelServerTest, DeletedPlotStaysGone) {
  auto model = Model(FOwner);
  Fill(*model);
  HostSave(*model);
  model->Plots()->DeleteItem(model->Plots()->GetPlot(0), false);
  model->Paths()->DeleteItem(model->Paths()->GetPath(1), false);
  HostSave(*model);
  auto read = Model(FOwner);
  read->LoadFromBase(false);
  EXPECT_EQ(Rows(*read), Rows(*model));
  EXPECT_EQ(read->Plots()->GetCount(), 1);
  EXPECT_EQ(read->Paths()->GetCount(), 1);
  for (const char* table : {"tbl_kv_no_mobile_peoples", "tbl_kv_staffs"})
    EXPECT_EQ(Scalar(std::string("SELECT count(*) FROM sh_computing_ete_it.") + table + " WHERE id_calc = '" + FCalc + "'"),
              "0")
        << table;
}

// A loop of paths stored on the server (a -> b -> a) loads with one link left unset, and
// the plot's calculation ends.
TEST_F(EtsModelServerTest, StoredLoopLoadsAndCalculates) {
  auto model = Model(FOwner);
  Fill(*model);
  model->SaveToBase();
  const std::string a = model->Paths()->GetPath(0)->GetID().toStdString();
  const std::string b = model->Paths()->GetPath(1)->GetID().toStdString();
  Scalar("UPDATE sh_computing_ete_it.tbl_kv_track_salvations SET id_track_salvation_to = '" + a +
         "' WHERE id_calc = '" + FCalc + "' AND id = '" + b + "'");
  auto read = Model(FOwner);
  EXPECT_EQ(kvtest::ErrorOf([&] { read->LoadFromBase(false); }), QStringLiteral("<no error>"));
  ASSERT_EQ(read->Paths()->GetCount(), 2);
  TkvEtsPath* ra = read->Paths()->GetPath(0);
  TkvEtsPath* rb = read->Paths()->GetPath(1);
  EXPECT_NE(ra->GetNextPath() == rb, rb->GetNextPath() == ra);
  read->Plots()->GetPlot(0)->Calculate();
  EXPECT_FALSE(read->Plots()->GetPlot(0)->GetPathLength().IsNull());
}

// Who reads: the owner and a user the calculation is shared with read the rows; anyone
// else reads an empty model without error and may not save into it.
TEST_F(EtsModelServerTest, OnlyReadersReadAndOnlyTheOwnerWrites) {
  auto model = Model(FOwner);
  Fill(*model);
  model->SaveToBase();
  const QStringList stored = Rows(*model);
  auto shared = Model(FReader);
  shared->LoadFromBase(true);
  EXPECT_EQ(Rows(*shared), stored);
  auto stranger = Model(FStranger);
  stranger->LoadFromBase(true);
  EXPECT_TRUE(stranger->IsEmpty());
  EXPECT_TRUE(stranger->Loaded());

  for (TUser* user : {&FReader, &FStranger}) {
    auto writer = Model(*user);
    Fill(*writer);
    const QString error = kvtest::ErrorOf([&] { writer->SaveToBase(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("TkvEtsModel.SaveToBase: "))) << error.toStdString();
  }
  auto again = Model(FOwner);
  again->LoadFromBase(false);
  EXPECT_EQ(Rows(*again), stored);
}

}  // namespace etsmodel_server_test
