// A closed filled polyline whose fill cannot be built (a NaN vertex, one beyond what the
// tessellator takes) does not stop the drawing: the others draw, the log hears once.

#include "core/kv_log.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_lines.h"

#include "kv_shapesdraw_testutil.h"

#include <QDir>

#include <limits>

namespace kv_polylinefill_test {

class PolylineFill : public kvshapesdraw::ShapesDraw {
protected:
  int LogRecords() {
    return int(QDir(KvLog()->LogFolder()).entryList({QStringLiteral("*") + TkvLog::FileExtension}, QDir::Files).size());
  }
  // A red line added last still shows on repeated paints.
  void ExpectALineDrawnAfterThemOnEveryPaint() {
    auto* line = Add<TkvLine>();
    line->GetPoint(0)->SetPoint(TPoint3(-8, 2, 0));
    line->GetPoint(1)->SetPoint(TPoint3(8, 2, 0));
    line->SetColor(0x0000FF);  // red
    line->SetThickness(0.5f);
    for (int paint = 0; paint < 3; ++paint) {
      SCOPED_TRACE(paint);
      QImage picture;
      EXPECT_NO_THROW(picture = Picture());
      EXPECT_TRUE(Near(picture.pixel(Column(0), Row(2)), qRgb(255, 0, 0), 8)) << std::hex << picture.pixel(Column(0), Row(2));
    }
  }
};

TEST_F(PolylineFill, AFillThatCannotBeBuiltLeavesTheRestDrawnAndIsLoggedOnce) {
  // the scene repaints as objects are added: counted from before the first
  const int before = LogRecords();
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e200}) {
    auto* pline = Add<TkvPolyLineEx>();
    for (const TPoint3& p : {TPoint3(-8, -4, 0), TPoint3(bad, -4, 0), TPoint3(-6, -3, 0)}) pline->GetPoints()->AddPoint(p);
    pline->SetOption(goClosed, true);
    pline->NeedBrush()->SetColor(0x00FF00);
  }
  // drawn after them
  ExpectALineDrawnAfterThemOnEveryPaint();
  // one record for each polyline, not one for each paint
  EXPECT_EQ(LogRecords() - before, 2);
  for (int i = 0; i < 2; ++i) {
    auto* pline = static_cast<TkvPolyLineEx*>(Root->GetChild(i));
    EXPECT_TRUE(pline->IsFillBuilt());
    EXPECT_EQ(pline->GetFill()->GetCount(), 0);
  }
}

// The thick band and the triangulated polygon: the same bad vertex, the same outcome.
TEST_F(PolylineFill, ABandOrPolygonThatCannotBeBuiltLeavesTheRestDrawnAndIsLoggedOnce) {
  const int before = LogRecords();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto* band = Add<TkvPolyLineEx>();
  for (const TPoint3& p : {TPoint3(-8, -4, 0), TPoint3(nan, -4, 0), TPoint3(-6, -3, 0)}) band->GetPoints()->AddPoint(p);
  band->SetWidth(0.5f);
  band->NeedBrush()->SetColor(0x00FF00);
  auto* polygon = Add<TkvPolygon2D>();
  TkvArray<TPoint2F> points;
  for (const TPoint2F& p : {TPoint2F(-8, -4), TPoint2F(-7, float(nan)), TPoint2F(-6, -3), TPoint2F(-7, -2)}) points.Add(p);
  polygon->SetPoints(points);
  polygon->SetColor(0x00FF00);
  ExpectALineDrawnAfterThemOnEveryPaint();
  EXPECT_EQ(LogRecords() - before, 2);
  EXPECT_EQ(band->GetBandFill().GetCount(), 0);
  EXPECT_TRUE(band->GetOutlines().empty());
  EXPECT_EQ(polygon->GetIndices().GetCount(), 0);
}

}  // namespace kv_polylinefill_test
