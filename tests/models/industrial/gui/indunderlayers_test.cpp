// The underlying-surface catalogue view over the stand-in: its columns, a surface added,
// edited, refused under a name another surface has (nothing changes, the dialog stays)
// and deleted; and the editor's own rules for names.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <memory>

#include "core/kv_question.h"
#include "models/industrial/gui/kv_fr_indunderlayers.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indunderlayers.h"
#include "shell/workdir/kv_test_workdir.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"

namespace indunderlayers_test {

using kvindguitest::TModalSteps;

// Ends with the dot, so it can stand directly before a table name in the queries below.
const QString Ia = QStringLiteral("sh_computing_industrial_accident.");

// Test surfaces live in the database and carry a tag in their names, by which TearDown finds them
// again. Rows are inserted with AddSurface() before the table is opened, and results are compared
// in two places: Cells() reads the grid and Stored() reads the server.
class IndUnderlayers : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // The base SetUp may have skipped or failed. The tag then stays empty, which TearDown relies
    // on.
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = FUser.left(8);
  }
  void TearDown() override {
    FView.reset();
    // The tag must not be empty: with "ab12cd34" the pattern is '%ab12cd34%', but with nothing it
    // would be '%%' and delete every surface in the table. Matching by name also catches the
    // surfaces added through the dialog, whose ids the fixture does not know.
    if (FConn && !FTag.isEmpty())
      Sql(QStringLiteral("DELETE FROM %1tbl_underlayer_c WHERE name LIKE '%%2%'").arg(Ia, FTag));
    WorkDirTest::TearDown();
  }
  QString Tagged(const QString& text) const { return text + QLatin1Char(' ') + FTag; }
  // The density is text because it goes into the statement without quotes. "2000" becomes a
  // number, and "NULL" stores a null.
  QString AddSurface(const QString& name, const QString& density = QStringLiteral("2000")) {
    // The id is made here, so it can be returned without asking the server. It has no braces, the
    // form in which RowOf() compares it with the ids of the grid's items.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Sql(QStringLiteral("INSERT INTO %1tbl_underlayer_c (id, name, heat_conductivity_coeff, specific_heat, density, "
                       "id_user_owner) VALUES ('%2', '%3', 1.1, 900, %4, '%5')")
            .arg(Ia, id, name, density, FUser));
    return id;
  }
  // The view as the main menu opens it.
  void OpenView() {
    FView = std::make_unique<TFr_kv_UnderlayersTableView>();
    FView->resize(900, 500);
    // The view works on the table that GetUnderlayersTable() returns. The tests ask the same
    // function for entries, so they look at the objects behind the grid.
    FView->SetTable(GetUnderlayersTable());
    FView->OpenTable();
    FView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FView.get()));
  }
  // Finds a row by id, since its place in the grid need not follow the order of insertion. A
  // surface that is not shown gives -1.
  int RowOf(const QString& id) const {
    TGridItems* items = FView->GetGrid()->Items();
    for (int i = 0; i < items->Count(); ++i)
      if (static_cast<TDBGridItem*>(items->GetItem(i))->DBItem()->GetID() == id) return i;
    return -1;
  }
  QStringList Cells(const QString& id) const {
    const int row = RowOf(id);
    QStringList cells;
    // An absent surface gives an empty list, so a comparison with four texts fails cleanly and no
    // cell is read at row -1.
    if (row < 0) return cells;
    TGridItem* item = FView->GetGrid()->Items()->GetItem(row);
    for (int c = 0; c < 4; ++c) cells << item->GetCellText(c);
    return cells;
  }
  QString Stored(const QString& id) {
    // Joins the stored values into one text, such as "Concrete ab12cd34|1.1|900|2000". Without
    // coalesce a single null would make the whole concatenation null. A deleted surface gives an
    // empty text.
    return QString::fromStdString(
        Sql(QStringLiteral("SELECT name || '|' || coalesce(heat_conductivity_coeff::text, '') || '|' || "
                           "coalesce(specific_heat::text, '') || '|' || coalesce(density::text, '') FROM "
                           "%1tbl_underlayer_c WHERE id = '%2'")
                .arg(Ia, id)));
  }
  // Fills the editor of the open dialog and confirms.
  static void Fill(QWidget* w, const QStringList& values) {
    // The values come in the order name, heat conductivity, specific heat, density. A list that is
    // too short empties the remaining boxes, as value() returns an empty string past the end.
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
    ASSERT_TRUE(dialog);
    auto* editor = qobject_cast<TFr_kv_UnderlayerEdit*>(dialog->Editor());
    ASSERT_TRUE(editor);
    TFr_kv_Edit* edits[] = {editor->EditName, editor->HeatConductivityCoeff, editor->SpecificHeat, editor->Density};
    for (int i = 0; i < 4; ++i) kvindguitest::TypeInto(edits[i], values.value(i));
    // Confirming does not have to close the dialog: with a refused name it stays open, and the
    // caller has to end it.
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
  }

  QString FTag;
  std::unique_ptr<TFr_kv_UnderlayersTableView> FView;
};

TEST_F(IndUnderlayers, ColumnsCaptionsAndNullCells) {
  // The text NULL goes straight into the statement, giving a surface without a density for the
  // empty cell checked at the end.
  const QString id = AddSurface(Tagged(QStringLiteral("Щебень")), QStringLiteral("NULL"));
  OpenView();
  EXPECT_EQ(FView->GetTitle(), QStringLiteral("Таблица подстилающих поверхностей"));
  EXPECT_EQ(FView->EditCaptions[0], QStringLiteral("Параметры подстилающей поверхности"));
  TGridColumns* columns = FView->GetGrid()->Columns();
  ASSERT_EQ(columns->Count(), 4);
  const char* headers[] = {"Название", "Коэффициент \nтеплопроводности \nматериала,\n Вт/(м*К)",
                           "Удельная \nтеплоёмкость \nматериала, \nДж/(кг*К)", "Плотность \nматериала, \nкг/м³"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(columns->GetItem(c)->Caption(), QString::fromUtf8(headers[c])) << c;
  EXPECT_EQ(columns->GetItem(1)->DataType(), cdtFloat);
  // name, heat conductivity, specific heat, density; a null density is an empty cell
  EXPECT_EQ(Cells(id), (QStringList{Tagged(QStringLiteral("Щебень")), "1.1", "900", ""}));
}

TEST_F(IndUnderlayers, AddedEditedRefusedOnADuplicateNameAndDeleted) {
  const QString existing = AddSurface(Tagged(QStringLiteral("Concrete")));
  OpenView();

  // added, the name typed with blanks around it
  {
    TModalSteps steps({[&](QWidget* w) {
      // The blanks must be gone from what is stored, since the query below looks for the exact
      // name without them.
      Fill(w, {"  " + Tagged(QStringLiteral("Asphalt")) + "  ", "0.7", "920", "2100"});
    }});
    // The action returns only after the modal dialog is closed, so the steps can be checked at
    // once without waiting.
    FView->ActAdd->trigger();
    EXPECT_TRUE(steps.Done());
  }
  const QString added = QString::fromStdString(
      Sql(QStringLiteral("SELECT id FROM %1tbl_underlayer_c WHERE name = '%2'").arg(Ia, Tagged(QStringLiteral("Asphalt")))));
  // Everything below works with this id, so the test stops here if the surface did not arrive, and
  // prints the recorded errors.
  ASSERT_FALSE(added.isEmpty()) << FErrors.join('\n').toStdString();
  EXPECT_EQ(Stored(added), Tagged(QStringLiteral("Asphalt")) + "|0.7|920|2100");
  EXPECT_EQ(Cells(added), (QStringList{Tagged(QStringLiteral("Asphalt")), "0.7", "920", "2100"}));

  // edited under its own name: no duplicate of itself
  ASSERT_TRUE(FView->SelectItem(GetUnderlayersTable()->FindByID(added)));
  {
    // The name stays and the three numbers change, so a duplicate check that counted the surface
    // itself would refuse this.
    TModalSteps steps({[&](QWidget* w) { Fill(w, {Tagged(QStringLiteral("Asphalt")), "0.8", "930", "2150"}); }});
    FView->ActEdit->trigger();
    EXPECT_TRUE(steps.Done());
  }
  EXPECT_EQ(Stored(added), Tagged(QStringLiteral("Asphalt")) + "|0.8|930|2150");
  EXPECT_EQ(Cells(added), (QStringList{Tagged(QStringLiteral("Asphalt")), "0.8", "930", "2150"}));

  // another surface's name, Latin letters in another case: refused, the dialog stays open,
  // nothing changes in the entry, the grid or the server
  ASSERT_TRUE(FView->SelectItem(GetUnderlayersTable()->FindByID(added)));
  // Differs from the stored "Concrete" only in the case of its Latin letters, which has to count
  // as the same name.
  const QString duplicate = Tagged(QStringLiteral("CONCRETE"));
  bool stayedOpen = false;
  QString shown;
  {
    // Two dialogs are answered, the editor and then the error. Whether the editor is still open is
    // read after its confirmation and before the No button ends it without saving.
    TModalSteps steps({[&](QWidget* w) {
                         // 5 occurs nowhere in the stored values, so a partial save would show in
                         // the entry, the grid or the server.
                         Fill(w, {duplicate, "5", "5", "5"});
                         auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
                         stayedOpen = dialog && dialog->isVisible();
                         if (dialog) QTest::mouseClick(dialog->GetNoButton(), Qt::LeftButton);
                       },
                       [&](QWidget* w) {
                         auto* error = qobject_cast<TKv_ErrorDialog*>(w);
                         ASSERT_TRUE(error);
                         shown = error->GetText();
                         error->done(TKv_ErrorDialog::mrCancel);
                       }});
    FView->ActEdit->trigger();
    EXPECT_TRUE(steps.Done());
  }
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(shown.contains(iasUnderlayerDuplicateName.arg(duplicate))) << shown.toStdString();
  // The entry is looked up and checked on its own, because values could be left changed in memory
  // while the server still held the old ones.
  auto* entry = static_cast<T_kv_Underlayer*>(GetUnderlayersTable()->FindByID(added));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Name, Tagged(QStringLiteral("Asphalt")));
  EXPECT_EQ(entry->Density.Value(), 2150.0);
  EXPECT_EQ(Cells(added), (QStringList{Tagged(QStringLiteral("Asphalt")), "0.8", "930", "2150"}));
  EXPECT_EQ(Stored(added), Tagged(QStringLiteral("Asphalt")) + "|0.8|930|2150");
  // The surface that owns the name must be untouched as well.
  EXPECT_EQ(Stored(existing), Tagged(QStringLiteral("Concrete")) + "|1.1|900|2000");

  // deleted
  kvindguitest::ClickRow(FView->GetGrid(), RowOf(added));
  QStringList asked;
  // Answers yes and records the question, so no dialog opens. The handler captures a local list by
  // reference, which is why the previous one is put back right after the deletion.
  const TkvQuestionHandler previous = SetKvQuestionHandler([&asked](const QString& text, const QString&) {
    asked << text;
    return true;
  });
  FView->ActDelete->trigger();
  SetKvQuestionHandler(previous);
  EXPECT_EQ(asked, QStringList{QStringLiteral("Вы действительно хотите удалить элемент '%1'?")
                                   .arg(Tagged(QStringLiteral("Asphalt")))});
  // Gone from the server and, below, from the grid, while the neighbouring surface is still
  // listed.
  EXPECT_TRUE(Stored(added).isEmpty());
  EXPECT_LT(RowOf(added), 0);
  EXPECT_GE(RowOf(existing), 0);
}

// The editor's name rules on entries of one table, without the dialog.
TEST_F(IndUnderlayers, NamesFoldOnlyLatinLettersAndTheSurfaceItselfDoesNotCount) {
  AddSurface(Tagged(QStringLiteral("Concrete")));
  AddSurface(Tagged(QStringLiteral("Бетон")));
  const QString own = AddSurface(Tagged(QStringLiteral("Glina")));
  T_kv_UnderlayersTable* table = GetUnderlayersTable();
  // No view opens the table in this test, so it is opened here before the entry is looked up.
  table->Open(false);
  auto* surface = static_cast<T_kv_Underlayer*>(table->FindByID(own));
  ASSERT_TRUE(surface);
  TFr_kv_UnderlayerEdit editor;
  editor.SetItem(surface);
  EXPECT_TRUE(editor.EditName->Required());
  // Latin letters are folded and Cyrillic ones are not: "CONCRETE" clashes with "Concrete", but
  // "БЕТОН" is accepted beside "Бетон". Blanks are cut before the comparison, so the padded
  // "Бетон" is an exact match and is refused.
  const struct {
    QString Name;
    bool Refused;
  } cases[] = {{Tagged(QStringLiteral("CONCRETE")), true},
               {Tagged(QStringLiteral("concrete")), true},
               {Tagged(QStringLiteral("БЕТОН")), false},
               {Tagged(QStringLiteral("GLINA")), false},  // its own name in another case
               {"  " + Tagged(QStringLiteral("Бетон")) + " ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    // An accepted case leaves its new name and density on the surface, so both are set back before
    // each round.
    surface->Name = Tagged(QStringLiteral("Glina"));
    surface->Density = 2000.0;
    editor.EditName->SetText(c.Name);
    editor.Density->SetText(QStringLiteral("1234"));
    bool refused = false;
    // A refusal arrives as an exception from SaveToItem(), and its message quotes the name without
    // the blanks.
    try {
      editor.SaveToItem();
    } catch (const std::exception& e) {
      refused = true;
      EXPECT_EQ(QString::fromUtf8(e.what()), iasUnderlayerDuplicateName.arg(c.Name.trimmed()));
    }
    EXPECT_EQ(refused, c.Refused);
    EXPECT_EQ(surface->Name, c.Refused ? Tagged(QStringLiteral("Glina")) : c.Name.trimmed());
    // After a refusal the density must still be 2000 although 1234 was typed, so the name has to
    // be checked before any field is written.
    EXPECT_EQ(surface->Density.Value(), c.Refused ? 2000.0 : 1234.0);
  }
  // an empty editor gives a null value
  editor.EditName->SetText(Tagged(QStringLiteral("Glina")));
  editor.Density->SetText(QString());
  ASSERT_TRUE(editor.SaveToItem());
  EXPECT_TRUE(surface->Density.IsNull());
  // Detaches the editor from the table's entry before the editor is destroyed.
  editor.SetItem(nullptr);
}

}  // namespace indunderlayers_test
