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
  // one record for each polyline, not one for each paint
  EXPECT_EQ(LogRecords() - before, 2);
  for (int i = 0; i < 2; ++i) {
    auto* pline = static_cast<TkvPolyLineEx*>(Root->GetChild(i));
    EXPECT_TRUE(pline->IsFillBuilt());
    EXPECT_EQ(pline->GetFill()->GetCount(), 0);
  }
}

}  // namespace kv_polylinefill_test
