// The sharing window at its default size: no wider or taller than the main window's default
// at the desktop's font sizes, and nothing in it cut.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "shell/workdir/kv_f_sharedlist.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_uiscale.h"

namespace sharedlist_size_test {

TEST(SharedListSize, TheDefaultSizeStaysWithinTheMainWindowsAndFitsItsContent) {
  kvtest::AtDesktopFontSizes([](double) {
    Tf_shared_list list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // the main window's default size (Part of the shell's own form)
    const QSize main(KvScaled(1016, &list), KvScaled(741, &list));
    EXPECT_LE(list.width(), main.width());
    EXPECT_LE(list.height(), main.height());
    EXPECT_EQ(kvtest::ClippedTexts(&list), QStringList());
  });
}

}  // namespace sharedlist_size_test
