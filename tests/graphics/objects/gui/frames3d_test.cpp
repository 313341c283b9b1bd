// The 3D object editor's vertex and edge-split panels, driven by keys and clicks on the
// real widgets (offscreen): one change announced per typed change, none while the host
// fills them, the values they hand to the host, and the type check of the vertex panel.

#include "graphics/objects/gui/kv_fr_obj3deditsplitedge.h"
#include "graphics/objects/gui/kv_fr_vertexedit3d.h"

#include "graphics/engine/kv_geometry_testutil.h"
#include "graphics/engine/kv_points.h"
#include "support/kv_test_errors.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_textedit.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kv_frames3d_test {

using kvtest::ErrorOf;

// Types into an edit as a user does: a click to focus it, Ctrl+A to replace the text
// when asked, then the keys.
void Type(QLineEdit* edit, const QString& text, bool replace = false) {
  // The click leaves the caret where it lands. In a short text the middle of the edit lies past
  // the last character, so without replace the keys are appended: "7" and the keys "12" give
  // "712".
  QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
  edit->setFocus();
  if (replace) QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
}

// Every edit of a coordinate must reach OnChange once, while values set by the host stay silent.
// The change count runs on through the test, so a step added in the middle shifts each later
// expectation.
TEST(VertexEdit3d, AnnouncesEveryTypedChangeButNotItsFilling) {
  TFr_kv_VertexEdit3d frame;
  frame.resize(300, frame.height());
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  // The resize above passes the frame's own height back, so 81 is not a size imposed by the test.
  EXPECT_EQ(frame.height(), 81);
  EXPECT_EQ(frame.ZEdit()->Title()->text(), QStringLiteral("Z:"));
  int changes = 0;
  QObject* sender = nullptr;
  frame.OnChange = [&](QObject* s) {
    ++changes;
    sender = s;
  };

  TkvPoint point;
  point.SetXYZ(1.5, -2, 3);
  frame.SetObject(&point);
  // ShowVertex replaces the displayed coordinates and leaves the point alone: Y shows 8 although
  // the point holds -2 until Save.
  frame.ShowVertex(TPoint3(7, 8, 9));
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(frame.Updating());
  EXPECT_EQ(frame.YEdit()->GetText(), QStringLiteral("8"));
  EXPECT_TRUE(frame.XEdit()->Required());

  Type(frame.XEdit()->Edit(), QStringLiteral("12"));
  EXPECT_EQ(frame.XEdit()->GetText(), QStringLiteral("712"));
  // One change per key: "71", then "712".
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(sender, &frame);
  QTest::keyClick(frame.XEdit()->Edit(), Qt::Key_Backspace);
  Type(frame.ZEdit()->Edit(), QStringLiteral(",5"));  // the number edit types "." for ","
  EXPECT_EQ(frame.ZEdit()->GetText(), QStringLiteral("9.5"));
  // Backspace makes the third change and leaves "71"; the comma and the 5 are the fourth and
  // fifth.
  EXPECT_EQ(changes, 5);

  // Clearing the inner line edit from code is announced too, since silence depends on the frame's
  // own filling and not on who edits.
  frame.ZEdit()->Edit()->clear();
  EXPECT_EQ(changes, 6);
  ASSERT_TRUE(frame.Save(false));
  EXPECT_EQ(point.GetPoint(), TPoint3(71, 8, 0));  // an empty edit is 0

  frame.SetReadOnly(true);
  EXPECT_TRUE(frame.XEdit()->GetReadOnly());
  EXPECT_TRUE(frame.ZEdit()->Edit()->isReadOnly());
}

TEST(VertexEdit3d, AnObjectOtherThanAPointIsATypeConversionError) {
  TFr_kv_VertexEdit3d frame;
  TkvPoint point;
  TCollectionItem other;
  frame.SetObject(&point);
  // The expected class is named in the message, and the failed load must leave the frame on its
  // former point, as the last check shows.
  const QString error = ErrorOf([&] { frame.LoadFromOther(&other); });
  EXPECT_TRUE(error.startsWith(QStringLiteral("Ошибка преобразования типа.\r\nОжидается: 'TkvPoint'"))) << error.toStdString();
  QObject notAnItem;
  EXPECT_TRUE(ErrorOf([&] { frame.LoadFromOther(&notAnItem); }).startsWith(QStringLiteral("Ошибка преобразования типа.")));
  EXPECT_EQ(frame.Object().AsItem(), &point);
}

// Both readings run on the same texts. A comma is accepted as decimal separator and INF as
// infinity, but an empty text is an error here, unlike in Save, where it counts as 0.
TEST(VertexEdit3d, ReadVertexStrictRaisesLooseAnswersFalse) {
  TFr_kv_VertexEdit3d frame;
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *X, *Y, *Z;
    bool Loose;        // the loose reading's answer
    TPoint3 Point;     // what the loose reading leaves
    const char* Strict;  // the strict reading's error ("" none)
  } cases[] = {
      {"1,5", "2.5", "INF", true, {1.5, 2.5, inf}, ""},
      {"1", "", "3", false, {-1, -1, -1}, "'' не является числом с плавающей точкой."},
      {"x", "2", "3", false, {-1, -1, -1}, "'x' не является числом с плавающей точкой."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.X);
    frame.XEdit()->SetText(QString::fromUtf8(c.X));
    frame.YEdit()->SetText(QString::fromUtf8(c.Y));
    frame.ZEdit()->SetText(QString::fromUtf8(c.Z));
    // The -1 values reveal partial writes: in the second row X is a valid 1, yet a failed loose
    // reading must leave all three coordinates untouched.
    TPoint3 point(-1, -1, -1);
    EXPECT_EQ(ReadVertex(&frame, point, false), c.Loose);
    EXPECT_EQ(point, c.Point);
    point = TPoint3(-1, -1, -1);
    const QString error = ErrorOf([&] { ReadVertex(&frame, point, true); });
    // An empty Strict means no exception is expected, which ErrorOf reports as "<no error>".
    EXPECT_EQ(error, *c.Strict ? QString::fromUtf8(c.Strict) : QStringLiteral("<no error>"));
  }
}

TEST(SplitEdgeEdit, AnnouncesTheUsersChoiceAndTypingOnly) {
  TFr_kv_Obj3dEditSplitEdge frame;
  frame.resize(300, 120);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_FALSE(frame.IsFromEnd());
  // The order of the items matters: index 0 measures from the start of the edge and index 1 from
  // its end, which is what IsFromEnd reflects.
  EXPECT_EQ(frame.DirectionEdit()->GetItemTexts(),
            (QStringList{QStringLiteral("От начала ребра"), QStringLiteral("От конца ребра")}));
  EXPECT_TRUE(frame.DistanceEdit()->toolTip().startsWith(QStringLiteral("Используйте знак %")));
  int changes = 0;
  frame.OnChange = [&](QObject* s) {
    ++changes;
    EXPECT_EQ(s, &frame);
  };

  frame.SetValues(true, QStringLiteral("25%"));
  frame.SetEdgeLength(4.5);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(frame.IsFromEnd());
  EXPECT_EQ(frame.EdgeLength()->GetText(), QStringLiteral("4.5"));
  EXPECT_TRUE(frame.EdgeLength()->GetReadOnly());

  QLineEdit* distance = frame.DistanceEdit()->Edit();
  Type(distance, QStringLiteral("50%"), true);
  EXPECT_EQ(frame.GetDistanceText(), QStringLiteral("50%"));
  // Selecting the old text is no change. The 5 replaces "25%" as a whole, then 0 and % follow,
  // which makes three.
  EXPECT_EQ(changes, 3);

  QComboBox* direction = frame.DirectionEdit()->ComboBox();
  direction->setFocus();
  // SetValues chose the second item, so Up moves to index 0 and is announced once.
  QTest::keyClick(direction, Qt::Key_Up);
  EXPECT_FALSE(frame.IsFromEnd());
  EXPECT_EQ(frame.GetDirectionIndex(), 0);
  EXPECT_EQ(changes, 4);
  QTest::keyClick(direction, Qt::Key_Up);  // already the first item: no change
  EXPECT_EQ(changes, 4);
  QTest::keyClick(direction, Qt::Key_Down);
  EXPECT_TRUE(frame.IsFromEnd());
  EXPECT_EQ(changes, 5);
}

}  // namespace kv_frames3d_test
