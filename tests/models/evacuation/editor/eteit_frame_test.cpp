// The editor frame's own rules on a new calculation made as the local explorer makes one:
// the blocking "no plots" entry, the range of the evacuation time by the user's right, the
// step frozen without its right, a typical projection's values and captions, the status
// strip's layout by status, the pages of a calculation opened from the shared list, and the
// notification mode's texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <string>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_errorlist.h"
#include "kv_test_eteit_editor.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_dbtableview.h"

namespace eteit_frame_test {

// Drives the evacuation editor's frame through its real widgets on a calculation the fixture owns.
// MakeEditor creates the calculation and takes the frame from its Control(); Retype and the tests'
// clicks play the user, and EntriesOf reads what the check recorded. FCalc is the shared state: a
// test that wants a second editor from MakeEditor has to free the first calculation itself, as the
// pointer is simply overwritten. Rights are set through FAccess before the step that reads them,
// and expected values are read from the widgets and from the calculation behind them.
class EteItFrame : public kvtest::EteItEditorTest {
protected:
  // The calculation goes before the base fixture's teardown, because it was made with FCalcs,
  // which belongs to the base. Edit mode is left first, then the object is freed. A null FCalc
  // means that the test freed it already or that none was made.
  void TearDown() override {
    if (FCalc) {
      FCalc->SetEditMode(false);
      TkvCalculation::Free(FCalc);
      FCalc = nullptr;
    }
    EteItEditorTest::TearDown();
  }
  // A new local calculation with its editor, shown, in edit mode.
  TFr_kv_EteIt_ModelEdit* MakeEditor(bool edit = true) {
    // Stored in the member before any check, so that a nullptr returned further down still leaves
    // the calculation to TearDown.
    FCalc = MakeKvCalculation(TkvEteItModel::KindCode, FCalcs.get());
    if (!FCalc) return nullptr;
    FCalc->NewLocal();
    auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FCalc->Control());
    if (!editor) return nullptr;
    editor->resize(1100, 700);
    editor->show();
    // The tests give focus, keys and clicks to the widgets, so the window has to be exposed first.
    // A timeout returns nullptr, which the caller's ASSERT_NE reports.
    if (!QTest::qWaitForWindowExposed(editor)) return nullptr;
    // Entered last, when the frame is complete and shown. With false the frame stays in view mode,
    // and the test may switch later and compare both states.
    if (edit) FCalc->SetEditMode(true);
    return editor;
  }
  TkvEteItModel* Model() const { return dynamic_cast<TkvEteItModel*>(FCalc); }
  // The entries the frame's check gave for a control.
  std::vector<TkvError*> EntriesOf(QObject* control) {
    std::vector<TkvError*> out;
    TkvErrorList* errors = FCalc->Errors();
    // Matches by the control's identity, so an entry set on a child widget would not be found. The
    // result holds the list's own entries, not copies.
    for (int i = 0; i < errors->Count(); ++i)
      if (errors->GetItem(i)->Control() == control) out.push_back(errors->GetItem(i));
    return out;
  }
  static void Retype(TFr_kv_Edit* edit, const QString& text) {
    edit->Edit()->setFocus();
    edit->Edit()->selectAll();
    // The old text is deleted by a key of its own. Typing straight over the selection could keep
    // it if the first character were refused; this way a text refused in full leaves the edit
    // empty.
    QTest::keyClick(edit->Edit(), Qt::Key_Delete);
    QTest::keyClicks(edit->Edit(), text);
  }

  // Null while no calculation is alive; a test that frees it must also reset it, or TearDown would
  // free it twice.
  TkvCalculation* FCalc = nullptr;
};

// The test never runs the check itself: the entry has to be there once the editor is made and
// shown, even in view mode.
TEST_F(EteItFrame, WithoutPlotsOneBlockingEntryOnThePlotsTable) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor(false);
  ASSERT_NE(editor, nullptr);
  TkvErrorList* errors = FCalc->Errors();
  ASSERT_EQ(errors->Count(), 1);
  EXPECT_EQ(errors->GetItem(0)->Text(), QStringLiteral("Расчёт не содержит участков эвакуации"));
  EXPECT_EQ(errors->GetItem(0)->Level(), 4);
  EXPECT_EQ(errors->GetItem(0)->Control(), editor->PlotsPage->PlotsTableView);
  // shown on the errors page
  EXPECT_TRUE(editor->IsPageVisible(editor->TabErrors));
}

TEST_F(EteItFrame, EvacuationTimeRangeFollowsTheUsersRight) {
  struct Case {
    bool LongRight;
    const char* Text;
    bool Passes;
  } cases[] = {
      {false, "60", true},     {false, "60.5", false}, {false, "0", false},   {false, "0.5", true},
      {true, "1440", true},    {true, "1440.5", false}, {true, "0", false},   {true, "61", true},
  };
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor();
  ASSERT_NE(editor, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + (c.LongRight ? " with the right" : " without"));
    // read at each check, never cached
    FAccess->RetIModelCalcMaxTime = c.LongRight;
    Retype(editor->MaxCalcTime, QString::fromLatin1(c.Text));
    // Run by hand after the typing, so that the entries read next belong to this text; no entry
    // means that the value passed.
    editor->ExecuteCheckErrors();
    EXPECT_EQ(EntriesOf(editor->MaxCalcTime).empty(), c.Passes);
  }
}

// A parameter typed or pasted as a text that is no number: typed, the edit keeps none of
// its letters; pasted, the edit's check refuses it. Either way the save is blocked at the
// edit, for the step and the maximum time too, which reach the calculation only on a save.
TEST_F(EteItFrame, ParameterEditsRefuseTextsThatAreNoNumber) {
  // Without this right CountStep stays read-only in edit mode, and nothing could be typed or
  // pasted into it.
  FAccess->RetIModelCalcStep = true;
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor();
  ASSERT_NE(editor, nullptr);
  const struct {
    const char* Name;
    TFr_kv_CheckBoxedEdit* Edit;
  } edits[] = {
      {"A", editor->A},
      {"C", editor->C},
      {"PeopleProjection", editor->PeopleProjection},
      {"CountStep", editor->CountStep},
      {"MaxCalcTime", editor->MaxCalcTime},
      {"T0", editor->T0},
  };
  // Brings the whole text in at once through the clipboard, replacing the selection, where Retype
  // sends it character by character.
  const auto paste = [](TFr_kv_Edit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    edit->Edit()->setFocus();
    edit->Edit()->selectAll();
    QTest::keyClick(edit->Edit(), Qt::Key_V, Qt::ControlModifier);
  };
  // Six edits, five texts and two ways of entry make 60 rounds on the same editor.
  for (const auto& e : edits)
    for (const char* text : {"nan", "NaN", "inf", "-inf", "INF"})
      for (const bool pasted : {false, true}) {
        SCOPED_TRACE(std::string(e.Name) + " " + text + (pasted ? " pasted" : " typed"));
        const QString typed = QString::fromLatin1(text);
        if (pasted) {
          paste(e.Edit, typed);
          EXPECT_EQ(e.Edit->GetText(), typed);
        } else {
          Retype(e.Edit, typed);
          // Looks for letters only: a typed "-inf" may leave its minus sign, and the check below
          // must refuse that remainder too.
          EXPECT_FALSE(e.Edit->GetText().contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
        }
        editor->ExecuteCheckErrors();
        const std::vector<TkvError*> entries = EntriesOf(e.Edit);
        ASSERT_FALSE(entries.empty()) << e.Edit->GetText().toStdString();
        EXPECT_EQ(entries[0]->Level(), 4);
        // Leaves a plain number behind, so that the next edit's rounds do not run with this one
        // still holding a refused text.
        Retype(e.Edit, QStringLiteral("0.5"));
      }
}

TEST_F(EteItFrame, StepIsFrozenWithoutItsRightAndKeepsItsCaption) {
  struct Case {
    bool Right;
    bool ReadOnly;
  } cases[] = {{false, true}, {true, false}};
  // Each row needs a fresh calculation, since the right is set before the editor is made and the
  // view mode state is read first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Right);
    FAccess->RetIModelCalcStep = c.Right;
    TFr_kv_EteIt_ModelEdit* editor = MakeEditor(false);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->CountStep->GetReadOnly());
    FCalc->SetEditMode(true);
    EXPECT_EQ(editor->CountStep->GetReadOnly(), c.ReadOnly);
    // T0 is the control sample: it opens in edit mode whatever the right, so the freeze concerns
    // the step and not the whole frame.
    EXPECT_FALSE(editor->T0->GetReadOnly());
    // The expected number goes through ToText as well, so the comparison does not depend on how a
    // fraction is written.
    EXPECT_EQ(editor->CountStep->CheckBox()->text(),
              QStringLiteral("По умолчанию (%1 мин)").arg(kvDouble(0.0001).ToText()));
    EXPECT_EQ(editor->CountStep->GetText(), kvDouble(0.0001).ToText());
    FCalc->SetEditMode(false);
    TkvCalculation::Free(FCalc);
    // Tells TearDown that nothing is left to free after the last row.
    FCalc = nullptr;
  }
}

TEST_F(EteItFrame, TypicalProjectionSetsGroupBodyAndCaptionsAtOnce) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor();
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = Model();
  // no projection: the defaults' captions
  EXPECT_EQ(editor->A->CheckBox()->text(), QStringLiteral("По умолчанию (%1 м)").arg(kvDouble(0.5).ToText()));
  EXPECT_EQ(editor->MobilityGroupEdit->CheckBox()->text(), QStringLiteral("По умолчанию (М1)"));
  EXPECT_TRUE(editor->MobilityGroupEdit->IsChecked());

  // the user picks the teenager
  QComboBox* box = editor->TypicalProjections->ComboBox();
  const int index = box->findText(QStringLiteral("Подросток"));
  ASSERT_GE(index, 0);
  box->setCurrentIndex(index);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // sent by hand, after the index is set for the handler to read.
  Q_EMIT box->activated(index);
  T_kv_TypicalPeopleProjection* teen = editor->GetTypicalProjection();
  ASSERT_NE(teen, nullptr);
  EXPECT_EQ(calc->id_typical_pp, teen->GetID());
  EXPECT_DOUBLE_EQ(calc->a.Value(), 0.38);
  EXPECT_DOUBLE_EQ(calc->c.Value(), 0.22);
  EXPECT_DOUBLE_EQ(calc->people_projection.Value(), 0.07);
  EXPECT_EQ(calc->id_mobility_group.Value(), 1);
  EXPECT_TRUE(editor->PlotsChanged);
  EXPECT_EQ(editor->A->CheckBox()->text(), QStringLiteral("Из справочника (%1 м)").arg(kvDouble(0.38).ToText()));
  EXPECT_EQ(editor->C->CheckBox()->text(), QStringLiteral("Из справочника (%1 м)").arg(kvDouble(0.22).ToText()));
  EXPECT_EQ(editor->PeopleProjection->CheckBox()->text(),
            QStringLiteral("Из справочника (%1 м²)").arg(kvDouble(0.07).ToText()));
  EXPECT_EQ(editor->MobilityGroupEdit->CheckBox()->text(), QStringLiteral("Из справочника (М1)"));
  EXPECT_TRUE(editor->MobilityGroupEdit->IsChecked());
  EXPECT_TRUE(editor->A->IsChecked());

  // another group by hand: the box goes, the group reaches the calculation
  QComboBox* groups = editor->MobilityGroupEdit->ComboBox();
  // Matched by its beginning, as the item's text may go on after the group's code.
  const int m2 = groups->findText(QStringLiteral("М2"), Qt::MatchStartsWith);
  ASSERT_GE(m2, 0);
  groups->setCurrentIndex(m2);
  Q_EMIT groups->activated(m2);
  EXPECT_FALSE(editor->MobilityGroupEdit->IsChecked());
  EXPECT_EQ(calc->id_mobility_group.Value(), 2);
  // checking the box brings the projection's group back
  QTest::mouseClick(editor->MobilityGroupEdit->CheckBox(), Qt::LeftButton);
  EXPECT_EQ(calc->id_mobility_group.Value(), 1);
  EXPECT_TRUE(editor->MobilityGroupEdit->IsChecked());
  // it cannot be unchecked while the projection's group is the one selected
  QTest::mouseClick(editor->MobilityGroupEdit->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(editor->MobilityGroupEdit->IsChecked());
}

// Status 0 stands for an empty kvInt here. It comes again as the last row to prove that the start
// button returns after a status has hidden it.
TEST_F(EteItFrame, StatusStripLayoutByStatus) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor(false);
  ASSERT_NE(editor, nullptr);
  Tu_fr_nve_calc_control_* s = editor->CalcStatusStrip;
  struct Case {
    int Status;
    bool Start;
  } cases[] = {{0, true}, {1, false}, {2, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Status);
    FCalc->SetStatus(c.Status == 0 ? kvInt() : kvInt(c.Status));
    FCalc->NotifyStatusChanged();
    // isVisibleTo asks about the widget within the strip, so the answer does not depend on whether
    // the strip itself is on screen.
    EXPECT_EQ(s->bb_start->isVisibleTo(s), c.Start);
    EXPECT_TRUE(s->bb_export->isVisibleTo(s));
    // The export button closes the gap when start is hidden. With start at x 10 and 100 wide,
    // export stands at 112 while start shows and at 10 when it does not.
    EXPECT_EQ(s->bb_export->x(), c.Start ? s->bb_start->x() + s->bb_start->width() + 2 : s->bb_start->x());
    EXPECT_EQ(s->l_last_status->isVisibleTo(s), !c.Start);
    EXPECT_EQ(s->l_last_status_caption->isVisibleTo(s), !c.Start);
    // without results both times read "no data" and stay hidden
    EXPECT_FALSE(s->l_fire_time_second->isVisibleTo(s));
    EXPECT_FALSE(s->l_calc_time_second->isVisibleTo(s));
    EXPECT_EQ(s->l_fire_time_second->text(), QStringLiteral("<нет данных>"));
    EXPECT_EQ(s->l_calc_time_second->text(), QStringLiteral("<нет данных>"));
    EXPECT_FALSE(editor->IsPageVisible(editor->TabResults));
    EXPECT_FALSE(editor->IsPageVisible(editor->TabReports));
  }
}

// A shared calculation loses the sharing and versions pages, and shows the strip only once it has
// a status.
TEST_F(EteItFrame, PagesOfACalculationFromTheSharedList) {
  struct Case {
    bool Shared;
    int Status;
    bool Strip, SharedPage, Versions;
  } cases[] = {
      {false, 0, true, true, true},
      {true, 0, false, false, false},
      {true, 2, true, false, false},
  };
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor(false);
  ASSERT_NE(editor, nullptr);
  // as if read from the server
  FCalc->SetIsLocal(false);
  FCalc->SetState(csReady);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Shared) + " " + std::to_string(c.Status));
    FCalc->SetIsShared(c.Shared);
    FCalc->SetStatus(c.Status == 0 ? kvInt() : kvInt(c.Status));
    // The flags are set directly on the calculation, so the frame is told to lay out its pages
    // again before they are read.
    editor->DataLoaded();
    EXPECT_EQ(editor->CalcStatusStrip->isVisibleTo(editor), c.Strip);
    EXPECT_EQ(editor->IsPageVisible(editor->TabShared), c.SharedPage);
    EXPECT_EQ(editor->IsPageVisible(editor->TabDataSnapShots), c.Versions);
  }
  // editing hides all three
  FCalc->SetIsShared(false);
  // Sharing is switched off first: the first row showed all three for an unshared calculation, so
  // it is edit mode that hides them now.
  FCalc->SetEditMode(true);
  EXPECT_FALSE(editor->CalcStatusStrip->isVisibleTo(editor));
  EXPECT_FALSE(editor->IsPageVisible(editor->TabShared));
  EXPECT_FALSE(editor->IsPageVisible(editor->TabDataSnapShots));
}

// Modes are matched by case. "notify" comes right after "NOTIFY" and reads back empty, so an
// unknown text clears the earlier choice instead of keeping it.
TEST_F(EteItFrame, NotificationModeTextsAndUnknownEditor) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor();
  ASSERT_NE(editor, nullptr);
  struct Case {
    const char* Set;
    const char* Get;
  } cases[] = {{"FULL", "FULL"}, {"NOTHING", "NOTHING"}, {"NOTIFY", "NOTIFY"}, {"notify", ""}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Set);
    editor->SetAfterCalcMode(QString::fromLatin1(c.Set));
    EXPECT_EQ(editor->GetAfterCalcMode(), QString::fromLatin1(c.Get));
  }
  QTest::mouseClick(editor->rb_after_calc_mode_FULL, Qt::LeftButton);
  EXPECT_EQ(editor->GetAfterCalcMode(), QStringLiteral("FULL"));
  try {
    // CountStep is not an editor this method accepts, so it must throw; reaching the next line is
    // the failure.
    editor->FromCalcValueChanged(editor->CountStep);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Неизвестный редактор"));
  }
}

// PlotsChanged marks changes that the plots table has yet to take: typing raises it, the people
// page leaves it standing, and showing the plots page clears it. Each round relies on the previous
// one having ended on the plots page.
TEST_F(EteItFrame, PeopleParametersReachThePlotsTableOnlyWhenItsPageShows) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor();
  ASSERT_NE(editor, nullptr);
  TkvEteItModel* calc = Model();
  for (TFr_kv_CheckBoxedEdit* edit : {editor->T0, editor->A, editor->C, editor->PeopleProjection}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    editor->Tabs->setCurrentWidget(editor->th_calc);
    EXPECT_FALSE(editor->PlotsChanged);
    Retype(edit, QStringLiteral("0.4"));
    EXPECT_TRUE(editor->PlotsChanged);
    // Read before any page change or save, so the typed value must have reached the calculation
    // during the typing itself.
    const kvDouble value = edit == editor->T0 ? calc->t0 : edit == editor->A ? calc->a : edit == editor->C ? calc->c
                                                                                                    : calc->people_projection;
    ASSERT_FALSE(value.IsNull());
    EXPECT_DOUBLE_EQ(value.Value(), 0.4);
    editor->Tabs->setCurrentWidget(editor->TabPeoples);
    EXPECT_TRUE(editor->PlotsChanged);
    editor->Tabs->setCurrentWidget(editor->TabPlots);
    EXPECT_FALSE(editor->PlotsChanged);
  }
}

// Binding shows the defaults in the edits before the data: the calculation's own values stay.
TEST_F(EteItFrame, BindingKeepsTheCalculationsOwnParameters) {
  TFr_kv_EteIt_ModelEdit* first = MakeEditor(false);
  ASSERT_NE(first, nullptr);
  TkvEteItModel* calc = Model();
  calc->t0 = 2.5;
  calc->a = 0.44;
  // The first frame lets go before the second binds, so that only one frame at a time works on the
  // calculation.
  first->SetModel(nullptr);
  TFr_kv_EteIt_ModelEdit second;
  second.SetModel(calc);
  EXPECT_DOUBLE_EQ(calc->t0.Value(), 2.5);
  EXPECT_DOUBLE_EQ(calc->a.Value(), 0.44);
  EXPECT_EQ(second.T0->GetText(), kvDouble(2.5).ToText());
  // The local frame is unbound before it is destroyed, and the calculation's own editor gets its
  // model back before TearDown.
  second.SetModel(nullptr);
  first->SetModel(calc);
}

// The administrator's page shows for the login "admin" only, and goes with its panel.
TEST_F(EteItFrame, AdministratorPageByLogin) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor(false);
  ASSERT_NE(editor, nullptr);
  const QString login = KvApplication()->Login();
  // The login belongs to the whole application, so it is put back even when an assertion leaves
  // the test early; otherwise later tests would run under another name.
  const auto restore = qScopeGuard([login] { KvApplication()->SetLogin(login); });
  // "Admin" is refused, so case matters. The closing "admin" row checks that the panel is made
  // again after it was dropped.
  struct Case {
    const char* Login;
    bool Shown;
  } cases[] = {{"admin", true}, {"engineer", false}, {"Admin", false}, {"admin", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Login);
    KvApplication()->SetLogin(QString::fromLatin1(c.Login));
    editor->DataLoaded();
    EXPECT_EQ(editor->IsPageVisible(editor->TabAdmin), c.Shown);
    EXPECT_EQ(editor->AdminPanel != nullptr, c.Shown);
  }
}

// The crowd warning underlines under the mouse and leads to the results' crowds.
TEST_F(EteItFrame, CrowdWarningHover) {
  TFr_kv_EteIt_ModelEdit* editor = MakeEditor(false);
  ASSERT_NE(editor, nullptr);
  QEvent enter(QEvent::Enter);
  // Sent straight to the label, so the real cursor plays no part; sendEvent returns after the
  // handling, and the font can be read at once.
  QApplication::sendEvent(editor->l_warning, &enter);
  EXPECT_TRUE(editor->l_warning->font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(editor->l_warning, &leave);
  EXPECT_FALSE(editor->l_warning->font().underline());
  EXPECT_EQ(editor->l_warning->text(),
            QStringLiteral("ВНИМАНИЕ! В расчёте присутсвуют участки со временем скопления 6 минут и более."));
}

}  // namespace eteit_frame_test
