// "Сохранить чертёж" through the editor (the file's extension, in any letter case, chooses
// PDF or JPEG), objects that stand above their floor pasted on another floor, and what the
// editing actions count in a selection.

#include "kv_mapview2d_fixture.h"

#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "models/field/drawing/kv_polsensors.h"

#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

namespace mapview2d_save_test {

using kvmapview2dtest::MapView2D;

TEST_F(MapView2D, SaveMapChoosesPdfOrJpegByTheExtension) {
  AddRow("PolRoom", Square(2, 2, 4, 3));
  QTemporaryDir dir;
  QString asked;
  int pdfSettings = 0, imageSettings = 0;
  Frame->OnAskSaveFileName = [&] { return asked; };
  Frame->OnEditPDFSettings = [&](TkvPDFSceneSettings*) { return ++pdfSettings > 0; };
  Frame->OnEditImageSettings = [&](TkvSchemePrinter* printer) {
    ++imageSettings;
    printer->SetImageWidth(320);
    printer->SetImageHeight(200);
    return true;
  };
  const auto head = [](const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
  };

  asked = dir.filePath(QStringLiteral("plan.PDF"));
  RunFromToolBar(Frame->ActSaveMap);
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActSaveMap);
  EXPECT_EQ(pdfSettings, 1);
  EXPECT_EQ(imageSettings, 0);
  EXPECT_EQ(head(asked), QByteArray("%PDF"));

  asked = dir.filePath(QStringLiteral("plan.jpg"));
  RunFromToolBar(Frame->ActSaveMap);
  EXPECT_EQ(pdfSettings, 1);
  EXPECT_EQ(imageSettings, 1);
  QImageReader reader(asked);
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_EQ(reader.size(), QSize(320, 200));

  // no name chosen: nothing is written
  asked.clear();
  RunFromToolBar(Frame->ActSaveMap);
  EXPECT_EQ(pdfSettings + imageSettings, 2);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// A detector alone stands 2.8 m above its floor: pasted on another floor it stands 2.8 m
// above that one, not on it.
TEST_F(MapView2D, PastedObjectsAboveTheirFloorKeepTheirHeightAboveTheNewOne) {
  RunFromToolBar(Frame->ActAddHeatSensor);
  ClickAt(4, 4);
  ASSERT_EQ(Map()->GetSensors()->GetCount(), 1);
  TkvGraphicObject* sensor = static_cast<TkvPolDBGItem*>(Map()->GetSensors()->GetItem(0))->GetGraphic();
  const double above = sensor->GetBounds().Min.Z - Upper->GetLevel();
  ASSERT_GT(above, 2);

  sensor->SetSelected(true);
  QApplication::processEvents();
  Key(Qt::Key_C, Qt::ControlModifier);
  Map()->GetFloors()->SetCurrent(Ground);
  QApplication::processEvents();
  Selection()->Clear();
  Frame->UpdateActions();
  ASSERT_TRUE(Frame->ActPaste->isEnabled());
  Key(Qt::Key_V, Qt::ControlModifier);
  ClickAt(-10, -10);
  ASSERT_EQ(Map()->GetSensors()->GetCount(), 2);
  TkvGraphicObject* pasted = static_cast<TkvPolDBGItem*>(Map()->GetSensors()->GetItem(1))->GetGraphic();
  EXPECT_NEAR(pasted->GetBounds().Min.Z, Ground->GetLevel() + above, 1e-9);
  QApplication::clipboard()->clear();
}

// Move and rotate count only objects a user works on: a service object (a size label, say)
// with the options enables neither; delete counts the same way.
TEST_F(MapView2D, ServiceObjectsInTheSelectionEnableNoEditing) {
  TkvPolDBGItem* room = AddRow("PolRoom", Square(2, 2, 4, 3));
  TkvGraphicObject* graphic = room->GetGraphic();
  ASSERT_TRUE(graphic->HasOption(goMovable) && graphic->HasOption(goRotatable));
  graphic->SetSelected(true);
  QApplication::processEvents();
  Frame->UpdateActions();
  EXPECT_TRUE(Frame->ActMoveObjects->isEnabled());
  EXPECT_TRUE(Frame->ActRotateObjects->isEnabled());

  graphic->SetOption(goService, true);
  Frame->UpdateActions();
  EXPECT_FALSE(Frame->ActMoveObjects->isEnabled());
  EXPECT_FALSE(Frame->ActRotateObjects->isEnabled());
  EXPECT_FALSE(Frame->ActDeleteSelectedObjects->isEnabled());
  graphic->SetOption(goService, false);
}

}  // namespace mapview2d_save_test
