// The typical people projections frames: the catalogue grid, the row editor with its
// ranges and its mobility group, and the main menu's row that opens the catalogue, read
// from its cache file as the offline start reads it.

#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojectionsitemedit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/gui/kv_eteitgui.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteit_testprojections.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "shell/plugin/kv_framefactory.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_helpcontext.h"

namespace eteitprojections_gui_test {

using Edit = TFr_kv_TypicalPeopleProjectionsItemEdit;
using eteit_testprojections::FillProjection;
using eteit_testprojections::ProjectionRow;

// Types a number into a row as a user does (the row's key filter applies).
void Type(TFr_kv_Edit* row, const QString& text) {
  // Each character goes through key events, so the row's key filter sees it. Setting the text
  // directly would skip that filter.
  QLineEdit* edit = row->Edit();
  // The old text is selected and deleted first. Otherwise the typed digits would join the value
  // already there, and "0.022" could become "0.10.022".
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Each call fills a fresh list, so the size of the result is the number of problems at that
// moment. An empty result means the editor accepts its current contents.
QStringList Problems(TFr_kv_ObjectEdit* editor) {
  TkvErrorList list;
  editor->CheckErrors(&list);
  QStringList lines;
  list.ToStrings(lines);
  return lines;
}

// Reads the texts held by the grid's items, in grid order, so a comparison covers what the user
// sees and not the fields of the table.
QList<QStringList> Rows(TFr_kv_DataBaseTableView* view) {
  QList<QStringList> rows;
  TGridItems* items = view->GetGrid()->Items();
  for (int i = 0; i < items->Count(); ++i)
    rows << items->GetItem(i)->SubItems()->ToStringList();
  return rows;
}

// A catalogue held in memory, the mobility groups M1..M4 read from their cache file.
class ProjectionFrames : public eteit_testgroups::WithGroups {
protected:
  // The base fixture runs first, so its groups are in place before the table is opened and rows
  // are added.
  void SetUp() override {
    WithGroups::SetUp();
    FTable.Open(true);
  }
  // The cast is unchecked and relies on this table creating rows of exactly this type. The
  // returned pointer lets a test change the row afterwards or compare it after a save.
  T_kv_TypicalPeopleProjection* Add(const ProjectionRow& values) {
    auto* row = static_cast<T_kv_TypicalPeopleProjection*>(FTable.AddItem());
    FillProjection(row, values);
    return row;
  }
  T_kv_TypicalPeopleProjectionsTable FTable;
};

TEST_F(ProjectionFrames, GridShowsNameGroupNumbersAndDescription) {
  for (const ProjectionRow& row : eteit_testprojections::StandardRows())
    Add(row);
  // The row structure carries plain zeros here. The three numbers are made null afterwards,
  // because the test is about empty cells and not about "0".
  Add({QStringLiteral("bbbbbbbb-0000-4000-8000-000000000001"), QStringLiteral("Без чисел"), QString(), {}, 0, 0, 0});
  // Index 3 is the row just added, after the three standard ones at 0 to 2.
  FTable.GetProjection(3)->a.SetNull();
  FTable.GetProjection(3)->c.SetNull();
  FTable.GetProjection(3)->people_projection.SetNull();
  TFr_kv_TypicalPeopleProjectionsTableView view;
  // The table is attached before it is opened through the view.
  view.SetTable(&FTable);
  view.OpenTable();

  EXPECT_EQ(view.GetTitle(), QStringLiteral("Справочник площадей проекции групп мобильности"));
  EXPECT_EQ(view.EditorClass, &Edit::staticMetaObject);
  EXPECT_EQ(view.EditCaptions[2], QStringLiteral("Редактирование площади проекции группы мобильности"));
  TGridColumns* columns = view.GetGrid()->Columns();
  ASSERT_EQ(columns->Count(), 6);
  const QStringList captions = {QStringLiteral("Название"),
                                QStringLiteral("Мобильная группа"),
                                QStringLiteral("Максимальная\nширина\na, м"),
                                QStringLiteral("Максимальная\nтолщина\nc, м"),
                                QStringLiteral("Площадь\nгоризонтальной\nпроекции\nf, м²/м²"),
                                QStringLiteral("Описание\n")};
  // The type check compares two conditions, so it works both ways: columns 2 to 4 must be floating
  // point, and 0, 1 and 5 must not be.
  for (int i = 0; i < columns->Count(); ++i) {
    EXPECT_EQ(columns->GetItem(i)->Caption(), captions[i]) << i;
    EXPECT_EQ(columns->GetItem(i)->DataType() == cdtFloat, i >= 2 && i <= 4) << i;
  }
  EXPECT_EQ(columns->GetItem(0)->AutoSize(), casBoth);
  EXPECT_EQ(columns->GetItem(5)->AutoSize(), casBoth);
  // Numbers appear without padding zeros, so 0.3 stays "0.3". The last row proves that a null
  // number gives an empty cell.
  EXPECT_EQ(Rows(&view),
            (QList<QStringList>{{"Взрослый в летней одежде", "М1", "0.46", "0.28", "0.1", ""},
                                {"Пожилой человек", "М2", "0.48", "0.3", "0.2", ""},
                                {"На кресле-коляске", "М4", "0.7", "1.2", "0.96", "Коляска"},
                                {"Без чисел", "", "", "", "", ""}}));
}

// The numbers take their ranges: f from 0.022 to 1.58, a and c above 0.
TEST_F(ProjectionFrames, EditorRefusesNumbersOutsideTheirRanges) {
  T_kv_TypicalPeopleProjection* row = Add(eteit_testprojections::StandardRows()[0]);
  Edit editor;
  editor.SetItem(row);
  EXPECT_EQ(editor.NameEdit->GetText(), QStringLiteral("Взрослый в летней одежде"));
  EXPECT_EQ(editor.A->GetText(), QStringLiteral("0.46"));
  EXPECT_EQ(editor.C->GetText(), QStringLiteral("0.28"));
  EXPECT_EQ(editor.PeopleProjection->GetText(), QStringLiteral("0.1"));
  // The untouched row must be free of problems. The counts below rely on it, since a single error
  // can then be put down to the one field just changed.
  EXPECT_EQ(Problems(&editor), QStringList());
  struct Case {
    TFr_kv_Edit* Row;
    const char* Text;
    bool Accepted;
  };
  // Both ends of the range for f are included: 0.022 and 1.58 pass, while 0.0219 and 1.5801 fail.
  // For a and c the lower end is excluded, so 0 fails and 0.01 passes.
  const Case cases[] = {{editor.PeopleProjection, "0.022", true},  {editor.PeopleProjection, "1.58", true},
                        {editor.PeopleProjection, "0.0219", false}, {editor.PeopleProjection, "1.5801", false},
                        {editor.PeopleProjection, "0", false},      {editor.A, "0", false},
                        {editor.A, "0.01", true},                   {editor.C, "0", false},
                        {editor.C, "2.5", true}};
  for (const Case& c : cases) {
    // The accepted value is kept and put back after each case. Without that, the 0 left in f would
    // still be reported when a is tried with 0, giving two problems instead of one.
    const QString before = c.Row->GetText();
    Type(c.Row, QString::fromLatin1(c.Text));
    EXPECT_EQ(Problems(&editor).size(), c.Accepted ? 0 : 1)
        << c.Row->objectName().toStdString() << " " << c.Text << ": " << Problems(&editor).join('\n').toStdString();
    c.Row->SetText(before);
  }
  // the name is required
  editor.NameEdit->SetText(QString());
  // Emptying the name must give this one message and no other, which also shows that the numbers
  // were restored properly.
  EXPECT_EQ(Problems(&editor), QStringList{"Наименование: Обязательное поле не содержит значения."});
  editor.NameEdit->Edit()->setText(QStringLiteral("Взрослый"));
  Type(editor.PeopleProjection, QStringLiteral("1.58"));
  // The checks below read the row itself, so they make sense only after a successful save.
  ASSERT_TRUE(editor.SaveToItem());
  EXPECT_EQ(row->name, QStringLiteral("Взрослый"));
  EXPECT_DOUBLE_EQ(row->people_projection.Value(), 1.58);
}

// A group the catalogue lacks opens as its first group, and saving stores that one.
TEST_F(ProjectionFrames, UnknownGroupOpensAsTheFirstAndIsSaved) {
  // An empty Group stands for a row whose group is null. Stored is the number expected in the row
  // after saving.
  struct Case {
    std::optional<int> Group;
    QString Shown;
    int Stored;
  };
  // Group 4 is in the catalogue and is kept. Both 17 and null fall back to group 1.
  for (const Case& c : {Case{4, QStringLiteral("М4 - Коляски"), 4}, Case{17, QStringLiteral("М1 - Без ограничений"), 1},
                        Case{std::nullopt, QStringLiteral("М1 - Без ограничений"), 1}}) {
    // This is a copy, so changing its group leaves the standard rows alone. Standard row 1 brings
    // the group name "М2", which the last check expects to find unchanged.
    ProjectionRow values = eteit_testprojections::StandardRows()[1];
    values.Group = c.Group;
    T_kv_TypicalPeopleProjection* row = Add(values);
    if (!c.Group)
      row->id_mobility_group.SetNull();
    Edit editor;
    editor.SetItem(row);
    EXPECT_EQ(editor.MobilityGroup->ComboBox()->currentText(), c.Shown);
    // The tooltip is compared with the catalogue's display name for the group that will be stored,
    // so it must follow the fallback as well.
    EXPECT_EQ(editor.MobilityGroup->ComboBox()->toolTip(),
              GetMobilityGroups(false)->FindByID(c.Stored)->GetDisplayName());
    // The combo box is not touched before saving, so the choice made on opening is what gets
    // stored: 17 becomes 1 without any user action.
    ASSERT_TRUE(editor.SaveToItem());
    EXPECT_EQ(row->id_mobility_group, kvInt(c.Stored));
    // the group's name stays as the server gave it
    EXPECT_EQ(row->name_mobility_group, QStringLiteral("М2"));
  }
}

TEST_F(ProjectionFrames, ReadOnlyEditorLocksEveryControl) {
  Edit editor;
  editor.SetItem(Add(eteit_testprojections::StandardRows()[2]));
  editor.SetReadOnly(true);
  // The four text rows share a type and are checked in a loop. The description and the group are
  // checked separately below.
  for (TFr_kv_Edit* row : {editor.NameEdit, editor.A, editor.C, editor.PeopleProjection})
    EXPECT_TRUE(row->GetReadOnly()) << row->objectName().toStdString();
  EXPECT_TRUE(editor.Description->GetReadOnly());
  EXPECT_TRUE(editor.MobilityGroup->GetReadOnly());
  // Turning the lock off again must free the controls. One text row and the combo box are checked
  // for this.
  editor.SetReadOnly(false);
  EXPECT_FALSE(editor.PeopleProjection->GetReadOnly());
  EXPECT_FALSE(editor.MobilityGroup->GetReadOnly());
}

// The main menu's row opens the catalogue in a tab (no placeholder), with the
// catalogue's help context; offline it is read from the cache file.
TEST_F(ProjectionFrames, MenuRowOpensTheCatalogueOffline) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString cache = dir.filePath(QStringLiteral("TypicalPP.kvc"));
  eteit_testprojections::WriteProjectionsCache(cache, eteit_testprojections::StandardRows());
  // This table is obtained from a global function and is the one the opened view uses. Its cache
  // path is therefore remembered here and put back at the end.
  T_kv_TypicalPeopleProjectionsTable* catalogue = GetTypicalPeopleProjections(false);
  // Closing it first makes the later check that it is active meaningful, because it must have been
  // opened by the menu row.
  catalogue->Close();
  const QString oldCache = catalogue->CacheFileName();
  catalogue->SetCacheFileName(cache);
  // The test is about reading the cache file, so it goes on only when the application is offline.
  ASSERT_FALSE(KvApplication()->Online());

  InstallKvEteitUi();
  ASSERT_TRUE(TkvFrameFactory::Instance().Has(KvTypicalProjectionsFrameKey));
  {
    // The inner block destroys the form and its view before the catalogue they use is closed and
    // given its old path.
    auto form = std::make_unique<Tf_kv_MainForm>();
    Raraduru_menu menuRow;
    menuRow.id = 12;
    menuRow.title = QStringLiteral("Типовые проекции людей");
    menuRow.class_name = QStringLiteral("TFr_kv_TypicalPeopleProjectionsTableView");
    form->Menus().SetRows({menuRow});
    form->Menus()[0].item = form->AddMenuItem(nullptr, -1, &Tf_kv_MainForm::MenuItemClick, menuRow.title);
    // The action's slot runs within this call, so the tab can be read on the next line without
    // waiting for events.
    form->Menus()[0].item->trigger();

    QWidget* tab = form->Menus()[0].tab;
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(form->MainTabs->currentWidget(), tab);
    auto* view = tab->findChild<TFr_kv_TypicalPeopleProjectionsTableView*>();
    ASSERT_NE(view, nullptr);
    for (const QWidget* child : tab->findChildren<QWidget*>())
      EXPECT_FALSE(TkvFrameFactory::IsPlaceholder(child));
    EXPECT_EQ(tab->property(kv_help_property).toInt(), 1190);
    EXPECT_EQ(form->MainTabsHelpContext, 1190);
    EXPECT_EQ(view->GetTable(), catalogue);
    EXPECT_TRUE(catalogue->IsActive());
    // The size is asserted because the next line reads row 2, which exists only if all three
    // cached rows arrived.
    ASSERT_EQ(Rows(view).size(), 3);
    EXPECT_EQ(Rows(view)[2][0], QStringLiteral("На кресле-коляске"));
  }
  catalogue->Close();
  catalogue->SetCacheFileName(oldCache);
}

}  // namespace eteitprojections_gui_test
