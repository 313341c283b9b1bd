// What a SQL highlighter costs to make and to refill: every code editor makes one and the
// user lists refill its word table at every change, so neither may copy the built-in
// words or their formats again. Counted in heap blocks through the sanitizer's hooks,
// which every test build has; a build without them skips.

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cstddef>

#include "ui/kv_sqlhighlighter.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace sqlhighlighter_cost_test {

std::atomic<bool> Counting{false};
std::atomic<int> Blocks{0};

void OnMalloc(const volatile void*, size_t) {
  if (Counting.load(std::memory_order_relaxed)) Blocks.fetch_add(1, std::memory_order_relaxed);
}
void OnFree(const volatile void*) {}

bool HooksInstalled() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}

template <class F>
int BlocksOf(F&& work) {
  Blocks = 0;
  Counting = true;
  work();
  Counting = false;
  return Blocks;
}

TEST(SqlHighlighterCost, MakingAndRefillingDoNotCopyTheBuiltInWords) {
  if (!HooksInstalled()) GTEST_SKIP() << "no sanitizer allocation hooks in this build";
  const QStringList tables = {QStringLiteral("rooms"), QStringLiteral("doors")};
  const QStringList templates = {QStringLiteral("fn_get('$VAR_NAME$')")};
  {
    T_kv_SQLHighlighter first;  // the shared words and formats are made here
  }
  // the built-in words alone are nearly 900 in over 200 chains
  const int making = BlocksOf([] { T_kv_SQLHighlighter h; });
  EXPECT_LT(making, 40);
  T_kv_SQLHighlighter h;
  h.SetVarNamesExArgName(QStringLiteral("$VAR_NAME$"));
  const int refilling = BlocksOf([&] {
    h.SetTableNames(tables);
    h.SetFunctionNames(templates);
    h.SetVariableNamesEx(tables);
  });
  EXPECT_LT(refilling, 60);
  // and the table still holds them all
  EXPECT_EQ(h.WordCount(), 899 + 3);
  EXPECT_EQ(h.WordKind(u"ROOMS"), T_kv_SQLHighlighter::tkTableName);
  EXPECT_EQ(h.VarNameExIndex(u"fn_get"), 0);
  EXPECT_EQ(h.WordKind(u"select"), T_kv_SQLHighlighter::tkKey);
}

}  // namespace sqlhighlighter_cost_test
