// The property panel beside the map view: one rebuild per burst of selection notices, the
// properties common to the selection, the colour chosen in a grid reaching every selected
// line, read-only for panels made later, and objects destroyed while the panel and the
// shared-properties editor both show them (run under ASan).

#include "graphics/engine/kv_propmodel.h"
#include "graphics/objects/gui/kv_fr_graphicproperties.h"
#include "graphics/objects/gui/kv_fr_sharedpropsedit.h"
#include "graphics/objects/kv_textobjects.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_propeditcombo.h"
#include "ui/kv_propertylisteditor.h"

#include "kv_companions_testutil.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QToolButton>

namespace graphicproperties_test {

using kvcompaniontest::CompanionFixture;
using kvcompaniontest::TBare;

// Opens the property panel beside the view and gives the tests access to what it shows. The panel
// rebuilds later, from the event loop, so a test changes the selection, calls Settle() and only
// then reads the labels, keys or grids.
class PropertiesPanelTest : public CompanionFixture {
protected:
  void SetUp() override {
    CompanionFixture::SetUp();
    View->ShowPropertiesPanel();
    Panel = View->GetPropertiesPanel();
    ASSERT_NE(Panel, nullptr);
    Settle();
  }
  void Settle() {
    // Handling one event may post another, so a single pass might stop before the rebuild and the
    // work that follows from it are done.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // The keys of the merged set, that is, of what the panel offers for the whole selection and not
  // for one object.
  QStringList Keys() const {
    QStringList keys;
    TkvPropertySet* set = Panel->GetProperties();
    for (int i = 0; i < set->GetCount(); ++i) keys << set->GetProperty(i)->GetKey();
    return keys;
  }
  // Every grid the panel shows.
  std::vector<TkvPropertyListEditor*> Grids() const {
    // The panel shows either one plain list or a group editor with a grid per category, and either
    // may be missing. Ask again after each rebuild instead of keeping the result, since panels can
    // be added.
    std::vector<TkvPropertyListEditor*> grids;
    if (Panel->GetListEditor()) grids.push_back(Panel->GetListEditor());
    if (TkvPropGroupEditor* groups = Panel->GetGroupEditor())
      for (int i = 0; i < groups->GetPanelCount(); ++i) grids.push_back(groups->GetPanel(i)->Editor());
    return grids;
  }
  TFr_kv_GraphicProperties* Panel = nullptr;
};

TEST_F(PropertiesPanelTest, ABurstOfSelectionNoticesCostsOneRebuildAndAHiddenPanelWaitsForItsShow) {
  std::vector<TkvLine*> lines;
  for (int i = 0; i < 20; ++i) lines.push_back(AddLine(i, 0, i, 5));
  // Taken after the lines are added, so the difference below comes from the selection notices
  // alone.
  const int before = Panel->GetRebuildCount();
  for (TkvLine* line : lines) line->SetSelected(true);
  // Two more notices that cancel out: 22 in all, but still 20 selected lines and one rebuild.
  lines[3]->SetSelected(false);
  lines[3]->SetSelected(true);
  // No events have run yet, so the request may only be noted, not carried out.
  EXPECT_EQ(Panel->GetRebuildCount(), before);
  EXPECT_TRUE(Panel->GetRebuildPending());
  Settle();
  EXPECT_EQ(Panel->GetRebuildCount(), before + 1);
  EXPECT_EQ(Panel->CountLabel->text(), QStringLiteral("20"));
  // hidden: the request waits, the show runs it
  Panel->hide();
  lines[0]->SetSelected(false);
  Settle();
  // Settle() has run and the count has not moved: a hidden panel does not spend a rebuild on the
  // change.
  EXPECT_EQ(Panel->GetRebuildCount(), before + 1);
  Panel->show();
  Settle();
  // Exactly one more: showing the panel runs the waiting request once, and the label catches up
  // from 20 to 19.
  EXPECT_EQ(Panel->GetRebuildCount(), before + 2);
  EXPECT_EQ(Panel->CountLabel->text(), QStringLiteral("19"));
}

TEST_F(PropertiesPanelTest, ShowsWhatTheSelectedObjectsHaveInCommon) {
  TkvLine* a = AddLine(0, 0, 5, 5);
  TkvLine* b = AddLine(1, 0, 6, 5);
  auto* text = KvNewGraphic<TkvText>(Map);
  text->SetParent(Map);
  auto* bare = KvNewGraphic<TBare>(Map);
  bare->SetParent(Map);
  const struct {
    const char* Name;
    std::vector<TkvGraphicObject*> Selected;
    QString Count;
    // NoData means that no common property is left, not that nothing is selected: a line with a
    // bare object still counts 2.
    bool NoData;
    bool HasColour;
  } cases[] = {
      {"nothing, an empty drawing", {}, "0", true, false},
      {"one line", {a}, "1", false, true},
      {"two lines", {a, b}, "2", false, true},
      {"line and text", {a, text}, "2", false, true},
      // either order: an object without properties leaves nothing in common
      {"line, then bare", {a, bare}, "2", true, false},
      {"bare, then line", {bare, a}, "2", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The objects are shared by all cases, so the selection of the case before must be cleared
    // first.
    Map->DeselectAll();
    for (TkvGraphicObject* object : c.Selected) object->SetSelected(true);
    Settle();
    EXPECT_EQ(Panel->CountLabel->text(), c.Count);
    EXPECT_EQ(Panel->NoDataLabel->isVisible(), c.NoData);
    EXPECT_EQ(Keys().contains(QStringLiteral("color")), c.HasColour) << Keys().join(QStringLiteral(", ")).toStdString();
    // Skipped when nothing is in common, because there would be no keys to compare.
    if (c.Selected.size() == 2 && !c.NoData) {
      // only what the single objects both have
      TkvPropertySet first, second;
      // Each object fills a set of its own, independent of the panel. A key that only one of them
      // has would show up as a null below.
      c.Selected[0]->CreateProperties(&first);
      c.Selected[1]->CreateProperties(&second);
      for (const QString& key : Keys()) {
        EXPECT_NE(first.FindByKey(key), nullptr) << key.toStdString();
        EXPECT_NE(second.FindByKey(key), nullptr) << key.toStdString();
      }
    }
  }
  // without a drawing and nothing selected: no data
  Map->DeselectAll();
  Panel->SetMap(nullptr);
  Settle();
  EXPECT_TRUE(Panel->NoDataLabel->isVisible());
}

TEST_F(PropertiesPanelTest, AColourChosenInTheGridColoursBothSelectedLines) {
  // The two lines start with different colours, neither of them blue, so both must change for the
  // test to pass. Colours hold red in the lowest byte: blue is 0xFF0000.
  TkvLine* a = AddLine(0, 0, 5, 5, 0x0000FF);
  TkvLine* b = AddLine(1, 0, 6, 5, 0x00FF00);
  a->SetSelected(true);
  b->SetSelected(true);
  Settle();
  TkvPropertyListEditor* grid = nullptr;
  int row = -1;
  // With properties grouped by category the colour may sit in any of the grids, so all are
  // searched. Both the grid and the row are needed to open its editor.
  for (TkvPropertyListEditor* g : Grids())
    for (int i = 0; i < g->GetItemCount(); ++i)
      if (g->GetItemAt(i)->Property()->GetKey() == QStringLiteral("color")) grid = g, row = i;
  ASSERT_NE(grid, nullptr);
  View->activateWindow();
  QApplication::setActiveWindow(View.get());
  grid->setFocus();
  QApplication::processEvents();
  // The editor belongs to the current row, so the row is chosen before UpdateEditor() and the
  // editor is fetched after it.
  grid->SetRow(row);
  grid->UpdateEditor();
  auto* editor = qobject_cast<TkvPropEditCombo*>(grid->Editor());
  ASSERT_NE(editor, nullptr);
  TkvPropComboBox* combo = editor->ComboBox();
  const int blue = combo->findText(QStringLiteral("Синий"));
  ASSERT_GE(blue, 0);
  combo->showPopup();
  QAbstractItemView* list = combo->view();
  // Without scrolling, the entry could lie outside the visible part of the list, and the click at
  // its rectangle would miss the viewport.
  list->scrollTo(list->model()->index(blue, 0));
  // A real click on the entry, not a call that sets the index, so the whole way from the popup to
  // both lines is tested.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(blue, 0)).center());
  EXPECT_EQ(a->GetColor(), 0xFF0000u);
  EXPECT_EQ(b->GetColor(), 0xFF0000u);
  const QImage shot = kvtest::Snapshot(View.get());
  EXPECT_TRUE(shot.save(kvtest::ScreenshotDir() + QStringLiteral("/graphicproperties_panel.png")));
  EXPECT_TRUE(kvtest::ClippedTexts(Panel).isEmpty()) << kvtest::ClippedTexts(Panel).join(QStringLiteral("\n")).toStdString();
}

TEST_F(PropertiesPanelTest, ReadOnlyReachesEveryGridAlsoThoseMadeLater) {
  TkvLine* a = AddLine(0, 0, 5, 5);
  // Set before anything is selected, so the grids that the selection brings must take over the
  // state when they are made.
  Panel->SetReadOnly(true);
  a->SetSelected(true);
  Settle();
  ASSERT_NE(Panel->GetGroupEditor(), nullptr);
  const int first = Panel->GetGroupEditor()->GetPanelCount();
  // Without this the loop below would pass even if the panel had no grids at all.
  ASSERT_GT(first, 0);
  for (TkvPropertyListEditor* grid : Grids()) EXPECT_TRUE(grid->IsReadOnly());
  // a text brings more groups: the panels added for them are read-only too
  auto* text = KvNewGraphic<TkvText>(Map);
  text->SetParent(Map);
  Map->DeselectAll();
  text->SetSelected(true);
  Settle();
  for (TkvPropertyListEditor* grid : Grids()) EXPECT_TRUE(grid->IsReadOnly());
  Panel->SetReadOnly(false);
  // No Settle() in between: grids that already exist have to follow the switch at once, without
  // waiting for a rebuild.
  for (TkvPropertyListEditor* grid : Grids()) EXPECT_FALSE(grid->IsReadOnly());
  // ungrouped, one grid: the same
  Panel->SetGroupByCategory(false);
  Panel->SetReadOnly(true);
  Settle();
  // The single list is fetched only after Settle(), once the change from groups to one grid has
  // been worked off.
  ASSERT_NE(Panel->GetListEditor(), nullptr);
  EXPECT_TRUE(Panel->GetListEditor()->IsReadOnly());
}

// An object destroyed while the panel and the shared-properties editor both show it
// leaves both before anything touches it: deleted on its own, with its layer, or with
// everything in the drawing.
TEST_F(PropertiesPanelTest, AnObjectDestroyedWhileShownLeavesThePanelAndTheEditor) {
  const struct {
    const char* Name;
    // Each case gets the drawing, the layer and the line, and destroys the line by the one it
    // needs.
    std::function<void(TkvMap*, TkvLayer*, TkvLine*)> Destroy;
  } cases[] = {
      {"freed", [](TkvMap*, TkvLayer*, TkvLine* line) { TkvGraphicObject::Free(line); }},
      {"its layer deleted", [](TkvMap* map, TkvLayer* layer, TkvLine*) { map->DeleteLayer(layer); }},
      {"the drawing cleared", [](TkvMap* map, TkvLayer*, TkvLine*) { map->ClearLayers(); }},
  };
  // The form is opened once and stays open through all the cases, so the editor also has to cope
  // with one destruction after another.
  View->ActShowSharedPropsForm->trigger();
  TF_kv_SharedPropsForm* form = View->GetSharedPropsForm();
  ASSERT_NE(form, nullptr);
  TFr_kv_SharedPropsEdit* editor = form->Editor();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A layer of its own for the doomed line, so that deleting the layer takes this line and
    // leaves the other.
    TkvLayer* layer = Map->AddLayer(QStringLiteral("L"), QString(), true, true);
    auto* line = KvNewGraphic<TkvLine>(layer);
    line->SetParent(layer);
    line->GetPoints()->SetCount(2);
    TkvLine* kept = AddLine(0, 0, 1, 1);
    line->SetSelected(true);
    kept->SetSelected(true);
    Settle();
    // the editor shows the doomed line's properties
    editor->GraphicTree->setCurrentItem(editor->GraphicTree->topLevelItem(0));
    // The doomed line was selected first and so is the first node. These asserts make sure that
    // both views really hold it before it is destroyed; otherwise the rest would prove nothing.
    ASSERT_EQ(editor->GetSelectedObject(), line);
    ASSERT_GT(editor->SelectedObjProps->topLevelItemCount(), 0);
    ASSERT_EQ(Panel->CountLabel->text(), QStringLiteral("2"));
    // After this call the line is gone, and in the last two cases the layer too. Only kept may be
    // used from here on.
    c.Destroy(Map, layer, line);
    // nothing of the panel or the editor may touch the line from here on
    EXPECT_EQ(Panel->GetObjects(), std::vector<TkvGraphicObject*>{kept});
    // Checked before Settle(): the destruction itself must remove the node, because a later
    // rebuild would come too late for events that reach the tree first.
    for (int i = 0; i < editor->GraphicTree->topLevelItemCount(); ++i)
      EXPECT_NE(TFr_kv_SharedPropsEdit::NodeObject(editor->GraphicTree->topLevelItem(i)), nullptr);
    Settle();
    EXPECT_EQ(Panel->CountLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(editor->GraphicTree->topLevelItemCount(), 1);
    // Choosing the node that is left makes the editor move on to a live object, which would fail
    // if it still held on to the old one.
    editor->GraphicTree->setCurrentItem(editor->GraphicTree->topLevelItem(0));
    EXPECT_EQ(editor->GetSelectedObject(), kept);
    Map->DeselectAll();
    TkvGraphicObject::Free(kept);
    // Only the "freed" case still has its layer here; the other two have already removed it.
    // Clearing it lets the next case start without leftovers.
    if (Map->GetLayerCount() > 0) Map->ClearLayers();
    Settle();
  }
  form->close();
}

}  // namespace graphicproperties_test
