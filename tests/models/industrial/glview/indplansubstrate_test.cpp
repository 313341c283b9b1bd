// The substrate picture of the plan: a PNG set, scaled by a segment of a typed real length,
// moved and rotated from a base point, deleted after the question.

#include <QDir>
#include <cmath>
#include <QImage>
#include <QTemporaryDir>

#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/kv_pictures.h"
#include "kv_indplanview_fixture.h"

namespace kvindplanviewtest {
namespace {

// Drives the substrate commands of the site plan with a real PNG and no dialogs. SetUp writes the
// picture to a temporary folder and plugs two hooks into the view, one loading that file and one
// answering the length question with Typed. SetSubstrate then places a picture by two clicks, and
// the tests scale, move, rotate and delete what it returns. With a single picture the commands
// take it at once; with two they first wait for a pick.
class PlanSubstrateTest : public PlanViewTest {
protected:
  void SetUp() override {
    PlanViewTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // code below would use a view that may not exist.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Folder.isValid());
    Png = QDir(Folder.path()).filePath(QStringLiteral("site.png"));
    // Twice as wide as high, so a picture set 20 wide must come out 10 high.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    ASSERT_TRUE(picture.save(Png, "PNG"));
    View->OnOpenImage = [this](TkvImage* image) { return LoadImageFile(image, true, Png); };
    // Logs the prompt with the proposed text before overwriting it, so Asked shows what the
    // command measured. Returning true stands for an accepted answer.
    View->OnAskImageLength = [this](const QString& prompt, QString& text) {
      Asked << prompt + QLatin1Char('=') + text;
      text = Typed;
      return true;
    };
  }
  TkvLayer* Background() const { return Plan->GetBackgroundLayer(); }
  // Null when the child is not a picture.
  TkvImage* Picture(int index = 0) const { return dynamic_cast<TkvImage*>(Background()->GetChild(index)); }
  // Set at (x, y), 20 wide.
  TkvImage* SetSubstrate(double x, double y) {
    // The first click fixes the corner and the second the width; the height follows from the
    // picture's proportions.
    View->ActSetSubstrate->trigger();
    EXPECT_TRUE(View->CommandRunning());
    ClickAt(x, y);
    MoveTo(x + 20, y);
    ClickAt(x + 20, y);
    EXPECT_FALSE(View->CommandRunning());
    // A new picture is appended, so the last child is the one just set.
    return Picture(Background()->GetChildCount() - 1);
  }

  // The folder and the PNG are deleted together with the fixture.
  QTemporaryDir Folder;
  QString Png;
  QString Typed = QStringLiteral("20");
  QStringList Asked;
};

// One picture goes through every command in turn, and each step relies on the size or place left
// by the one before.
TEST_F(PlanSubstrateTest, APngIsSetScaledMovedRotatedAndDeleted) {
  TkvImage* image = SetSubstrate(-10, -10);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Background()->GetChildCount(), 1);
  EXPECT_NEAR(image->GetWidth(), 20, 0.5);
  EXPECT_NEAR(image->GetHeight(), 10, 0.5);

  // a segment of 10 said to be 20 doubles the picture
  View->ActScaleImage->trigger();
  auto* scale = dynamic_cast<T_kv_ScaleImage*>(View->GetGraphicCommand());
  ASSERT_NE(scale, nullptr);
  // The only picture is taken without asking, so the command already waits for the first end of
  // the segment.
  EXPECT_EQ(scale->GetStep(), 1);
  ClickAt(0, 0);
  MoveTo(10, 0);
  ClickAt(10, 0);
  EXPECT_FALSE(View->CommandRunning());
  ASSERT_EQ(Asked.size(), 1);
  // Only the start is compared, because the measured length after it comes from whole pixels and
  // need not be exactly 10.
  EXPECT_TRUE(Asked[0].startsWith(QStringLiteral("Укажите реальную длину отрезка, м=")));
  // The factor is typed over measured, 20 / 10 = 2, so 20 by 10 becomes 40 by 20. The tolerance is
  // doubled along with the size.
  EXPECT_NEAR(image->GetWidth(), 40, 1);
  EXPECT_NEAR(image->GetHeight(), 20, 1);

  // one picture: the move starts at the base point
  const TPoint3 before = image->GetPosition()->GetPoint();
  View->ActMoveBackgroundImage->trigger();
  auto* move = dynamic_cast<TkvCommandMoveObjects*>(View->GetGraphicCommand());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetStep(), 1);
  ClickAt(0, 0);
  MoveTo(5, 5);
  ClickAt(5, 5);
  EXPECT_FALSE(View->CommandRunning());
  const TPoint3 after = image->GetPosition()->GetPoint();
  // The picture shifts by the difference of the two clicks, (5, 5) - (0, 0), wherever its own
  // corner lies.
  EXPECT_NEAR(after.X - before.X, 5, 0.5);
  EXPECT_NEAR(after.Y - before.Y, 5, 0.5);

  View->ActRotateBackgroundImage->trigger();
  auto* rotate = dynamic_cast<TkvCommandRotateObjects*>(View->GetGraphicCommand());
  ASSERT_NE(rotate, nullptr);
  EXPECT_EQ(rotate->GetStep(), 1);
  // about (0, 0): a click where the last one was would be a double click
  ClickAt(0, 0);
  // The cursor goes from the X axis to the Y axis around the base point, which is a quarter turn.
  MoveTo(10, 0);
  MoveTo(0, 10);
  ClickAt(0, 10);
  EXPECT_FALSE(View->CommandRunning());
  // Brings the angle into 0 to 360 first, so -270 and 90 both count as 90.
  EXPECT_NEAR(std::fmod(image->GetRotation()->GetZ() + 360, 360), 90, 2);

  View->ActDeleteBackgroundImages->trigger();
  // The fixture's Answer is true, so the single question is confirmed and the picture goes at
  // once.
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_EQ(Background()->GetChildCount(), 0);
  EXPECT_EQ(View->GetLastAction(), View->ActDeleteBackgroundImages);
}

// With more than one picture the commands cannot tell which is meant: they start at the picking
// step with nothing chosen, and deletion asks its question only after a pick. Escape must leave
// both pictures in place.
TEST_F(PlanSubstrateTest, WithTwoPicturesTheCommandsAskForThePictures) {
  SetSubstrate(-30, -30);
  SetSubstrate(10, 10);
  ASSERT_EQ(Background()->GetChildCount(), 2);
  View->ActMoveBackgroundImage->trigger();
  auto* move = dynamic_cast<TkvCommandMoveObjects*>(View->GetGraphicCommand());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetStep(), 0);
  EXPECT_EQ(move->GetObjectCount(), 0);
  Key(Qt::Key_Escape);
  View->ActDeleteBackgroundImages->trigger();
  EXPECT_NE(dynamic_cast<T_kv_DeleteObjectsCommand*>(View->GetGraphicCommand()), nullptr);
  EXPECT_TRUE(Questions.isEmpty());
  Key(Qt::Key_Escape);
  EXPECT_EQ(Background()->GetChildCount(), 2);
}

// Calls the asker directly, without a picture or a command. The length goes in as the measured
// value and is replaced only when the answer is accepted and reads as a number.
TEST_F(PlanSubstrateTest, TheLengthAskerKeepsTheMeasuredLengthUnlessANumberIsTyped) {
  struct TCase {
    const char* Typed;
    bool Ok;
    double Length;  // after; NAN: the conversion error
  };
  // A decimal comma is accepted, so "2,5" gives 2.5. A refused "20" leaves 12.5, and a word that
  // is not a number throws.
  const TCase cases[] = {{"20", true, 20}, {"2,5", true, 2.5}, {"20", false, 12.5}, {"двадцать", true, NAN}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    QString shown;
    // Captures locals of this pass by reference, so the hook is valid only until the pass ends and
    // is set again in each one.
    View->OnAskImageLength = [&](const QString&, QString& text) {
      shown = text;
      text = QString::fromUtf8(c.Typed);
      return c.Ok;
    };
    double length = 12.5;
    // NAN is not equal even to itself, so the error case has to be found with isnan.
    if (std::isnan(c.Length)) {
      // the application's handler shows it; the scale command never gets a length
      EXPECT_ANY_THROW(View->AskImageLength(QStringLiteral("Укажите реальную длину отрезка, м"), length));
      EXPECT_EQ(length, 12.5);
    } else {
      View->AskImageLength(QStringLiteral("Укажите реальную длину отрезка, м"), length);
      EXPECT_EQ(length, c.Length);
    }
    // the measured length in its shortest form
    EXPECT_EQ(shown, QStringLiteral("12.5"));
  }
}

}  // namespace
}  // namespace kvindplanviewtest
