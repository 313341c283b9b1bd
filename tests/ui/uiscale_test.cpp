#include <QApplication>
#include <QFont>
#include <QLayout>
#include <QPlainTextEdit>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/kv_checklistbox.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_uiscale.h"

// The laid-out pixel rules hold exactly at the font the tests pin, and grow with a
// larger font, never shrink with a smaller one.
TEST(UiScale, OneAtTheReferenceFontLargerWithALargerFontNeverBelowOne) {
  QWidget widget;
  EXPECT_DOUBLE_EQ(KvUiScale(&widget), 1.0);
  EXPECT_EQ(KvScaled(25, &widget), 25);
  EXPECT_EQ(KvScaled(196), 196);

  widget.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
  EXPECT_GT(KvUiScale(&widget), 1.4);
  EXPECT_GE(KvScaled(21, &widget), 30);

  widget.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
  EXPECT_DOUBLE_EQ(KvUiScale(&widget), 1.0);
}

// The reference is 9 pt at 96 dpi whatever the screen: a screen of 144 dpi (a desktop scaled
// by half again through its dpi) makes the same 9 pt font 1.5 times the laid-out sizes.
TEST(UiScale, FollowsTheDotsPerInchOfWhereTheFontIsShown) {
  const QFont reference(QStringLiteral("DejaVu Sans"), 9);
  QImage at96(8, 8, QImage::Format_ARGB32);
  at96.setDotsPerMeterX(qRound(96 / 0.0254));
  at96.setDotsPerMeterY(qRound(96 / 0.0254));
  QImage at144(8, 8, QImage::Format_ARGB32);
  at144.setDotsPerMeterX(qRound(144 / 0.0254));
  at144.setDotsPerMeterY(qRound(144 / 0.0254));
  EXPECT_DOUBLE_EQ(KvUiScale(reference, &at96), 1.0);
  EXPECT_NEAR(KvUiScale(reference, &at144), 1.5, 0.08);
  QFont emulated = reference;
  emulated.setPointSizeF(13.5);
  EXPECT_NEAR(KvUiScale(emulated, &at96), KvUiScale(reference, &at144), 0.01) << "13.5 pt at 96 dpi shows as 9 pt at 144";
}

// Margins, spacings and least heights laid out in pixels grow with the font as every other
// fixed size does; at the reference font they are the laid-out ones.
TEST(UiScale, FixedMarginsAndLeastHeightsOfFramesGrowWithTheFont) {
  const QFont previous = QApplication::font();
  for (int points : {9, 18}) {
    SCOPED_TRACE(points);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), points));
    if (points > 9) {
      ASSERT_GT(KvUiScale(), 1.5);
    }
    TFr_kv_ChekListBox list;
    EXPECT_EQ(list.layout()->spacing(), KvScaled(3));
    EXPECT_EQ(list.CheckAll->contentsMargins(), QMargins(KvScaled(3), KvScaled(3), KvScaled(3), 0));
    TFr_kv_PointEdit point;  // at the object editors' own font
    EXPECT_EQ(point.layout()->contentsMargins().bottom(), KvScaled(3, &point));
    TFr_kv_EditSQL sql;
    TkvEditorArea area{0, 0, 300, 0};
    sql.ArrangeControls(area);
    EXPECT_EQ(sql.SqlEditor()->height(), KvScaled(24)) << "the editor keeps its least height";
  }
  QApplication::setFont(previous);
}
