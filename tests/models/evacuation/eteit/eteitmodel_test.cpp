/*
 * Pins down the behaviour of an evacuation calculation model in four steps: its state when new,
 * its parameters and errors, its local cache, and the walks over a network of linked plots. The
 * early tests build a model, change it through its fields and tables, and read the result back. In
 * the cache tests one model writes a record to a byte buffer and its plots, links and people as
 * separate entries of a shared cache. A second model bound to the same cache and id then reads
 * them, so binding has to come before saving or loading. Shared fill helpers build the network
 * first and add results on top of it. The last tests call free functions on small graphs, one with
 * a loop and one with a huge number of paths.
 */
#include <QBuffer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "core/kv_errorlist.h"
#include "db/kv_useraccess.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/plotnetwork_fixture.h"
#include "models/evacuation/rescue/kv_etsmodel.h"

namespace {

// ---- a new calculation --------------------------------------------------------------------

struct TParam {
  const char* Name;
  // A pointer to member lets one table row both read and assign the same parameter on whichever
  // model a test has made.
  kvDouble TkvEteItModel::*Field;
  double Default;
};

// Two tests share these rows, so a freshly constructed model and one reset by SetDefaults are held
// to the same values. A changed default has to be changed in both places of the model.
const TParam kParams[] = {
    {"count_step", &TkvEteItModel::count_step, 0.0001},
    {"people_projection", &TkvEteItModel::people_projection, 0.125},
    {"t0", &TkvEteItModel::t0, 0},
    {"max_calc_time", &TkvEteItModel::max_calc_time, 60},
    {"a", &TkvEteItModel::a, 0.5},
    {"c", &TkvEteItModel::c, 0.32},
};

// The model is looked at straight after construction, with no call to SetDefaults, so the map
// still has no floor although the parameters already hold their values.
TEST(EteItModel, ANewCalculationHasItsDefaultsAndBoundParts) {
  TkvEteItModel model;
  EXPECT_EQ(model.model_version_data, 1);
  EXPECT_TRUE(model.HasData());
  EXPECT_TRUE(model.HasDrawing);
  EXPECT_FALSE(model.FullSaveNeeded);
  EXPECT_FALSE(model.SaveFailed);
  EXPECT_FALSE(model.HasCongestion);
  EXPECT_EQ(model.CacheVersion(), 4);
  EXPECT_EQ(model.id_mobility_group, kvInt(1));
  // The id of the typical projection stays empty even though Defaults carries one: the default is
  // only on offer and is not applied to the calculation.
  EXPECT_TRUE(model.id_typical_pp.isEmpty());
  EXPECT_EQ(model.Defaults.id_typical_pp, QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6608"));
  // Result times start as null, which differs from a time of zero.
  EXPECT_TRUE(model.calc_time_second.IsNull());
  EXPECT_TRUE(model.evac_time_second.IsNull());
  for (const TParam& p : kParams) {
    // Null and zero are kept apart: t0 defaults to 0 and must still count as a set value, which
    // comparing the number alone would not show.
    EXPECT_FALSE((model.*p.Field).IsNull()) << p.Name;
    EXPECT_DOUBLE_EQ((model.*p.Field).Value(), p.Default) << p.Name;
  }
  EXPECT_EQ(model.Map->GetFloorCount(), 0);
  // The parts refer to each other in both directions, map to plots and plots to links and back. A
  // one-sided binding would pass one of these checks and fail its counterpart.
  EXPECT_EQ(model.Map->GetPlotTable(), model.Plots);
  EXPECT_EQ(model.Plots->PlotsMap, model.Map);
  EXPECT_EQ(model.Plots->LinkTable, model.Links);
  EXPECT_EQ(model.Links->PlotTable, model.Plots);
  // The plots know the model through an interface, so the model's address is converted to that
  // base before comparing; with several bases the two addresses can differ.
  EXPECT_EQ(model.Plots->GetCalculation(), static_cast<IkvEteItCalculation*>(&model));
  EXPECT_EQ(model.Rescue->SchemeName(), QStringLiteral("sh_computing_ete_it"));

  TkvCalcTypeInfo info;
  model.GetFileType(info);
  EXPECT_EQ(info.Code, 8);
  EXPECT_EQ(info.Key, QStringLiteral("TF_ETE_IT"));
  EXPECT_EQ(info.Name, QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)"));
  EXPECT_EQ(info.Extension, QStringLiteral(".kreteit"));
}

// Both branches run the same reset: an empty map gains one floor, while a map that already has
// floors keeps them and their order.
TEST(EteItModel, SetDefaultsAddsTheFirstFloorOnlyToAnEmptyMapAndResetsTheParameters) {
  for (bool withFloors : {false, true}) {
    SCOPED_TRACE(withFloors);
    TkvEteItModel model;
    if (withFloors) {
      model.Map->AddFloor(QStringLiteral("Подвал"), -3);
      model.Map->AddFloor(QStringLiteral("Первый"), 0);
    }
    // 0.7 equals none of the defaults, so a parameter that the reset skips is sure to show up.
    for (const TParam& p : kParams)
      model.*p.Field = 0.7;
    model.id_mobility_group = 3;
    model.id_typical_pp = QStringLiteral("x");
    model.acad_data = QStringLiteral("y");
    model.HasCongestion = true;
    model.SetDefaults();

    for (const TParam& p : kParams)
      EXPECT_DOUBLE_EQ((model.*p.Field).Value(), p.Default) << p.Name;
    EXPECT_EQ(model.id_mobility_group, kvInt(1));
    EXPECT_TRUE(model.id_typical_pp.isEmpty());  // the default projection is not applied
    EXPECT_TRUE(model.acad_data.isEmpty());
    EXPECT_FALSE(model.HasCongestion);
    if (withFloors) {
      ASSERT_EQ(model.Map->GetFloorCount(), 2);
      EXPECT_EQ(model.Map->GetFloor(0)->GetCaption(), QStringLiteral("Подвал"));
    } else {
      ASSERT_EQ(model.Map->GetFloorCount(), 1);
      T_kv_PlotsLayer* floor = model.Map->GetFloor(0);
      EXPECT_EQ(floor->GetLayerName(), QStringLiteral("Этаж1"));
      EXPECT_EQ(floor->GetCaption(), QStringLiteral("Этаж 1"));
      EXPECT_EQ(floor->ClassName(), QStringLiteral("TkvEteItLayer"));
    }
    // A second call finds a floor in the map and must not add another, so the count stays at 1 or
    // 2.
    model.SetDefaults();
    EXPECT_EQ(model.Map->GetFloorCount(), withFloors ? 2 : 1);
  }
}

struct TRangeCase {
  // The limits are looked up on the field itself, so the case needs just the member and a number
  // to try.
  kvDouble TkvEteItModel::*Field;
  double Value;
  bool Inside;
};

// The cases sit on both sides of the ends to show which ends belong to the range. For
// max_calc_time 60 is inside and 0 is outside; both 0.022 and 1.58 are inside for
// people_projection; 0.01 is outside for a and c while 0.0101 is inside.
TEST(EteItModel, TheSixParametersCarryTheirRanges) {
  const TRangeCase cases[] = {
      {&TkvEteItModel::max_calc_time, 60, true},
      {&TkvEteItModel::max_calc_time, 60.01, false},
      {&TkvEteItModel::max_calc_time, 0, false},
      {&TkvEteItModel::max_calc_time, 0.001, true},
      {&TkvEteItModel::people_projection, 0.022, true},
      {&TkvEteItModel::people_projection, 1.58, true},
      {&TkvEteItModel::people_projection, 0.0219, false},
      {&TkvEteItModel::people_projection, 1.581, false},
      {&TkvEteItModel::count_step, 0.0001, true},
      {&TkvEteItModel::count_step, 0.00009, false},
      {&TkvEteItModel::count_step, 1e6, true},
      {&TkvEteItModel::t0, 0, true},
      {&TkvEteItModel::t0, -0.001, false},
      {&TkvEteItModel::a, 0.01, false},
      {&TkvEteItModel::a, 0.0101, true},
      {&TkvEteItModel::a, 100, true},
      {&TkvEteItModel::c, 0.01, false},
      {&TkvEteItModel::c, 0.0101, true},
  };
  TkvEteItModel model;
  for (const TRangeCase& rc : cases) {
    const kvDouble& field = model.*rc.Field;
    ASSERT_NE(field.Limits(), nullptr);
    // The limits must be switched on as well as present, and they carry no message text of their
    // own.
    EXPECT_TRUE(field.RangeCheck());
    EXPECT_TRUE(field.Limits()->MessageText.isEmpty());
    // The number is tried against the limits without being assigned, so an outside value never
    // enters the field and one model serves all the cases.
    EXPECT_EQ(field.Limits()->Contains(rc.Value), rc.Inside) << rc.Value;
  }
}

// A person without a value of its own takes the plot's, and a plot without one takes the
// calculation's. Nothing is set on the person here, so what it answers shows which level was
// reached.
TEST(EteItModel, PeopleParametersCascadeFromTheCalculationThroughThePlotToThePerson) {
  TkvEteItModel model;
  model.a = 0.45;
  model.c = 0.28;
  model.t0 = 2;
  model.people_projection = 0.2;
  model.id_mobility_group = 3;
  model.id_typical_pp = QStringLiteral("calc-pp");
  // AddItem returns the base item type, so the result is cast to the kind of plot that this
  // model's table makes.
  auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  auto* person = static_cast<T_kv_People*>(plot->GetPeople()->AddItem(false));
  ASSERT_EQ(plot->GetCalculation(), static_cast<IkvEteItCalculation*>(&model));

  EXPECT_EQ(plot->GetA(), kvDouble(0.45));
  EXPECT_EQ(plot->GetC(), kvDouble(0.28));
  EXPECT_EQ(plot->GetT0(), kvDouble(2));
  EXPECT_EQ(plot->GetPeopleProjection(), kvDouble(0.2));
  EXPECT_EQ(plot->GetMobilityGroupID(), kvInt(3));
  EXPECT_EQ(plot->GetTypicalProjectionID(), QStringLiteral("calc-pp"));
  EXPECT_EQ(person->GetA(), kvDouble(0.45));
  EXPECT_EQ(person->GetC(), kvDouble(0.28));
  EXPECT_EQ(person->GetPeopleProjection(), kvDouble(0.2));
  EXPECT_EQ(person->GetMobilityGroupID(), kvInt(3));
  EXPECT_EQ(person->GetTypicalProjectionID(), QStringLiteral("calc-pp"));

  // From here the plot overrides two values and nothing else: the person's a becomes 0.6, while c
  // still comes from the calculation as 0.28.
  plot->a = 0.6;
  plot->id_typical_pp = QStringLiteral("plot-pp");
  EXPECT_EQ(person->GetA(), kvDouble(0.6));
  EXPECT_EQ(person->GetC(), kvDouble(0.28));
  EXPECT_EQ(person->GetTypicalProjectionID(), QStringLiteral("plot-pp"));
  // The change is made after the person exists and is seen at once, so the value is looked up on
  // each read and not copied when the person is added.
  model.c = 0.3;
  EXPECT_EQ(person->GetC(), kvDouble(0.3));
}

TEST(EteItModel, ClearDataEmptiesTheNetworkAndTheDrawing) {
  TkvEteItModel model;
  model.SetDefaults();
  auto* from = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  auto* to = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  // Linking two plots adds a row to the model's link table, so clearing has to empty that table
  // along with the plots.
  from->LinkTo(to, false, 0);
  ASSERT_EQ(model.Links->GetCount(), 1);
  model.ClearData();
  EXPECT_EQ(model.Plots->GetCount(), 0);
  EXPECT_EQ(model.Links->GetCount(), 0);
  EXPECT_TRUE(model.People.empty());
  EXPECT_EQ(model.Map->GetFloorCount(), 0);
  // A cleared model can be used again: its map is empty, so SetDefaults adds the first floor as it
  // does for a new model.
  model.SetDefaults();
  EXPECT_EQ(model.Map->GetFloorCount(), 1);
}

TEST(EteItModel, PreparingANewCalculationRenewsIdsAndRegeneratesEmptiedPeople) {
  TkvEteItModel model;
  model.SetDefaults();
  auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  auto* next = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  TkvPlotLink* link = plot->LinkTo(next, false, 0);
  // Setting the count does not create persons by itself, as the next check confirms. This leaves a
  // plot that promises two people and holds none, the state that PrepareData has to repair.
  plot->SetPeopleCount(kvInt(2));
  ASSERT_EQ(plot->GetPeople()->GetCount(), 0);
  const QString plotId = plot->GetID();
  link->SetID(QStringLiteral("link-1"));  // links make no ids of their own yet
  const QString linkId = link->GetID();
  const QString floorId = model.Map->GetFloor(0)->GetIdentifier();
  // The flag is cleared first, so finding it set afterwards proves that PrepareData did it.
  plot->SetState(TkvDBItem::isNew, false);
  // Set to true so that the reset by PrepareData is visible; a new model has it false already.
  model.SaveFailed = true;

  model.PrepareData();
  EXPECT_TRUE(model.FullSaveNeeded);
  EXPECT_FALSE(model.SaveFailed);
  // Plots, links and floors all have to get new ids; one that kept its old id would still be
  // identified as part of the calculation it came from.
  EXPECT_NE(plot->GetID(), plotId);
  EXPECT_NE(link->GetID(), linkId);
  EXPECT_TRUE(plot->HasState(TkvDBItem::isNew));
  EXPECT_NE(model.Map->GetFloor(0)->GetIdentifier(), floorId);
  // Persons are made up to the stored count: 2 for the first plot, and none for the second, whose
  // count was never set.
  EXPECT_EQ(plot->GetPeople()->GetCount(), 2);
  EXPECT_EQ(next->GetPeople()->GetCount(), 0);
}

// The same network is finished once as a success and once as a failure. After a failure nothing
// read so far may remain, neither plots nor links.
TEST(EteItModel, FinishingALoadRegeneratesPeopleOnceOrEmptiesTheNetwork) {
  for (bool ok : {true, false}) {
    SCOPED_TRACE(ok);
    TkvEteItModel model;
    // The model is put into its reading state before plots are added, in the order a file read
    // would follow.
    model.BeginReadFile(nullptr);
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    auto* next = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->LinkTo(next, false, 0);
    // The field is written directly, as a reader would, so the count is known before any person
    // exists and FinishLoading has three to generate.
    plot->people_count = 3;
    model.FinishLoading(ok);
    if (!ok) {
      EXPECT_EQ(model.Plots->GetCount(), 0);
      EXPECT_EQ(model.Links->GetCount(), 0);
      continue;
    }
    ASSERT_EQ(plot->GetPeople()->GetCount(), 3);
    // Name and position of the three persons are kept as text, so the second finish can be shown
    // neither to add persons nor to place them anew.
    QStringList first;
    for (int k = 0; k < 3; ++k)
      first << plot->GetPeople()->GetPeople(k)->Name() + QLatin1Char('@') + plot->GetPeople()->GetPeople(k)->x.ToText();
    // after a file read the framework finishes twice: the second run changes nothing
    model.FinishLoading(true);
    ASSERT_EQ(plot->GetPeople()->GetCount(), 3);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(plot->GetPeople()->GetPeople(k)->Name() + QLatin1Char('@') + plot->GetPeople()->GetPeople(k)->x.ToText(),
                first[k]);
    EXPECT_EQ(model.Links->GetCount(), 1);
  }
}

// Either sign of people is enough for the error: a count above zero or a person in the table. The
// first case has one person with count 0, the second count 2 with an empty table.
TEST(EteItModel, PeopleInAnOpeningAreAnError) {
  struct TCase {
    const char* Name;
    int Type;
    int Count;
    int Persons;
    bool Error;
  };
  const TCase cases[] = {
      {"opening, one person, count 0", PTP_EMBRASURE, 0, 1, true},
      {"opening, count 2", PTP_EMBRASURE, 2, 0, true},
      {"empty opening", PTP_EMBRASURE, 0, 0, false},
      {"horizontal with people", PTP_HORIZONTAL, 2, 2, false},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TkvEteItModel model;
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->SetName(QStringLiteral("7"));
    plot->SetPlotType(tc.Type);
    for (int k = 0; k < tc.Persons; ++k)
      plot->GetPeople()->AddItem(false);
    // The count is assigned after the persons are added and straight to the field, so the two can
    // disagree as the cases require.
    plot->people_count = tc.Count;
    void* reached = nullptr;
    TkvEteItLocator locator;
    // The locator is how an error leads the user to its plot. It receives the owner as an untyped
    // pointer, and storing it shows later which object was reached. The captured variable must
    // outlive the error list.
    locator.Plot = [&reached](void* owner) { reached = owner; };
    TkvErrorList errors;
    model.Validate(&errors, locator);
    // the other checks of a lonely plot report too
    std::vector<TkvError*> found;
    for (int i = 0; i < errors.Count(); ++i)
      if (errors[i]->Text().contains(QStringLiteral("не должно быть людей")))
        found.push_back(errors[i]);
    // Exactly one match is required, so a doubled message fails too, and stopping here keeps the
    // access to the first element below within bounds.
    ASSERT_EQ(found.size(), tc.Error ? 1u : 0u);
    if (!tc.Error)
      continue;
    EXPECT_TRUE(plot->HasError);
    TkvError* error = found[0];
    EXPECT_EQ(error->Level(), 4);
    EXPECT_EQ(error->SectionText(), QStringLiteral("Участок 7"));
    EXPECT_EQ(error->Text(), QStringLiteral("На участке '7' типа \"проём\" не должно быть людей."));
    EXPECT_EQ(error->OwnerObject(), plot);
    // GoToControl has to find the locator's callback and run it with the error's owner; only that
    // call fills the pointer checked next.
    EXPECT_TRUE(error->GoToControl());
    EXPECT_EQ(reached, plot);
  }
}

// A calculation parameter that is no number, read from a file or the server, is named by
// the caption of its edit and blocks the save. The step only for a user who may set it:
// without the right it is neither editable nor sent.
TEST(EteItModel, AParameterThatIsNoNumberIsNamedByItsCaption) {
  struct TCase {
    kvDouble TkvEteItModel::*Field;
    const char* Caption;
    // FreeStep grants the right to set the step and matters only to the two count_step rows. With
    // the right the bad value is reported; without it the same value passes silently.
    bool FreeStep;
    bool Named;
  };
  const TCase cases[] = {
      {&TkvEteItModel::a, "Максимальная ширина a, м", false, true},
      {&TkvEteItModel::c, "Максимальная толщина c, м", false, true},
      {&TkvEteItModel::people_projection, "Площадь горизонтальной проекции людей, м²", false, true},
      {&TkvEteItModel::max_calc_time, "Максимальное время эвакуации, мин", false, true},
      {&TkvEteItModel::t0, "Время начала эвакуации, мин", false, true},
      {&TkvEteItModel::count_step, "Шаг расчёта, мин", true, true},
      {&TkvEteItModel::count_step, "Шаг расчёта, мин", false, false},
  };
  // Asked before KvApplication() is called, because that call may create the application; the end
  // of the test frees it only when it was not there before.
  const bool hadApp = KvApplicationIfExists() != nullptr;
  TkvUserAccess access;
  TkvUserAccess* const saved = KvApplication()->UserAccess();
  // The access object lives on this function's stack while the application is global, so the
  // former service has to be put back before the function returns.
  KvApplication()->SetUserAccessService(&access);
  // Each of the seven rows runs with not-a-number and both infinities, 21 runs in all. All three
  // are doubles that are no real number.
  for (const TCase& tc : cases)
    for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
      SCOPED_TRACE(std::string(tc.Caption) + (tc.FreeStep ? " free step " : " ") + std::to_string(v));
      // The right has to be set before Validate, which decides by it whether the step is checked.
      access.RetIModelCalcStep = tc.FreeStep;
      TkvEteItModel model;
      auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
      plot->SetName(QStringLiteral("1"));
      model.*tc.Field = v;
      TkvErrorList errors;
      model.Validate(&errors, TkvEteItLocator());
      QStringList found;
      // A message is picked by its section or by its wording, so one filed under the wrong section
      // is caught as well. Other errors of a plot without neighbours are left out.
      for (int i = 0; i < errors.Count(); ++i)
        if (errors[i]->SectionText() == QStringLiteral("Параметры расчёта") ||
            errors[i]->Text().contains(QStringLiteral("действительным")))
          found << QString::number(errors[i]->Level()) + " | " + errors[i]->SectionText() + " | " + errors[i]->Text();
      const QString named = QStringLiteral("4 | Параметры расчёта | Поле '") + QString::fromUtf8(tc.Caption) +
                            QStringLiteral("' должно быть действительным числом.");
      // Whole lists are compared, so a missing, repeated or extra message fails, and an unnamed
      // case must yield an empty list.
      EXPECT_EQ(found, tc.Named ? QStringList{named} : QStringList());
    }
  // Restoring comes before freeing: the application must not be left pointing at the local access
  // object.
  KvApplication()->SetUserAccessService(saved);
  if (!hadApp) FreeKvApplication();
}

// ---- the local cache ----------------------------------------------------------------------

class EteItModelCache : public ::testing::Test {
protected:
  // A cache without a usable directory would make the later tests fail for the wrong reason, so
  // both conditions stop the test here.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FCache.SetWorkPath(FDir.path());
    ASSERT_TRUE(FCache.Enabled());
  }
  // All bound models share the id "calc1". Cache entries are keyed by the id followed by the part,
  // such as "calc1links", so a target finds what the source wrote.
  void Bind(TkvEteItModel& model) {
    model.SetCache(&FCache);
    model.SetID(QStringLiteral("calc1"));
    model.SetUseCache(true);
  }
  // The returned bytes are only the record; the parts are written to FCache on the side. Two saves
  // under the same id therefore share their parts.
  QByteArray Save(TkvEteItModel& model) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    model.SaveToCacheStream(&buffer);
    return buffer.data();
  }
  // Reads the record from the buffer and the parts from FCache. False means that a part needed by
  // the record was missing, out of date or unreadable.
  bool Load(TkvEteItModel& model, const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return model.LoadFromCacheStream(&buffer);
  }

  // Declared before the cache, so it is destroyed after it and the directory outlives the cache
  // that works in it.
  QTemporaryDir FDir;
  T_kv_Cache FCache;
};

// Three plots: 1 → 2 → 3; plot 1 generated (3 persons), plot 2 individual (2 persons).
void FillNetwork(TkvEteItModel& model) {
  // Gives the map a floor before any plot is added.
  model.SetDefaults();
  std::vector<T_kv_EteItPlot*> plots;
  for (int i = 0; i < 3; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
    plot->GetPoints()->SetRect2D(i * 10, 0, i * 10 + 5, 2);
    plots.push_back(plot);
  }
  RenumberIndexedItems(model.Plots, false);
  plots[0]->LinkTo(plots[1], false, 0);
  plots[1]->LinkTo(plots[2], false, 0);
  // The count goes in before the reset, which generates as many persons as it says.
  plots[0]->SetPeopleCount(kvInt(3));
  plots[0]->ResetPeople();
  // Marks the plot's people as entered by hand, so they are stored as they are and not generated
  // again from a count.
  plots[1]->set_peoples_manually = true;
  for (int i = 0; i < 2; ++i) {
    auto* person = static_cast<T_kv_People*>(plots[1]->GetPeople()->AddItem(false));
    // The two persons get a of 0.4 and 0.5; distinct values let a round trip show that the order
    // is kept.
    person->a = 0.4 + i * 0.1;
  }
  plots[1]->SyncPeopleCount(false, false);
}

TEST_F(EteItModelCache, TheRecordAndItsPartsRoundTrip) {
  TkvEteItModel source;
  Bind(source);
  FillNetwork(source);
  source.model_version_data = 2;
  source.id_typical_pp = QStringLiteral("tp");
  source.acad_data = QStringLiteral("acad");
  source.report_format = QStringLiteral("<r/>");
  source.after_calc_mode = QStringLiteral("mode");
  source.max_calc_time = 30;
  source.count_step = 0.01;
  source.t0 = 1.5;
  source.a = 0.6;
  source.c = 0.3;
  // A cleared value has to come back as null, not as zero and not as the default of 0.125.
  source.people_projection.SetNull();
  source.id_mobility_group = 2;
  source.calc_time_second = 17;
  // 0x100000005 is 2^32 + 5, so dropping the upper half leaves 5, the value expected after the
  // read.
  source.evac_time_second = int64_t(0x100000005);  // only the low 32 bits are kept
  source.HasCongestion = true;
  // These texts are the stamps of the three parts. They travel in the record, and a cached part is
  // accepted only when it was stored with the same one.
  source.plots_od = QStringLiteral("p1");
  source.links_od = QStringLiteral("l1");
  source.people_od = QStringLiteral("h1");
  const QByteArray data = Save(source);

  TkvEteItModel target;
  Bind(target);
  ASSERT_TRUE(Load(target, data));
  EXPECT_EQ(target.model_version_data, 2);
  EXPECT_TRUE(target.HasDrawing);
  EXPECT_EQ(target.id_typical_pp, QStringLiteral("tp"));
  EXPECT_EQ(target.acad_data, QStringLiteral("acad"));
  EXPECT_EQ(target.report_format, QStringLiteral("<r/>"));
  EXPECT_EQ(target.after_calc_mode, QStringLiteral("mode"));
  EXPECT_EQ(target.max_calc_time, kvDouble(30));
  EXPECT_EQ(target.count_step, kvDouble(0.01));
  EXPECT_EQ(target.t0, kvDouble(1.5));
  EXPECT_EQ(target.a, kvDouble(0.6));
  EXPECT_EQ(target.c, kvDouble(0.3));
  EXPECT_TRUE(target.people_projection.IsNull());
  EXPECT_EQ(target.id_mobility_group, kvInt(2));
  EXPECT_EQ(target.calc_time_second, kvInt(17));
  EXPECT_EQ(target.evac_time_second, kvInt64(int64_t(5)));
  EXPECT_TRUE(target.HasCongestion);
  EXPECT_EQ(target.plots_od, QStringLiteral("p1"));
  EXPECT_EQ(target.links_od, QStringLiteral("l1"));
  EXPECT_EQ(target.people_od, QStringLiteral("h1"));

  ASSERT_EQ(target.Plots->GetCount(), 3);
  ASSERT_EQ(target.Links->GetCount(), source.Links->GetCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(target.Plots->GetEteItPlot(i)->GetName(), source.Plots->GetEteItPlot(i)->GetName());
    EXPECT_EQ(target.Plots->GetEteItPlot(i)->people_count, source.Plots->GetEteItPlot(i)->people_count);
  }
  T_kv_PeopleTable* individual = target.Plots->GetEteItPlot(1)->GetPeople();
  ASSERT_EQ(individual->GetCount(), 2);
  EXPECT_EQ(individual->GetPeople(1)->a, kvDouble(0.5));
  // every plot's persons, the generated ones made anew by their plot's stream
  EXPECT_EQ(target.People.size(), 5u);
  // Plot 1 again has its three persons; with the two of plot 2 and none on plot 3 this makes the
  // five counted above.
  EXPECT_EQ(target.Plots->GetEteItPlot(0)->GetPeople()->GetCount(), 3);
}

// With results the generated persons are written as made at the reset (the plot lengthened
// after it without an arrangement); the read's plot stream leaves its generated persons
// waiting and the people part replaces them.
TEST_F(EteItModelCache, WrittenGeneratedPersonsReplaceTheOnesAReadLeavesWaiting) {
  const auto persons = [](TkvEteItModel& model) {
    QStringList out;
    T_kv_PeopleTable* people = model.Plots->GetEteItPlot(0)->GetPeople();
    for (int i = 0; i < people->GetCount(); ++i)
      out << people->GetPeople(i)->Name() + u' ' + people->GetPeople(i)->x.ToText();
    return out;
  };
  // A reference model that never touches the cache; it shows which persons the same network gets
  // at its first length.
  TkvEteItModel twin;
  FillNetwork(twin);
  // Asking for the table here makes any waiting persons now, while the plot still has its first
  // length. Done after the lengthening, the reference could differ.
  twin.Plots->GetEteItPlot(0)->GetPeople();
  TkvEteItModel source;
  Bind(source);
  source.SetStatus(kvInt(3));  // with results the generated persons are written too
  FillNetwork(source);
  // Both plots become 40 long with no new arrangement, so the stored persons and the ones a read
  // would generate from the plot can have different positions.
  for (TkvEteItModel* model : {&twin, &source})
    model->Plots->GetEteItPlot(0)->LengthField() = 40.0;
  const QByteArray data = Save(source);
  TkvEteItModel target;
  Bind(target);
  ASSERT_TRUE(Load(target, data));
  EXPECT_EQ(persons(target), persons(twin));
  EXPECT_EQ(persons(source), persons(twin));
  // Guards the comparisons above, which would also hold if all the lists were empty.
  EXPECT_EQ(persons(twin).size(), 3);
}

TEST_F(EteItModelCache, EvacuationTimeIsWrittenAndReadNeverNull) {
  // The record with empty texts: version, four texts, six doubles, two integers, then
  // the evacuation time's four bytes and its null flag.
  const int flagAt = 4 + 4 * 8 + 6 * 9 + 2 * 5 + 4;
  TkvEteItModel source;
  ASSERT_TRUE(source.evac_time_second.IsNull());
  QBuffer record;
  record.open(QIODevice::ReadWrite);
  source.SaveCacheData(&record);
  QByteArray bytes = record.data();
  // The offset is 4 + 32 + 54 + 10 + 4 = 104, counting 8 bytes for an empty text, 9 for a double
  // and 5 for an integer with its flag. The check makes that index valid before the byte is
  // changed.
  ASSERT_GT(bytes.size(), flagAt);
  // Bytes 100 to 104 are the time and its flag. All are zero, so a null time is written as a plain
  // 0 with the flag unset.
  EXPECT_EQ(bytes.mid(flagAt - 4, 5), QByteArray(5, '\0'));

  for (char flag : {'\0', '\1'}) {  // a null flag stored by an older writer reads as 0 too
    SCOPED_TRACE(int(flag));
    bytes[flagAt] = flag;
    TkvEteItModel target;
    Bind(target);
    // With the cache out of use the missing parts do not matter, and the case depends on the
    // record alone.
    target.SetUseCache(false);
    // The buffer works on this very array without a copy, so the byte changed above is what the
    // model reads, and the array must outlive the buffer.
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    target.LoadCacheData(&in);  // the parts are missing; the record is read first
    EXPECT_FALSE(target.evac_time_second.IsNull());
    EXPECT_EQ(target.evac_time_second.Value(), 0);
  }
}

TEST_F(EteItModelCache, AMissingOrStalePartFailsTheRead) {
  struct TCase {
    const char* Name;
    // Runs between saving and loading. It receives the target too, so a case can change how the
    // target reads as well as what the cache holds.
    std::function<void(T_kv_Cache&, TkvEteItModel&)> Spoil;
    bool Loads;
  };
  const TCase cases[] = {
      {"all parts", [](T_kv_Cache&, TkvEteItModel&) {}, true},
      {"no links", [](T_kv_Cache& cache, TkvEteItModel&) { cache.RemoveEntry(QStringLiteral("calc1links")); }, false},
      {"no plots", [](T_kv_Cache& cache, TkvEteItModel&) { cache.RemoveEntry(QStringLiteral("calc1plots")); }, false},
      {"no people", [](T_kv_Cache& cache, TkvEteItModel&) { cache.RemoveEntry(QStringLiteral("calc1peoples")); },
       false},
      {"no plots, cache not used",
       [](T_kv_Cache& cache, TkvEteItModel& model) {
         // The same part is missing as in an earlier case, yet the read succeeds, because a target
         // that does not use the cache does not need the part.
         cache.RemoveEntry(QStringLiteral("calc1plots"));
         model.SetUseCache(false);
       },
       true},
      {"damaged links",
       [](T_kv_Cache& cache, TkvEteItModel&) {
         QBuffer junk;
         junk.setData("junk");
         junk.open(QIODevice::ReadOnly);
         // A second model with the same id writes over the links entry of the saved calculation.
         TkvEteItModel writer;
         writer.SetCache(&cache);
         writer.SetID(QStringLiteral("calc1"));
         // The stamp is the right one, so the entry is accepted as current and the read can fail
         // only on its content.
         writer.SaveCacheEntry(QStringLiteral("links"), QStringLiteral("l1"), &junk);
       },
       false},
      {"links of another stamp",
       [](T_kv_Cache& cache, TkvEteItModel&) {
         QBuffer empty;
         empty.open(QIODevice::ReadWrite);
         TkvEteItModel writer;
         writer.SetCache(&cache);
         writer.SetID(QStringLiteral("calc1"));
         writer.Links->SaveToStream(&empty);
         // Writing left the position at the end; without rewinding, the entry would be stored from
         // there and be empty.
         empty.seek(0);
         // The reverse of the damaged case: the content can be read, but stamp "l0" does not match
         // the "l1" in the record, so the part counts as out of date.
         writer.SaveCacheEntry(QStringLiteral("links"), QStringLiteral("l0"), &empty);
       },
       false},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TkvEteItModel source;
    Bind(source);
    FillNetwork(source);
    source.plots_od = QStringLiteral("p1");
    source.links_od = QStringLiteral("l1");
    source.people_od = QStringLiteral("h1");
    // Saved again for each case, since they share one cache and an earlier case may have removed
    // or replaced a part.
    const QByteArray data = Save(source);

    TkvEteItModel target;
    Bind(target);
    tc.Spoil(FCache, target);
    EXPECT_EQ(Load(target, data), tc.Loads);
  }
}

// FillNetwork with results: the persons of plot 1 with exits 3.5, 7.25 and 1.0 over plots
// 1 and 2, each with a record for either plot.
void FillResults(TkvEteItModel& source) {
  FillNetwork(source);
  source.SetStatus(kvInt(3));  // with results: every people table is cached
  // Deliberately out of order, so the sorting after a read is visible: 3.5, 7.25, 1.0 has to
  // become 7.25, 3.5, 1.0.
  const double exits[] = {3.5, 7.25, 1.0};
  T_kv_EteItPlot* first = source.Plots->GetEteItPlot(0);
  for (int k = 0; k < 3; ++k) {
    T_kv_People* person = first->GetPeople()->GetPeople(k);
    // Start and end are given as the plots' index numbers, not as pointers. The pointers have to
    // be found again from these numbers after a read.
    person->MakeOutcome().i_id_plot_begin = first->IndexNo;
    person->MakeOutcome().i_id_plot_end = source.Plots->GetEteItPlot(1)->IndexNo;
    person->MakeOutcome().MaxExitTime = exits[k];
    for (int p = 0; p < 2; ++p) {
      auto* result = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem(false));
      result->i_id_plot = int64_t(source.Plots->GetEteItPlot(p)->IndexNo.Value());
      // A person leaves plot 1 one unit before plot 2: an exit of 3.5 gives records of 2.5 and
      // 3.5.
      result->res_exit_time = exits[k] - (1 - p);
    }
  }
}

TEST_F(EteItModelCache, ResultsAreRelinkedAndSortedAfterARead) {
  TkvEteItModel source;
  Bind(source);
  FillResults(source);
  const QByteArray data = Save(source);

  TkvEteItModel target;
  Bind(target);
  ASSERT_TRUE(Load(target, data));
  ASSERT_EQ(target.People.size(), 5u);  // the two persons of plot 2 have no results
  // People are ordered by exit time, latest first, and those without results follow behind.
  EXPECT_DOUBLE_EQ(target.People[0]->Outcome().MaxExitTime.Value(), 7.25);
  EXPECT_DOUBLE_EQ(target.People[1]->Outcome().MaxExitTime.Value(), 3.5);
  EXPECT_DOUBLE_EQ(target.People[2]->Outcome().MaxExitTime.Value(), 1.0);
  EXPECT_EQ(target.People[3]->GetPlot(), target.Plots->GetEteItPlot(1));
  for (int k = 0; k < 3; ++k) {
    T_kv_People* person = target.People[k];
    // The links must lead to plots of the target; pointers into the source model would be wrong
    // even where the index numbers agree.
    EXPECT_EQ(person->Outcome().StartPlot, target.Plots->GetEteItPlot(0));
    EXPECT_EQ(person->Outcome().EndPlot, target.Plots->GetEteItPlot(1));
  }
  for (int p = 0; p < 2; ++p) {
    T_kv_PeopleResultList* list = target.Plots->GetEteItPlot(p)->FindResults();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    // A plot's list is sorted latest first as well: plot 1 runs from 6.25 down to 0, plot 2 from
    // 7.25 down to 1.0.
    EXPECT_DOUBLE_EQ((*list)[0]->res_exit_time.Value(), 7.25 - (1 - p));
    EXPECT_DOUBLE_EQ((*list)[2]->res_exit_time.Value(), 1.0 - (1 - p));
    for (T_kv_PeopleResult* result : *list)
      EXPECT_EQ(result->Plot, target.Plots->GetEteItPlot(p));
  }
  // the person's own records keep the stream's order
  T_kv_PeopleResultTable* own = target.People[0]->FindResults();
  ASSERT_NE(own, nullptr);
  // Sorting the plots' lists must not reorder these: the record for plot 1 stays first although
  // its exit is the earlier one.
  EXPECT_EQ(own->GetResult(0)->Plot, target.Plots->GetEteItPlot(0));
  EXPECT_EQ(own->GetResult(0)->Person, target.People[0]);
}

// Every record a plot lists, as (person's name, exit time).
std::vector<std::pair<QString, double>> Listed(TkvEteItModel& model) {
  // Collects plot by plot, so a person appears once for each plot that lists it. With the filled
  // results this gives 3 persons times 2 plots, 6 entries.
  std::vector<std::pair<QString, double>> out;
  for (int i = 0; i < model.Plots->GetCount(); ++i)
    if (T_kv_PeopleResultList* list = model.Plots->GetEteItPlot(i)->FindResults())
      for (T_kv_PeopleResult* result : *list) {
        // Checked while collecting, so each caller also verifies that a plot lists only records
        // pointing back to it.
        EXPECT_EQ(result->Plot, model.Plots->GetEteItPlot(i));
        // A record without a person is kept under an empty name instead of being dropped, so it
        // still counts and a later search by name can expose it.
        out.emplace_back(result->Person ? result->Person->Name() : QString(), result->res_exit_time.Value());
      }
  return out;
}

// Returns the stored bytes of one cache entry. An unknown key and a file that cannot be opened
// both give an empty array, so a caller has to rule that out before comparing.
QByteArray PartBytes(T_kv_Cache& cache, const QString& key) {
  QString file, stamp, type;
  if (!cache.GetEntryInfo(key, file, stamp, type))
    return QByteArray();
  QFile part(file);
  return part.open(QIODevice::ReadOnly) ? part.readAll() : QByteArray();
}

TEST_F(EteItModelCache, RecordsReadWithoutATableAreTheOnesItsTableShowsAndWriteAlike) {
  TkvEteItModel source;
  Bind(source);
  FillResults(source);
  const QByteArray data = Save(source);
  // Taken before the target saves, because that save writes to the same key and would replace the
  // bytes to compare with.
  const QByteArray people = PartBytes(FCache, QStringLiteral("calc1peoples"));
  ASSERT_FALSE(people.isEmpty());

  TkvEteItModel target;
  Bind(target);
  ASSERT_TRUE(Load(target, data));
  T_kv_People* shown = target.People[1];
  // The records can be counted and read before the person has a table; the table is first asked
  // for two lines below.
  ASSERT_EQ(shown->ResultCount(), 2);
  // Kept to compare addresses: equal values would not be enough, since a copied record would not
  // be the one in the plot's list.
  T_kv_PeopleResult* const first = shown->ResultAt(0);
  T_kv_PeopleResultTable* table = shown->GetResults();
  ASSERT_EQ(table->GetCount(), 2);
  // the table took the very records the plots list: a record picked in it is one of theirs
  EXPECT_EQ(table->GetResult(0), first);
  EXPECT_EQ(shown->ResultAt(0), first);
  const T_kv_PeopleResultList* list = first->Plot->FindResults();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(std::find(list->begin(), list->end(), first), list->end());
  EXPECT_EQ(first->Person, shown);
  // FindResults also gives a table for a person whose GetResults was not called here, with both
  // records in it.
  EXPECT_EQ(target.People[0]->FindResults()->GetCount(), 2);

  // a person with a table and persons without write the same bytes as the source did
  Save(target);
  EXPECT_EQ(PartBytes(FCache, QStringLiteral("calc1peoples")), people);
}

TEST_F(EteItModelCache, RecordsOfDeletedPersonsAndPlotsLeaveTheListsWhenRelinked) {
  struct TCase {
    const char* Name;
    std::function<void(TkvEteItModel&)> Delete;
    // How many people and listed records must remain out of 5 and 6. Deleting one person takes 2
    // records; deleting plot 1 takes its 3 persons and with them all 6, including those listed by
    // plot 2.
    size_t People, Records;
  };
  const TCase cases[] = {
      {"a person without a table",
       [](TkvEteItModel& model) { model.Plots->GetEteItPlot(0)->GetPeople()->GetPeople(2)->Delete(false); }, 4, 4},
      {"a person with a table",
       [](TkvEteItModel& model) {
         T_kv_People* person = model.Plots->GetEteItPlot(0)->GetPeople()->GetPeople(0);
         // Asking for the table makes the records belong to one before the deletion, which is the
         // difference from the case above.
         ASSERT_NE(person->GetResults(), nullptr);
         person->Delete(false);
       },
       4, 4},
      {"the plot of the persons", [](TkvEteItModel& model) { model.Plots->GetEteItPlot(0)->Delete(false); }, 2, 0},
  };
  // Saved once for all the cases: they change only their own target, and none of them writes to
  // the cache.
  TkvEteItModel source;
  Bind(source);
  FillResults(source);
  const QByteArray data = Save(source);
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TkvEteItModel target;
    Bind(target);
    ASSERT_TRUE(Load(target, data));
    ASSERT_EQ(Listed(target).size(), 6u);
    tc.Delete(target);
    // The lists are judged only after this call, which relinks them from the people and plots
    // still present.
    target.RebuildResults();
    EXPECT_EQ(target.People.size(), tc.People);
    const auto listed = Listed(target);
    EXPECT_EQ(listed.size(), tc.Records);
    for (const auto& record : listed) {
      // The remaining records are matched to people by name, so a record of a deleted person fails
      // here even when the number of records is right.
      const bool kept = std::any_of(target.People.begin(), target.People.end(),
                                    [&](const T_kv_People* person) { return person->Name() == record.first; });
      EXPECT_TRUE(kept) << record.first.toStdString();
    }
    // read again over the same model: the lists are those of the read, not doubled
    ASSERT_TRUE(Load(target, data));
    EXPECT_EQ(Listed(target).size(), 6u);
  }
}

// ---- walks over a network with a loop -------------------------------------------------------

using kvtest_plots::TNetwork;

TEST(EteItWalks, ALoopedNetworkAnswersDepthPathsAndUpstream) {
  // S → A → B → E, with B → A closing a loop (refused when drawn, possible when loaded)
  TNetwork net(false);
  T_kv_Plot* s = net.AddPlot(QStringLiteral("S"));
  T_kv_Plot* a = net.AddPlot(QStringLiteral("A"));
  T_kv_Plot* b = net.AddPlot(QStringLiteral("B"));
  T_kv_Plot* e = net.AddPlot(QStringLiteral("E"));
  // Has no links at all, so it is a path of its own and has nothing upstream.
  T_kv_Plot* lone = net.AddPlot(QStringLiteral("L"));
  s->LinkTo(a, false, 0);
  a->LinkTo(b, false, 0);
  b->LinkTo(a, false, 0);
  b->LinkTo(e, false, 0);

  // Depth counts plots, not links, and takes no plot twice: S, A, B, E make 4, from A there are 3,
  // and the last plot alone is 1. The link back to A adds nothing.
  EXPECT_EQ(kv_eteit::GetPathDepth(s), 4);
  EXPECT_EQ(kv_eteit::GetPathDepth(e), 1);
  EXPECT_EQ(kv_eteit::GetPathDepth(a), 3);
  EXPECT_EQ(kv_eteit::GetMaxPathDepth(net.Plots.get()), 4);
  EXPECT_EQ(kv_eteit::CountPaths(net.Plots.get()), 2);  // S → … → E and the lone plot
  // The loop does not create further paths, or the count would have no end.
  EXPECT_EQ(kv_eteit::CountPaths(s), 1);

  struct TUp {
    T_kv_Plot* Plot;
    T_kv_Plot* Other;
    bool Upstream;
  };
  // The question is whether the second plot can lead to the first. S leads to E, so {e, s} is
  // true. A plot is upstream of itself only through a loop: true for A, false for S and for the
  // lone plot.
  const TUp cases[] = {
      {a, b, true}, {b, a, true}, {a, a, true},  {e, s, true},      {e, b, true},
      {a, e, false}, {s, a, false}, {b, lone, false}, {lone, lone, false}, {s, s, false},
  };
  for (const TUp& c : cases)
    EXPECT_EQ(kv_eteit::IsUpstream(c.Plot, c.Other), c.Upstream)
        << c.Plot->GetName().toStdString() << " " << c.Other->GetName().toStdString();
}

// Each pair doubles the number of paths, so 40 of them give 2^40. Following the paths one by one
// would not finish in usable time; the walks have to reuse what they know of a plot.
TEST(EteItWalks, FortySplitAndMergePairsCountAtOnce) {
  TNetwork net(false);
  T_kv_Plot* previous = net.AddPlot(QStringLiteral("start"));
  for (int i = 0; i < 40; ++i) {
    T_kv_Plot* left = net.AddPlot(QString());
    T_kv_Plot* right = net.AddPlot(QString());
    T_kv_Plot* merge = net.AddPlot(QString());
    previous->LinkTo(left, false, 0);
    previous->LinkTo(right, false, 0);
    left->LinkTo(merge, false, 0);
    right->LinkTo(merge, false, 0);
    // The merge becomes the start of the next pair; after the loop this is the last plot of the
    // whole chain.
    previous = merge;
  }
  const auto started = std::chrono::steady_clock::now();
  // The count exceeds 32 bits, so both sides have to be 64 bits wide.
  EXPECT_EQ(kv_eteit::CountPaths(net.Plots.get()), int64_t(1) << 40);
  // A pair adds two plots to the longest path, one side and the merge: 1 + 40 * 2 = 81.
  EXPECT_EQ(kv_eteit::GetMaxPathDepth(net.Plots.get()), 81);
  EXPECT_EQ(kv_eteit::GetPathDepth(net.Plots->GetPlot(0)), 81);
  // Plot 1 is the left side of the first pair. Its choice is already made, which leaves 39 pairs
  // and 2^39 paths.
  EXPECT_EQ(kv_eteit::CountPaths(net.Plots->GetPlot(1)), int64_t(1) << 39);
  EXPECT_FALSE(kv_eteit::IsUpstream(net.Plots->GetPlot(0), previous));
  EXPECT_TRUE(kv_eteit::IsUpstream(previous, net.Plots->GetPlot(0)));
  // One limit covers all the walks above. The steady clock is used because a change of the system
  // time cannot disturb it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
