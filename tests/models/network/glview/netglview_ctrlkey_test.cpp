// A Ctrl+letter typed in the Russian layout reaches the network scheme panel's editor as
// the Latin letter of its key, as the frames' Ctrl+N, E, D, C, O, I, F expect.

#include "kv_netglview_fixture.h"

#include <utility>
#include <vector>

namespace kvnetglviewtest {

class NetGLViewCtrlKey : public ::testing::Test {
protected:
  void SetUp() override { TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans")); }
  void TearDown() override {
    Top.reset();
    TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
  }

  Raraduru_net_model_calc Calc;
  std::unique_ptr<QWidget> Top;
};

TEST_F(NetGLViewCtrlKey, RussianLayoutCtrlLettersArriveAsLatinKeys) {
  fill(Calc, small_tree());
  Top = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(Top.get());
  layout->setContentsMargins(0, 0, 0, 0);
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
  TkvSchemeViewHooks hooks;
  hooks.on_key = [&keys](int key, Qt::KeyboardModifiers modifiers) { keys.emplace_back(key, modifiers); };
  auto* view = new TGL_net_model(Top.get(), Calc, hooks);
  layout->addWidget(view);
  Top->resize(700, 420);
  Top->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Top.get()));
  struct TCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scan, native;
    int expected;
  };
  const TCase cases[] = {
      {0x0422, Qt::ControlModifier, 0, 'N', Qt::Key_N},   // Т on the N key, the Latin native key
      {0x0423, Qt::ControlModifier, 26, 0x6d5, Qt::Key_E},  // У by its X key code
      {0x0412, Qt::ControlModifier, 0, 0, Qt::Key_D},     // В alone
      {Qt::Key_C, Qt::ControlModifier, 54, 'c', Qt::Key_C},
      {0x0422, Qt::NoModifier, 57, 0x6d4, 0x0422},  // no Ctrl: the key as typed
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.key);
    keys.clear();
    QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers, c.scan, c.native, 0, QString());
    QApplication::sendEvent(view, &e);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].first, c.expected);
    EXPECT_EQ(keys[0].second, c.modifiers);
  }
}

}  // namespace kvnetglviewtest
