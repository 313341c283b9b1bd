// The shared-properties editor opened from the map view: a property dragged into a new
// group, refused drops, renaming (refused on entries and empty texts), moving a shared
// property to another group, relinking an entry, and deleting several items at once.

#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_sharedprops.h"
#include "graphics/objects/gui/kv_fr_sharedpropsedit.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_inputquery.h"

#include "kv_companions_testutil.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace sharedpropsedit_test {

using kvcompaniontest::CompanionFixture;
using kvcompaniontest::WhenShown;

class SharedPropsEditTest : public CompanionFixture {
protected:
  void SetUp() override {
    CompanionFixture::SetUp();
    A = AddLine(0, 0, 5, 5);
    B = AddLine(1, 0, 6, 5);
    A->SetName(QStringLiteral("Первая"));
    A->SetSelected(true);
    B->SetSelected(true);
    View->ActShowSharedPropsForm->trigger();
    Form = View->GetSharedPropsForm();
    ASSERT_NE(Form, nullptr);
    Editor = Form->Editor();
    List = Map->GetSharedProps();
    ASSERT_EQ(Editor->GetSharedProps(), List);
  }
  // Chooses the object in the object tree and the property of that key in its list.
  void ChooseProperty(TkvGraphicObject* object, const QString& key) {
    Editor->GraphicTree->setCurrentItem(TFr_kv_SharedPropsEdit::FindNode(Editor->GraphicTree, object));
    ASSERT_EQ(Editor->GetSelectedObject(), object);
    Editor->SelectedObjProps->clearSelection();
    for (QTreeWidgetItemIterator it(Editor->SelectedObjProps); *it; ++it)
      if (TFr_kv_SharedPropsEdit::NodeKind(*it) == snkProperty &&
          static_cast<TkvProperty*>(TFr_kv_SharedPropsEdit::NodeData(*it))->GetKey() == key)
        (*it)->setSelected(true);
    ASSERT_EQ(Editor->SelectedObjProps->selectedItems().size(), 1);
  }
  QTreeWidgetItem* SharedNode(const void* item) { return TFr_kv_SharedPropsEdit::FindNode(Editor->SharedPropTree, item); }
  void AddGroup(const QString& name) {
    WhenShown<Tf_input_query>([name](Tf_input_query* f) {
      f->e_text->insert(name);
      QTest::mouseClick(f->BtnYes, Qt::LeftButton);
    });
    Editor->ActAddGroup->trigger();
  }

  TkvLine* A = nullptr;
  TkvLine* B = nullptr;
  TF_kv_SharedPropsForm* Form = nullptr;
  TFr_kv_SharedPropsEdit* Editor = nullptr;
  TkvSharedPropList* List = nullptr;
};

TEST_F(SharedPropsEditTest, APropertyDroppedIntoANewGroupRenamedMovedRelinkedAndDeleted) {
  EXPECT_EQ(Editor->GraphicTree->topLevelItemCount(), 2);
  AddGroup(QStringLiteral("Оформление"));
  // the same name in other letters makes nothing new
  AddGroup(QStringLiteral("оформление"));
  ASSERT_EQ(List->GroupCount(), 1);
  TkvSharedPropGroup* group = List->Groups(0);
  ChooseProperty(A, QStringLiteral("color"));
  QTreeWidgetItem* groupNode = SharedNode(group);
  ASSERT_NE(groupNode, nullptr);
  EXPECT_TRUE(Editor->DropProperties(groupNode, true));
  EXPECT_TRUE(Editor->DropProperties(SharedNode(group), false));
  ASSERT_EQ(group->MemberCount(), 1);
  TkvSharedProp* prop = group->Members(0);
  ASSERT_EQ(prop->EntryCount(), 1);
  TkvPropEntry* entry = prop->Entries(0);
  EXPECT_EQ(entry->GetObject(), A);
  QTreeWidgetItem* entryNode = SharedNode(entry);
  ASSERT_NE(entryNode, nullptr);
  EXPECT_EQ(entryNode->text(0), entry->GetDisplayName() + QStringLiteral(" - [") + A->GetDisplayName() + QStringLiteral("]"));

  // refused: the same object and key again, in the group or on the shared property
  EXPECT_FALSE(Editor->DropProperties(SharedNode(group), true));
  EXPECT_FALSE(Editor->DropProperties(SharedNode(prop), true));
  // refused: a shared property of another key
  ChooseProperty(A, QStringLiteral("print_style"));
  EXPECT_FALSE(Editor->DropProperties(SharedNode(prop), true));
  // the other line's colour joins the shared property
  ChooseProperty(B, QStringLiteral("color"));
  EXPECT_TRUE(Editor->DropProperties(SharedNode(prop), false));
  EXPECT_EQ(prop->EntryCount(), 2);

  // renaming in place: groups and shared properties take non-empty texts
  const struct {
    const char* Name;
    std::function<QTreeWidgetItem*()> Node;
    QString Typed;
    std::function<QString()> Stored;
    QString Expected;
  } renames[] = {
      {"group", [&] { return SharedNode(group); }, QStringLiteral("Цвета"), [&] { return group->Name; }, QStringLiteral("Цвета")},
      {"group, empty", [&] { return SharedNode(group); }, QString(), [&] { return group->Name; }, QStringLiteral("Цвета")},
      {"shared property", [&] { return SharedNode(prop); }, QStringLiteral("Цвет линий"), [&] { return prop->Caption; },
       QStringLiteral("Цвет линий")},
      {"entry", [&] { return SharedNode(prop->Entries(0)); }, QStringLiteral("Нельзя"),
       [&] { return prop->Entries(0)->Caption; }, prop->Entries(0)->Caption},
  };
  for (const auto& r : renames) {
    SCOPED_TRACE(r.Name);
    QTreeWidgetItem* node = r.Node();
    const QString before = node->text(0);
    node->setText(0, r.Typed);
    EXPECT_EQ(r.Stored(), r.Expected);
    // a refused edit shows the old text again
    EXPECT_EQ(node->text(0), r.Typed.isEmpty() || QString(r.Name) == QStringLiteral("entry") ? before : r.Typed);
  }

  // moved into another group by drag and drop inside the tree
  AddGroup(QStringLiteral("Прочее"));
  ASSERT_EQ(List->GroupCount(), 2);
  TkvSharedPropGroup* other = List->Groups(1);
  Editor->SharedPropTree->clearSelection();
  SharedNode(prop)->setSelected(true);
  EXPECT_TRUE(Editor->CanMoveNodes(SharedNode(other)));
  EXPECT_FALSE(Editor->CanMoveNodes(SharedNode(prop)));  // over a selected node
  Editor->MoveNodes(SharedNode(other));
  EXPECT_EQ(prop->GetGroup(), other);
  EXPECT_EQ(SharedNode(prop)->parent(), SharedNode(other));
  EXPECT_EQ(group->MemberCount(), 0);

  // relinking: one object selected, an entry chosen
  Map->DeselectAll();
  B->SetSelected(true);
  entryNode = SharedNode(prop->Entries(0));
  Editor->SharedPropTree->clearSelection();
  Editor->SharedPropTree->setCurrentItem(entryNode);
  entryNode->setSelected(true);
  Editor->UpdateActions();
  ASSERT_TRUE(Editor->ActChangePropGraphic->isEnabled());
  Editor->ActChangePropGraphic->trigger();
  EXPECT_EQ(prop->Entries(0)->GetObject(), B);
  EXPECT_TRUE(Messages.isEmpty());
  // an object without that property: the message, nothing changes
  auto* bare = KvNewGraphic<kvcompaniontest::TBare>(Map);
  bare->SetParent(Map);
  Map->DeselectAll();
  bare->SetSelected(true);
  Editor->SharedPropTree->setCurrentItem(SharedNode(prop->Entries(0)));
  SharedNode(prop->Entries(0))->setSelected(true);
  Editor->ActChangePropGraphic->trigger();
  EXPECT_EQ(prop->Entries(0)->GetObject(), B);
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0], QStringLiteral("Объект не содержит свойства '") + prop->Entries(0)->GetDisplayName() +
                             QStringLiteral("'!"));

  // deleting a shared property together with one of its entries: each item once
  Editor->SharedPropTree->clearSelection();
  SharedNode(prop)->setSelected(true);
  SharedNode(prop->Entries(1))->setSelected(true);
  Answer = false;
  Editor->ActDeleteSelectedItems->trigger();
  EXPECT_EQ(List->PropCount(), 1);
  Answer = true;
  Editor->ActDeleteSelectedItems->trigger();
  EXPECT_EQ(Messages.last(), QStringLiteral("Удаление свойств: Вы действительно хотите удалить выбранные элементы?"));
  EXPECT_EQ(List->PropCount(), 0);
  EXPECT_EQ(other->MemberCount(), 0);
  EXPECT_EQ(Editor->SharedPropTree->topLevelItem(1)->childCount(), 0);
  // nothing of this went to the undo history
  EXPECT_FALSE(View->GetMapHistory()->CanUndo());
}

TEST_F(SharedPropsEditTest, DeletingAGroupTakesItsSharedPropertiesAndAnUnlinkedEntryShowsError) {
  TkvSharedPropGroup* group = List->FindOrAddGroup(QStringLiteral("Группа"));
  TkvSharedProp* shared = List->AddSharedProp(group, A, QStringLiteral("color"), QStringLiteral("Цвет"));
  ASSERT_NE(shared, nullptr);
  // a shared property in no group is not listed
  List->AddProp()->AddEntry(B, QStringLiteral("color"), QStringLiteral("Цвет"));
  Editor->FillSharedTree();
  EXPECT_EQ(Editor->SharedPropTree->topLevelItemCount(), 1);
  TkvPropEntry* entry = shared->Entries(0);
  EXPECT_EQ(SharedNode(entry)->data(0, Qt::UserRole + 3).toInt(), 0);
  // the linked object goes: the entry shows "Ошибка" and the other image
  Map->DeselectAll();
  TkvGraphicObject::Free(A);
  A = nullptr;
  Editor->FillSharedTree();
  EXPECT_TRUE(SharedNode(entry)->text(0).endsWith(QStringLiteral(" - [Ошибка]")));
  EXPECT_EQ(SharedNode(entry)->data(0, Qt::UserRole + 3).toInt(), 3);
  const int props = List->PropCount();
  SharedNode(group)->setSelected(true);
  Editor->ActDeleteSelectedItems->trigger();
  EXPECT_EQ(List->GroupCount(), 0);
  EXPECT_EQ(List->PropCount(), props - 1);
  EXPECT_EQ(Editor->SharedPropTree->topLevelItemCount(), 0);
}

TEST_F(SharedPropsEditTest, FormScreenshotShowsEveryTextWhole) {
  TkvSharedPropGroup* group = List->FindOrAddGroup(QStringLiteral("Оформление"));
  List->AddSharedProp(group, A, QStringLiteral("color"), QStringLiteral("Цвет"));
  Editor->FillSharedTree();
  ChooseProperty(A, QStringLiteral("color"));
  Form->resize(700, 320);
  QApplication::processEvents();
  const QImage shot = kvtest::Snapshot(Form);
  EXPECT_TRUE(shot.save(kvtest::ScreenshotDir() + QStringLiteral("/sharedprops_form.png")));
  const QStringList clipped = kvtest::ClippedTexts(Form);
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral("\n")).toStdString();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Редактор внешних свойств"));
}

}  // namespace sharedpropsedit_test
