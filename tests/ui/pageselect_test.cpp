// Re-selecting the current page of a page control.

#include "ui/kv_pageselect.h"

#include <QEvent>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace pageselect_test {

// A page that records its show and hide events.
class TRecordingPage : public QWidget {
public:
  // Both handlers use this pointer unchecked, so it must be set before the page can be shown or
  // hidden.
  QStringList* Log = nullptr;
  QString Name;

protected:
  void showEvent(QShowEvent*) override { Log->append(Name + QStringLiteral(" show")); }
  void hideEvent(QHideEvent*) override { Log->append(Name + QStringLiteral(" hide")); }
};

class PageSelect : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      auto* page = new TRecordingPage;
      page->Log = &FLog;
      page->Name = QStringLiteral("p%1").arg(i);
      FPages.addTab(page, page->Name);
    }
    FPages.resize(300, 200);
    FPages.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&FPages));
  }
  // Declared before FPages and so destroyed after it: a page hidden while the control is torn down
  // still has a log to write to.
  QStringList FLog;
  QTabWidget FPages;
};

TEST_F(PageSelect, CurrentVisiblePageIsHiddenAndShownAgainInPlace) {
  FPages.setCurrentIndex(1);
  // Drops the events of the first showing and of the switch from page 0 to page 1, leaving only
  // what the re-selection causes.
  FLog.clear();
  QSignalSpy changes(&FPages, &QTabWidget::currentChanged);
  ReselectActivePage(&FPages);
  EXPECT_EQ(FLog, QStringList({QStringLiteral("p1 hide"), QStringLiteral("p1 show")}));
  EXPECT_EQ(FPages.currentIndex(), 1);
  EXPECT_TRUE(FPages.widget(1)->isVisible());
  EXPECT_FALSE(FPages.widget(0)->isVisible());
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(PageSelect, AfterHidingTabsAUsablePageIsShown) {
  const struct {
    bool visible[3];
    int current;   // made current before the tabs are hidden
    int expected;  // -1: any page with a visible tab
  } cases[] = {
      {{true, false, true}, 1, -1},
      {{false, true, false}, 0, 1},
      {{false, false, true}, 1, 2},
      {{false, false, false}, 2, 0},  // nothing usable: the first page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    // The cases share one control, so tabs hidden by the previous case must come back before the
    // new current page is set.
    for (int i = 0; i < 3; ++i) FPages.setTabVisible(i, true);
    FPages.setCurrentIndex(c.current);
    // Hiding the current tab makes QTabWidget pick another by itself. In the first case tab 1 goes
    // and either 0 or 2 may follow, hence the -1.
    for (int i = 0; i < 3; ++i) FPages.setTabVisible(i, c.visible[i]);
    ReselectActivePage(&FPages);
    const int current = FPages.currentIndex();
    if (c.expected >= 0) {
      EXPECT_EQ(current, c.expected);
    }
    // Expected page 0 occurs only with all three tabs hidden, where no current tab could be
    // visible.
    if (c.expected != 0) {
      EXPECT_TRUE(FPages.isTabVisible(current));
    }
    ASSERT_NE(FPages.currentWidget(), nullptr);
  }
}

TEST(PageSelectEdges, NoControlOrNoPagesDoNothing) {
  ReselectActivePage(nullptr);
  QTabWidget empty;
  ReselectActivePage(&empty);
  // QTabWidget reports -1 while it has no pages.
  EXPECT_EQ(empty.currentIndex(), -1);
}

}  // namespace pageselect_test
