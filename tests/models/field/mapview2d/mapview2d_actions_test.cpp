// The plan editor's actions as the user meets them: category, caption, hint and shortcut of
// each; the tool bars in their order; the actions that ask before they act.

#include "kv_mapview2d_fixture.h"

#include "models/field/drawing/kv_polimages.h"
#include "models/field/drawing/kv_polsensors.h"

#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/kv_lines.h"

#include <QKeySequence>
#include <QTabWidget>
#include <QTemporaryDir>

namespace mapview2d_actions_test {

using kvmapview2dtest::MapView2D;

struct TActionRow {
  QAction* Tfr_kv_PolMapView2D::*Action;
  const char* Category;
  const char* Caption;
  const char* Hint;  // null: the caption
};

TEST_F(MapView2D, ActionTable) {
  using F = Tfr_kv_PolMapView2D;
  const TActionRow rows[] = {
      {&F::ActAddRoom, "Черчение", "Помещение произвольной формы", "Добавить помещение произвольной формы"},
      {&F::ActAddRoomRect, "Черчение", "Прямоугольное помещение", "Добавить прямоугольное помещение"},
      {&F::ActAddEmbrasureRect, "Черчение", "Прямоугольный проём", "Добавить проём прямоугольной формы"},
      {&F::ActAddEmbrasurePolyLine, "Черчение", "Проём произвольной формы", "Добавить проём произвольной формы"},
      {&F::ActAddEmbrasureWithLengthAndWidth, "Черчение", "Проём по длине и ширине", "Добавить проём по длине и ширине"},
      {&F::ActAddRemovedVolume, "Черчение", "Удалённый объём произвольной формы",
       "Добавить удалённый объём произвольной формы"},
      {&F::ActAddRemovedVolumeRect, "Черчение", "Удалённый объём прямоугольной формы",
       "Добавить удалённый объём прямоугольной формы"},
      {&F::ActAddPlotPolyline, "Черчение", "Участок замера произвольной формы",
       "Добавить участок замера произвольной формы"},
      {&F::ActAddPlotRect, "Черчение", "Участок замера прямоугольной формы",
       "Добавить участок замера прямоугольной формы"},
      {&F::ActAddHorizontalVentilation, "Черчение", "Горизонтальная вентиляция произвольной формы",
       "Добавить горизонтальную вентиляцию произвольной формы"},
      {&F::ActAddHorisontalVentilationRect, "Черчение", "Горизонтальная вентиляция прямоугольной формы",
       "Добавить горизонтальную вентиляцию прямоугольной формы"},
      {&F::ActAddVerticalVentilation, "Черчение", "Добавить вертикальную вентиляцию", nullptr},
      {&F::ActAddWallHorisontal, "Черчение", "Добавить горизонтальную преграду произвольной формы", nullptr},
      {&F::ActAddWallHorisontalRect, "Черчение", "Добавить горизонтальную преграду прямоугольной формы", nullptr},
      {&F::ActAddWallVertical, "Черчение", "Добавить вертикальную преграду", nullptr},
      {&F::ActAddFirePlane, "Черчение", "Плоскость пожара произвольной формы",
       "Добавить плоскость пожара произвольной формы"},
      {&F::ActAddFirePlaneRect, "Черчение", "Плоскость пожара прямоугольной формы",
       "Добавить плоскость пожара прямоугольной формы"},
      {&F::ActAddHeatSensor, "Черчение", "Тепловой извещатель", "Добавить тепловой извещатель"},
      {&F::ActAddSmokeSensor, "Черчение", "Дымовой извещатель", "Добавить дымовой извещатель"},
      {&F::ActSaveMap, "Черчение", "Сохранить чертёж", nullptr},
      {&F::ActAddImage, "Подложка", "Добавить подложку", nullptr},
      {&F::ActScaleImage, "Подложка", "Масштабировать подложку", nullptr},
      {&F::ActReplaceImageData, "Подложка", "Перезагрузить подложку", nullptr},
      {&F::ActMapSettings, "Вид", "Настройки чертежа", nullptr},
      {&F::ActScaleElements, "Вид", "Масштабировать визуальные элементы", nullptr},
      {&F::ActScaleHatching, "Вид", "Масштабировать штриховку", nullptr},
      {&F::ActScaleFirePoint, "Вид", "Масштабировать точку пожара", nullptr},
      {&F::ActScaleVentilation, "Вид", "Масштабировать знак вентиляции", nullptr},
      {&F::ActSetZeroPoint, "Редактирование", "Точка привязки", "Установить точку привязки"},
      {&F::ActScaleLayer, "Редактирование", "Масштабировать объекты текущего этажа", nullptr},
      {&F::ActScaleMap, "Редактирование", "Масштабировать объекты всего чертежа", nullptr},
      {&F::ActEditObject3D, "Редактирование", "Редактировать 3D модель объекта", nullptr},
      {&F::ActRebuildLinks, "Утилиты", "Перестроить связи объектов", nullptr},
      {&F::ActRebuild3DModel, "Утилиты", "Перестроить 3D модель", nullptr},
  };
  ASSERT_EQ(Frame->PolMapActions().size(), std::size(rows));
  for (const TActionRow& row : rows) {
    QAction* action = Frame.get()->*row.Action;
    SCOPED_TRACE(action->objectName().toStdString());
    EXPECT_EQ(action->property("category").toString(), QString::fromUtf8(row.Category));
    EXPECT_EQ(action->text(), QString::fromUtf8(row.Caption));
    EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.Hint ? row.Hint : row.Caption));
  }
  // the clipboard keeps the map view's captions and keys
  EXPECT_EQ(Frame->ActCopy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_EQ(Frame->ActCut->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
  EXPECT_EQ(Frame->ActPaste->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_V));
  EXPECT_EQ(Frame->ActCut->text(), QStringLiteral("Вырезать"));

  // the pages and lists the frame opens with
  EXPECT_EQ(Frame->ToolTabs->currentWidget(), Frame->TabDrawing);
  EXPECT_EQ(Frame->Pages->currentWidget(), Frame->TabObjects);
  EXPECT_EQ(Frame->TabsObjects->count(), 8);
  EXPECT_EQ(Frame->TabsObjects->tabText(7), QStringLiteral("Подложки"));
  EXPECT_EQ(Frame->TabsObjects->tabPosition(), QTabWidget::West);
}

// The drawing page's buttons in their order, each with its drop-down items.
TEST_F(MapView2D, DrawingToolBarOrder) {
  QStringList seen;
  QLayout* row = Frame->DrawingToolBar->layout();
  ASSERT_NE(row, nullptr);
  for (int i = 0; i < row->count(); ++i) {
    QWidget* item = row->itemAt(i)->widget();
    if (auto* line = qobject_cast<QFrame*>(item); line && line->frameShape() == QFrame::VLine) {
      seen << "|";
      continue;
    }
    auto* button = qobject_cast<QToolButton*>(item);
    if (!button) {
      seen << "?";
      continue;
    }
    QString text = button->defaultAction()->objectName();
    if (QMenu* menu = button->menu()) {
      QStringList items;
      for (QAction* inner : menu->actions())
        items << (inner->isSeparator() ? QStringLiteral("-") : inner->menu() ? inner->text() : inner->objectName());
      text += "[" + items.join(",") + "]";
    }
    seen << text;
  }
  const QStringList expected = {
      "ActAddRoomRect[ActAddRoomRect,ActAddRoom]",
      "ActAddEmbrasureRect[ActAddEmbrasureRect,ActAddEmbrasurePolyLine,ActAddEmbrasureWithLengthAndWidth]",
      "ActAddWallHorisontal[ActAddWallHorisontal,ActAddWallHorisontalRect,-,ActAddWallVertical]",
      "ActAddRemovedVolume[ActAddRemovedVolume,ActAddRemovedVolumeRect]",
      "ActAddPlotRect[ActAddPlotRect,ActAddPlotPolyline]",
      "ActAddHorizontalVentilation[ActAddHorizontalVentilation,ActAddHorisontalVentilationRect,-,"
      "ActAddVerticalVentilation]",
      "ActAddFirePlaneRect[ActAddFirePlane,ActAddFirePlaneRect]",
      "ActAddHeatSensor",
      "ActAddSmokeSensor",
      "|",
      "ActMoveObjects",
      "ActRotateObjects[ActRotateObjects,ActRotateByPresetAngle]",
      "ActDeleteSelectedObjects",
      "|",
      "ActCopy",
      "ActCut",
      "ActPaste",
      "|",
      "ActSetZeroPoint[ActSetZeroPoint,-,ActScaleLayer,ActScaleMap,-,Поиск и устранение проблем]",
      "ActMeasereDistance",
      "|",
      "ActSaveMap",
      "|",
      "ActMapSettings[ActMapSettings,-,ActScaleElements,ActScaleHatching,ActScaleFirePoint,ActScaleVentilation]",
      "ActEditObject3D",
  };
  EXPECT_EQ(seen, expected) << seen.join("\n").toStdString();
  EXPECT_EQ(Frame->BtnAddFirePlane->defaultAction(), Frame->ActAddFirePlaneRect);
}

// Scaling underlays without any says so; the 3D editor asks for the model to be brought up
// to date first and refuses an object that has no 3D model.
TEST_F(MapView2D, ActionsThatAskOrRefuse) {
  Frame->ActScaleImage->setEnabled(true);  // the click reaches the handler as the menu would
  Frame->ActScaleImage->trigger();
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Чертёж не содержит изображений.")});
  EXPECT_FALSE(Frame->CommandRunning());

  QStringList calls;
  Frame->OnRebuild3DRequest = [&] { calls << "rebuild"; };
  TkvPolDBGItem* edited = nullptr;
  Frame->OnEditObject3D = [&](TkvPolDBGItem* item, TkvPolFreeVolume*) {
    calls << QStringLiteral("edit");
    edited = item;
  };
  TkvPolDBGItem* room = AddRow("PolRoom", Square(2, 2, 4, 3));
  room->GetGraphic()->SetSelected(true);
  QApplication::processEvents();
  ASSERT_TRUE(Frame->ActEditObject3D->isEnabled());
  RunFromToolBar(Frame->ActEditObject3D);
  EXPECT_EQ(calls, (QStringList{QStringLiteral("rebuild"), QStringLiteral("edit")}));
  EXPECT_EQ(edited, room);

  Selection()->Clear();
  RunFromToolBar(Frame->ActAddSmokeSensor);
  ClickAt(3, 3);
  ASSERT_EQ(Map()->GetSensors()->GetCount(), 1);
  auto* sensor = static_cast<TkvPolDBGItem*>(Map()->GetSensors()->GetItem(0));
  if (sensor->SupportsModelling3D()) GTEST_SKIP() << "detectors have a 3D model here";
  calls.clear();
  Selection()->Clear();
  sensor->GetGraphic()->SetSelected(true);
  QApplication::processEvents();
  RunFromToolBar(Frame->ActEditObject3D);
  EXPECT_TRUE(calls.isEmpty());
  ASSERT_FALSE(Errors.isEmpty());
  EXPECT_EQ(Errors.back(),
            QStringLiteral("Объект '%1' не поддерживает 3D моделирование!").arg(sensor->GetDisplayName()));
}

// An underlay whose picture is not chosen leaves no row and no undo step; a chosen one is
// named after its file and placed by its command.
TEST_F(MapView2D, AddImageKeepsTheRowOnlyWithAPicture) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("plan-floor.png"));
  QImage picture(40, 20, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  ASSERT_TRUE(picture.save(file));
  QString chosen;
  Frame->OnSelectImageFile = [&](TkvImage* image, QString& fileName, const std::function<void(const QString&)>&) {
    if (chosen.isEmpty()) return false;
    fileName = chosen;
    return LoadImageFile(image, true, chosen);
  };
  const int steps = UndoCount();
  Frame->ToolTabs->setCurrentWidget(Frame->TabImages);
  QApplication::processEvents();
  RunFromToolBar(Frame->ActAddImage, Frame->ImagesToolBar);
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_FALSE(Frame->CommandRunning());

  chosen = file;
  RunFromToolBar(Frame->ActAddImage, Frame->ImagesToolBar);
  ASSERT_EQ(Map()->GetImages()->GetCount(), 1) << Errors.join('\n').toStdString();
  auto* item = static_cast<TkvPolImage*>(Map()->GetImages()->GetItem(0));
  EXPECT_EQ(item->GetName(), QStringLiteral("plan-floor"));
  EXPECT_TRUE(Frame->CommandRunning());
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActAddImage);
  // Esc before placing takes the row away again, and records nothing
  Key(Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(Frame->CommandRunning());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  EXPECT_EQ(UndoCount(), steps);
  // placed, it is one step
  RunFromToolBar(Frame->ActAddImage, Frame->ImagesToolBar);
  // away from the picture's corners at the origin, which carry its handles
  ClickAll({{-5, -5}, {3, -1}});
  EXPECT_FALSE(Frame->CommandRunning());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 1);
  EXPECT_EQ(UndoCount(), steps + 1);
  // the one step takes the row and its picture away, and brings them back
  ASSERT_TRUE(History()->Undo());
  EXPECT_EQ(Map()->GetImages()->GetCount(), 0);
  ASSERT_TRUE(History()->Redo());
  ASSERT_EQ(Map()->GetImages()->GetCount(), 1);
  EXPECT_NE(static_cast<TkvPolImage*>(Map()->GetImages()->GetItem(0))->GetGraphic(), nullptr);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace mapview2d_actions_test

namespace mapview2d_actions_test {

// The engine's drawing commands (lines, texts) work at the current floor's level and put
// what they make into the drawing's user layer.
TEST_F(MapView2D, EngineCommandsDrawAtTheFloorLevelIntoTheUserLayer) {
  Frame->ActDrawLine->trigger();
  auto* command = dynamic_cast<TkvCustomCmdCreateObject*>(Frame->GetSceneCommand());
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->ConstraintModeZ, 2);
  EXPECT_DOUBLE_EQ(command->ConstraintPoint.Z, 3.0);
  EXPECT_EQ(command->GetParentObject(), Map()->GetUserLayer());
  ClickAll({{-8, -8}, {-4, -8}});
  // the line command goes on with the next segment until it is ended
  Frame->EndCommand();
  TkvGraphicObject* line = nullptr;
  for (int i = 0; i < Map()->GetUserLayer()->GetChildCount(); ++i)
    if (auto* each = dynamic_cast<TkvLine*>(Map()->GetUserLayer()->GetChild(i)); each && each->GetBounds().Max.X > -5)
      line = each;
  ASSERT_NE(line, nullptr);
  EXPECT_NEAR(line->GetBounds().Min.X, -8, 0.1);
  EXPECT_NEAR(line->GetBounds().Min.Z, 3.0, 1e-9);
  EXPECT_NEAR(line->GetBounds().Max.Z, 3.0, 1e-9);
}

// "Перестроить 3D модель" only marks the model for a rebuild; "Перестроить связи объектов"
// relinks without asking.
TEST_F(MapView2D, RebuildActionsMarkAndRelink) {
  // as after loading a drawing stored whole, then a failed build
  Map()->BeginLoadLock();
  Map()->SetError3D(false);
  Map()->EndLoadLock();
  ASSERT_FALSE(Map()->GetRebuild3D());
  Map()->SetError3D(true);
  RunFromToolBar(Frame->ActRebuild3DModel);
  EXPECT_TRUE(Map()->GetRebuild3D());
  EXPECT_FALSE(Map()->GetError3D());
  RunFromToolBar(Frame->ActRebuildLinks);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_TRUE(Questions.isEmpty());
}

}  // namespace mapview2d_actions_test

namespace mapview2d_actions_test {

// From the zero-point button's menu: scaling the current floor leaves the other floor's
// room as it was, scaling the whole drawing takes it too; the zero point moves the current
// floor only.
TEST_F(MapView2D, ScalingAndZeroPointFromTheMenu) {
  TkvPolDBGItem* low = AddRow("PolRoom", Square(1, 1, 2, 0));
  TkvPolDBGItem* high = AddRow("PolRoom", Square(1, 1, 2, 3));
  const auto minCorner = [](TkvPolDBGItem* row) { return row->GetGraphic()->GetBounds().Min; };
  const auto width = [](TkvPolDBGItem* row) {
    const TkvBounds& b = row->GetGraphic()->GetBounds();
    return b.Max.X - b.Min.X;
  };
  // the drawn segment typed twice as long
  const auto scaleBy2 = [this](QAction* action) {
    RunFromToolBar(action);
    TkvGraphicCommand* command = Frame->GetGraphicCommand();
    ASSERT_NE(command, nullptr);
    command->OnInputValue = [](TkvGraphicCommand*, const QString&, double& value) {
      value *= 2;
      return true;
    };
    ClickAll({{0, 0}, {2, 0}});
    EXPECT_FALSE(Frame->CommandRunning());
  };
  scaleBy2(Frame->ActScaleLayer);
  EXPECT_NEAR(width(high), 4, 1e-6);
  EXPECT_NEAR(width(low), 2, 1e-9);
  EXPECT_NEAR(minCorner(high).Z, 3, 1e-9);
  scaleBy2(Frame->ActScaleMap);
  EXPECT_NEAR(width(high), 8, 1e-6);
  EXPECT_NEAR(width(low), 4, 1e-6);

  const TPoint3 lowBefore = minCorner(low);
  RunFromToolBar(Frame->ActSetZeroPoint);
  ClickAt(minCorner(high).X, minCorner(high).Y);
  EXPECT_FALSE(Frame->CommandRunning());
  EXPECT_NEAR(minCorner(high).X, 0, 0.1);
  EXPECT_NEAR(minCorner(high).Y, 0, 0.1);
  EXPECT_NEAR(minCorner(low).X, lowBefore.X, 1e-9);
  EXPECT_EQ(Frame->GetLastAction(), Frame->ActSetZeroPoint);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace mapview2d_actions_test
