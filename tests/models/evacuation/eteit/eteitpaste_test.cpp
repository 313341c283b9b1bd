// Copy and paste of a plot network between two individual-flow drawings: the selected
// plots with the links among them and the selected markers, pasted with new ids, the links
// re-attached and the plots renumbered; nothing copied without plots or markers, nothing
// pasted without a work floor, and counts the bytes cannot hold refused up front.

#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

#include "core/kv_streamio.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>

namespace eteitpaste_test {

// A model with its default floor, for use as source or target. Map is read from Model in its
// initialiser, so Model must stay declared first; the floor is fetched after SetDefaults.
struct TDrawing {
  std::unique_ptr<TkvEteItModel> Model = std::make_unique<TkvEteItModel>();
  T_kv_EteIt_Map* Map = Model->Map;
  TkvEteItLayer* Floor = nullptr;
  TDrawing() {
    Model->SetDefaults();
    Floor = Map->GetEteItFloor(0);
  }
  T_kv_EteItPlot* Plot(const QString& name) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Map->AddPlot());
    plot->SetName(name);
    return plot;
  }
  // Gives the bytes of the selection, empty when nothing is selected. The returned array does not
  // depend on the local buffer.
  QByteArray Copy(bool cut = false) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    Map->SaveSelectionToStream(&buffer, cut);
    return buffer.data();
  }
  // The data is set before the buffer is opened, because QBuffer ignores setData while open. A
  // null list means the caller does not want the pasted objects.
  bool Paste(const QByteArray& bytes, std::vector<TkvGraphicObject*>* list) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return Map->LoadObjectsFromStream(&buffer, list);
  }
};

TEST(EteItPaste, NetworkPastedWithNewIdsLinksAndNumbers) {
  TDrawing source;
  T_kv_EteItPlot* first = source.Plot(QStringLiteral("1"));
  T_kv_EteItPlot* second = source.Plot(QStringLiteral("2"));
  T_kv_EteItPlot* outside = source.Plot(QStringLiteral("3"));
  ASSERT_NE(first->GetGraphic(), nullptr);
  ASSERT_NE(first->LinkTo(second, false, 0), nullptr);
  ASSERT_NE(second->LinkTo(outside, false, 0), nullptr);  // leads out of the selection
  auto* marker = static_cast<T_kv_EteItMarker*>(source.Map->GetMarkers()->AddItem());
  marker->SetMarkerType(T_kv_EteItMarker::mkFirePoint);
  marker->SetFloor(source.Floor);
  first->GetGraphic()->SetSelected(true);
  second->GetGraphic()->SetSelected(true);
  ASSERT_NE(marker->GetGraphic(), nullptr);
  marker->GetGraphic()->SetSelected(true);
  const QByteArray block = source.Copy();
  ASSERT_FALSE(block.isEmpty());

  TDrawing target;
  // A plot already there takes index 0 and the number 7, so the pasted ones are found from index 1
  // and must be numbered from 8.
  target.Plot(QStringLiteral("7"));
  std::vector<TkvGraphicObject*> list;
  ASSERT_TRUE(target.Paste(block, &list));
  T_kv_PlotTable* plots = target.Model->Plots;
  ASSERT_EQ(plots->GetCount(), 3);
  auto* a = plots->GetPlot(1);
  auto* b = plots->GetPlot(2);
  EXPECT_EQ(a->GetName(), QStringLiteral("8"));
  EXPECT_EQ(b->GetName(), QStringLiteral("9"));
  EXPECT_EQ(a->GetLayer(), target.Floor);
  EXPECT_TRUE(a->HasState(TkvDBItem::isNew));
  EXPECT_NE(a->GetID(), first->GetID());
  EXPECT_NE(b->GetID(), second->GetID());
  // Of the two source links just the one with both ends selected comes along, and it must join the
  // pasted plots, not plots found by their old ids.
  ASSERT_EQ(target.Model->Links->GetCount(), 1);
  TkvPlotLink* link = target.Model->Links->GetLink(0);
  EXPECT_EQ(link->GetFromPlot(), a);
  EXPECT_EQ(link->GetToPlot(), b);
  EXPECT_NE(link->GetID(), source.Model->Links->GetLink(0)->GetID());
  ASSERT_EQ(target.Map->GetMarkers()->GetCount(), 1);
  EXPECT_EQ(target.Map->GetMarkers()->GetMarker(0)->GetFloor(), target.Floor);
  EXPECT_NE(target.Map->GetMarkers()->GetMarker(0)->GetID(), marker->GetID());
  EXPECT_EQ(list.size(), 3u);

  // a second paste renumbers after the first
  ASSERT_TRUE(target.Paste(block, nullptr));
  // The numbering goes on by value: after 9 comes 10, which as text would sort before it. The
  // second paste brings its own link too, hence two.
  EXPECT_EQ(plots->GetPlot(3)->GetName(), QStringLiteral("10"));
  EXPECT_EQ(target.Model->Links->GetCount(), 2);
}

TEST(EteItPaste, NothingWithoutSelectionOrFloor) {
  TDrawing source;
  T_kv_EteItPlot* plot = source.Plot(QStringLiteral("1"));
  // A plot that is there but not selected gives an empty block.
  EXPECT_TRUE(source.Copy().isEmpty());
  plot->GetGraphic()->SetSelected(true);
  const QByteArray block = source.Copy();
  ASSERT_FALSE(block.isEmpty());

  TDrawing target;
  // Without a work floor there is nowhere to put the plots: the paste answers false, raises no
  // error and leaves the table empty.
  target.Map->SetWorkLayer(nullptr);
  EXPECT_FALSE(target.Paste(block, nullptr));
  EXPECT_EQ(target.Model->Plots->GetCount(), 0);
}

TEST(EteItPaste, CutTakesThePlotsAway) {
  TDrawing source;
  source.Plot(QStringLiteral("1"))->GetGraphic()->SetSelected(true);
  source.Plot(QStringLiteral("2"));
  // The cut still has to give the bytes, and it removes the selected plot alone.
  EXPECT_FALSE(source.Copy(true).isEmpty());
  ASSERT_EQ(source.Model->Plots->GetCount(), 1);
  EXPECT_EQ(source.Model->Plots->GetPlot(0)->GetName(), QStringLiteral("2"));
}

// Counts the bytes cannot hold are refused before any row is made.
TEST(EteItPaste, ImpossibleCountsRefusedUpFront) {
  // Three counts lead the stream and 64 zero bytes follow them. Negative counts and huge ones
  // cannot be right; 2147483647 would also overflow a 32-bit product with a row size. Even one row
  // of each kind needs more than the 64 bytes, so {1, 1, 1} is refused as well.
  const int32_t cases[][3] = {{-1, 0, 0}, {0, -5, 0}, {1000000, 0, 0}, {0, 0, 2147483647}, {1, 1, 1}};
  for (const auto& counts : cases) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TkvStreamIO io(&buffer);
    for (int32_t count : counts) io.WriteInt32(count);
    buffer.write(QByteArray(64, '\0'));
    TDrawing target;
    EXPECT_ANY_THROW(target.Paste(buffer.data(), nullptr)) << counts[0] << ' ' << counts[1] << ' ' << counts[2];
    // The error must come before a plot or a marker is added, otherwise a failed paste would leave
    // half a network in the drawing.
    EXPECT_EQ(target.Model->Plots->GetCount(), 0);
    EXPECT_EQ(target.Map->GetMarkers()->GetCount(), 0);
  }
}

}  // namespace eteitpaste_test
