// The underlay list and editor driven as a user does: the list's rows and its check column
// that draws an underlay on every floor; the editor's fields and floor list, written back.

#include "models/field/drawing/kv_polmap_testutil.h"
#include "models/field/drawing/kv_polimages.h"
#include "models/field/ui/kv_fr_polimages.h"
#include "kv_polui_testutil.h"

#include "core/gui/kv_data.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titledwrappers.h"
#include "ui/kv_gridview.h"

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace polimages_frames_test {

// Drives the underlay list and the underlay editor with mouse and key events and checks both the
// widgets and the model behind them. In the list a click in the check column changes the underlay
// at once. The editor works on its own copy of the values: LoadFromObject fills the fields, and
// the model is looked at again after SaveToObject. Each test shows its widget and waits until it
// is exposed, because the clicks need real cell and check rectangles.
class PolImageFrames : public kvpoluitest::PolUiDrawing {};

TEST_F(PolImageFrames, TheListShowsEachUnderlayAndItsCheckColumnDrawsItEverywhere) {
  TkvPolImage* plan = AddImage(QStringLiteral("План"), 0);
  TkvPolImage* roof = AddImage(QStringLiteral("Кровля"), 6.5);
  roof->SetAlwaysDraw(true);
  TFr_kv_PolImagesTableView view;
  view.SetTable(Map->GetImages());
  view.resize(600, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_TRUE(view.BtnAdd->isHidden());
  EXPECT_FALSE(view.BtnEdit->isHidden());

  T_kv_DataBaseGrid* grid = view.GetGrid();
  ASSERT_EQ(grid->Columns()->Count(), 3);
  EXPECT_EQ(grid->Columns()->GetItem(0)->Caption(), "Всегда\r\nотображать");
  ASSERT_EQ(grid->Items()->Count(), 2);
  // Looks the row up anew on each call, so no row pointer is held across a click that changes the
  // table.
  auto row = [&](int index) { return grid->Items()->GetItem(index); };
  const struct {
    TkvPolImage* Image;
    int State;
    const char* Cells[3];
  } rows[] = {
      {plan, kvsiUnchecked, {"Нет", "План", "0"}},
      {roof, kvsiChecked, {"Да", "Кровля", "6.5"}},
  };
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(row(i)->State(), rows[i].State) << i;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(row(i)->SubItems()->Get(c), QString::fromUtf8(rows[i].Cells[c])) << i;
  }

  // Selected beforehand so that the click has something to clear: ticking the box also drops the
  // picture's selection.
  plan->GetImage()->SetSelected(true);
  kvpoluitest::ClickCell(grid, 0, 0);
  EXPECT_TRUE(plan->GetAlwaysDraw());
  EXPECT_FALSE(plan->GetImage()->GetSelected());
  // The model has changed by the time the click returns, while the row may follow through the
  // event loop, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return row(0)->State() == kvsiChecked; }));
  EXPECT_EQ(row(0)->SubItems()->Get(0), "Да");
  kvpoluitest::ClickCell(grid, 0, 0);
  EXPECT_FALSE(plan->GetAlwaysDraw());
  view.SetTable(nullptr);
}

TEST_F(PolImageFrames, TheEditorOffersTheOtherFloorsAndWritesTheFieldsBack) {
  // With levels 0, 3 and 6 an underlay at height 0.5 lies on the first floor. The list therefore
  // holds the second floor, unticked, and the third, ticked through AddFloor.
  TkvPolLayer* ground = AddFloor(0, QStringLiteral("Первый"));
  TkvPolLayer* second = AddFloor(3, QStringLiteral("Второй"));
  TkvPolLayer* third = AddFloor(6, QStringLiteral("Третий"));
  TkvPolImage* image = AddImage(QStringLiteral("План"), 0.5);
  image->AddFloor(third);

  TFr_kv_PolImageEdit frame;
  frame.SetItem(image);
  frame.LoadFromObject();
  frame.resize(500, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.ImageName->GetText(), "План");
  EXPECT_FALSE(frame.AlwaysDraw->GetChecked());
  EXPECT_EQ(frame.ZCoord->GetDouble(), 0.5);
  // the floor the picture lies on is not offered
  TkvCheckListBox* floors = frame.DrawLayers->GetCheckListBox();
  ASSERT_EQ(floors->count(), 2);
  EXPECT_EQ(floors->item(0)->text(), second->GetDisplayName());
  EXPECT_FALSE(floors->IsChecked(0));
  EXPECT_TRUE(floors->IsChecked(1));

  QLineEdit* name = frame.ImageName->Edit();
  name->selectAll();
  // Cyrillic letters go as key events that carry their text, since QTest::keyClicks takes ASCII
  // only; that is enough for the number below.
  for (QChar c : QStringLiteral("Подвал")) QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
  frame.ZCoord->Edit()->selectAll();
  QTest::keyClicks(frame.ZCoord->Edit(), QStringLiteral("-2.5"));
  QTest::mouseClick(frame.AlwaysDraw->CheckBox(), Qt::LeftButton);
  // Scrolled into view first, or the click at the check rectangle could miss the viewport.
  floors->scrollToItem(floors->item(0));
  QTest::mouseClick(floors->viewport(), Qt::LeftButton, Qt::NoModifier, floors->CheckRect(0).center());
  QTest::mouseClick(floors->viewport(), Qt::LeftButton, Qt::NoModifier, floors->CheckRect(1).center());
  ASSERT_TRUE(floors->IsChecked(0));
  ASSERT_FALSE(floors->IsChecked(1));

  ASSERT_TRUE(frame.SaveToObject());
  EXPECT_EQ(image->GetName(), "Подвал");
  EXPECT_TRUE(image->GetAlwaysDraw());
  EXPECT_EQ(image->GetPosition()->GetPoint().Z, -2.5);
  EXPECT_TRUE(image->HasFloor(second));
  // The link is kept on both sides, so the floor must know the underlay too.
  EXPECT_TRUE(second->HasImage(image));
  EXPECT_FALSE(image->HasFloor(third));
  // The first floor was not offered, so saving must not link it.
  EXPECT_FALSE(image->HasFloor(ground));

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.DrawLayers->ReadOnly());
  EXPECT_TRUE(frame.ImageName->GetReadOnly());
}

}  // namespace polimages_frames_test
