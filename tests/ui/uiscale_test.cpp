#include <QFont>
#include <QWidget>

#include <gtest/gtest.h>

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
