// The individual-flow calculation scheme against its reference pictures: every box kind
// with people, a crowd and an opening, straight, elbow and dashed links, the legend, the
// selected plot and the highlighted link; at zoom 1 and at zoom 2 (the title at size 32).

#include "eteitscheme_fixture.h"

#include "support/kv_test_widgets.h"

namespace kveteitschemetest {

class EteItSchemePictures : public EteItSchemeView {
protected:
  void Fill() {
    T_kv_EteItPlot* exit = Add(QStringLiteral("Выход"));
    T_kv_EteItPlot* corridor = Add(QStringLiteral("Коридор"));
    T_kv_EteItPlot* hall = Add(QStringLiteral("Зал 50м²"));
    T_kv_EteItPlot* office = Add(QStringLiteral("Офис №2"));
    T_kv_EteItPlot* lobby = Add(QStringLiteral("Холл"));
    T_kv_EteItPlot* stairs = Add(QStringLiteral("Лестница"));
    Link(corridor, exit);
    Through = Calc->LinkThrough(hall, corridor, 1.2);
    Link(office, corridor);
    Link(lobby, stairs);
    Link(lobby, exit);
    stairs->LinkTo(nullptr, true, 0);
    hall->people_count = 40;
    office->people_count = 3;
    corridor->Congested = true;
    Calc->Plots->SetSelectedPlot(office);
  }
  T_kv_EteItPlotLink* Through = nullptr;
};

TEST_F(EteItSchemePictures, SchemeLooksAsItsReferences) {
  Fill();
  Show(QSize(760, 440));
  const TkvEteItSchemeExtents& e = View->Extents();
  EXPECT_EQ(e.columns, 4);
  EXPECT_EQ(e.rows, 4);
  EXPECT_EQ(View->SchemeHeight(), 5 * 26 + 170);
  EXPECT_TRUE(kvtest::CompareWithReference(Paint(), QStringLiteral("gl_eteit_scheme")));
  // the link into the opening highlighted instead of the plot
  Calc->Plots->SetSelectedPlot(nullptr);
  Calc->Links->SetHighlightedLink(Through);
  // zoom 2 from the sheet's top left
  const QPoint p(5, 5);
  Move(p);
  Wheel(20, p);
  View->FitView();
  EXPECT_NEAR(View->Scale(), 2.0, 1e-9);
  EXPECT_TRUE(kvtest::CompareWithReference(Paint(), QStringLiteral("gl_eteit_scheme_zoom2")));
}

}  // namespace kveteitschemetest
