// The drawing and placing commands run in a map view under Xvfb with mouse and keys at
// drawing coordinates: a polyline ended by Escape, its vertex limits, a single-line text
// placed, turned and sized from the frame's action, a dot object, a picture placed and
// sized, and an underlay picture scaled to a typed length. What a command makes is one
// undo step of the frame's history.

#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/kv_pictures.h"
#include "graphics/objects/kv_textobjects.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "ui/kv_f_inputquery.h"

#include "kv_mapview_fixture.h"

#include <QAction>
#include <QImage>
#include <QLabel>

#include <cmath>

namespace drawcommands_test {

using kvmapviewtest::ExpectNear;
using kvmapviewtest::MapViewTest;
using kvmapviewtest::WhenShown;

class DrawCommandsTest : public MapViewTest {
protected:
  void SetUp() override {
    KvRegisterBitmapPicture();
    MapViewTest::SetUp();
  }
  // a click lands within a pixel (a little more in y, where the pixels are taller here)
  double Pixel() const { return 1.5 * Scene()->PixelsToScene(1.0); }
  // The drawing's children that are not service objects (previews, rubber lines).
  int Drawn() const {
    int count = 0;
    for (int i = 0; i < Map->GetChildCount(); ++i) count += Map->GetChild(i)->HasOption(goService) ? 0 : 1;
    return count;
  }
  TkvImage* AddPicture(int pixelWidth, int pixelHeight) {
    auto* image = KvNewGraphic<TkvImage>(Map);
    QImage bitmap(pixelWidth, pixelHeight, QImage::Format_RGB32);
    bitmap.fill(qRgb(0, 128, 0));
    image->SetBitmap(bitmap);
    image->SetParent(Map);
    return image;
  }
  // The frame's prompt line without the Escape hint.
  QString Prompt() const { return View->CommandHintLabel->text().section(QLatin1Char('\r'), 0, 0); }
};

TEST_F(DrawCommandsTest, APolylineEndedByEscapeLosesItsMovingVertexAndIsOneUndoStep) {
  auto* command = new T_kv_CommandCreatePolyLine();
  int verticesWhenCreated = -1;
  command->OnObjectCreated = [&](TkvGraphicObject* object) {
    verticesWhenCreated = object ? object->GetPoints()->GetCount() : -2;
  };
  View->SetGraphicCommand(command);
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите начальную точку"));
  ClickAt(-8, -8);
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите позицию следующей точки"));
  ClickAt(0, -8);
  ClickAt(0, 0);
  MoveTo(At(6, 3));
  QApplication::processEvents();
  Key(Qt::Key_Escape);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_EQ(verticesWhenCreated, 4);
  ASSERT_EQ(Drawn(), 1);
  TkvGraphicObject* polyline = Map->GetChild(0);
  ASSERT_EQ(polyline->GetPoints()->GetCount(), 3);
  ExpectNear(Vertex(polyline, 0), -8, -8, Pixel());
  ExpectNear(Vertex(polyline, 2), 0, 0, Pixel());
  EXPECT_EQ(polyline->GetOwner(), Map);
  EXPECT_EQ(UndoCount(), 1);
  View->ActUndo->trigger();
  EXPECT_EQ(Drawn(), 0);
  View->ActRedo->trigger();
  ASSERT_EQ(Drawn(), 1);
  EXPECT_EQ(Map->GetChild(0)->GetPoints()->GetCount(), 3);
}

TEST_F(DrawCommandsTest, VertexLimitsDropShortPolylinesAndEndLongOnes) {
  struct TCase {
    const char* name;
    int minPoints, maxPoints, presses;
    bool escape;
    int created;  // vertices when announced, -1 for none
    int kept;     // vertices left, 0 when the polyline went
  };
  const TCase cases[] = {
      {"a minimum of 3 after one press", 3, -1, 1, true, -1, 0},
      {"no minimum after one press", -1, -1, 1, true, 2, 1},
      {"a maximum of 2 ends at the second press", -1, 2, 2, false, 3, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int undo = UndoCount();
    auto* command = new T_kv_CommandCreatePolyLine();
    command->MinPoints = c.minPoints;
    command->MaxPoints = c.maxPoints;
    int created = -1;
    command->OnObjectCreated = [&](TkvGraphicObject* object) { created = object->GetPoints()->GetCount(); };
    View->SetGraphicCommand(command);
    for (int i = 0; i < c.presses; ++i) ClickAt(-5 + 3 * i, 2);
    if (c.escape) Key(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
    EXPECT_EQ(created, c.created);
    EXPECT_EQ(Drawn(), c.kept ? 1 : 0);
    if (c.kept) {
      EXPECT_EQ(Map->GetChild(Map->GetChildCount() - 1)->GetPoints()->GetCount(), c.kept);
    }
    EXPECT_EQ(UndoCount(), undo + (c.kept ? 1 : 0)) << "a dropped polyline leaves no undo step";
    while (Drawn() > 0) TkvGraphicObject::Free(Map->GetChild(0));
  }
}

TEST_F(DrawCommandsTest, ASingleLineTextIsPlacedTurnedAndSizedAsOneUndoStep) {
  QString caption;
  WhenShown<Tf_input_query>([&](Tf_input_query* f) {
    caption = f->windowTitle();
    f->SetText(QStringLiteral("Выход"));
    QTest::mouseClick(f->BtnYes, Qt::LeftButton);
  });
  View->ActAddText->trigger();
  FocusScene();
  EXPECT_EQ(caption, QStringLiteral("Добавление текста"));
  auto* command = dynamic_cast<TkvCommandAddText*>(View->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  TkvText* text = command->GetText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), QStringLiteral("Выход"));
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите точку вставки текста"));
  // the text follows the cursor, then stays at the click
  MoveTo(At(-4, 6));
  ExpectNear(text->GetPosition()->GetPoint(), -4, 6, Pixel());
  ClickAt(2, 3);
  EXPECT_EQ(Prompt(), QStringLiteral("Установите угол поворота текста"));
  // turned towards the cursor: straight up is 90°
  MoveTo(At(2, 9));
  EXPECT_NEAR(text->GetRotation()->GetZ(), 90, 1);
  ClickAt(2, 9);
  EXPECT_EQ(Prompt(), QStringLiteral("Установите высоту текста"));
  // sized by the distance from the insertion point: (2, 3) to (5, 7) is 5
  MoveTo(At(5, 7));
  EXPECT_NEAR(text->GetFontHeight(), 5, 2 * Pixel());
  ClickAt(5, 7);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  ExpectNear(text->GetPosition()->GetPoint(), 2, 3, Pixel());
  EXPECT_NEAR(text->GetRotation()->GetZ(), 90, 1);
  ASSERT_EQ(Drawn(), 1);
  EXPECT_EQ(Map->GetChild(0), text);
  EXPECT_EQ(UndoCount(), 1);
  EXPECT_EQ(View->GetLastAction(), View->ActAddText);
  View->ActUndo->trigger();
  EXPECT_EQ(Drawn(), 0);
  View->ActRedo->trigger();
  EXPECT_EQ(Drawn(), 1);
}

TEST_F(DrawCommandsTest, TextEscapeCancelledInputAndNoAskedStepsEndAsTheyShould) {
  // the input cancelled: no command, no text
  WhenShown<Tf_input_query>([](Tf_input_query* f) { QTest::mouseClick(f->BtnNo, Qt::LeftButton); });
  View->ActAddText->trigger();
  FocusScene();
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_EQ(Drawn(), 0);
  // Escape before the last click: the text goes, nothing recorded
  WhenShown<Tf_input_query>([](Tf_input_query* f) {
    f->SetText(QStringLiteral("A"));
    QTest::mouseClick(f->BtnYes, Qt::LeftButton);
  });
  View->ActAddText->trigger();
  FocusScene();
  ClickAt(1, 1);
  MoveTo(At(4, 4));
  Key(Qt::Key_Escape);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_EQ(Drawn(), 0);
  EXPECT_EQ(UndoCount(), 0);
  // neither angle nor height asked: the first click places it
  auto* text = KvNewGraphic<TkvText>(Map);
  text->SetText(QStringLiteral("B"));
  text->SetParent(Map);
  auto* command = new TkvCommandAddText();
  command->SetText(text);
  View->SetGraphicCommand(command);
  ClickAt(-3, -3);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  EXPECT_EQ(Drawn(), 1);
  EXPECT_EQ(UndoCount(), 1);
}

TEST_F(DrawCommandsTest, ADotObjectIsPlacedAtTheClick) {
  auto* command = new T_kv_CommandCreateDot();
  command->CreateObjectProc = [] { return KvNewGraphic<TkvPolyLine>(nullptr); };
  View->SetGraphicCommand(command);
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите позицию вставки объекта"));
  ClickAt(4, -6);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  ASSERT_EQ(Drawn(), 1);
  TkvGraphicObject* dot = Map->GetChild(0);
  EXPECT_EQ(dot->GetOwner(), Map);
  ASSERT_EQ(dot->GetPoints()->GetCount(), 1);
  ExpectNear(Vertex(dot, 0), 4, -6, Pixel());
  EXPECT_EQ(UndoCount(), 1);
}

TEST_F(DrawCommandsTest, APictureIsPlacedAndSizedByTwoClicks) {
  // 200 × 100 pixels: the height is half the width
  struct TCase {
    const char* name;
    TPoint3 second;
    double width;
  };
  const TCase cases[] = {{"sized by a line of 5", {4, 5, 0}, 5}, {"a line of 0", {1, 1, 0}, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkvImage* image = AddPicture(200, 100);
    auto* command = new T_kv_CommandAddImage();
    command->SetImage(image);
    EXPECT_DOUBLE_EQ(command->GetAspectRatio(), 0.5);
    View->SetGraphicCommand(command);
    EXPECT_EQ(Prompt(), QStringLiteral("Выберите точку вставки изображения"));
    // before the first click the picture is 100 pixels wide at the cursor
    MoveTo(At(-2, -2));
    EXPECT_DOUBLE_EQ(image->GetWidth(), Scene()->PixelsToScene(100));
    EXPECT_DOUBLE_EQ(image->GetHeight(), Scene()->PixelsToScene(50));
    ClickAt(1, 1);
    EXPECT_EQ(Prompt(), QStringLiteral("Установите размер изображения"));
    ClickAt(c.second.X, c.second.Y);
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
    EXPECT_NEAR(image->GetWidth(), c.width, 2 * Pixel());
    EXPECT_NEAR(image->GetHeight(), c.width / 2, Pixel());
    ExpectNear(image->GetPosition()->GetPoint(), 1, 1, 2 * Pixel());
    TkvGraphicObject::Free(image);
  }
  // Escape before the size: the picture goes
  TkvImage* image = AddPicture(10, 10);
  TkvWeakRef<TkvGraphicObject> ref(image);
  auto* command = new T_kv_CommandAddImage();
  command->SetImage(image);
  View->SetGraphicCommand(command);
  ClickAt(0, 0);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(ref) << "an unplaced picture is freed";
  // a picture without data is refused and the command keeps its own
  auto* empty = KvNewGraphic<TkvImage>(nullptr);
  auto* other = new T_kv_CommandAddImage();
  TkvImage* kept = AddPicture(4, 4);
  other->SetImage(kept);
  EXPECT_THROW(other->SetImage(empty), Exception);
  EXPECT_EQ(other->GetImage(), kept);
  other->SetImage(nullptr);
  TkvSceneEvents::Free(other);
  TkvGraphicObject::Free(empty);
}

TEST_F(DrawCommandsTest, AnUnderlayPictureIsScaledToTheTypedLength) {
  struct TCase {
    const char* name;
    double typed;  // NaN: the dialog keeps the drawn length
    bool scaled;
  };
  const double keep = std::nan("");
  const TCase cases[] = {{"10 scales it", 10, true}, {"the drawn length keeps it", keep, false}, {"0 keeps it", 0, false},
                         {"a negative value keeps it", -3, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TkvImage* image = AddPicture(20, 10);
    image->SetWidth(4);
    image->SetHeight(2);
    auto* command = new T_kv_ScaleImage();
    QString asked;
    double drawn = 0;
    command->OnInputValue = [&](TkvGraphicCommand*, const QString& prompt, double& value) {
      asked = prompt;
      drawn = value;
      if (!std::isnan(c.typed)) value = c.typed;
      return true;
    };
    View->SetGraphicCommand(command);
    // the drawing's only picture is chosen at once
    EXPECT_EQ(command->GetImage(), image);
    EXPECT_TRUE(image->GetSelected());
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите начало базового отрезка"));
    ClickAt(0, 0);
    EXPECT_EQ(Prompt(), QStringLiteral("Укажите конечную точку базового отрезка"));
    ClickAt(5, 0);
    EXPECT_EQ(asked, QStringLiteral("Укажите реальную длину отрезка, м"));
    EXPECT_NEAR(drawn, 5, 2 * Pixel()) << "the dialog starts at the drawn length";
    EXPECT_EQ(View->GetGraphicCommand(), nullptr);
    const double factor = c.scaled ? c.typed / drawn : 1;
    EXPECT_DOUBLE_EQ(image->GetWidth(), 4 * factor);
    EXPECT_DOUBLE_EQ(image->GetHeight(), 2 * factor);
    EXPECT_FALSE(image->GetSelected());
    TkvGraphicObject::Free(image);
  }
  // two pictures: none is chosen until one is clicked
  TkvImage* left = AddPicture(10, 10);
  left->GetPosition()->SetPoint(TPoint3(-10, -10, 0));
  left->SetWidth(6);
  left->SetHeight(6);
  TkvImage* right = AddPicture(10, 10);
  right->GetPosition()->SetPoint(TPoint3(5, 5, 0));
  auto* command = new T_kv_ScaleImage();
  View->SetGraphicCommand(command);
  EXPECT_EQ(command->GetImage(), nullptr);
  EXPECT_EQ(Prompt(), QStringLiteral("Выберите изображение"));
  QApplication::processEvents();
  ClickAt(-7, -7);
  EXPECT_EQ(command->GetImage(), left);
  EXPECT_EQ(command->GetStep(), 1);
}

}  // namespace drawcommands_test
