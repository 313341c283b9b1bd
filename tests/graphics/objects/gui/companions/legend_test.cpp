// The legend: its sizes and rows, its picture on the OpenGL scene (the title row and the
// empty-list row in the empty-text colour), the size handle with Esc restoring the size,
// and the editor of its display settings.

#include "graphics/engine/kv_handles.h"
#include "graphics/objects/gui/kv_fr_legendedit.h"
#include "graphics/objects/kv_legend.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_fr_textedit.h"
#include "support/kv_test_widgets.h"

#include "kv_companions_testutil.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace legend_test {

using kvcompaniontest::CompanionFixture;

class LegendTest : public CompanionFixture {
protected:
  void SetUp() override {
    CompanionFixture::SetUp();
    Legend = KvNewGraphic<TkvLegend>(Map);
    Legend->SetParent(Map);
  }
  TkvLegend* Legend = nullptr;
};

TEST(LegendItems, ANullLegendRaisesAndItemsOutsideALegendNotifyNothing) {
  EXPECT_THROW(TkvLegendItems(nullptr), Exception);
  TTypedCollection<TkvLegendItem> plain;
  TkvLegendItem* item = plain.Add();
  EXPECT_EQ(item->GetLegend(), nullptr);
  item->SetCaption(QStringLiteral("x"));  // no legend to tell, nothing raises
}

TEST_F(LegendTest, SizeSetsTheRowHeightFromTheVisibleRows) {
  const struct {
    const char* Name;
    int Items, Hidden;
    double W, H;
    double Row, Width;
  } cases[] = {
      {"no entry", 0, 0, 3, 2.4, 1.0, 3},
      {"three entries", 3, 0, 3, 2.4, 2.4 / 4.4, 3},
      {"three, one hidden", 3, 1, 3, 2.4, 2.4 / 3.4, 3},
      {"zero width: nothing", 0, 0, 0, 2.4, 0.1, 3},
      {"negative height: nothing", 0, 0, 3, -1, 0.1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvLegend* legend = KvNewGraphic<TkvLegend>(nullptr);
    for (int i = 0; i < c.Items; ++i) legend->Items()->AddItem(QStringLiteral("Пункт %1").arg(i), i);
    for (int i = 0; i < c.Hidden; ++i) legend->Items()->GetItem(i)->SetVisible(false);
    legend->SetSize(c.W, c.H);
    EXPECT_DOUBLE_EQ(legend->GetRowHeight(), c.Row);
    EXPECT_FLOAT_EQ(legend->GetFontHeight(), float(c.Row * 0.85));
    EXPECT_DOUBLE_EQ(legend->GetWidth(), c.Width);
    TkvGraphicObject::Free(legend);
  }
  // only the width: the rows keep their height
  Legend->SetSize(3, 2.4);
  Legend->SetSize(5, 2.4);
  EXPECT_DOUBLE_EQ(Legend->GetRowHeight(), 1.0);
  // scaling by (2, 3): width doubled, rows from three times the height, position scaled
  Legend->GetPosition()->SetXYZ(1, 2, 0);
  Legend->Scale(TPoint3(2, 3, 1), false);
  EXPECT_DOUBLE_EQ(Legend->GetWidth(), 10);
  EXPECT_DOUBLE_EQ(Legend->GetRowHeight(), 3.0);
  EXPECT_EQ(Legend->GetPosition()->GetPoint(), TPoint3(2, 6, 0));
}

TEST_F(LegendTest, PictureHasTheTitleRowAndTheEmptyRowInTheEmptyTextColour) {
  Legend->SetSize(3, 2.4);  // rows of 1 unit
  TkvScene* scene = View->GetScene();
  scene->SetExtents2D(4, 4);
  TkvPoint centre;
  centre.SetXYZ(1.5, 1.2, 0);
  scene->SetCenterPoint(&centre);
  QImage image;
  KvDrawSceneTo(scene, image, 400, 400);
  ASSERT_FALSE(image.isNull());
  EXPECT_DOUBLE_EQ(Legend->GetHeight(), 2.4);
  // 100 pixels a unit, the box from (0, 0) to (3, 2.4) around the centre (1.5, 1.2)
  const auto px = [](double x, double y) { return QPoint(int(std::lround(50 + x * 100)), int(std::lround(320 - y * 100))); };
  const QColor empty(0x80, 0, 0);  // 0x000080: red in the lowest byte
  const auto count = [&](double y1, double y2, const QColor& colour) {
    int n = 0;
    const QPoint a = px(0, y2), b = px(3, y1);
    for (int y = a.y(); y <= b.y(); ++y)
      for (int x = a.x(); x <= b.x(); ++x)
        if (QColor(image.pixel(x, y)) == colour) ++n;
    return n;
  };
  // the title row (2.3 .. 1.3) in black, no empty-text colour there
  EXPECT_GT(count(1.35, 2.25, Qt::black), 20);
  EXPECT_EQ(count(1.35, 2.25, empty), 0);
  // the entry row below it: "Нет данных" in the empty-text colour
  EXPECT_GT(count(0.25, 1.2, empty), 20);
  // the box is white inside, framed in black
  EXPECT_EQ(QColor(image.pixel(px(2.9, 0.05))), QColor(Qt::white));
  image.save(kvtest::ScreenshotDir() + QStringLiteral("/legend_empty.png"));
  // the outline: a black pixel within a pixel of the left edge
  const QPoint edge = px(0, 1.0);
  bool framed = false;
  for (int dx = -1; dx <= 1; ++dx) framed = framed || QColor(image.pixel(edge + QPoint(dx, 0))) == QColor(Qt::black);
  EXPECT_TRUE(framed);
  // hiding and showing entries changes the box by whole rows
  Legend->Items()->AddItem(QStringLiteral("Стена"), 1);
  Legend->Items()->AddItem(QStringLiteral("Дверь"), 2);
  KvDrawSceneTo(scene, image, 400, 400);
  EXPECT_DOUBLE_EQ(Legend->GetHeight(), 3.4);
  Legend->Items()->GetItem(0)->SetVisible(false);
  KvDrawSceneTo(scene, image, 400, 400);
  EXPECT_DOUBLE_EQ(Legend->GetHeight(), 2.4);
}

TEST_F(LegendTest, TheSizeHandleResizesAndEscRestores) {
  Legend->SetSize(3, 2.4);
  Legend->SetSelected(true);
  TKvHandleContainer* handles = View->GetScene()->GetHandles();
  ASSERT_NE(handles, nullptr);
  TKvLegendSizeHandle* size = nullptr;
  for (int i = 0; i < handles->Count(); ++i)
    if (auto* h = dynamic_cast<TKvLegendSizeHandle*>(handles->Handle(i))) size = h;
  ASSERT_NE(size, nullptr);
  QImage image;
  KvDrawSceneTo(View->GetScene(), image, 200, 200);  // the handle takes the corner when drawn
  EXPECT_EQ(size->GetPosition()->GetPoint(), TPoint3(3, 2.4, 0));
  handles->CaptureHandle(size, true);
  size->DragTo(TPoint3(4, 4.8, 0));
  EXPECT_DOUBLE_EQ(Legend->GetWidth(), 4);
  EXPECT_DOUBLE_EQ(Legend->GetRowHeight(), 2.0);
  // left of the position: ignored
  size->DragTo(TPoint3(-1, 4.8, 0));
  EXPECT_DOUBLE_EQ(Legend->GetWidth(), 4);
  // Esc in the scene window gives the size at capture back
  View->GetSceneWindow()->setFocus();
  QTest::keyClick(View->GetSceneWindow(), Qt::Key_Escape);
  EXPECT_EQ(handles->GetCapturedHandle(), nullptr) << "Esc ends the capture";
  EXPECT_DOUBLE_EQ(Legend->GetWidth(), 3);
  EXPECT_DOUBLE_EQ(Legend->GetHeight(), 2.4);
  EXPECT_DOUBLE_EQ(Legend->GetRowHeight(), 1.0);
}

// The display mode loads into the radio buttons and saves back as 1 or 0; the check
// marks become the entries' visibility.
TEST_F(LegendTest, EditorModesPositionAndVisibility) {
  Legend->Items()->AddItem(QStringLiteral("Стена"), 1);
  Legend->Items()->AddItem(QStringLiteral("Дверь"), 2);
  const struct {
    qint32 Mode;
    bool Automatic;
    qint32 Saved;
  } cases[] = {{1, true, 1}, {0, false, 0}, {5, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    Legend->SetDisplayMode(c.Mode);
    TFr_kv_LegendEdit frame;
    TkvGraphicEditTarget target(Legend);
    frame.SetObject(&target);
    EXPECT_EQ(frame.BtnAutomaticMode->isChecked(), c.Automatic);
    EXPECT_EQ(frame.BtnFromListMode->isChecked(), !c.Automatic);
    ASSERT_EQ(frame.ItemsEdit->count(), 2);
    EXPECT_TRUE(frame.ItemsEdit->IsChecked(0));
    frame.ItemsEdit->SetChecked(1, false);
    frame.Position->XEdit()->SetText(QStringLiteral("7"));
    EXPECT_TRUE(frame.Save(false));
    EXPECT_EQ(Legend->GetDisplayMode(), c.Saved);
    EXPECT_FALSE(Legend->Items()->GetItem(1)->GetVisible());
    EXPECT_DOUBLE_EQ(Legend->GetPosition()->GetX(), 7);
    Legend->Items()->GetItem(1)->SetVisible(true);
  }
  // read-only: nothing to click
  TFr_kv_LegendEdit frame;
  TkvGraphicEditTarget target(Legend);
  frame.SetObject(&target);
  frame.SetReadOnly(true);
  EXPECT_FALSE(frame.BtnAutomaticMode->isEnabled());
  EXPECT_FALSE(frame.ItemsEdit->isEnabled());
  // another class: the type-cast error, no frame
  TkvLine* line = AddLine(0, 0, 1, 1);
  TkvGraphicEditTarget wrong(line);
  TFr_kv_LegendEdit other;
  bool errorShown = false;
  kvcompaniontest::WhenShown<QDialog>([&](QDialog* dialog) {
    errorShown = true;
    dialog->done(0);
  });
  other.SetObject(&wrong);
  EXPECT_TRUE(errorShown);
  EXPECT_EQ(other.GetLegend(), nullptr);
}

}  // namespace legend_test
