// The literature and measures frames over catalogues of the stand-in: the calculation's
// ticks beside the required rows, the catalogue edited meanwhile (its reload frees every
// row) keeping the ticks, and what the calculation's lists receive.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QUuid>

#include <memory>

#include "core/gui/kv_data.h"
#include "models/industrial/gui/kv_fr_indactivitys.h"
#include "models/industrial/gui/kv_fr_indliterature.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmeasures.h"
#include "shell/workdir/kv_test_workdir.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"

namespace indcatalogueframes_test {

using kvindguitest::TModalSteps;

// Puts literature and measure rows into a database, opens them as catalogue tables, works the
// frames over them by clicks and dialogs, and reads back the ticks and the calculation's lists.
// Rows are added before the catalogue is opened, and the catalogue is set on the lists and frames
// before their ticks are loaded. Since a reload replaces the row objects, the tests hold on to ids
// and the helpers look the row or node up again at each call. This prefix goes before the table
// name in the SQL, and a tag taken from the user's id marks the inserted texts so that TearDown
// can find them.
const QString Ia = QStringLiteral("sh_computing_industrial_accident.");

// Made without braces, so the string written to the database is also the one later searched for
// among the rows.
QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

class IndCatalogueFrames : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or a fatal failure in the base SetUp ends only that call, so it has to be checked
    // here before FUser is used. FTag then stays empty.
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = FUser.left(8);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early. With an empty tag the pattern would be '%%',
    // which matches every text, and the deletions would empty both tables of all rows with a text.
    if (FConn && !FTag.isEmpty()) {
      // In '%%2%' only the %2 is replaced: the tag 1a2b3c4d gives '%1a2b3c4d%', which finds the
      // tag anywhere in the text.
      Sql(QStringLiteral("DELETE FROM %1tbl_literature_c WHERE reference LIKE '%%2%'").arg(Ia, FTag));
      Sql(QStringLiteral("DELETE FROM %1tbl_activity_c WHERE label LIKE '%%2%'").arg(Ia, FTag));
    }
    // Comes last, because the deletions above still need the connection.
    WorkDirTest::TearDown();
  }
  QString Tagged(const QString& text) const { return text + QLatin1Char(' ') + FTag; }
  QString AddReference(const QString& text, bool required) {
    const QString id = NewId();
    Sql(QStringLiteral("INSERT INTO %1tbl_literature_c (id, reference, required, id_user_owner) VALUES ('%2', '%3', "
                       "%4, '%5')")
            .arg(Ia, id, Tagged(text), required ? QStringLiteral("true") : QStringLiteral("false"), FUser));
    return id;
  }
  // An empty parent is written as an unquoted NULL and makes a top-level measure. A child needs
  // the id returned for its parent, so the parent is added first.
  QString AddMeasure(const QString& label, bool required, const QString& parent = QString()) {
    const QString id = NewId();
    Sql(QStringLiteral("INSERT INTO %1tbl_activity_c (id, id_parent, label, required, id_user_owner) VALUES ('%2', %3, "
                       "'%4', %5, '%6')")
            .arg(Ia, id, parent.isEmpty() ? QStringLiteral("NULL") : "'" + parent + "'", Tagged(label),
                 required ? QStringLiteral("true") : QStringLiteral("false"), FUser));
    return id;
  }
  template <class T>
  std::unique_ptr<T> OpenCatalogue() {
    // The connection is only lent by the fixture, and it is set before the table opens. The caller
    // owns the table and has to keep it while lists and frames point to it.
    auto table = TkvTable::Create<T>();
    table->SetConnection(FConnection.get());
    table->Open(false);
    return table;
  }

  // Empty until SetUp gets past the base class; TearDown relies on that.
  QString FTag;
};

// ---- literature

// The grid row of a reference, its index among the rows.
int RowOf(TFr_kv_LiteraturesTableView* view, const QString& id) {
  TGridItems* items = view->GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (static_cast<TDBGridItem*>(items->GetItem(i))->DBItem()->GetID() == id) return i;
  // A missing row gives -1, which Shown turns into a state the tests never expect.
  return -1;
}

struct TRowShown {
  int State;
  QString First;
};

// For a missing row the state is -9, so the comparison fails with a readable value instead of
// reaching for an item that is not there.
TRowShown Shown(TFr_kv_LiteraturesTableView* view, const QString& id) {
  const int row = RowOf(view, id);
  if (row < 0) return {-9, QString()};
  TGridItem* item = view->GetGrid()->Items()->GetItem(row);
  return {item->State(), item->GetCellText(0)};
}

TEST_F(IndCatalogueFrames, LiteratureTicksRequiredLockedAndTicksSurviveACatalogueEdit) {
  const QString required = AddReference(QStringLiteral("ГОСТ 12.1.004"), true);
  const QString chosen = AddReference(QStringLiteral("Методика"), false);
  const QString other = AddReference(QStringLiteral("Справочник"), false);
  auto catalogue = OpenCatalogue<T_kv_LiteratureTable>();
  T_kv_CalcLiteratureTable list;
  list.SetCatalogue(catalogue.get());
  list.Open(true);
  // Only the chosen reference is put in the list. The required one is left out on purpose, and the
  // frame still has to show it ticked.
  list.AddFromCatalogue(static_cast<T_kv_Literature*>(catalogue->FindByID(chosen)));

  TFr_kv_CalcLiteraturesEditNew frame;
  frame.resize(900, 400);
  frame.SetTable(catalogue.get());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // Loaded after SetTable, so the ticks meet rows that are already there.
  frame.LoadFromCalcLiterature(&list);
  EXPECT_EQ(frame.ActEdit->text(), QStringLiteral("Открыть справочник"));
  const struct {
    // The first column tells whether the reference is taken, not whether it is required: the
    // chosen one is not required and shows "Да" as well.
    const QString& Id;
    int State;
    const char* First;
  } loaded[] = {{required, kvsiCheckedGrey, "Да"}, {chosen, kvsiChecked, "Да"}, {other, kvsiUnchecked, "Нет"}};
  for (const auto& c : loaded) {
    EXPECT_EQ(Shown(&frame, c.Id).State, c.State);
    EXPECT_EQ(Shown(&frame, c.Id).First, QString::fromUtf8(c.First));
  }

  // clicks at the first cell: the other one ticks, the required one stays
  kvindguitest::ClickRow(frame.GetGrid(), RowOf(&frame, other), 1);
  EXPECT_EQ(Shown(&frame, other).State, kvsiChecked);
  kvindguitest::ClickRow(frame.GetGrid(), RowOf(&frame, required), 1);
  EXPECT_EQ(Shown(&frame, required).State, kvsiCheckedGrey);
  // Update() sets whether the actions are enabled, so it runs before they are read.
  frame.Update();
  EXPECT_FALSE(frame.ActAdd->isEnabled());
  EXPECT_FALSE(frame.ActDelete->isEnabled());

  // "Открыть справочник": a new reference added in the catalogue's dialog
  const QString added = Tagged(QStringLiteral("  Новое пособие"));
  {
    // Two steps for two nested dialogs: the add action in the first opens the editor, which the
    // second step handles while the first is still inside trigger().
    TModalSteps steps({[](QWidget* w) {
                         auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
                         ASSERT_TRUE(dialog);
                         auto* view = qobject_cast<TFr_kv_LiteraturesTableView*>(dialog->View());
                         ASSERT_TRUE(view);
                         view->ActAdd->trigger();
                       },
                       [&added](QWidget* w) {
                         auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
                         ASSERT_TRUE(dialog);
                         auto* editor = qobject_cast<TFr_kv_LiteratureEdit*>(dialog->Editor());
                         ASSERT_TRUE(editor);
                         editor->NameEdit->SetText(added);
                         QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
                         // back in the catalogue's dialog, which the user closes
                         QTimer::singleShot(50, [] {
                           // The delay gives the editor time to close, so the active modal widget
                           // is the catalogue's dialog again. Unless that is closed too,
                           // ActEdit->trigger() below does not return.
                           if (auto* outer = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget()))
                             QTest::mouseClick(outer->GetNoButton(), Qt::LeftButton);
                         });
                       }});
    frame.ActEdit->trigger();
    EXPECT_TRUE(steps.Done());
  }
  // The new row's id was not made here, so it is looked up by the exact text, including the two
  // leading spaces.
  const QString addedId =
      QString::fromStdString(Sql(QStringLiteral("SELECT id FROM %1tbl_literature_c WHERE reference = '%2'").arg(Ia, added)));
  ASSERT_FALSE(addedId.isEmpty());
  ASSERT_GE(RowOf(&frame, addedId), 0) << "the catalogue was not reloaded";
  EXPECT_EQ(Shown(&frame, chosen).State, kvsiChecked);
  EXPECT_EQ(Shown(&frame, other).State, kvsiChecked);
  EXPECT_EQ(Shown(&frame, addedId).State, kvsiUnchecked);
  // The leading spaces have to survive the editor and the reload; nothing trims them.
  EXPECT_EQ(static_cast<T_kv_Literature*>(catalogue->FindByID(addedId))->Reference, added);

  frame.SaveToCalcLiterature(&list);
  QStringList ids;
  for (int i = 0; i < list.GetCount(); ++i) ids << list.GetItem(i)->IDLiterature;
  EXPECT_TRUE(ids.contains(required) && ids.contains(chosen) && ids.contains(other));
  // A reference added to the catalogue is not thereby chosen for the calculation.
  EXPECT_FALSE(ids.contains(addedId));

  // nothing ticked: the required reference still goes in; read-only clicks change nothing
  for (const QString& id : {chosen, other}) kvindguitest::ClickRow(frame.GetGrid(), RowOf(&frame, id), 1);
  // Set only after the two unticking clicks, which a read-only frame would ignore.
  frame.SetReadOnly(true);
  kvindguitest::ClickRow(frame.GetGrid(), RowOf(&frame, chosen), 1);
  EXPECT_EQ(Shown(&frame, chosen).State, kvsiUnchecked);
  // Saving works from a read-only frame too. It replaces the list's former content: the chosen
  // reference was there from the beginning and is now gone, while the required one stays.
  frame.SaveToCalcLiterature(&list);
  ids.clear();
  for (int i = 0; i < list.GetCount(); ++i) ids << list.GetItem(i)->IDLiterature;
  EXPECT_TRUE(ids.contains(required));
  EXPECT_FALSE(ids.contains(chosen) || ids.contains(other));
}

// ---- measures

int StateOf(TFr_kv_ActivitysTableView* view, TkvTable* table, const QString& id) {
  // The measure is looked up by id and then its node, both anew at each call, since a reload frees
  // them. -9 stands for a node that was not found.
  T_kv_ActivityNode* node = view->NodeOf(static_cast<T_kv_Activity*>(table->FindByID(id)));
  return node ? node->StateIndex() : -9;
}

// The user clicks the node's state picture.
void ClickState(TFr_kv_ActivitysTableView* view, TkvTable* table, const QString& id) {
  T_kv_ActivityNode* node = view->NodeOf(static_cast<T_kv_Activity*>(table->FindByID(id)));
  ASSERT_TRUE(node);
  T_kv_DBTreeView* tree = view->GetTreeView();
  // Scrolling moves the items, so the rectangle is read only afterwards; that of an item out of
  // view could not be clicked.
  tree->scrollTo(tree->Items()->IndexOf(node));
  const QRect rect = tree->visualRect(tree->Items()->IndexOf(node));
  // The rectangle is in viewport coordinates, hence the click on the viewport. Eight pixels from
  // the left edge of the item lies the state picture, ahead of the text.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 8, rect.center().y()));
}

TEST_F(IndCatalogueFrames, MeasureTicksSurviveCatalogueEditsWithBothViewsOpen) {
  const QString parent = AddMeasure(QStringLiteral("Организационные"), false);
  const QString chosen = AddMeasure(QStringLiteral("Инструктаж"), false, parent);
  const QString other = AddMeasure(QStringLiteral("Обвалование"), false);
  const QString required = AddMeasure(QStringLiteral("Первичные средства"), true);
  const QString broken = AddMeasure(QStringLiteral("Первая строка\nвторая"), false);
  auto catalogue = OpenCatalogue<T_kv_ActivitysTable>();
  T_kv_CalculationActivitys choice;
  choice.SetCatalogue(catalogue.get());
  choice.AddActivity(static_cast<T_kv_Activity*>(catalogue->FindByID(chosen)));

  // Owns both views. It is declared after the catalogue and the choice, so the views are gone
  // before the data they show.
  QWidget window;
  window.resize(1000, 500);
  auto* editor = new TFr_kv_ActivitysTableView(&window);
  auto* calc = new TFr_kv_CalcActivitys(&window);
  // Side by side, so that neither view covers the other and takes its clicks.
  editor->setGeometry(0, 0, 500, 500);
  calc->setGeometry(500, 0, 500, 500);
  editor->SetTable(catalogue.get());
  calc->SetTable(catalogue.get());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  calc->LoadChoice(&choice);

  EXPECT_EQ(StateOf(calc, catalogue.get(), chosen), kvsiChecked);
  EXPECT_EQ(StateOf(calc, catalogue.get(), other), kvsiUnchecked);
  EXPECT_EQ(StateOf(calc, catalogue.get(), required), kvsiCheckedGrey);
  // The same measure looks different in the two views: the catalogue's own view shows an ordinary
  // tick, the calculation's a grey one that cannot be removed.
  EXPECT_EQ(StateOf(editor, catalogue.get(), required), kvsiChecked);
  T_kv_ActivityNode* brokenNode = calc->NodeOf(static_cast<T_kv_Activity*>(catalogue->FindByID(broken)));
  ASSERT_TRUE(brokenNode);
  // The line break becomes a space in the node's text, which keeps the measure on one line.
  EXPECT_EQ(brokenNode->Text(), Tagged(QStringLiteral("Первая строка вторая")));
  // Measures without a parent hang under the tree's first node, not at the top level of the tree.
  EXPECT_EQ(brokenNode->Parent(), calc->GetTreeView()->Items()->GetFirstNode());
  T_kv_ActivityNode* chosenNode = calc->NodeOf(static_cast<T_kv_Activity*>(catalogue->FindByID(chosen)));
  EXPECT_EQ(static_cast<T_kv_ActivityNode*>(chosenNode->Parent())->Activity()->GetID(), parent);

  // ticked and unticked by clicks on the state pictures; the required one stays
  ClickState(calc, catalogue.get(), other);
  EXPECT_EQ(StateOf(calc, catalogue.get(), other), kvsiChecked);
  ClickState(calc, catalogue.get(), required);
  EXPECT_EQ(StateOf(calc, catalogue.get(), required), kvsiCheckedGrey);
  ClickState(calc, catalogue.get(), chosen);
  ClickState(calc, catalogue.get(), chosen);
  // The choice keeps the order of ticking: it starts as chosen, then is chosen and other;
  // unticking leaves other, and ticking again puts chosen last. The required measure is not part
  // of it.
  EXPECT_EQ(calc->Choice(), QStringList({other, chosen}));

  // the measure with the line break edited in the catalogue's own view: the write reloads
  // the catalogue and frees every measure the calculation's tab shows
  editor->GetTreeView()->SetSelected(editor->NodeOf(static_cast<T_kv_Activity*>(catalogue->FindByID(broken))));
  {
    TModalSteps steps({[](QWidget* w) {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
      ASSERT_TRUE(dialog);
      auto* edit = qobject_cast<TFr_kv_ActivityEdit*>(dialog->Editor());
      ASSERT_TRUE(edit);
      EXPECT_FALSE(edit->NameEdit->GetText().contains(QLatin1Char('\n')));
      edit->NameEdit->SetText(edit->NameEdit->GetText() + QStringLiteral(" (ред.)"));
      QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
    }});
    editor->ActEdit->trigger();
    EXPECT_TRUE(steps.Done());
  }
  // Fetched again by id, because the object from before the write no longer exists. The stored
  // name now has the space where the line break was.
  ASSERT_EQ(catalogue->FindByID(broken)->GetName(), Tagged(QStringLiteral("Первая строка вторая")) + " (ред.)");
  EXPECT_EQ(StateOf(calc, catalogue.get(), chosen), kvsiChecked);
  EXPECT_EQ(StateOf(calc, catalogue.get(), other), kvsiChecked);
  EXPECT_EQ(StateOf(calc, catalogue.get(), broken), kvsiUnchecked);
  EXPECT_EQ(StateOf(calc, catalogue.get(), required), kvsiCheckedGrey);

  calc->StoreChoice(&choice);
  QStringList stored;
  for (int i = 0; i < choice.Count(); ++i) stored << choice.GetItem(i)->IDActivity;
  // The required measure is stored although Choice() does not list it.
  EXPECT_TRUE(stored.contains(chosen) && stored.contains(other) && stored.contains(required));
  // A ticked child does not bring its parent with it.
  EXPECT_FALSE(stored.contains(broken) || stored.contains(parent));

  // read-only: clicks change nothing and both actions are off
  calc->SetOwnReadOnly(true);
  // A measure is selected first, so the disabled actions below cannot be put down to an empty
  // selection.
  calc->GetTreeView()->SetSelected(calc->NodeOf(static_cast<T_kv_Activity*>(catalogue->FindByID(broken))));
  calc->Update();
  EXPECT_FALSE(calc->ActAdd->isEnabled());
  EXPECT_FALSE(calc->ActDelete->isEnabled());
  ClickState(calc, catalogue.get(), broken);
  EXPECT_EQ(StateOf(calc, catalogue.get(), broken), kvsiUnchecked);
}

}  // namespace indcatalogueframes_test
