// Placement of real windows through the settings cache, the screen cursor and the
// shared image lists.

#include "core/gui/kv_appgui.h"
#include "core/gui/kv_data.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Each test gets a new application object with its own temporary directory, so placements stored
// by one test are not seen by another.
class AppGuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Taken before the application exists, so TearDown returns to the directory the process had at
    // the start.
    FSavedCwd = QDir::currentPath();
    FApp = std::make_unique<TkvApplication>(nullptr, nullptr, FDir.path());
  }
  void TearDown() override {
    // The order matters: the application goes first, then the process leaves for its old
    // directory, and only afterwards does the destruction of FDir delete the temporary one.
    FApp.reset();
    QDir::setCurrent(FSavedCwd);
  }
  QTemporaryDir FDir;
  QString FSavedCwd;
  std::unique_ptr<TkvApplication> FApp;
};

TEST_F(AppGuiTest, NormalWindowGetsItsStoredBounds) {
  QWidget saved;
  saved.setGeometry(40, 50, 320, 240);
  SaveFormPlacement(*FApp, QStringLiteral("Tf_a"), &saved);
  QWidget restored;
  restored.setGeometry(0, 0, 100, 100);
  ASSERT_TRUE(RestoreFormPlacement(*FApp, QStringLiteral("Tf_a"), &restored));
  EXPECT_EQ(restored.geometry(), QRect(40, 50, 320, 240));
  // Position only: the size stays.
  QWidget positioned;
  positioned.setGeometry(0, 0, 100, 90);
  ASSERT_TRUE(RestoreFormPlacementEx(*FApp, QStringLiteral("Tf_a"), &positioned, true, false));
  EXPECT_EQ(positioned.geometry(), QRect(40, 50, 100, 90));
  // An unknown name gives false and leaves the window as the previous step set it.
  EXPECT_FALSE(RestoreFormPlacement(*FApp, QStringLiteral("Tf_missing"), &positioned));
  EXPECT_EQ(positioned.geometry(), QRect(40, 50, 100, 90));
}

TEST_F(AppGuiTest, MaximizedWindowIsOnlyMaximized) {
  FApp->SaveFormPlacement(QStringLiteral("Tf_max"), {1, 2, 3, 4, 2});
  QWidget w;
  w.setGeometry(10, 20, 300, 200);
  ASSERT_TRUE(RestoreFormPlacement(*FApp, QStringLiteral("Tf_max"), &w));
  EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
  // The small stored bounds must not reach the window: its normal size is still the 300 by 200 set
  // above.
  EXPECT_EQ(w.normalGeometry().size(), QSize(300, 200));
}

TEST_F(AppGuiTest, ScreenCursorFollowsTheStack) {
  TkvWidgetScreen screen;
  FApp->SetScreen(&screen);
  FApp->PushHourGlass();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  FApp->PopCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The screen is a local, while FApp lives on until TearDown, so it is detached before it goes
  // out of scope.
  FApp->SetScreen(nullptr);
}

TEST(KvData, ImageListsHaveTheirSizes) {
  TKvData data;
  EXPECT_EQ(KvData(), &data);
  // QSize takes the width first, so these pictures are 32 wide and 16 high despite the order in
  // the name.
  EXPECT_EQ(data.Images_16x32.Size(), QSize(32, 16));
  EXPECT_EQ(data.Images32x32.Size(), QSize(32, 32));
  QPixmap big(64, 64);
  big.fill(Qt::red);
  // The lists come filled: an added picture goes after the program's own.
  const int added = data.FileTypeImages.Count();
  // Add returns the new picture's index, which equals the count before the call; the 64 by 64
  // picture is then handed out at 16 by 16.
  EXPECT_EQ(data.FileTypeImages.Add(big), added);
  EXPECT_EQ(data.FileTypeImages.Pixmap(added).size(), QSize(16, 16));
  EXPECT_TRUE(data.FileTypeImages.Icon(added + 1).isNull());
  EXPECT_TRUE(data.FileTypeImages.Icon(-1).isNull());
}

}  // namespace
