// Site-plan objects: numbering on first placement, the code label, the copy, the second
// component, what the object owns, the database vertex, and the distance between
// objects.

#include <QBuffer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/kv_errorlist.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "kv_indplan_testutil.h"
#include "kv_indrows_testutil.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indstatements.h"

namespace kv_indobject_test {

using namespace kvindplantest;

// Every test gets a fresh fixture with its own board. The counters and notices live outside the
// fixture, so SetUp resets them by hand. It runs after the members are built, so anything recorded
// while the board was being set up is dropped as well.
class IndObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Exact expectations further down, such as one destroyed object or one destroyed display, hold
    // only if counting starts from zero in each test.
    Counts() = {};
    Notices().clear();
  }
  // Declared before Board on purpose: members are built in order and destroyed in reverse, so this
  // scope is in force for the whole life of the board and its objects.
  TMakersScope Makers;
  TPlanBoard Board;
};

// ---------------------------------------------------------------- numbering

struct TNumberingCase {
  // Goes into SCOPED_TRACE, so a failing expectation in the shared loop names its case.
  const char* Name;
  // Builds the whole scenario on the given board and returns the one object whose code and name
  // are then checked.
  std::function<T_kv_IndastrialObject*(TPlanBoard&)> Place;
  // Expected texts are UTF-8 and are decoded before comparing. An empty string here also matches a
  // null QString, since Qt compares the two as equal.
  const char* Code;
  const char* ObjectName;
};

// Numbering happens at the first SetParent into a plan. It fills only a code or name that is still
// empty, each independently of the other, and later moves leave both alone.
TEST_F(IndObjectTest, ObjectsNumberThemselvesOnceWhenFirstPlaced) {
  const TNumberingCase cases[] = {
      {"third building in its layer",
       [](TPlanBoard& b) {
         // Two buildings are already in the layer when the third one lands, so both its code and
         // its name get the number 3.
         b.Add<TProbeBuilding>();
         b.Add<TProbeBuilding>();
         return b.Add<TProbeBuilding>();
       },
       "П3", "Помещение 3"},
      {"given code kept, name numbered",
       [](TPlanBoard& b) {
         // KvNewGraphic leaves the object without a parent, which gives the case time to set a
         // code before SetParent triggers the numbering. The name is still empty then and is
         // filled as usual.
         auto* o = KvNewGraphic<TProbeBuilding>(b.Plan);
         o->SetCode(QStringLiteral("Ц-7"));
         o->SetParent(b.Plan);
         return o;
       },
       "Ц-7", "Помещение 1"},
      {"given name kept, code numbered",
       [](TPlanBoard& b) {
         auto* o = KvNewGraphic<TProbeBuilding>(b.Plan);
         o->SetName(QStringLiteral("Цех"));
         o->SetParent(b.Plan);
         return o;
       },
       "П1", "Цех"},
      {"risk point", [](TPlanBoard& b) { return b.Add<TProbeRiskPoint>(); }, "ТР1", "Точка риска 1"},
      {"the base has no defaults", [](TPlanBoard& b) { return b.Add<TCountedObject>(); }, "", ""},
      {"moved to another layer: not again",
       [](TPlanBoard& b) {
         // With a second building in the layer, a fresh numbering on return would not give 1
         // again. Keeping П1 shows that leaving the plan does not reset the numbered state.
         auto* o = b.Add<TProbeBuilding>();
         b.Add<TProbeBuilding>();
         o->SetParent(nullptr);
         o->SetParent(b.Layer("Building"));
         return o;
       },
       "П1", "Помещение 1"},
      {"code and name emptied, then moved: not numbered again",
       [](TPlanBoard& b) {
         // Empty texts alone must not start the numbering again: what counts is that the object
         // was numbered once, not whether its code and name are filled.
         auto* o = b.Add<TProbeBuilding>();
         o->SetCode(QString());
         o->SetName(QString());
         o->SetParent(nullptr);
         o->SetParent(b.Plan);
         return o;
       },
       "", ""},
      {"moved to another plan: not again",
       [](TPlanBoard& b) {
         // This board dies when the lambda returns, so the object has to be handed to the owner
         // b.Plan before that; changing the parent alone would leave it belonging to a plan that
         // is gone. The number 3 comes from the other board, while the plan it lands on is empty
         // and would give 1.
         TPlanBoard other;
         other.Add<TProbeBuilding>();
         other.Add<TProbeBuilding>();
         auto* o = other.Add<TProbeBuilding>();
         o->SetOwner(b.Plan);
         o->SetParent(b.Plan);
         return o;
       },
       "П3", "Помещение 3"},
  };
  for (const TNumberingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one board, and numbers depend on what is already in the layer. Without this,
    // buildings from one case would shift the numbers expected in the next.
    Board.Plan->Clear();
    T_kv_IndastrialObject* object = c.Place(Board);
    // Holds for the base class case too, whose code and name stay empty: the flag says that
    // numbering took place, not that it produced a text.
    EXPECT_TRUE(object->IsNumbered());
    EXPECT_EQ(object->GetCode(), QString::fromUtf8(c.Code));
    EXPECT_EQ(object->GetName(), QString::fromUtf8(c.ObjectName));
  }
}

// ---------------------------------------------------------------- code label

TEST_F(IndObjectTest, CodeLabelFollowsTheCodeThePlanAndTheVertices) {
  // Labels are children of this layer, not of the object they describe, though the object owns
  // them. The child count of the layer therefore shows whether a label was left behind.
  TkvLayer* codes = Board.Plan->GetCodeLayer();
  auto* building = Board.Add<TProbeBuilding>();
  EXPECT_EQ(building->GetCode(), "П1");
  // A label needs three things at once: a code, at least one vertex and a place on the plan.
  // Numbering has given the code, but the vertex is not there yet.
  EXPECT_EQ(building->GetCodeText(), nullptr) << "a label without a vertex";

  // Adding the vertex is enough to bring the label up; no refresh is called. With a single vertex
  // the label stands exactly on it.
  building->GetPoints()->AddXYZ(0, 0, 0);
  TkvCodeText* label = building->GetCodeText();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetParent(), codes);
  EXPECT_EQ(label->GetOwner(), building);
  EXPECT_EQ(label->GetObject(), building);
  EXPECT_EQ(label->GetText(), "П1");
  EXPECT_EQ(label->GetAlignment(), 1);
  EXPECT_FLOAT_EQ(label->GetFontHeight(), 1.5f);
  EXPECT_TRUE(label->HasOption(goKeepOnClear));
  EXPECT_EQ(label->GetPosition()->GetPoint(), TPoint3(0, 0, 0));

  // more than one vertex: the centre of the extent
  building->GetPoints()->AddXYZ(10, 0, 2);
  // The extent now runs over x 0..10, y 0..6 and z 0..2, so its centre is (5, 3, 1). The mean of
  // the three vertices would be about (6.67, 2, 1.33), so the two rules cannot be confused here.
  building->GetPoints()->AddXYZ(10, 6, 2);
  // The same pointer must come back: a geometry change moves the existing label and does not
  // replace it.
  EXPECT_EQ(building->GetCodeText(), label);
  EXPECT_EQ(label->GetPosition()->GetPoint(), TPoint3(5, 3, 1));

  building->SetCode(QStringLiteral("Ц1"));
  EXPECT_EQ(label->GetText(), "Ц1");

  // An empty code takes the label off the layer altogether instead of leaving one with a blank
  // text. The pointer taken earlier must not be used after this, which is why the lines below ask
  // GetCodeText again each time.
  building->SetCode(QString());
  EXPECT_EQ(building->GetCodeText(), nullptr);
  EXPECT_EQ(codes->GetChildCount(), 0);

  building->SetCode(QStringLiteral("Ц2"));
  ASSERT_NE(building->GetCodeText(), nullptr);
  EXPECT_EQ(building->GetCodeText()->GetParent(), codes);
  EXPECT_EQ(building->GetCodeText()->GetText(), "Ц2");

  // destroyed by someone else: the object forgets it, and makes a new one when asked
  TkvGraphicObject::Free(building->GetCodeText());
  EXPECT_EQ(building->GetCodeText(), nullptr);
  building->SetCode(QStringLiteral("Ц3"));
  ASSERT_NE(building->GetCodeText(), nullptr);
  // Exactly one child: the new label is there, and the one destroyed from outside has left no
  // entry in the layer.
  EXPECT_EQ(codes->GetChildCount(), 1);

  // off the plan: no label
  building->SetParent(nullptr);
  EXPECT_EQ(building->GetCodeText(), nullptr);
  EXPECT_EQ(codes->GetChildCount(), 0);
  // Returning to the plan brings the label back by itself, as the object has kept its code and
  // vertices while it was away.
  building->SetParent(Board.Plan);
  EXPECT_EQ(codes->GetChildCount(), 1);
}

// Unlike the code label, the size text exists from the start, even for an object with no plan, no
// code and no vertices. Only its font depends on the plan.
TEST_F(IndObjectTest, SizeTextIsOwnedKeptByClearAndTakesThePlansSizeFont) {
  auto* loose = KvNewGraphic<TProbeBuilding>();
  ASSERT_NE(loose->GetSizeText(), nullptr);
  EXPECT_EQ(loose->GetSizeText()->GetOwner(), loose);
  // Owned but without a parent: ownership decides its lifetime and does not require a place in the
  // tree.
  EXPECT_EQ(loose->GetSizeText()->GetParent(), nullptr);
  EXPECT_EQ(loose->GetSizeText()->GetLayout(), 1);
  EXPECT_TRUE(loose->GetSizeText()->HasOption(goKeepOnClear));
  loose->SetOwner(Board.Plan);
  loose->SetParent(Board.Plan);
  // Read after the object has joined the plan, since a loose object has no plan to take the size
  // font from.
  EXPECT_FLOAT_EQ(loose->GetSizeText()->GetFontHeight(), 1.05f);
  EXPECT_EQ(loose->GetSizeText()->GetColor(), 0xC0C0C0u);
  TkvSizeText* size = loose->GetSizeText();
  loose->Clear();
  // Comparing the pointer shows that Clear left the text in place, rather than destroying it and
  // building another.
  EXPECT_EQ(loose->GetSizeText(), size);
  // Not every kind of object has a size text, so callers must be ready for null.
  EXPECT_EQ(KvNewGraphic<TProbeRiskPoint>(Board.Plan)->GetSizeText(), nullptr);
}

// ---------------------------------------------------------------- what it owns

TEST_F(IndObjectTest, EquipmentSituationsAndDisplayAreMadeOnceAndGoWithTheObject) {
  auto* pipeline = Board.Add<TProbePipeline>({TPoint3(0, 0, 0), TPoint3(5, 0, 0)});
  ASSERT_NE(pipeline->PrimarySubstance(), nullptr);
  ASSERT_NE(pipeline->PrimaryParams(), nullptr);
  EXPECT_EQ(pipeline->PrimarySubstance()->Owner(), pipeline);
  // The probe records each parameter set passed to its initialisation. Exactly one entry means the
  // primary parameters were set up once, and for this very set.
  EXPECT_EQ(pipeline->Initialised, std::vector<T_kv_EquipmentParams*>{pipeline->PrimaryParams()});
  ASSERT_NE(pipeline->Situations(), nullptr);
  TkvGraphicObject* display = pipeline->SafeRadiusDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetParent(), pipeline);
  EXPECT_EQ(display->GetOwner(), pipeline);
  EXPECT_TRUE(display->HasOption(goKeepOnClear));

  T_kv_CombustibleInstance* substance = pipeline->PrimarySubstance();
  // Both calls repeat work already done when the object was made. They must leave existing parts
  // alone, since new ones would lose entered values and leave outside pointers dangling.
  pipeline->CreateEquipment();
  pipeline->CreateSituations();
  EXPECT_EQ(pipeline->PrimarySubstance(), substance);
  EXPECT_EQ(pipeline->SafeRadiusDisplay(), display);

  // clearing keeps the display attached; a geometry change clears it
  pipeline->Clear();
  EXPECT_EQ(pipeline->SafeRadiusDisplay(), display);
  EXPECT_EQ(display->GetParent(), pipeline);
  // This counter goes up when a display is destroyed: it is still 0 after Clear and becomes 1 once
  // the pipeline is freed.
  EXPECT_EQ(Counts().Displays, 0);
  // Taken just before the edit and compared with "greater than", because one added vertex may
  // clear the display more than once.
  const int clears = Counts().DisplayClears;
  pipeline->GetPoints()->AddXYZ(1, 1, 0);
  EXPECT_GT(Counts().DisplayClears, clears);

  // Freeing the object must take its display along and also remove its code label, though the
  // label hangs in a layer of the plan and not under the object.
  TkvGraphicObject::Free(pipeline);
  EXPECT_EQ(Counts().Objects, 1);
  EXPECT_EQ(Counts().Displays, 1);
  EXPECT_EQ(Board.Plan->GetCodeLayer()->GetChildCount(), 0);
}

// The second component is a substance together with its parameters; the two are made and dropped
// as a pair.
TEST_F(IndObjectTest, SecondComponentNeedsAPrimaryOneAndComesAndGoes) {
  auto* building = Board.Add<TProbeBuilding>();
  // A building has no primary substance, so the request is silently ignored: no exception, no
  // second substance, and the kind reads 0.
  building->SetSecondaryComponent(true);
  EXPECT_EQ(building->SecondarySubstance(), nullptr);
  EXPECT_EQ(building->GetSubstanceKind(), 0);

  auto* pipeline = Board.Add<TProbePipeline>();
  pipeline->SetSecondaryComponent(true);
  ASSERT_NE(pipeline->SecondarySubstance(), nullptr);
  ASSERT_NE(pipeline->SecondaryParams(), nullptr);
  EXPECT_EQ(pipeline->SecondarySubstance()->IdCsType.Value(), 2);
  // The second parameter set passes through the same initialisation as the primary one and is
  // recorded after it.
  EXPECT_EQ(pipeline->Initialised.back(), pipeline->SecondaryParams());
  T_kv_CombustibleInstance* second = pipeline->SecondarySubstance();
  // Asking again for what is already there must keep the same substance, or the values entered in
  // it would be lost.
  pipeline->SetSecondaryComponent(true);
  EXPECT_EQ(pipeline->SecondarySubstance(), second);
  pipeline->SetSecondaryComponent(false);
  EXPECT_EQ(pipeline->SecondarySubstance(), nullptr);
  EXPECT_EQ(pipeline->SecondaryParams(), nullptr);
}

// The pipeline holds no calculation of its own. It asks its plan each time, so a calculation
// attached after the pipeline was made is seen at once.
TEST_F(IndObjectTest, SubstancesSeeTheCalculationThroughThePlan) {
  auto* pipeline = Board.Add<TProbePipeline>();
  EXPECT_FALSE(pipeline->SubstanceCalcExists());
  EXPECT_FALSE(pipeline->HasResults());
  T_kv_IndastrialRiskCalculation calculation;
  calculation.Temperature = 35.0;
  Board.Plan->SetCalculation(&calculation);
  Board.Plan->SetCalcID(QStringLiteral("c0000000-0000-4000-8000-000000000001"));
  EXPECT_TRUE(pipeline->SubstanceCalcExists());
  EXPECT_EQ(pipeline->SubstanceCalcTemperature().Value(), 35.0);
  EXPECT_EQ(pipeline->GetCalcID(), QStringLiteral("c0000000-0000-4000-8000-000000000001"));
  // An attached calculation does not yet mean there are results; the status decides, and with 3
  // the answer changes.
  EXPECT_FALSE(pipeline->HasResults());
  calculation.SetStatus(3);
  EXPECT_TRUE(pipeline->HasResults());
  // The plan keeps a bare pointer to this local variable, and the board outlives the test body.
  // Detaching it here keeps the plan from holding the address of a destroyed calculation.
  Board.Plan->SetCalculation(nullptr);
}

// ---------------------------------------------------------------- copy

TEST_F(IndObjectTest, CopyComesOnlyFromTheSameClass) {
  auto* building = Board.Add<TProbeBuilding>();
  auto* pipeline = Board.Add<TProbePipeline>();
  // Written as try and catch because the text of the message is checked too. ADD_FAILURE reports
  // the case where nothing is thrown, which would otherwise pass unnoticed.
  try {
    building->AssignGraphic(pipeline);
    ADD_FAILURE() << "copied from another class";
  } catch (const Exception& e) {
    EXPECT_EQ(ExceptionMessage(e), "Невозможно копировать данные из класса TProbeKind_Pipeline в класс TProbeKind_Building");
  }
  auto* plain = Board.Add<TCountedObject>();
  // The classes must match exactly. Being derived from the target class is not enough, even though
  // all the base fields would be there.
  auto* base = KvNewGraphic<T_kv_IndastrialObject>(Board.Plan);
  EXPECT_THROW(base->AssignGraphic(plain), Exception) << "a subclass is another class";
}

// A copy takes over values and geometry but keeps its own identity: its id and name stay, its code
// is emptied, and vertices and situations have ids of their own.
TEST_F(IndObjectTest, CopyIsANewObjectWithTheSourcesValues) {
  auto* source = Board.Add<TProbePipeline>({TPoint3(0, 0, 0), TPoint3(4, 0, 0)});
  source->Data = QStringLiteral("d");
  source->FlameOn = false;
  source->CalculateDestruction = true;
  source->GasContents = 40.0;
  source->Risk = 1e-6;
  source->IdApparatusClass = 2;
  source->Uid = QStringLiteral("u");
  // Kind 4 makes the source two-phase. This is what later makes the copy create a second
  // component.
  source->PrimarySubstance()->IdCsType = 4;
  source->PrimarySubstance()->Name = QStringLiteral("Смесь");
  source->PrimaryParams()->Diameter = 0.3;
  source->SetSecondaryComponent(true);
  source->SecondarySubstance()->Name = QStringLiteral("Жидкость");
  source->SecondaryParams()->Diameter = 0.2;
  auto* situation = static_cast<T_kv_Situation*>(source->Situations()->AddItem());
  situation->OpeningDiameter = 0.05;
  const QString situationID = situation->GetID();

  // The target starts with one vertex elsewhere. If the copied vertices were appended instead of
  // replacing it, there would be three and not two.
  auto* copy = Board.Add<TProbePipeline>({TPoint3(9, 9, 0)});
  const QString copyID = copy->GetID();
  const QString copyName = copy->GetName();
  copy->AssignGraphic(source);

  EXPECT_EQ(copy->GetID(), copyID);
  EXPECT_EQ(copy->GetName(), copyName);
  // The code given at placement is wiped by the copy. The label goes with it, although the copy
  // has vertices and is on the plan.
  EXPECT_EQ(copy->GetCode(), QString());
  EXPECT_EQ(copy->GetCodeText(), nullptr);
  ASSERT_EQ(copy->GetPointCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(copy->GetPoint(i)->GetPoint(), source->GetPoint(i)->GetPoint());
    EXPECT_NE(static_cast<T_kv_DataBasePoint*>(copy->GetPoint(i))->GetID(),
              static_cast<T_kv_DataBasePoint*>(source->GetPoint(i))->GetID());
  }
  EXPECT_EQ(copy->Data, "d");
  EXPECT_EQ(copy->Uid, "u");
  // The flag has three states: null, false and true. It must be a real false here, and null is
  // tested first so that Value is read only when there is one.
  EXPECT_FALSE(copy->FlameOn.IsNull() || copy->FlameOn.Value());
  EXPECT_TRUE(copy->CalculateDestruction.Value());
  EXPECT_EQ(copy->GasContents.Value(), 40.0);
  EXPECT_EQ(copy->Risk.Value(), 1e-6);
  EXPECT_EQ(copy->IdApparatusClass.Value(), 2);
  EXPECT_EQ(copy->PrimarySubstance()->Name, "Смесь");
  EXPECT_EQ(copy->PrimaryParams()->Diameter.Value(), 0.3);
  ASSERT_NE(copy->SecondarySubstance(), nullptr) << "a two-phase source gives a second component";
  EXPECT_EQ(copy->SecondarySubstance()->Name, "Жидкость");
  EXPECT_EQ(copy->SecondaryParams()->Diameter.Value(), 0.2);
  ASSERT_EQ(copy->Situations()->GetCount(), 1);
  EXPECT_EQ(copy->Situations()->GetSituation(0)->OpeningDiameter.Value(), 0.05);
  EXPECT_NE(copy->Situations()->GetSituation(0)->GetID(), situationID);

  // the copy is numbered or coded again like any object
  copy->SetCode(QStringLiteral("Т9"));
  EXPECT_NE(copy->GetCodeText(), nullptr);

  // a source of one component takes the second away
  source->PrimarySubstance()->IdCsType = 2;
  // SetSecondaryComponent(false) is not called on the source; changing its kind is enough for the
  // copy to drop both its second substance and its parameters.
  copy->AssignGraphic(source);
  EXPECT_EQ(copy->SecondarySubstance(), nullptr);
  EXPECT_EQ(copy->SecondaryParams(), nullptr);
}

// A stored object read back (not pasted) keeps its id, code and vertex ids.
TEST_F(IndObjectTest, StreamKeepsIdentityUnlessPasted) {
  // Loading has to create the child from the class recorded in the stream, so the class must be
  // registered before the stream is read.
  KvRegisterIndastrialObjects();
  auto* source = KvNewGraphic<T_kv_IndastrialObject>(Board.Plan);
  source->GetPoints()->AddXYZ(1, 2, 3);
  source->SetParent(Board.Plan);
  source->SetCode(QStringLiteral("К1"));
  // A null must come back as null and not as a default value, so it is set explicitly before
  // saving.
  source->DispositionProbability.SetNull();
  const QString vertexID = static_cast<T_kv_DataBasePoint*>(source->GetPoint(0))->GetID();

  // The object is streamed as the child of a plain holder, because loading fills an existing
  // object and creates only its children. That way the object under test is made by the reader
  // itself.
  auto* holder = KvNewGraphic<TkvGraphicObject>();
  auto* inside = KvNewGraphic<T_kv_IndastrialObject>(holder);
  inside->SetParent(holder);
  inside->AssignGraphic(source);
  // AssignGraphic withholds the identity, so id, code and vertex id are put back by hand. This has
  // to come after the copy, which would otherwise overwrite them.
  inside->SetID(source->GetID());
  inside->SetCode(source->GetCode());
  static_cast<T_kv_DataBasePoint*>(inside->GetPoint(0))->SetID(vertexID);
  inside->DispositionProbability.SetNull();
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  holder->SaveToStream(&buffer);
  // Saving leaves the buffer positioned at its end; without going back to the start there would be
  // nothing to read.
  buffer.seek(0);
  auto* reader = KvNewGraphic<TkvGraphicObject>();
  reader->LoadFromStream(&buffer);
  ASSERT_EQ(reader->GetChildCount(), 1);
  // The cast checks that the reader made an object of the right class, not merely some graphic
  // object.
  auto* read = dynamic_cast<T_kv_IndastrialObject*>(reader->GetChild(0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetID(), source->GetID());
  EXPECT_EQ(read->GetCode(), "К1");
  EXPECT_TRUE(read->DispositionProbability.IsNull());
  EXPECT_EQ(read->GetPoint(0)->GetPoint(), TPoint3(1, 2, 3));
  EXPECT_EQ(static_cast<T_kv_DataBasePoint*>(read->GetPoint(0))->GetID(), vertexID);
  // Neither root was given an owner, so both are freed here, and their children go with them.
  TkvGraphicObject::Free(reader);
  TkvGraphicObject::Free(holder);
}

// ---------------------------------------------------------------- validation

// The object's own findings, those before the object validator: section = the code.
std::vector<QString> OwnFindings(const TkvErrorList& errors, const T_kv_IndastrialObject* object) {
  std::vector<QString> texts;
  for (int i = 0; i < errors.Count(); ++i) {
    const TkvError* e = errors.GetItem(i);
    // Both conditions are needed. Findings of the object validator have the same owner but carry
    // the object's name as their section, so the code must differ from the name for this filter to
    // tell them apart.
    if (e->SectionText() == object->GetCode() && e->OwnerObject() == object) texts.push_back(e->Text());
  }
  return texts;
}

TEST_F(IndObjectTest, ValidationOfTheObjectsOwnValues) {
  T_kv_IndastrialRiskCalculation calculation;
  Board.Plan->SetCalculation(&calculation);
  const QString contents = QString::fromUtf8(kvIndErrTwoPhaseContents);
  const QString mass = QString::fromUtf8(kvIndErrTwoPhaseMass);
  const QString noSituations = QString::fromUtf8(kvIndRemarkNoSituations);
  struct TCase {
    const char* Name;
    std::function<void(TProbePipeline*)> Set;
    std::vector<QString> Expected;
  };
  // Every two-phase case gets a situation, so that the remark about missing situations does not
  // mix with the findings on contents and mass.
  const auto twoPhase = [](TProbePipeline* p, double liquid, double gas, bool withMass) {
    p->PrimarySubstance()->IdCsType = 4;
    p->SetSecondaryComponent(true);
    p->LiquidContents = liquid;
    p->GasContents = gas;
    if (withMass) p->TwoPhaseMass = 10.0;
    else p->TwoPhaseMass.SetNull();
    p->Situations()->AddItem();
  };
  // The expected texts are compared as a whole vector, so their order counts as well: contents
  // before mass. Two bad shares would still be a single contents finding.
  const TCase cases[] = {
      {"two-phase without gas", [&](TProbePipeline* p) { twoPhase(p, 50, 0, true); }, {contents}},
      {"two-phase without liquid or mass", [&](TProbePipeline* p) { twoPhase(p, 0, 50, false); }, {contents, mass}},
      {"two-phase without mass", [&](TProbePipeline* p) { twoPhase(p, 50, 50, false); }, {mass}},
      {"two-phase complete", [&](TProbePipeline* p) { twoPhase(p, 50, 50, true); }, {}},
      // values no user typed, from a file or the server
      {"two-phase with a share that is no number", [&](TProbePipeline* p) { twoPhase(p, 50, std::nan(""), true); },
       {contents}},
      {"two-phase with an infinite share",
       [&](TProbePipeline* p) { twoPhase(p, std::numeric_limits<double>::infinity(), 50, true); }, {contents}},
      {"two-phase with a mass that is no number",
       [&](TProbePipeline* p) {
         // The helper has just stored 10, which is replaced here. A NaN is not null, and every
         // ordered comparison with it is false, so a check for null or for a value of zero or less
         // would let it through.
         twoPhase(p, 50, 50, true);
         p->TwoPhaseMass = std::nan("");
       },
       {mass}},
      {"one phase: contents and mass not asked",
       [](TProbePipeline* p) {
         // Same missing mass as in a two-phase case above, but with kind 1 it must not be
         // reported.
         p->PrimarySubstance()->IdCsType = 1;
         p->TwoPhaseMass.SetNull();
         p->Situations()->AddItem();
       },
       {}},
      {"no situations", [](TProbePipeline* p) { p->PrimarySubstance()->IdCsType = 1; }, {noSituations}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* pipeline = Board.Add<TProbePipeline>({TPoint3(0, 0, 0), TPoint3(1, 0, 0)});
    c.Set(pipeline);
    TkvErrorList errors;
    // Any address will do as an owner. Validate sets owner and section for its own findings and
    // must put back what the caller had, which the two checks after the call verify.
    int marker = 0;
    errors.SetOwnerObject(&marker);
    errors.SetSectionText(QStringLiteral("before"));
    pipeline->Validate(&errors);
    EXPECT_EQ(OwnFindings(errors, pipeline), c.Expected);
    EXPECT_EQ(errors.OwnerObject(), &marker);
    EXPECT_EQ(errors.SectionText(), QStringLiteral("before"));
    TkvGraphicObject::Free(pipeline);
  }

  // no primary substance: nothing at all
  TkvErrorList errors;
  // The building has no situations either, yet gets no remark: without a primary substance
  // validation ends before any check.
  Board.Add<TProbeBuilding>({TPoint3(0, 0, 0)})->Validate(&errors);
  EXPECT_EQ(errors.Count(), 0);
  Board.Plan->SetCalculation(nullptr);
}

// The object validator's findings stand under the object's name (its code without a
// name); without a calculation the object does not pass.
TEST_F(IndObjectTest, ObjectValidatorFindingsStandUnderTheObjectsName) {
  auto* pipeline = Board.Add<TProbePipeline>({TPoint3(0, 0, 0), TPoint3(1, 0, 0)});
  pipeline->PrimarySubstance()->IdCsType = 1;
  pipeline->Situations()->AddItem();
  // First round expects the section "Линия А". In the second the name is empty, so the code Т1
  // stands in for it.
  for (const QString& name : {QStringLiteral("Линия А"), QString()}) {
    pipeline->SetName(name);
    TkvErrorList errors;
    pipeline->Validate(&errors);
    const QString expected = name.isEmpty() ? pipeline->GetCode() : name;
    int severe = 0;
    for (int i = 0; i < errors.Count(); ++i) {
      const TkvError* e = errors.GetItem(i);
      if (e->Level() == 4 && e->SectionText() == expected && e->OwnerObject() == pipeline) ++severe;
    }
    // Exactly one finding of level 4: none would let the object pass without a calculation, and
    // more would report the same lack repeatedly.
    EXPECT_EQ(severe, 1) << "no calculation must not pass, section " << expected.toStdString();
  }
}

// ---------------------------------------------------------------- rows

TEST_F(IndObjectTest, ObjectRowGoesOutInTheDeclaredOrderWithTheServersUnits) {
  kvindtest::TUserScope user(kvindtest::UserID);
  Board.Plan->SetCalcID(QStringLiteral("c0000000-0000-4000-8000-0000000000c3"));
  auto* pipeline = Board.Add<TProbePipeline>({TPoint3(0, 0, 0)});
  // Shares are held in percent in the object and as fractions in the row, so 45 must go out as
  // 0.45.
  pipeline->GasContents = 45.0;
  pipeline->LiquidContents.SetNull();
  pipeline->TwoPhaseMass.SetNull();
  // These three are given values on purpose: the row must still carry NULL for them, while the
  // plain risk set next to them goes out as 4.
  pipeline->AccidentRiskValue = 1.0;
  pipeline->FireRiskValue = 2.0;
  pipeline->NeighborRiskValue = 3.0;
  pipeline->Risk = 4.0;
  pipeline->FlashOn.SetNull();
  pipeline->PrimarySubstance()->IdCsType = 1;
  pipeline->SetSecondaryComponent(true);  // kind 1: the second one is not named

  TkvDBFields fields;
  pipeline->FillDBFields(&fields);
  QStringList declared;
  for (int i = 0; i < iasql::ArgCount(iasql::SiteObjectArgs); ++i)
    declared << QString::fromUtf16(iasql::SiteObjectArgs[i].Name);
  // Comparing whole lists catches a missing, an extra and a swapped field alike.
  EXPECT_EQ(kvindtest::FieldNames(fields), declared);
  const auto value = [&](const char* name) { return fields.FieldByName(QString::fromUtf8(name)); };
  EXPECT_EQ(value("gas_contents")->AsDouble().Value(), 0.45);
  EXPECT_TRUE(value("liquid_contents")->IsNull());
  EXPECT_EQ(value("two_phase_mass")->AsDouble().Value(), 0.0);
  // Filling the row also changes the object: the null mass is replaced by 0 in place, so the
  // object is not left as it was.
  EXPECT_FALSE(pipeline->TwoPhaseMass.IsNull()) << "a null mass becomes 0 in the object";
  for (const char* computed : {"accident_risk_value", "fire_risk_value", "neighbor_risk_value"})
    EXPECT_TRUE(value(computed)->IsNull()) << computed;
  EXPECT_EQ(value("risk")->AsDouble().Value(), 4.0);
  EXPECT_EQ(value("flash_on")->GetSQLValue().toLower(), "false");
  EXPECT_EQ(value("object_type")->AsString(), "Pipeline");
  EXPECT_EQ(value("id_calc")->AsString(), "c0000000-0000-4000-8000-0000000000c3");
  EXPECT_EQ(value("code")->AsString(), "Т1");
  EXPECT_EQ(value("id_primary_combustible")->AsString(), pipeline->PrimarySubstance()->GetID());
  EXPECT_EQ(value("id_primary_equipment")->AsString(), pipeline->PrimaryParams()->GetID());
  EXPECT_TRUE(value("id_secondary_combustible")->IsNull());
  EXPECT_TRUE(value("id_secondary_equipment")->IsNull());

  // Only the kind changes; the second substance and its parameters were there all along. Their ids
  // enter the row as soon as the kind is two-phase.
  pipeline->PrimarySubstance()->IdCsType = 4;
  TkvDBFields twoPhase;
  pipeline->FillDBFields(&twoPhase);
  EXPECT_EQ(twoPhase.FieldByName("id_secondary_combustible")->AsString(), pipeline->SecondarySubstance()->GetID());
  EXPECT_EQ(twoPhase.FieldByName("id_secondary_equipment")->AsString(), pipeline->SecondaryParams()->GetID());
}

TEST_F(IndObjectTest, ObjectRowIsReadBackInTheObjectsUnits) {
  kvindtest::TIndRow row;
  TkvDBFields* f = row.Fields();
  f->SetText(QStringLiteral("id"), QStringLiteral("d0000000-0000-4000-8000-000000000001"));
  f->SetText(QStringLiteral("name"), QStringLiteral("Цех"));
  f->SetText(QStringLiteral("code"), QStringLiteral("П5"));
  f->SetText(QStringLiteral("uid"), QStringLiteral("d0000000-0000-4000-8000-000000000002"));
  f->SetDouble(QStringLiteral("gas_contents"), 0.45);
  // Added without a value, the column exists but is NULL, which must arrive as a null share and
  // not as 0.
  f->Add(QStringLiteral("liquid_contents"));
  f->SetDouble(QStringLiteral("population"), 120.0);
  f->SetBoolean(QStringLiteral("mobile"), true);
  f->SetInteger(QStringLiteral("id_apparatus_class"), 3);
  // the view's other columns, NULL
  for (int i = 0; i < iasql::ArgCount(iasql::SiteObjectArgs); ++i) {
    const QString name = QString::fromUtf16(iasql::SiteObjectArgs[i].Name);
    // Only missing columns are added, so the values set above are neither doubled nor replaced.
    if (!f->FindField(name)) f->Add(name);
  }
  auto* building = KvNewGraphic<TProbeBuilding>(Board.Plan);
  building->GetPoints()->AddXYZ(1, 1, 0);
  ASSERT_TRUE(building->IsNew());
  // Loading comes before SetParent. By the time the object lands on the plan its code is already
  // П5, so the numbering finds nothing to fill.
  EXPECT_TRUE(building->LoadFromDataSet(&row));
  building->SetParent(Board.Plan);
  EXPECT_FALSE(building->IsNew());
  EXPECT_EQ(building->GetID(), QStringLiteral("d0000000-0000-4000-8000-000000000001"));
  EXPECT_EQ(building->GetName(), QStringLiteral("Цех"));
  EXPECT_EQ(building->GetCode(), QStringLiteral("П5")) << "a loaded code is kept when the object lands";
  ASSERT_NE(building->GetCodeText(), nullptr);
  EXPECT_EQ(building->Uid, QStringLiteral("d0000000-0000-4000-8000-000000000002"));
  // Turning the fraction back into percent may round, hence the small tolerance.
  EXPECT_NEAR(building->GasContents.Value(), 45.0, 1e-12);
  EXPECT_TRUE(building->LiquidContents.IsNull());
  EXPECT_EQ(building->Population.Value(), 120.0);
  EXPECT_TRUE(building->Mobile.Value());
  EXPECT_EQ(building->IdApparatusClass.Value(), 3);
}

// One text per object: the object, each component's substance, link and parameters, the
// vertices chained to their predecessors, the situations.
TEST_F(IndObjectTest, SaveStatementsOfAnObjectInTheirOrder) {
  kvindtest::TUserScope user(kvindtest::UserID);
  Board.Plan->SetCalcID(QStringLiteral("c0000000-0000-4000-8000-0000000000c4"));
  auto* pipeline = Board.Add<TProbePipeline>({TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(2, 0, 0)});
  pipeline->PrimarySubstance()->IdCsType = 4;
  pipeline->SetSecondaryComponent(true);
  pipeline->Situations()->AddItem();
  TkvQuery query;
  // Text already in the query must be gone afterwards, in spite of the method's name. Were it
  // kept, there would be 12 entries instead of 11.
  query.SQL() << QStringLiteral("left over");
  pipeline->AppendSaveStatements(&query);
  const QStringList& sql = query.SQL();
  // One object, three statements for each of two components, three vertices and one situation: 1 +
  // 6 + 3 + 1 = 11.
  const QStringList functions = {"fnw_objects_iu",         "fnw_combustible_instance_iu", "fnw_calc_cs_iu",
                                 "fnw_equipment_iu",       "fnw_combustible_instance_iu", "fnw_calc_cs_iu",
                                 "fnw_equipment_iu",       "fvw_object_points_iu",        "fvw_object_points_iu",
                                 "fvw_object_points_iu",   "fnw_situations_iu"};
  ASSERT_EQ(sql.size(), functions.size()) << sql.join('\n').toStdString();
  for (int i = 0; i < sql.size(); ++i) EXPECT_TRUE(sql[i].contains(functions[i])) << i << sql[i].toStdString();
  const QString id = pipeline->GetID();
  // Saving also writes the object's id into its parts, so they refer to the right object even if
  // nothing had set it before.
  EXPECT_EQ(pipeline->PrimarySubstance()->IdObject, id);
  EXPECT_EQ(pipeline->SecondaryParams()->IdObject, id);
  auto* first = static_cast<T_kv_DataBasePoint*>(pipeline->GetPoint(0));
  auto* second = static_cast<T_kv_DataBasePoint*>(pipeline->GetPoint(1));
  auto* third = static_cast<T_kv_DataBasePoint*>(pipeline->GetPoint(2));
  // Each vertex refers to the one before it and the first to none, which is how the rows keep the
  // order of the line.
  EXPECT_EQ(first->IdParent, QString());
  EXPECT_EQ(second->IdParent, first->GetID());
  EXPECT_EQ(third->IdParent, second->GetID());
  // Index 8 is the second vertex, after seven statements for object and components and one for the
  // first vertex. It must name both itself and its predecessor.
  EXPECT_TRUE(sql[8].contains(first->GetID()) && sql[8].contains(second->GetID()));
}

// ---------------------------------------------------------------- database vertex

TEST_F(IndObjectTest, DatabaseVertexKeepsItsIdsAndWritesItsStatement) {
  // The user id set by this scope ends up in the statement as oper_id_user, which is checked
  // below.
  kvindtest::TUserScope user(kvindtest::UserID);
  T_kv_DataBasePoint point;
  const QString id = point.GetID();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                  .match(id)
                  .hasMatch())
      << id.toStdString();
  // An id once handed out must stay the same, since other rows refer to it.
  EXPECT_EQ(point.GetID(), id);

  kvindtest::TIndRow row;
  row.Fields()->SetText(QStringLiteral("id"), QStringLiteral("b0000000-0000-4000-8000-000000000002"));
  row.Fields()->SetText(QStringLiteral("id_object"), QStringLiteral("b0000000-0000-4000-8000-000000000003"));
  // NULL columns have to load without trouble: a NULL parent becomes an empty text and a NULL
  // coordinate becomes 0.
  row.Fields()->Add(QStringLiteral("id_parent"));
  row.Fields()->SetDouble(QStringLiteral("x"), 1.5);
  row.Fields()->Add(QStringLiteral("y"));
  row.Fields()->SetDouble(QStringLiteral("z"), -2.0);
  EXPECT_TRUE(point.LoadFromDataSet(&row));
  EXPECT_EQ(point.GetID(), QStringLiteral("b0000000-0000-4000-8000-000000000002"));
  EXPECT_EQ(point.IdObject, QStringLiteral("b0000000-0000-4000-8000-000000000003"));
  EXPECT_EQ(point.IdParent, QString());
  EXPECT_EQ(point.GetPoint(), TPoint3(1.5, 0, -2));

  point.IdParent = QStringLiteral("b0000000-0000-4000-8000-000000000004");
  TkvDBFields fields;
  // The object's id is passed in by the caller and replaces the one loaded from the row: IdObject
  // ends in 3 before the call and in 5 after it.
  const QString sql = point.AppendSaveStatement(QStringLiteral("b0000000-0000-4000-8000-000000000005"), &fields);
  EXPECT_EQ(kvindtest::FieldNames(fields),
            QStringList({"oper_id_user", "id_object", "id_parent", "x", "y", "z", "id"}));
  EXPECT_TRUE(sql.startsWith("SELECT sh_computing_industrial_accident.fvw_object_points_iu(")) << sql.toStdString();
  EXPECT_TRUE(sql.endsWith(");"));
  EXPECT_FALSE(sql.contains("%VAR_FIELDS%"));
  EXPECT_TRUE(sql.contains(kvindtest::UserID));
  // The ids differ only in their last digit, so their positions show the argument order: object
  // (5), parent (4), and the vertex's own id (2) last.
  EXPECT_LT(sql.indexOf("b0000000-0000-4000-8000-000000000005"), sql.indexOf("b0000000-0000-4000-8000-000000000004"));
  EXPECT_LT(sql.indexOf("b0000000-0000-4000-8000-000000000004"), sql.indexOf("b0000000-0000-4000-8000-000000000002"));
  EXPECT_EQ(point.IdObject, QStringLiteral("b0000000-0000-4000-8000-000000000005"));

  T_kv_DataBasePoint other;
  // Unlike the copy of a whole object, this one takes over the vertex's id and its parent id as
  // well.
  point.AssignTo(&other);
  EXPECT_EQ(other.GetID(), point.GetID());
  EXPECT_EQ(other.IdParent, point.IdParent);
  EXPECT_EQ(other.GetPoint(), point.GetPoint());
}

// ---------------------------------------------------------------- distance

TEST_F(IndObjectTest, DistancesBetweenObjects) {
  auto* building = Board.Add<TProbeBuilding>({TPoint3(0, 0, 0), TPoint3(10, 0, 0), TPoint3(10, 10, 0), TPoint3(0, 10, 0)});
  // Closing the outline makes the building an area. Measured against its edges alone, the pipeline
  // inside would be 2 away and not 0.
  building->SetOption(goClosed, true);
  auto* inside = Board.Add<TProbePipeline>({TPoint3(2, 2, 0), TPoint3(3, 8, 0)});
  // The pipeline runs at x = 13 and the nearest wall is at x = 10, which gives 3.
  auto* outside = Board.Add<TProbePipeline>({TPoint3(13, 2, 0), TPoint3(13, 8, 0)});
  // One vertex gives no segment, so this pipeline has to be measured as a point. From (0, 3) to
  // riskC at (4, 0) that is 5.
  auto* single = Board.Add<TProbePipeline>({TPoint3(0, 3, 0)});
  auto* riskA = Board.Add<TProbeRiskPoint>({TPoint3(0, 0, 0)});
  auto* riskB = Board.Add<TProbeRiskPoint>({TPoint3(3, 4, 0)});
  auto* riskC = Board.Add<TProbeRiskPoint>({TPoint3(4, 0, 0)});
  auto* empty = Board.Add<TProbeBuilding>();
  struct TCase {
    const char* Name;
    T_kv_IndastrialObject* A;
    T_kv_IndastrialObject* B;
    // When set, no distance is expected at all, and Expected is not looked at.
    bool Null;
    double Expected;
  };
  const TCase cases[] = {
      {"pipeline inside the building", building, inside, false, 0},
      {"pipeline 3 beside the building", building, outside, false, 3},
      {"pipeline first, building second", outside, building, false, 3},
      {"two risk points by their centres", riskA, riskB, false, 5},
      {"one-vertex pipeline first", single, riskC, false, 5},
      {"one-vertex pipeline second", riskC, single, false, 5},
      {"risk point inside the building", riskB, building, false, 0},
      {"the same object twice", building, building, true, 0},
      {"no second object", building, nullptr, true, 0},
      {"an object without vertices", empty, building, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Null and 0 mean different things: 0 is touching or inside, null is a pair that has no
    // distance, such as an object with itself or with one that has no vertices.
    const kvDouble d = IndastrialObjectsDistance(c.A, c.B);
    EXPECT_EQ(d.IsNull(), c.Null);
    if (!c.Null) {
      EXPECT_NEAR(d.Value(), c.Expected, 1e-9);
    }
  }
}

}  // namespace kv_indobject_test
