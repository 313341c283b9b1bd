// The legend of the individual-flow map without drawing: its thirteen entries and the
// arrow head sizes its symbol rectangles give.

#include "models/evacuation/eteit/kv_eteitlegend.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/kv_hatching.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

namespace kv_eteitlegend_test {

using kvtest::ErrorOf;

TEST(EteItLegend, WithoutMapRaises) {
  // The constructor itself raises, so the legend is made inside the function passed to ErrorOf,
  // which hands back the text of the error.
  EXPECT_EQ(ErrorOf([] { TkvEteItLegend legend(nullptr); }),
            QStringLiteral("Легенда должны быть связана с картой участков"));
}

TEST(EteItLegend, EntriesInOrder) {
  // The map is made first because the legend needs it, and freed after the legend for the same
  // reason.
  auto* map = KvNewGraphic<T_kv_EteIt_Map>();
  auto* legend = KvNewGraphic<TkvEteItLegend>(map);
  struct Entry {
    qint32 Code;
    const char* Text;
    bool Hatched;
  };
  // The order is part of the check. Code 0x10000 stands between 2 and 3, so an entry's place in
  // the list cannot be taken for its code.
  const Entry expected[] = {
      {1, "Участок", false},
      {2, "Участок типа лестница/пандус", false},
      {0x10000, "Участок с ошибками", false},
      {3, "Участок с людьми", true},
      {4, "Участок с людьми", true},
      {5, "Участок со скоплением более 6-ти мин.", true},
      {6, "Связь участков", false},
      {7, "Эвакуационный путь Участок-Участок", false},
      {8, "Эвакуационный путь Участок-Проём-Участок", false},
      {9, "Эвакуационный путь на улицу", false},
      {10, "Направление движения с участка на участок или с конечного участка", false},
      {11, "Направление движения с участка на участок через проём", false},
      {12, "Направление выхода с конечного участка через проём", false},
      {13, "Направление движения с участка через разные связи", false},
  };
  ASSERT_EQ(legend->Items()->Count(), int(std::size(expected)));
  for (int i = 0; i < legend->Items()->Count(); ++i) {
    SCOPED_TRACE(i);
    TkvLegendItem* item = legend->Items()->GetItem(i);
    EXPECT_EQ(item->Tag, expected[i].Code);
    EXPECT_EQ(item->GetCaption(), QString::fromUtf8(expected[i].Text));
    // Only the entries for codes 3, 4 and 5 are of the hatched class. The cast gives null for the
    // rest, so a hatching on a wrong entry fails too.
    auto* hatched = dynamic_cast<TkvEteItPlotLegend*>(item);
    EXPECT_EQ(hatched != nullptr, expected[i].Hatched);
    if (hatched) {
      EXPECT_DOUBLE_EQ(hatched->GetHatching()->GetAngle(), -45);
      EXPECT_EQ(hatched->GetHatching()->GetParent(), nullptr);
    }
  }
  TkvGraphicObject::Free(legend);
  TkvGraphicObject::Free(map);
}

TEST(EteItLegend, ArrowHeadFollowsTheNarrowerSide) {
  struct Case {
    double Width, Height, Length, HeadWidth;
  };
  // From a width of 0.8 on, the head is 0.8 long and 0.8 * 0.65 = 0.52 wide. Below that the length
  // is 0.8 of the width: 0.5 gives 0.4 and 0.4 * 0.65 = 0.26. The size therefore jumps at the
  // limit, from 0.632 at 0.79 to 0.8 at 0.8, which the last two cases pin down.
  for (const Case& c : {Case{10, 0.65, 0.8, 0.52},           // wide and low: from the height
                        Case{0.5, 0.65, 0.4, 0.26},          // narrow and tall: from the width
                        Case{0.8, 0.65, 0.8, 0.52},          // exactly as wide as the head
                        Case{0.79, 0.65, 0.632, 0.4108}}) {  // a little narrower
    SCOPED_TRACE(c.Width);
    double length = 0, headWidth = 0;
    TkvEteItLegend::ArrowHead(c.Width, c.Height, length, headWidth);
    EXPECT_NEAR(length, c.Length, 1e-12);
    EXPECT_NEAR(headWidth, c.HeadWidth, 1e-12);
  }
}

}  // namespace kv_eteitlegend_test
