// The plot-map editor on each of its tabs, against the reference pictures: the tab's tool
// bar, the floor chooser and the plot network drawn in the scene.

#include "plotsmapedit_fixture.h"

#include "support/kv_test_widgets.h"

namespace plotsmapedit_test {

class PlotsMapScreensTest : public PlotsMapEditTest {
public:
  QImage Picture() {
    QApplication::processEvents();
    Window()->update();
    QTest::qWait(50);
    return Frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(PlotsMapScreensTest, EachTab) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("1"), -10, -6, -4, -2);
  T_kv_EteItPlot* b = AddPlot(QStringLiteral("2"), -10, 0, -4, 4);
  T_kv_EteItPlot* c = AddPlot(QStringLiteral("3"), 0, 0, 6, 4);
  a->LinkTo(b, false, 0);
  b->LinkTo(c, true, 0.9);
  const struct {
    int Tab;
    const char* Name;
  } tabs[] = {
      {Tfr_kv_PlotsMapEdit::tabDrawing, "plotsmapedit_tab_drawing"},
      {Tfr_kv_PlotsMapEdit::tabSalvage, "plotsmapedit_tab_rescue"},
      {Tfr_kv_PlotsMapEdit::tabImages, "plotsmapedit_tab_underlay"},
  };
  for (const auto& tab : tabs) {
    SCOPED_TRACE(tab.Name);
    ClickTab(tab.Tab);
    EXPECT_TRUE(kvtest::CompareWithReference(Picture(), QString::fromLatin1(tab.Name)));
  }
  EXPECT_TRUE(kvtest::ClippedTexts(Frame.get()).isEmpty()) << kvtest::ClippedTexts(Frame.get()).join("\n").toStdString();
}

}  // namespace plotsmapedit_test
