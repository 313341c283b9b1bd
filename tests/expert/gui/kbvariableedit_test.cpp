// The variable editor (the renamed mark only for a real change of name or type, the
// usage flags left to the server) and the value editor (the filter over names,
// descriptions and types, the chosen variable, the check for none).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

#include "core/kv_errorlist.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"
#include "kbgui_fixture.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"

namespace kbvariableedit_test {

// Checks the editors for variables and for values by setting their widgets and reading back the
// edited objects. The first test saves a stored variable four times and looks at its rename mark
// after each save. The second asks the value editor's filter directly about variables that exist
// in memory alone. The third binds a value to the editor, narrows the list by typing, saves, and
// then leaves no variable to choose so that the check must fail.
class KbVariableEdit : public kbguitest::KbGuiTest {};

TEST_F(KbVariableEdit, SavingMarksTheVariableRenamedOnlyForANewNameOrType) {
  const QString id = MakeVariable(T("площадь"), QStringLiteral("FLOAT"));
  // Runs before the table is opened, so the loaded variable already has the description and the
  // sort number.
  Q(QStringLiteral("UPDATE sh_knowledge_base.tbl_environment_variables_c SET description = 'м²', sort = 5 WHERE id = "
                   "'%1' RETURNING 1")
        .arg(id));
  T_kv_VariableTable* table = KnowledgeBase()->Variables();
  table->Open(false);
  // One change made through the editor, and whether the variable must be marked as renamed after
  // it.
  struct Case {
    const char* What;
    std::function<void(TFr_kv_KnowledgeBaseVariableEdit*)> Change;
    bool Renamed;
  };
  const Case cases[] = {
      {"unchanged", [](TFr_kv_KnowledgeBaseVariableEdit*) {}, false},
      {"description", [](TFr_kv_KnowledgeBaseVariableEdit* e) { QTest::keyClicks(e->Description->Memo(), "!"); }, false},
      {"name", [](TFr_kv_KnowledgeBaseVariableEdit* e) { QTest::keyClicks(e->VarName->Edit(), "_2"); }, true},
      {"type", [](TFr_kv_KnowledgeBaseVariableEdit* e) {
         // The Home key moves a combo box to its first entry, which has to differ from FLOAT for
         // the mark to be set.
         e->DataType->ComboBox()->setFocus();
         QTest::keyClick(e->DataType->ComboBox(), Qt::Key_Home);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Looked up by id in each round, because the refresh at the end of a round may replace the
    // item objects.
    auto* variable = static_cast<T_kv_Variable*>(table->FindByID(id));
    ASSERT_NE(variable, nullptr);
    variable->UsedInQuestions = false;  // the server's: never written back
    TFr_kv_KnowledgeBaseVariableEdit edit;
    edit.SetItem(variable);
    edit.show();
    // Each round expects FLOAT at its start, so the case that changes the type stands last in the
    // list.
    EXPECT_EQ(edit.DataType->GetText(), QStringLiteral("FLOAT"));
    // The variable has no default of its own, which the editor shows as a checked NULL.
    EXPECT_EQ(edit.DefaultValue->GetText(), QStringLiteral("NULL"));
    EXPECT_TRUE(edit.DefaultValue->IsChecked());
    EXPECT_FALSE(edit.UseInQuestions->GetChecked());
    // The flag can be seen here but not changed.
    EXPECT_TRUE(edit.UseInQuestions->GetReadOnly());
    c.Change(&edit);
    ASSERT_TRUE(edit.Save(false));
    EXPECT_EQ(variable->IdentityChanged(), c.Renamed);
    // The sort number set on the server must come through a save unharmed.
    EXPECT_EQ(variable->Sort.Value(), 5.0);
    // Takes the mark off, so that it cannot carry over into the next round.
    variable->ClearIdentityChanged();
    table->Refresh();
  }
}

TEST_F(KbVariableEdit, ValueFilterSearchesNamesDescriptionsAndTypes) {
  TFr_kv_KnowledgeBaseValueEdit edit;
  // Four variables on the stack: one holds the word in its name, one in its description, one is
  // told apart by its type, and one matches no filter below.
  T_kv_Variable byName, byDescription, byType, none;
  byName.SetName(QStringLiteral("Площадь пола"));
  byName.SetDataType(QStringLiteral("FLOAT"));
  byDescription.SetName(QStringLiteral("S"));
  byDescription.Description = QStringLiteral("ПЛОЩАДЬ помещения");
  byDescription.SetDataType(QStringLiteral("FLOAT"));
  byType.SetName(QStringLiteral("Этажность"));
  byType.SetDataType(QStringLiteral("INTEGER"));
  none.SetName(QStringLiteral("Высота"));
  none.SetDataType(QStringLiteral("FLOAT"));
  struct Case {
    QString Filter;
    bool NamesOnly;
    std::vector<T_kv_Variable*> Shown;
  };
  // The filters are lower case while the texts hold "Площадь", "ПЛОЩАДЬ" and "INTEGER", so
  // matching must ignore case. With names only, "площадь" keeps the first variable and "integ"
  // keeps none; an empty filter keeps the four in both modes.
  const Case cases[] = {
      {QString(), false, {&byName, &byDescription, &byType, &none}},
      {QStringLiteral("площадь"), false, {&byName, &byDescription}},
      {QStringLiteral("площадь"), true, {&byName}},
      {QStringLiteral("integ"), false, {&byType}},
      {QStringLiteral("integ"), true, {}},
      {QString(), true, {&byName, &byDescription, &byType, &none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filter.toStdString() + (c.NamesOnly ? " names" : ""));
    edit.Filter->SetText(c.Filter);
    edit.Filter->CheckBox()->setChecked(c.NamesOnly);
    // Asks about each variable both ways, so one shown wrongly fails as surely as one missing.
    for (T_kv_Variable* v : {&byName, &byDescription, &byType, &none})
      EXPECT_EQ(edit.Passes(v), std::find(c.Shown.begin(), c.Shown.end(), v) != c.Shown.end()) << v->GetName().toStdString();
  }
}

TEST_F(KbVariableEdit, ValueEditorChoosesTheVariableAndRefusesNone) {
  const QString first = MakeVariable(T("этажность"));
  const QString second = MakeVariable(T("высота"), QStringLiteral("FLOAT"));
  T_kv_Value value;
  // The value starts on the first variable, so the later change to the second must come from the
  // filter.
  value.VariableID = first;
  value.Value = QStringLiteral("TRUE");
  TFr_kv_KnowledgeBaseValueEdit edit;
  edit.resize(700, 600);
  edit.SetItem(&value);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  EXPECT_EQ(edit.SelectedVariable->GetText(), T("этажность"));
  EXPECT_TRUE(edit.SelectedVariable->GetReadOnly());
  EXPECT_EQ(edit.Value->GetText(), QStringLiteral("TRUE"));
  // the typed filter narrows the list to the second variable, which becomes current
  edit.Filter->Edit()->setFocus();
  kbguitest::TypeText(edit.Filter->Edit(), T("высо"));
  // The typed text carries the fixture's tag, which keeps variables from elsewhere out of the
  // count.
  EXPECT_EQ(edit.Variables->GetGrid()->Items()->Count(), 1);
  // The remaining row becomes the chosen one without a click, and SelectedVariable follows it.
  EXPECT_EQ(edit.Variables->GetSelectedId(), second);
  EXPECT_EQ(edit.SelectedVariable->GetText(), T("высота"));
  edit.Value->ComboBox()->setFocus();
  // Selects the old TRUE so that the typed text replaces it.
  edit.Value->ComboBox()->lineEdit()->selectAll();
  QTest::keyClicks(edit.Value->ComboBox()->lineEdit(), "12,5");
  ASSERT_TRUE(edit.Save(false));
  EXPECT_EQ(value.VariableID, second);
  // The comma is kept as typed; the editor does not turn it into a point.
  EXPECT_EQ(value.Value, QStringLiteral("12,5"));
  // a filter that matches nothing leaves no variable to choose
  kbguitest::TypeText(edit.Filter->Edit(), QStringLiteral("нет такой"));
  EXPECT_EQ(edit.Variables->GetGrid()->Items()->Count(), 0);
  EXPECT_TRUE(edit.SelectedVariable->GetText().isEmpty());
  TkvErrorList errors;
  // With no variable chosen the check returns false and adds a single entry to the list.
  EXPECT_FALSE(edit.CheckErrors(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("Не выбранна переменная."));
  EXPECT_EQ(errors.GetItem(0)->Level(), 4);
  edit.SetItem(nullptr);
}

}  // namespace kbvariableedit_test
