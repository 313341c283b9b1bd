// Results, start, status, report orders and export of the individual-flow calculation:
// the person look-ups and the export's reasons on their own, then against the stand-in as
// the client role — results the server stored read onto plots and persons, a start held
// and released and reloaded with its results, orders read, added and deleted, exports
// into and out of the network models, and a copy in the file tree.

#include "models/evacuation/eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

#include "calc/kv_calcthread.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "models/legacy/kv_test_pg_db.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace eteitresults_server_test {

// Expected word for word in two places: from the look-up called directly, and from a whole load
// that meets a result whose person number is not listed.
const QString kPersonNotFound = QStringLiteral("Нарушение целостности данных расчёта. Человек не найден.");

using eteit_chain::TModelPtr;

// A model that keeps the id an export announces.
class TExportModel : public TkvEteItModel {
public:
  // The cast to TCalcNotifyData is made only under cnIDChanged, since the type behind data depends
  // on the code. The text is copied before the base class runs, and every code is still passed on,
  // so the model behaves as it would without this override.
  void Notify(int code, void* data) override {
    if (code == cnIDChanged) NewID = static_cast<TCalcNotifyData*>(data)->Text;
    TkvEteItModel::Notify(code, data);
  }
  QString NewID;
};

// The tests lean on the shape of this chain: three plots linked 1 to 2 to 3, two persons on the
// first plot and three on the second. The name given here comes back in the name of an exported
// calculation.
void FillChain(TkvEteItModel* model) { eteit_chain::FillChain(model, QStringLiteral("Кинозал")); }

// ---- without a server -------------------------------------------------------------------

TEST(EteItResults, PersonsAreFoundByNumberPositionFirst) {
  TkvEteItModel model;
  FillChain(&model);
  T_kv_PeopleTable* people = model.Plots->GetEteItPlot(0)->GetPeople();
  // The chain puts two persons on the first plot, so one more is added to get a list of three,
  // enough to tell a hit at the position from a hit by search.
  auto* extra = static_cast<T_kv_People*>(people->AddItem(false));
  T_kv_PeopleList list = {people->GetPeople(0), people->GetPeople(1), extra};
  struct TCase {
    const char* Name;
    int Numbers[3];
    int64_t Wanted;
    int Found;  // index into the list; -1: the integrity error
  };
  // The wanted number is first tried as an index. In {5, 3, 9} the number 3 lies past the last
  // index 2, so the search finds it at index 1. In {7, 0, 1} index 0 exists but holds 7, so the
  // search goes on and finds 0 at index 1. In {4, 4, 2} the earlier of the two equal numbers wins.
  // A negative number must end in the integrity error and not be used as an index.
  const TCase cases[] = {
      {"at its position", {0, 1, 2}, 1, 1},
      {"elsewhere: searched", {5, 3, 9}, 3, 1},
      {"the position holds another number", {7, 0, 1}, 0, 1},
      {"the first of two", {4, 4, 2}, 4, 0},
      {"none", {0, 1, 2}, 3, -1},
      {"negative", {0, 1, 2}, -1, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The same three persons serve all the cases; each case overwrites all three numbers, so
    // nothing is carried over from the one before.
    for (int i = 0; i < 3; ++i) list[size_t(i)]->i_id = kvInt(c.Numbers[i]);
    if (c.Found < 0) {
      try {
        TkvEteItModel::FindPersonByIndex(list, c.Wanted);
        ADD_FAILURE() << "found";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), kPersonNotFound);
      }
    } else {
      EXPECT_EQ(TkvEteItModel::FindPersonByIndex(list, c.Wanted), list[size_t(c.Found)]);
    }
  }
  // The look-up by id answers an unknown id with null, where the look-up by number throws. The
  // comparison is exact: the same id in upper case is not found.
  EXPECT_EQ(TkvEteItModel::FindPersonByID(list, extra->GetID()), extra);
  EXPECT_EQ(TkvEteItModel::FindPersonByID(list, extra->GetID().toUpper()), nullptr);
}

TEST(EteItResults, ExportReasonsComparePersonsOfOnePlotOnly) {
  const QString split = QStringLiteral("В расчёте присутствует разделение потоков.");
  const QString groups = QStringLiteral("В расчёте имеются люди с различной группой мобильности.");
  const QString projections = QStringLiteral("В расчёте имеются люди с различной площадью проекции.");
  struct TCase {
    const char* Name;
    std::vector<int> FirstGroups;  // persons of plot 1 (0: the plot's own)
    std::vector<int> ThirdGroups;  // persons of plot 3
    double FirstProjection;        // of plot 1's first person only (0: none)
    bool Split;                    // plot 1 also leads to plot 3
    QString Reasons;
  };
  // In the first case the groups differ between plots 1 and 3 but not within either, which is no
  // obstacle. In {1, 1, 2} the odd one stands last, so comparing just the first two persons would
  // miss it. The last case fixes the order of the reasons, split, groups, projections, with a line
  // break between them and none at the end.
  const TCase cases[] = {
      {"one group per plot", {2, 2}, {1, 1}, 0, false, QString()},
      {"groups 1, 1, 2", {1, 1, 2}, {}, 0, false, groups},
      {"a first person of another area", {0, 0}, {}, 0.3, false, projections},
      {"a split flow", {0}, {}, 0, true, split},
      {"all three", {1, 2}, {}, 0.3, true, split + QStringLiteral("\r\n") + groups + QStringLiteral("\r\n") + projections},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvEteItModel model;
    FillChain(&model);
    T_kv_EteItPlot* first = model.Plots->GetEteItPlot(0);
    T_kv_EteItPlot* third = model.Plots->GetEteItPlot(2);
    // The chain's own two persons go first, so that the number and the groups on this plot are
    // exactly those of the case.
    first->GetPeople()->Clear();
    for (int group : c.FirstGroups) {
      auto* person = static_cast<T_kv_People*>(first->GetPeople()->AddItem(false));
      // Zero leaves the person with the group that AddItem gave it.
      if (group) person->id_mobility_group = kvInt(group);
    }
    // Set before the persons are added, and only when the case has some for this plot; with an
    // empty list the plot stays as the chain made it.
    third->set_peoples_manually = !c.ThirdGroups.empty();
    for (int group : c.ThirdGroups)
      static_cast<T_kv_People*>(third->GetPeople()->AddItem(false))->id_mobility_group = kvInt(group);
    // Only the first person gets the new area. The cases that use it have two persons on the plot,
    // so the second keeps its own area and the two differ.
    if (c.FirstProjection > 0) first->GetPeople()->GetPeople(0)->people_projection = kvDouble(c.FirstProjection);
    // The chain already leads from the first plot to the second, so this link is a second way out
    // of the same plot, which is what counts as a split.
    if (c.Split) first->LinkTo(third, false, 0);
    // Starts with text in it, so that a check which finds no obstacle must also empty the string;
    // leaving it untouched would fail the comparison below.
    QString reasons = QStringLiteral("left over");
    EXPECT_EQ(model.CanExport(reasons), c.Reasons.isEmpty());
    EXPECT_EQ(reasons, c.Reasons);
    if (c.Reasons.isEmpty()) continue;
    // the copy is refused before anything is sent
    try {
      // The export runs the same check itself and throws with the reasons after a fixed heading,
      // so a caller that did not ask CanExport first is refused too. This model has no connection
      // set.
      model.ExportToNetworkModel(false);
      ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Нельзя экспортировать расчёт:\r\n") + c.Reasons);
    }
  }
}

// ---- against the stand-in ---------------------------------------------------------------

class EteItResultsServer : public kvtest::LegacyDbTest {
protected:
  static void SetUpTestSuite() { KvgRegisterEngineClasses(); }

  // Prepares the database through the base class, then the application's user and access service,
  // and last the connection that the models use.
  void SetUp() override {
    kvtest::LegacyDbTest::SetUp();
    // A skip or a fatal failure in the base set-up returns only from that function, so it has to
    // be asked for here before FDb and id_user are used.
    if (IsSkipped() || HasFatalFailure()) return;
    kvtest::BindLegacyDb(FDb.get(), id_user);
    FUser = id_user.toStdString();
    // A new id for each test, in the form without braces that is also put into the SQL texts. No
    // row has this id until a test saves one.
    FCalc = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    KvApplication()->SetUserId(id_user);
    // A service is installed only if the application has none. FAccess then doubles as the mark
    // that it is ours to remove: TearDown leaves a service found here in place.
    if (!KvApplication()->UserAccess()) {
      FAccess = std::make_unique<TkvUserAccess>(nullptr);
      KvApplication()->SetUserAccessService(FAccess.get());
    }
    // The process id in the name keeps test processes running at the same time apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-eteitresults-%1").arg(getpid()));
    FConnection->SetSessionUser(id_user, QString::fromStdString(kvtest::RecordSessionKey(FUser)));
  }
  // The order matters. Calculation threads must have ended before their models are destroyed, and
  // the models go before the connection they hold a plain pointer to. The rows are deleted while
  // the base class still has its own connection, so its TearDown comes last.
  void TearDown() override {
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    FModels.clear();
    FConnection.reset();
    if (KvApplicationIfExists()) {
      // The application holds a plain pointer to the service, which is destroyed with the fixture,
      // so it is taken back here first.
      if (FAccess) KvApplication()->SetUserAccessService(nullptr);
      KvApplication()->SetUserId(QString());
    }
    // Reports and floors are found through the user's rows in tbl_kv_files, so those rows go last;
    // deleted first, they would leave the other two statements nothing to match. Choosing by user
    // rather than by FCalc also catches the copies, folders and exported calculations, which have
    // ids of their own. FUser is empty when the set-up stopped early.
    if (FConn && !FUser.empty()) {
      Scalar("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM "
             "sh_systems.tbl_files_report_options_s r JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file "
             "WHERE f.id_user = '" + FUser + "')");
      Scalar("DELETE FROM sh_computing_ete_it.tbl_kv_floors_c WHERE id_calc IN (SELECT id FROM "
             "sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    }
    kvtest::LegacyDbTest::TearDown();
  }

  // Makes a model bound to an id and to both connections, without reading or writing anything.
  // FModels owns it, so the returned pointer stays good until TearDown, and several models of the
  // same id can live side by side, such as the saved one and its reloads.
  template <class M = TkvEteItModel>
  M* NewModel(const std::string& id) {
    auto* model = new M();
    FModels.emplace_back(model);
    model->SetID(QString::fromStdString(id));
    model->SetConnection(FConnection.get());
    model->LegacyDB = FDb.get();
    return model;
  }
  // The chain saved as a new calculation, as the framework saves it.
  template <class M = TkvEteItModel>
  M* Saved() {
    // PrepareSave comes before SaveData, and the mark of a new calculation is dropped only once
    // the save has gone through; an exception leaves it set.
    M* model = NewModel<M>(FCalc);
    FillChain(model);
    model->PrepareSave();
    TkvQuery query(nullptr, model->Connection());
    model->SaveData(&query);
    model->SetIsNew(false);
    return model;
  }
  // The load as the framework runs it, on this thread.
  TkvEteItModel* Load(const std::string& id) {
    // BeginLoad is matched by EndLoad on both ways out, with false when the read throws. The
    // exception is passed on for the test to look at, and the half-loaded model stays in FModels
    // until TearDown.
    TkvEteItModel* model = NewModel(id);
    model->BeginLoad();
    TkvQuery query(nullptr, model->Connection());
    try {
      model->LoadData(&query);
    } catch (...) {
      model->EndLoad(false);
      throw;
    }
    model->EndLoad(true);
    model->SetIsNew(false);
    return model;
  }
  // Uses EXPECT because ASSERT cannot return from a function with a result. Without an answer the
  // caller gets -1, which equals none of the statuses the tests compare with.
  int Status(TkvEteItModel* model) {
    TkvQuery query(nullptr, model->Connection());
    int status = -1;
    EXPECT_TRUE(model->QueryStatus(&query, status));
    return status;
  }
  // Sets the status through the server's own function, past the model, so a test can put a
  // calculation into a state without starting it.
  void SetStatus(int status) {
    Scalar("SELECT sh_computing.fn_kv_calc_set_status('" + FCalc + "', " + std::to_string(status) + ")");
  }
  std::string Boxes() const { return FBoxes.join(QStringLiteral(" | ")).toStdString(); }

  std::string FUser, FCalc;
  std::unique_ptr<TkvUserAccess> FAccess;
  std::unique_ptr<TkvConnection> FConnection;
  std::vector<TModelPtr> FModels;
};

// Results written straight into the server's tables: persons numbered 0, 5 and 7 (not
// their positions), results 3.5 and 7.25 of the first, a result on a plot the calculation
// does not have, a crowd on plot 2.
TEST_F(EteItResultsServer, StoredResultsAttachToPlotsAndPersonsInOrder) {
  TkvEteItModel* source = Saved();
  const std::string p[3] = {source->Plots->GetEteItPlot(0)->GetID().toStdString(),
                            source->Plots->GetEteItPlot(1)->GetID().toStdString(),
                            source->Plots->GetEteItPlot(2)->GetID().toStdString()};
  // The id of a person already stored on the first plot. The other two persons below get fresh ids
  // that the saved chain does not know, so the load meets both kinds.
  const std::string man = source->Plots->GetEteItPlot(0)->GetPeople()->GetPeople(1)->GetID().toStdString();
  const std::string other = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const std::string third = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  Scalar("INSERT INTO sh_computing_ete_it.tbl_sys_people (id_calc, id, i_id, name, x, id_plot_begin, id_plot_end, "
         "i_id_plot_begin, i_id_plot_end) VALUES "
         "('" + FCalc + "', '" + man + "', 0, 'Первый', 2, '" + p[0] + "', '" + p[2] + "', 0, 2), "
         "('" + FCalc + "', '" + other + "', 5, 'Второй', 1.5, '" + p[1] + "', '" + p[2] + "', 1, 2), "
         "('" + FCalc + "', '" + third + "', 7, 'Третий', 2.5, '" + p[1] + "', '" + p[2] + "', 1, 2)");
  // Plot numbers count from 0 here, so i_id_plot 1 is the plot named p[1]. Person 0 has exits 3.5
  // and 7.25, person 5 has 4 and, on the unknown plot 99, 8, and person 7 has 5. The second plot
  // thus gathers 7.25, 5 and 4, with lags 0.5, 2 and 0.
  Scalar("INSERT INTO sh_computing_ete_it.tbl_sys_people_results (id_calc, i_id_people, i_id_plot, "
         "res_transit_time, res_lag_time, res_exit_time) VALUES "
         "('" + FCalc + "', 0, 0, 1, 0, 3.5), ('" + FCalc + "', 0, 1, 2, 0.5, 7.25), "
         "('" + FCalc + "', 5, 1, 0.5, 0, 4), ('" + FCalc + "', 5, 99, 9, 0, 8), ('" + FCalc + "', 7, 1, 1, 2, 5)");
  Scalar("INSERT INTO sh_computing_ete_it.tbl_sys_died_crowd (id_calc, i_id_people, i_id_plot, t_died) VALUES ('" +
         FCalc + "', 7, 1, 2.5)");
  SetStatus(3);

  TkvEteItModel* read = Load(FCalc);
  ASSERT_TRUE(read->HasResults());
  ASSERT_EQ(read->People.size(), 3u);
  // larger exit times first: 8 (on no plot), 7.25, 5
  EXPECT_EQ(read->People[0]->GetID().toStdString(), other);
  EXPECT_EQ(read->People[1]->GetID().toStdString(), man);
  EXPECT_EQ(read->People[2]->GetID().toStdString(), third);
  T_kv_People* first = read->People[1];
  EXPECT_EQ(first->Outcome().MaxExitTime, kvDouble(7.25));
  EXPECT_EQ(first->Outcome().MaxLagTime, kvDouble(0.5));
  ASSERT_EQ(first->GetResults()->GetCount(), 2);
  // The records of one person are ordered by exit time as well, largest first, though 3.5 was
  // inserted before 7.25.
  EXPECT_EQ(first->GetResults()->GetResult(0)->res_exit_time, kvDouble(7.25));
  EXPECT_EQ(first->GetResults()->GetResult(1)->res_exit_time, kvDouble(3.5));
  EXPECT_EQ(first->Outcome().StartPlot, read->Plots->GetEteItPlot(0));
  EXPECT_EQ(first->Outcome().EndPlot, read->Plots->GetEteItPlot(2));
  // the person read its own row of the people view: plot 1 is individual
  EXPECT_TRUE(read->Plots->GetEteItPlot(0)->set_peoples_manually);
  // Two persons were stored on this plot; the server lists one, and that one replaces both.
  EXPECT_EQ(read->Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 1);
  EXPECT_EQ(read->Plots->GetEteItPlot(1)->GetPeople()->GetCount(), 2);
  // the server's places, though the first was where one person alone would stand
  EXPECT_EQ(read->People[0]->x, kvDouble(1.5));
  EXPECT_EQ(read->People[2]->x, kvDouble(2.5));

  // the record of the unknown plot stays with its person only
  T_kv_People* second = read->People[0];
  ASSERT_EQ(second->GetResults()->GetCount(), 2);
  T_kv_PeopleResult* stray = second->GetResults()->GetResult(0);
  EXPECT_EQ(stray->res_exit_time, kvDouble(8));
  EXPECT_EQ(stray->Plot, nullptr);
  EXPECT_EQ(stray->Person, second);
  EXPECT_EQ(second->Outcome().MaxExitTime, kvDouble(8));
  for (int i = 0; i < 3; ++i) {
    T_kv_EteItPlot* plot = read->Plots->GetEteItPlot(i);
    // A plot without results gives null and not an empty list, hence the test before the loop.
    if (T_kv_PeopleResultList* list = plot->FindResults()) {
      for (T_kv_PeopleResult* record : *list) EXPECT_NE(record, stray);
    }
    // 7.25 is the largest exit time on a known plot. Had the 8 of the unknown plot been counted on
    // any of the three, its maximum would exceed this.
    EXPECT_LE(plot->MaxExitTime.Value(), 7.25);
  }
  T_kv_PeopleResultList* middle = read->Plots->GetEteItPlot(1)->FindResults();
  ASSERT_NE(middle, nullptr);
  ASSERT_EQ(middle->size(), 3u);
  EXPECT_EQ((*middle)[0]->res_exit_time, kvDouble(7.25));
  EXPECT_EQ((*middle)[2]->res_exit_time, kvDouble(4));
  EXPECT_EQ(read->Plots->GetEteItPlot(1)->MaxExitTime, kvDouble(7.25));
  // The two maxima are taken separately: the exit time 7.25 comes from person 0, the lag 2 from
  // person 7.
  EXPECT_EQ(read->Plots->GetEteItPlot(1)->MaxLagTime, kvDouble(2));
  EXPECT_EQ(read->Plots->GetEteItPlot(2)->FindResults(), nullptr);

  ASSERT_NE(read->DiedPeople, nullptr);
  ASSERT_EQ(read->DiedPeople->size(), 1u);
  EXPECT_EQ((*read->DiedPeople)[0], read->People[2]);
  EXPECT_TRUE(read->Plots->GetEteItPlot(1)->HasCrowdVictims);
  EXPECT_FALSE(read->Plots->GetEteItPlot(0)->HasCrowdVictims);

  // without crowd rows the list is there and empty
  Scalar("DELETE FROM sh_computing_ete_it.tbl_sys_died_crowd WHERE id_calc = '" + FCalc + "'");
  TkvEteItModel* calm = Load(FCalc);
  // Null and empty mean different things here: null when no results were loaded, empty when they
  // were and nobody was caught in a crowd.
  ASSERT_NE(calm->DiedPeople, nullptr);
  EXPECT_TRUE(calm->DiedPeople->empty());

  // a result of a person the server did not list fails the load
  Scalar("INSERT INTO sh_computing_ete_it.tbl_sys_people_results (id_calc, i_id_people, i_id_plot, res_exit_time) "
         "VALUES ('" + FCalc + "', 6, 1, 1)");
  try {
    // The listed numbers are 0, 5 and 7. Number 6 is neither a valid index into three persons nor
    // found by the search, so the look-up throws and the load ends with its message.
    Load(FCalc);
    ADD_FAILURE() << "loaded";
  } catch (const std::exception& e) {
    EXPECT_EQ(ExceptionMessage(e), kPersonNotFound);
  }
  // the rows left unread went with it: the connection answers the next load
  Scalar("DELETE FROM sh_computing_ete_it.tbl_sys_people_results WHERE id_calc = '" + FCalc + "' AND i_id_people = 6");
  EXPECT_EQ(Load(FCalc)->People.size(), 3u);
}

// Started while held: queued, its results not shown; released: finished, and a reload has
// the server's persons in place of the stored ones, with their results and crowds.
TEST_F(EteItResultsServer, StartedHeldReleasedAndReloadedWithResults) {
  TkvEteItModel* model = Saved();
  EXPECT_EQ(Status(model), 0);
  // The hold has to be in place before the start, or the server would finish the calculation at
  // once and there would be no queued state to look at.
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + FCalc + "')");
  {
    // The log covers this block only, so the count below is not disturbed by the statements of the
    // status query and the reloads.
    kvtest::StatementLog log;
    TkvQuery query(nullptr, model->Connection());
    model->StartOnServer(&query);
    ASSERT_EQ(log.Sql.filter(QStringLiteral("fn_calcs_start_u")).size(), 1);
    EXPECT_TRUE(log.Sql.filter(QStringLiteral("fn_calcs_start_u"))[0].contains(
        QStringLiteral("fn_calcs_start_u('%1','%2','%3')").arg(id_user, KvCurrentClientIP(), QString::fromStdString(FCalc))))
        << log.Sql.join('\n').toStdString();
  }
  EXPECT_EQ(Status(model), 1);
  TkvEteItModel* queued = Load(FCalc);
  EXPECT_FALSE(queued->HasResults());
  EXPECT_EQ(queued->DiedPeople, nullptr);
  // Without results the stored persons are read as inputs, so the plot shows the two of the chain.
  EXPECT_EQ(queued->Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 2);

  // The hold is lifted before the status is moved on; the next load then expects results.
  Scalar("DELETE FROM sh_computing.tbl_stub_calc_hold WHERE id_calc = '" + FCalc + "'");
  SetStatus(7);
  SetStatus(3);
  EXPECT_EQ(Status(model), 3);
  TkvEteItModel* done = Load(FCalc);
  ASSERT_TRUE(done->HasResults());
  const int persons = std::stoi(Scalar("SELECT count(*) FROM sh_computing_ete_it.tbl_sys_people WHERE id_calc = '" +
                                       FCalc + "'"));
  EXPECT_EQ(persons, 5);
  // the server's persons only: the stored persons were not read a second time
  ASSERT_EQ(int(done->People.size()), persons);
  EXPECT_EQ(done->Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 2);
  EXPECT_EQ(done->Plots->GetEteItPlot(1)->GetPeople()->GetCount(), 3);
  ASSERT_NE(done->DiedPeople, nullptr);
  for (size_t i = 0; i < done->People.size(); ++i) {
    T_kv_People* person = done->People[i];
    EXPECT_FALSE(person->i_id.IsNull());
    EXPECT_GT(person->GetResults()->GetCount(), 0);
    if (i > 0) {
      EXPECT_GE(done->People[i - 1]->Outcome().MaxExitTime.Value(), person->Outcome().MaxExitTime.Value());
    }
  }
  EXPECT_GT(done->People[0]->Outcome().MaxExitTime.Value(), 0);
}

// An id that came from a file or a cache enters the start and the status as one value:
// the server refuses it as no uuid, and nothing after it runs.
TEST_F(EteItResultsServer, AnIdIsOneValueInTheStartAndTheStatus) {
  const QString id = QStringLiteral("0'); SELECT sh_computing.fn_kv_calc_set_status('x', 3); --");
  // Nothing is saved under this id; the model carries it only so that the two statements are built
  // from it.
  TkvEteItModel* model = NewModel(id.toStdString());
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    const char* Statement;
  };
  const TCase cases[] = {
      {"start", [&] {
         TkvQuery query(nullptr, model->Connection());
         model->StartOnServer(&query);
       }, "fn_calcs_start_u("},
      {"status", [&] {
         TkvQuery query(nullptr, model->Connection());
         int status = 0;
         model->QueryStatus(&query, status);
       }, "vw_kv_calc_state WHERE id ="},
  };
  // The whole id as one literal: each quote in it is doubled, so the text after the first quote
  // stays part of the value.
  const QString literal = QStringLiteral("E'0''); SELECT sh_computing.fn_kv_calc_set_status(''x'', 3); --'");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kvtest::StatementLog log;
    try {
      c.Run();
      ADD_FAILURE() << "the server took the id";
    } catch (const std::exception& e) {
      // The complaint about a uuid shows that the text arrived as a value to be converted and was
      // not run as a statement.
      EXPECT_TRUE(ExceptionMessage(e).contains(QStringLiteral("uuid"))) << ExceptionMessage(e).toStdString();
    }
    // The statement is in the log even though the server refused it. The ASSERT on the count
    // guards the index used in the next check.
    const QStringList sent = log.Sql.filter(QString::fromUtf8(c.Statement));
    ASSERT_EQ(sent.size(), 1) << log.Sql.join('\n').toStdString();
    EXPECT_TRUE(sent[0].contains(literal)) << sent[0].toStdString();
  }
}

// The framework's own way: loaded on its thread, started, and loaded again on its thread
// with the results.
TEST_F(EteItResultsServer, TheFrameworkStartsAndLoadsResultsOnItsThread) {
  Saved();
  std::vector<QString> errors;
  // The presenter refers to the local list of errors, so it must be taken out before the test
  // returns. That is why the checks up to the reset below are EXPECTs, which do not leave the
  // function early.
  SetCalcErrorPresenter([&](const QString& caption, const QString& text) { errors.push_back(caption + "|" + text); });
  const auto loaded = [&] {
    TkvEteItModel* model = NewModel(FCalc);
    // Returns while the calculation thread may still be running, so the state is looked at only
    // after the running count has dropped to 0, for which up to 20 seconds are allowed.
    model->Load(true);
    EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
    EXPECT_EQ(model->State(), csReady);
    return model;
  };
  TkvEteItModel* model = loaded();
  EXPECT_EQ(model->StatusValue(), 0);
  model->StartCalculation();
  // No hold is set here, so the calculation has already finished when the start returns, with no
  // status set by hand.
  EXPECT_EQ(Status(model), 3);
  TkvEteItModel* done = loaded();
  EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 20000));
  SetCalcErrorPresenter(nullptr);
  ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
  ASSERT_TRUE(done->HasResults());
  EXPECT_EQ(done->People.size(), 5u);
  ASSERT_NE(done->DiedPeople, nullptr);
  EXPECT_GT(done->People[0]->GetResults()->GetCount(), 0);
}

// A status asked for a calculation the server does not have: no answer.
TEST_F(EteItResultsServer, NoStatusWithoutTheCalculation) {
  TkvEteItModel* model = NewModel(FCalc);
  TkvQuery query(nullptr, model->Connection());
  // A value that is no status shows that a query without an answer leaves the caller's variable
  // alone, besides returning false.
  int status = -7;
  EXPECT_FALSE(model->QueryStatus(&query, status));
  EXPECT_EQ(status, -7);
}

TEST_F(EteItResultsServer, OrdersAreReadAddedAndDeleted) {
  TkvEteItModel* model = Saved();
  SetStatus(3);
  ASSERT_TRUE(model->LoadReportOrders()) << Boxes();
  EXPECT_EQ(model->ReportOrders.count(), 0);
  EXPECT_EQ(model->CurrentReportOrder, -1);
  TkvEteItReportOrder order;
  order.options.fileFormat = QStringLiteral("PDF");
  // Characters that mean something in markup, including a closing tag, must come back unchanged;
  // the file names below do the same for quotes. The comparison of the whole options after the
  // reload covers this.
  order.options.mark = QStringLiteral("a < b & c </mark> d");
  order.options.isPrintPeopleTable = true;
  for (int i = 0; i < 2; ++i) {
    order.filename = QStringLiteral("Отчёт '%1'").arg(i);
    ASSERT_TRUE(model->SaveReportOrder(order)) << Boxes();
  }
  // A selection made before the reload must not survive it, since the index would point into a
  // list that has been replaced.
  model->CurrentReportOrder = 1;
  ASSERT_TRUE(model->LoadReportOrders()) << Boxes();
  EXPECT_EQ(model->CurrentReportOrder, -1);
  ASSERT_EQ(model->ReportOrders.count(), 2);
  for (const TkvEteItReportOrder& read : model->ReportOrders) {
    EXPECT_TRUE(read.options == order.options);
    // the stand-in's report step read the format from the options
    EXPECT_EQ(read.status, QStringLiteral("READY"));
    EXPECT_EQ(read.status_text, QStringLiteral("Отчёт создан"));
    EXPECT_TRUE(read.filepath.endsWith(QStringLiteral(".pdf"))) << read.filepath.toStdString();
    EXPECT_GT(read.size, 0);
    EXPECT_EQ(read.oper_date.size(), 19);
  }
  // DISTINCT folds the orders into one name if they agree; an order with another file type would
  // add a second name after a comma.
  EXPECT_EQ(Scalar("SELECT string_agg(DISTINCT f.name_file_type, ',') FROM sh_systems.tbl_files_report_options_s r "
                   "JOIN sh_computing.tbl_sys_file_types f ON f.id = r.id_file_type WHERE r.id_file = '" + FCalc + "'"),
            "TF_CALC_ETE_IT");

  // held: the order stays to be prepared, its size unknown
  Scalar("INSERT INTO sh_computing.tbl_stub_calc_hold (id_calc) VALUES ('" + FCalc + "')");
  order.filename = QStringLiteral("Ожидает");
  ASSERT_TRUE(model->SaveReportOrder(order)) << Boxes();
  ASSERT_TRUE(model->LoadReportOrders()) << Boxes();
  ASSERT_EQ(model->ReportOrders.count(), 3);
  // The new order is looked up by its file name, so the test does not depend on where the list
  // puts it.
  int waiting = -1;
  for (int i = 0; i < 3; ++i)
    if (model->ReportOrders[i].filename == order.filename) waiting = i;
  ASSERT_GE(waiting, 0);
  EXPECT_EQ(model->ReportOrders[waiting].status, QStringLiteral("START"));
  EXPECT_EQ(model->ReportOrders[waiting].status_text, QStringLiteral("Поставлен на подготовку"));
  EXPECT_EQ(model->ReportOrders[waiting].size, -1);

  ASSERT_TRUE(model->DeleteReportOrder(waiting)) << Boxes();
  // The list held three orders, so index 3 is past its end whether or not the deletion has
  // shortened it. The call returns false without a message, as the check for no boxes at the end
  // confirms.
  EXPECT_FALSE(model->DeleteReportOrder(3));
  ASSERT_TRUE(model->LoadReportOrders()) << Boxes();
  EXPECT_EQ(model->ReportOrders.count(), 2);
  EXPECT_TRUE(FBoxes.isEmpty()) << Boxes();
}

// Into the network model: refused by the client for mixed groups, by the server with its
// registered text when only the stored persons are mixed, then done with one segment per
// plot.
TEST_F(EteItResultsServer, ExportIntoTheNetworkModel) {
  TExportModel* model = Saved<TExportModel>();
  EXPECT_FALSE(model->CopyOnServer(QStringLiteral("TF_CALC_FDS"), QStringLiteral("Поле")));
  T_kv_People* second = model->Plots->GetEteItPlot(0)->GetPeople()->GetPeople(1);
  second->id_mobility_group = kvInt(2);
  EXPECT_THROW(model->ExportToNetworkModel(false), Exception);
  {
    // The group was written straight into the field, so the person is marked as modified by hand
    // before the save that puts the mixed groups on the server.
    second->MarkModified();
    TkvQuery query(nullptr, model->Connection());
    model->SaveData(&query);
  }
  // Only the model in memory is put right; the stored row still has group 2. The client's check
  // therefore passes and the refusal has to come from the server.
  second->id_mobility_group = model->Plots->GetEteItPlot(0)->GetPeople()->GetPeople(0)->id_mobility_group;
  try {
    model->ExportToNetworkModel(false);
    ADD_FAILURE() << "exported";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(
        QStringLiteral("Ошибка! В расчёте присутствуют люди с различной группой мобильности или площадью проекции.")))
        << e.Message().toStdString();
  }
  // A refused export must not announce an id.
  EXPECT_TRUE(model->NewID.isEmpty());
  {
    second->MarkModified();
    TkvQuery query(nullptr, model->Connection());
    model->SaveData(&query);
  }
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi);
    // Emptied for each round, so the id of the first export cannot pass for that of the second.
    model->NewID.clear();
    ASSERT_TRUE(model->ExportToNetworkModel(multi));
    ASSERT_FALSE(model->NewID.isEmpty());
    const std::string schema = multi ? "sh_computing_evac_time_multistream" : "sh_computing_evac_time";
    const std::string target = model->NewID.toStdString();
    // The flag picks the target: without it file type 5 in sh_computing_evac_time, with it type 6
    // in the multistream schema. The name is the chain's own with a suffix.
    EXPECT_EQ(Scalar("SELECT name || '/' || i_id_file_type FROM sh_computing.tbl_kv_files WHERE id = '" + target + "'"),
              "Кинозал ( экспорт из ЭВ ИПМ)/" + std::string(multi ? "6" : "5"));
    // The counts are those of the chain, two, three and none. An empty count is read as 0, so the
    // third segment may hold either.
    EXPECT_EQ(Scalar("SELECT string_agg(number || ':' || coalesce(people_count, 0), ',' ORDER BY number) FROM " + schema +
                     ".tbl_plots_s WHERE id_calc = '" + target + "'"),
              "1:2,2:3,3:0");
    // each segment below the plot its first link leads to
    EXPECT_EQ(Scalar("SELECT string_agg(p.number || '>' || coalesce(q.number, '-'), ',' ORDER BY p.number) FROM " +
                     schema + ".tbl_plots_s p LEFT JOIN " + schema + ".tbl_plots_s q ON q.id_calc = p.id_calc AND "
                     "q.id = p.id_parent WHERE p.id_calc = '" + target + "'"),
              "1>2,2>3,3>-");
  }
}

// Out of the network model into this one: the segments come as plots on one floor.
TEST_F(EteItResultsServer, ANetworkCalculationExportedHereLoadsWithPlots) {
  const std::string net = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  // The first three arguments, user, address and calculation id, are the same for all the calls
  // below.
  const std::string u = "'" + FUser + "', '127.0.0.1', '" + net + "'";
  TkvQuery query(nullptr, FConnection.get());
  ASSERT_TRUE(query.ExecSQL(QString::fromStdString(
      "SELECT sh_computing_evac_time.fnw_calc_iu(" + u + ", 'Сеть', '', NULL, 1, 0.1, '', '');"
      "SELECT sh_computing_evac_time.fnw_plots_iu(" + u + ", 'dd000000-0000-4000-8000-0000000000a1', "
      "'PTP_HORIZONTAL', '1', 0, 0.1, 2, 3, NULL);"
      "SELECT sh_computing_evac_time.fnw_plots_iu(" + u + ", 'dd000000-0000-4000-8000-0000000000a2', "
      "'PTP_HORIZONTAL', '2', 4, 0.1, 2, 6, 'dd000000-0000-4000-8000-0000000000a1');")));
  ASSERT_TRUE(query.ExecSQL(QString::fromStdString(
      "SELECT sh_computing_ete_it.fn_calc_export_from_et(" + u + ", NULL, 'Из сети') AS id;")));
  const std::string id = query.GetString(QStringLiteral("id")).toStdString();
  ASSERT_FALSE(id.empty());
  TkvEteItModel* read = Load(id);
  EXPECT_EQ(read->Name(), QStringLiteral("Из сети"));
  ASSERT_EQ(read->Plots->GetCount(), 2);
  EXPECT_EQ(read->Links->GetCount(), 1);
  EXPECT_EQ(read->Map->GetFloorCount(), 1);
  QStringList numbers;
  int people = 0;
  for (int i = 0; i < 2; ++i) {
    numbers << read->Plots->GetEteItPlot(i)->GetName();
    people += read->Plots->GetEteItPlot(i)->GetPeople()->GetCount();
  }
  // Sorted because the order in which the plots arrive is not part of what is tested.
  numbers.sort();
  EXPECT_EQ(numbers, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(people, 4);
}

// A copy in the file tree has the inputs and nothing of the run.
TEST_F(EteItResultsServer, ACopyLoadsWithItsInputsAndWithoutResults) {
  TkvEteItModel* source = Saved();
  {
    TkvQuery query(nullptr, source->Connection());
    source->StartOnServer(&query);
  }
  // The source must really have finished; otherwise a copy without results would prove nothing.
  ASSERT_EQ(Status(source), 3);
  const std::string folder = Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES "
                                    "(gen_random_uuid(), '" + FUser + "', 'Папка', 0) RETURNING id");
  TkvQuery query(nullptr, FConnection.get());
  ASSERT_TRUE(query.ExecSQL(QString::fromStdString("SELECT sh_computing.fnw_files_copy('" + FUser + "', '127.0.0.1', '" +
                                                   FCalc + "', 8, '" + folder + "', 'Копия') AS id;")));
  const std::string copy = query.GetString(QStringLiteral("id")).toStdString();
  ASSERT_FALSE(copy.empty());
  // Loaded by the new id, so what is read are the copy's own rows and not those of the source.
  TkvEteItModel* read = Load(copy);
  EXPECT_FALSE(read->HasResults());
  EXPECT_TRUE(read->People.empty());
  EXPECT_EQ(read->DiedPeople, nullptr);
  ASSERT_EQ(read->Plots->GetCount(), 3);
  EXPECT_EQ(read->Links->GetCount(), 2);
  EXPECT_EQ(read->Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 2);
  EXPECT_EQ(read->Plots->GetEteItPlot(1)->GetPeople()->GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read->Plots->GetEteItPlot(i)->FindResults(), nullptr);
}

}  // namespace eteitresults_server_test
