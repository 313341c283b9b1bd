// The equipment editors as the user reaches them: the demo site opened from the working
// directory, every piece of equipment shown read-only beside the "Оборудование" list and
// edited from it, a catalogue substance taken and changed without touching the catalogue,
// a situation added, the form saved over its remarks, the site saved and reopened equal.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QUuid>

#include <functional>
#include <map>

#include "core/kv_errorlist.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/industrial/gui/kv_fr_indcombustibleedit.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_fr_indequipmentparams.h"
#include "models/industrial/gui/kv_fr_indobjectlists.h"
#include "models/industrial/gui/kv_fr_indsituations.h"
#include "models/industrial/gui/kv_indworkdir_fixture.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indplan_testutil.h"
#include "models/industrial/kv_indsituations.h"
#include "shell/workdir/kv_test_workdir.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

namespace indequipmentflows_test {

using kvindguitest::TModalSteps;

// Key into FDemoIds, not an id the server is given: CopyOfDemo looks it up there and passes on the
// id found under it.
const QString DemoDone = QStringLiteral("0151367f-a6dd-41e1-bec2-151ecd085b60");

// Gives each test its own row in the server's liquefied gas catalogue, with known values and a
// unique name. The test can pick that row by name and later prove that changing the substance
// inside a site left the row alone.
class IndEquipmentFlows : public kvindguitest::TIndWorkDirTest {
protected:
  void PrepareFonts() override { kvindplantest::EnsureFontManager(); }
  // The base class goes first because Sql needs the connection it sets up. The row is inserted
  // here, ahead of the test body, so it already exists when the editors offer the catalogue.
  void SetUp() override {
    TIndWorkDirTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here. Returning early leaves EntryId empty, which TearDown takes to mean there is no
    // row to delete.
    if (IsSkipped() || HasFatalFailure()) return;
    // Written without braces because the same text is later compared with IdCombustibleSubstance
    // and used in the SQL conditions. Its first eight characters also make the name distinct
    // between runs.
    EntryId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EntryName = QStringLiteral("Propan test ") + EntryId.left(8);
    // The heat of combustion, 46000000, is the value the test follows: the editor shows it as 46,
    // and the catalogue must still hold it at the end.
    Sql(QStringLiteral("INSERT INTO sh_computing_industrial_accident.tbl_cs_liquefied_gas_c (id, name, long_name, "
                       "ignition_concentration, coeff_z_value, expansion_degree, specific_heat, vapour_density, "
                       "density, molar_mass, heat_of_combustion, critical_pressure, critical_temperature, "
                       "flash_temperature, normal_boiling_point, fireball_radiation_density, fireball_generation_time, "
                       "vaporization_heat, combustible_class) VALUES ('%1', '%2', 'PT', 2.3, 0.1, 7, 2230, 2.01, 510, "
                       "44.1, 46000000, 4250000, 369.8, 169.15, 231.1, 350, 120, 360000, 1)")
            .arg(EntryId, EntryName));
  }
  // The row is deleted before the base TearDown, while the connection is still there to do it.
  // Without a connection or an inserted row the delete is skipped, but the base clean-up runs
  // regardless.
  void TearDown() override {
    if (FConn && !EntryId.isEmpty())
      Sql(QStringLiteral("DELETE FROM sh_computing_industrial_accident.tbl_cs_liquefied_gas_c WHERE id = '%1'")
              .arg(EntryId));
    TIndWorkDirTest::TearDown();
  }
  // Has the server copy the demo site under the given name and returns the text the query yields,
  // which the test uses as the id to open. Edits and saves then land on the copy, not on the demo.
  QString CopyOfDemo(const QString& name) {
    return QString::fromStdString(Sql(QStringLiteral("SELECT sh_computing.fnw_files_copy('%1', '127.0.0.1', '%2', 7, "
                                                     "'%3', '%4')")
                                          .arg(FUser, FDemoIds.value(DemoDone), FSub, name)));
  }
  // Builds a step that answers the error dialog and records through the pointer whether going on
  // was possible. The pointer is captured as it is, so the flag must outlive the step; if no
  // dialog comes up, the flag keeps its earlier value.
  static TModalSteps::TStep Continue(bool* offered) {
    return [offered](QWidget* w) {
      auto* dialog = qobject_cast<TKv_ErrorDialog*>(w);
      ASSERT_TRUE(dialog);
      *offered = dialog->BtnContinue->isVisible();
      // One of the two buttons is pressed in either case, so a dialog that does not offer to
      // continue is closed instead of holding up the test.
      QTest::mouseClick(*offered ? dialog->BtnContinue : dialog->CloseBtn, Qt::LeftButton);
    };
  }
  // Compares the code with the text of column 0 and returns the first matching row, or -1 when
  // there is none.
  static int RowOfCode(TFr_kv_ViewSingleMapObjects* list, const QString& code) {
    TGridItems* items = list->TableControl()->Items();
    for (int i = 0; i < items->Count(); ++i)
      if (items->GetItem(i)->GetCellText(0) == code) return i;
    return -1;
  }
  // Imitates a user's choice. QComboBox emits activated only on user interaction, so
  // setCurrentIndex alone would not reach slots tied to that signal, and it is emitted by hand. A
  // missing text fails the test but returns only from this helper, so the calling step carries on.
  static void PickCatalogue(TFr_kv_DBComboBox* combo, const QString& text) {
    QComboBox* box = combo->ComboBox();
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
  }
  // The dynamic_cast passes over map objects of other kinds. The result is null when no industrial
  // object has the code, so callers check it before use.
  T_kv_IndastrialObject* ObjectOfCode(T_kv_IndastrialRiskCalculation* calc, const QString& code) {
    for (int i = 0; i < calc->Map()->GetObjectCount(); ++i)
      if (auto* o = dynamic_cast<T_kv_IndastrialObject*>(calc->Map()->GetObject(i)))
        if (o->GetCode() == code) return o;
    return nullptr;
  }
  QString EntryId;
  QString EntryName;
};

TEST_F(IndEquipmentFlows, EquipmentIsEditedFromItsListSavedAndReopenedEqual) {
  ASSERT_TRUE(LoadDemo());
  const QString id = CopyOfDemo(QStringLiteral("Нефтебаза (оборудование)"));
  ASSERT_FALSE(id.isEmpty());
  MakeFrame();
  TFr_kv_IndastrialRiskModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  T_kv_IndastrialRiskCalculation* calc = editor->Calculation();

  // every piece of equipment shows its own editor, read-only, beside the list
  editor->ShowPage(editor->TabEquipments);
  TFr_kv_ViewSingleMapObjects* list = editor->Equipments->Equipments;
  // Pairs each equipment code with the exact editor class expected for it; both reservoirs share
  // one. Being a std::map, it is walked in key order rather than in the order written.
  const std::map<QString, const QMetaObject*> frames = {
      {QStringLiteral("Р1"), &TFr_kv_ReservoirEdit::staticMetaObject},
      {QStringLiteral("Р2"), &TFr_kv_ReservoirEdit::staticMetaObject},
      {QStringLiteral("Е1"), &TFr_kv_ContainerEdit::staticMetaObject},
      {QStringLiteral("Т1"), &TFr_kv_PipelineEdit::staticMetaObject},
      {QStringLiteral("З1"), &TFr_kv_ValvesEdit::staticMetaObject},
  };
  for (const auto& [code, frameClass] : frames) {
    SCOPED_TRACE(code.toStdString());
    const int row = RowOfCode(list, code);
    ASSERT_GE(row, 0);
    // Lets pending events run first, so the click meets a list that has caught up with earlier
    // changes.
    QCoreApplication::processEvents();
    kvindguitest::ClickRow(list->TableControl(), row);
    auto* shown = qobject_cast<TFr_kv_EquipmentEdit*>(editor->Equipments->ShownEditor());
    ASSERT_NE(shown, nullptr);
    // Comparing meta-objects demands this very class; a qobject_cast would also let a subclass
    // through.
    EXPECT_EQ(shown->metaObject(), frameClass);
    EXPECT_TRUE(shown->ReadOnly());
    EXPECT_EQ(shown->Code->GetText(), code);
    T_kv_IndastrialObject* object = ObjectOfCode(calc, code);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(shown->SubstanceKind(), object->GetSubstanceKind());
    EXPECT_EQ(shown->Combustible->GetText(), object->PrimarySubstance()->Name);
    EXPECT_EQ(shown->SituationsCopy()->GetCount(), object->Situations()->GetCount());
  }
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();

  // edited: the container takes the catalogue's gas, changes its heat and gets a situation
  editor->ActEdit->trigger();
  // Switching to editing may take several turns of the event loop, so the test waits up to 20
  // seconds until nothing is pending, the calculation is in edit mode and its state is ready.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && calc->Editing() && calc->State() == csReady; }, 20000));
  // This pointer is read again after the form closes, so the checks there rely on the form writing
  // into this same object.
  T_kv_IndastrialObject* container = ObjectOfCode(calc, QStringLiteral("Е1"));
  ASSERT_NE(container, nullptr);
  // Serves as the expected count and as an index: with 2 situations before, 3 are expected
  // afterwards and the new one sits at index 2.
  const int situationsBefore = container->Situations()->GetCount();
  QCoreApplication::processEvents();
  kvindguitest::ClickRow(list->TableControl(), RowOfCode(list, QStringLiteral("Е1")));
  bool offered = false;
  bool formSeen = false;
  // Each step handles one modal window, in order: first the equipment form, then the situation
  // dialog that the first step opens with its last click. An ASSERT inside a step leaves only that
  // lambda, hence the formSeen and confirmed flags checked later.
  TModalSteps steps({
      [&](QWidget* w) {
        auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
        ASSERT_TRUE(form);
        auto* frame = qobject_cast<TFr_kv_ContainerEdit*>(form->Frame());
        ASSERT_TRUE(frame);
        formSeen = true;
        EXPECT_FALSE(frame->ReadOnly());
        frame->Tabs->setCurrentWidget(frame->TabCombustible);
        PickCatalogue(frame->PrimaryCombustibleCatalogName, EntryName);
        // Fetched after the pick, so the cast also checks that the substance frame matches the
        // liquefied gas just chosen.
        auto* substance = qobject_cast<TFr_kv_CombustibleEditLiquefied*>(frame->PrimarySubstanceFrame());
        ASSERT_TRUE(substance);
        EXPECT_EQ(substance->CombustibleName->GetText(), EntryName);
        EXPECT_EQ(frame->Combustible->GetText(), EntryName);
        // The field shows the stored value divided by a million: 46000000 reads as 46, and the
        // 47.5 typed next must come back as 47500000.
        EXPECT_EQ(substance->HeatOfCombustion->GetText(), QStringLiteral("46"));
        kvindguitest::TypeInto(substance->HeatOfCombustion, QStringLiteral("47.5"));
        frame->Tabs->setCurrentWidget(frame->TabSituations);
        QTest::mouseClick(frame->SituationsView()->BtnAdd, Qt::LeftButton);
      },
      [&](QWidget* w) {
        auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
        ASSERT_TRUE(dialog);
        auto* situation = qobject_cast<TFr_kv_SituationEdit*>(dialog->Editor());
        ASSERT_TRUE(situation);
        kvindguitest::TypeInto(situation->OpeningDiameter, QStringLiteral("0.05"));
        kvindguitest::TypeInto(situation->Outflow, QStringLiteral("0.62"));
        kvindguitest::TypeInto(situation->Multiplier, QStringLiteral("1"));
        kvindguitest::TypeInto(situation->Frequency, QStringLiteral("0.00001"));
        QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
      },
  });
  // the form waits in its own loop: the button press comes from a timer once the steps ran
  QTimer confirm;
  bool confirmed = false;
  confirm.setInterval(50);
  // Runs inside the form's own loop every 50 ms. It does nothing until both steps are done and the
  // form is again the active modal window, so the press cannot come while the situation dialog is
  // open.
  QObject::connect(&confirm, &QTimer::timeout, [&] {
    auto* form = qobject_cast<Tkv_ObjectEditForm*>(QApplication::activeModalWidget());
    if (!steps.Done() || !form || confirmed) return;
    // Set before the press, because a remarks dialog opened by it runs events too and the timer
    // could fire again.
    confirmed = true;
    auto* frame = qobject_cast<TFr_kv_ContainerEdit*>(form->Frame());
    if (frame) {
      // Here the new situation is looked for in the form's working copy; the object itself is
      // checked only after the form has closed.
      EXPECT_EQ(frame->SituationsCopy()->GetCount(), situationsBefore + 1);
      // Runs the frame's check directly, so a finding of level 4 or above fails with its full text
      // instead of just leaving the form open.
      TkvErrorList findings;
      frame->CheckErrors(&findings);
      QStringList texts;
      for (int i = 0; i < findings.Count(); ++i)
        texts << QString::number(findings.GetItem(i)->Level()) + QLatin1Char(' ') + findings.GetItem(i)->SectionText() +
                     QStringLiteral(": ") + findings.GetItem(i)->Text();
      EXPECT_LT(findings.MaxLevel(), 4) << texts.join('\n').toStdString();
    }
    // Must exist before the press that may bring up the remarks. It lives on the heap so that it
    // outlasts this callback, and goes when the form is destroyed.
    TModalSteps* remarks = new TModalSteps({Continue(&offered)});
    QObject::connect(form, &QObject::destroyed, [remarks] { delete remarks; });
    form->Buttons->BtnYes->click();
  });
  // Started before the click, since the click on BtnEdit returns only once the form has closed.
  confirm.start();
  QTest::mouseClick(list->BtnEdit, Qt::LeftButton);
  confirm.stop();
  ASSERT_TRUE(formSeen);
  ASSERT_TRUE(confirmed);
  // The substance keeps its link to the catalogue entry even though its heat of combustion now
  // differs from it.
  EXPECT_EQ(container->PrimarySubstance()->IdCombustibleSubstance, EntryId);
  EXPECT_EQ(container->PrimarySubstance()->HeatOfCombustion.Value(), 47500000.0);
  EXPECT_EQ(container->Situations()->GetCount(), situationsBefore + 1);
  // the catalogue keeps its value, in the client and on the server
  T_kv_Combustible* entry = static_cast<T_kv_Combustible*>(GetCombustibleCatalogLiquefied()->FindByID(EntryId));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->HeatOfCombustion.Value(), 46000000.0);
  // Asks the server directly, because the client's catalogue object alone would not reveal a
  // changed row.
  EXPECT_EQ(Sql(QStringLiteral("SELECT heat_of_combustion FROM sh_computing_industrial_accident.tbl_cs_liquefied_gas_c "
                               "WHERE id = '%1'")
                    .arg(EntryId)),
            "46000000");

  // the valves have no situations: the form's check only remarks on it and still offers to go on
  QCoreApplication::processEvents();
  kvindguitest::ClickRow(list->TableControl(), RowOfCode(list, QStringLiteral("З1")));
  bool valvesOffered = false;
  bool valvesSeen = false;
  {
    // Here the form is confirmed within its own step, as no other window comes between; the second
    // step then answers the remarks which that press brings up.
    TModalSteps valveSteps({[&](QWidget* w) {
                              auto* form = qobject_cast<Tkv_ObjectEditForm*>(w);
                              ASSERT_TRUE(form);
                              auto* frame = qobject_cast<TFr_kv_ValvesEdit*>(form->Frame());
                              ASSERT_TRUE(frame);
                              // True only if the form opened with the right frame and the valves
                              // really have no situations, so one flag covers both.
                              valvesSeen = frame->SituationsCopy()->GetCount() == 0;
                              kvindguitest::TypeInto(frame->Length, QStringLiteral("3"));
                              form->Buttons->BtnYes->click();
                            },
                            Continue(&valvesOffered)});
    QTest::mouseClick(list->BtnEdit, Qt::LeftButton);
    EXPECT_TRUE(valveSteps.Done());
  }
  EXPECT_TRUE(valvesSeen);
  EXPECT_TRUE(valvesOffered);
  EXPECT_EQ(ObjectOfCode(calc, QStringLiteral("З1"))->PrimaryParams()->Length.Value(), 3.0);

  // the site saved over its remarks and opened again from a fresh working directory
  {
    bool saveOffered = true;
    TModalSteps saveSteps({Continue(&saveOffered)});
    QTest::mouseClick(editor->EditButtons->bb_yes, Qt::LeftButton);
    // The save counts as finished when editing has ended and the state is ready again. The steps
    // stay alive through the wait, so a remarks dialog is still answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Settled() && !calc->Editing() && calc->State() == csReady; }, 20000));
  }
  ASSERT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
  // The frame goes first and pending work is allowed to settle, so nothing on screen still uses
  // the old collection when it is replaced.
  FFrame.reset();
  ASSERT_TRUE(QTest::qWaitFor([] { return Settled(); }, 20000));
  // Cleared before the assignment below destroys the old collection, so the application never
  // holds a pointer to a deleted object. The new collection gets its connection before it is
  // handed over.
  KvApplication()->SetCalculationsService(nullptr);
  FCalcs = std::make_unique<TkvCalcCollection>();
  FCalcs->SetConnection(FConnection.get());
  KvApplication()->SetCalculationsService(FCalcs.get());
  MakeFrame();
  // Opened through the new collection, so the values come from what was saved. Objects are looked
  // up afresh from here on; calc, list and container belong to the closed editor and are not used
  // again.
  TFr_kv_IndastrialRiskModelEdit* again = Open(id);
  ASSERT_NE(again, nullptr);
  T_kv_IndastrialObject* reopened = ObjectOfCode(again->Calculation(), QStringLiteral("Е1"));
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->PrimarySubstance()->Name, EntryName);
  EXPECT_EQ(reopened->PrimarySubstance()->IdCombustibleSubstance, EntryId);
  EXPECT_EQ(reopened->PrimarySubstance()->HeatOfCombustion.Value(), 47500000.0);
  // Fatal on a mismatch, because the next line uses the old count as the index of the last
  // situation.
  ASSERT_EQ(reopened->Situations()->GetCount(), situationsBefore + 1);
  const T_kv_Situation* added = reopened->Situations()->GetSituation(situationsBefore);
  EXPECT_EQ(added->OpeningDiameter.Value(), 0.05);
  EXPECT_EQ(added->Outflow.Value(), 0.62);
  EXPECT_EQ(ObjectOfCode(again->Calculation(), QStringLiteral("З1"))->PrimaryParams()->Length.Value(), 3.0);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
}

}  // namespace indequipmentflows_test
