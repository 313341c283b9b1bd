// The comparison of pictures with their references: a button cut by one pixel row must
// fail it, the anti-aliasing of another machine and the areas a test marks as varying not.

#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace reference_compare_test {

// A window with one button, its bottom `cut` pixel rows taken away.
QImage ButtonPicture(int cut) {
  QWidget window;
  window.setFixedSize(160, 40);
  auto* button = new QPushButton(QStringLiteral("Сохранить"), &window);
  button->setGeometry(8, 8, 110, 24 - cut);
  window.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  return kvtest::Snapshot(&window);
}

TEST(ReferenceCompare, AButtonCutByOnePixelRowFailsAndWritesTheDifferences) {
  ASSERT_TRUE(kvtest::CompareWithReference(ButtonPicture(0), QStringLiteral("compare_button")));

  const QString reference = kvtest::SourceDir() + QStringLiteral("/tests/reference/compare_button.png");
  const QString diff = kvtest::ScreenshotDir() + QStringLiteral("/diff/compare_button_cut.png");
  QFile::remove(diff);
  const ::testing::AssertionResult cut =
      kvtest::CompareWithReferenceFile(ButtonPicture(1), reference, QStringLiteral("compare_button_cut"));
  EXPECT_FALSE(cut);
  EXPECT_NE(std::string(cut.message()).find("pixels differ"), std::string::npos) << cut.message();
  EXPECT_TRUE(QFileInfo::exists(diff));
}

// A full-size frame whose caption lost its last letter: few pixels against the whole
// picture, but all in one place, so it fails however large the frame is.
TEST(ReferenceCompare, ALetterCutFromAFullSizeFrameFails) {
  const auto frame = [](const QString& caption) {
    QWidget window;
    window.setFixedSize(1000, 700);
    auto* label = new QLabel(caption, &window);  // left-aligned: the other letters stay put
    label->setGeometry(860, 650, 120, 30);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return kvtest::Snapshot(&window);
  };
  const QImage whole = frame(QStringLiteral("Сохранить"));
  const QImage cut = frame(QStringLiteral("Сохранит"));
  const kvtest::ImageDiff diff = kvtest::DiffImages(cut, whole);
  ASSERT_TRUE(diff.SameSize);
  EXPECT_LT(double(diff.Differing), kvtest::ImageTolerance().Fraction * double(diff.Total));  // the old allowance
  EXPECT_GT(diff.LargestCluster, kvtest::ImageTolerance().MaxCluster);
  const QString reference = kvtest::ScreenshotDir() + QStringLiteral("/compare_frame_whole.png");
  ASSERT_TRUE(whole.save(reference));
  EXPECT_TRUE(kvtest::CompareWithReferenceFile(whole, reference, QStringLiteral("compare_frame_same")));
  EXPECT_FALSE(kvtest::CompareWithReferenceFile(cut, reference, QStringLiteral("compare_frame_cut")));
}

TEST(ReferenceCompare, SlightColourChangesAndIgnoredAreasPassOtherChangesDoNot) {
  QImage reference(40, 20, QImage::Format_ARGB32);
  reference.fill(QColor(200, 200, 200));
  QImage near = reference;
  near.fill(QColor(210, 190, 200));  // within the channel tolerance everywhere
  EXPECT_EQ(kvtest::DiffImages(near, reference).Differing, 0);

  QImage marked = reference;
  marked.setPixelColor(5, 5, Qt::black);
  EXPECT_EQ(kvtest::DiffImages(marked, reference).Differing, 1);
  kvtest::ImageTolerance ignoring;
  ignoring.Ignored << QRect(4, 4, 3, 3);
  EXPECT_EQ(kvtest::DiffImages(marked, reference, ignoring).Differing, 0);
  // scattered pixels are noise, touching ones a shape
  marked.setPixelColor(20, 10, Qt::black);
  EXPECT_EQ(kvtest::DiffImages(marked, reference).LargestCluster, 1);
  for (int x = 30; x < 36; ++x) marked.setPixelColor(x, 15, Qt::black);
  EXPECT_EQ(kvtest::DiffImages(marked, reference).LargestCluster, 6);

  EXPECT_FALSE(kvtest::DiffImages(reference.copy(0, 0, 40, 19), reference).SameSize);
}

}  // namespace reference_compare_test
