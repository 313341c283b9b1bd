// Objects copied, cut and pasted between two drawings through the desktop clipboard
// (offscreen): geometry kept, fresh ids, the reference point carried.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_sceneselection.h"

#include "kv_test_scenes.h"

#include <gtest/gtest.h>

namespace kv_mapclipboard_test {

using kvscenetest::RecordingScene;
using kvscenetest::TestSurface;

class TClipLine : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("clipLine"); }
  void WriteData(TkvgObjectEntry* record) override { WritePoints(record, GetPoints()); }
  void ReadData(TkvgObjectEntry* record) override { ReadPoints(record, GetPoints()); }
};

struct TBoard {
  TestSurface Surface;
  RecordingScene Scene;
  TkvMap* Map = nullptr;
  TkvLayer* Layer = nullptr;
  TBoard() {
    Scene.SetDC(&Surface);
    Scene.SetViewportSize(400, 400);
    Map = KvNewGraphic<TkvMap>(&Scene);
    Layer = Map->AddLayer("work", {}, true, true);
  }
  ~TBoard() {
    Map->SetScene(nullptr);
    TkvGraphicObject::Free(Map);
  }
  TkvGraphicObject* Line(double x1, double y1, double x2, double y2) {
    TkvGraphicObject* line = Layer->CreateObjectByClass("clipLine", 1, true);
    line->GetPoints()->AddXYZ(x1, y1, 0);
    line->GetPoints()->AddXYZ(x2, y2, 0);
    return line;
  }
};

void Register() {
  static const bool once = [] {
    KvgRegisterEngineClasses();
    KvgClassFactory()->Register("clipLine", 1, [] { return KvNewGraphic<TClipLine>(); });
    return true;
  }();
  (void)once;
}

TEST(MapClipboard, CopyCutAndPasteBetweenTwoDrawings) {
  Register();
  TBoard a;
  TBoard b;
  TkvGraphicObject* first = a.Line(0, 0, 1, 1);
  TkvGraphicObject* second = a.Line(2, 2, 3, 5);
  a.Line(9, 9, 9, 10);  // not selected
  first->SetSelected(true);
  second->SetSelected(true);
  ASSERT_EQ(a.Scene.GetSelection()->GetCount(), 2);

  const TPoint3 reference(5, 6, 7);
  a.Map->CopyToClipboard(false, &reference);
  ASSERT_TRUE(b.Map->CanPaste());
  std::vector<TkvGraphicObject*> pasted;
  TPoint3 point;
  ASSERT_TRUE(b.Map->PasteFromClipboard(&pasted, &point));
  EXPECT_EQ(point, reference);
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(pasted[0]->GetParent(), b.Layer);
  EXPECT_EQ(pasted[1]->GetPoint(1)->GetPoint(), TPoint3(3, 5, 0));
  EXPECT_LT(pasted[0]->GetId(), pasted[1]->GetId());

  // Cut: the selected objects go, the last selected first; the rest stays.
  a.Map->CopyToClipboard(true, nullptr);
  EXPECT_EQ(a.Layer->GetChildCount(), 1);
  EXPECT_EQ(a.Scene.GetSelection()->GetCount(), 0);
  std::vector<TkvGraphicObject*> again;
  ASSERT_TRUE(b.Map->PasteFromClipboard(&again, &point));
  EXPECT_EQ(point, TPoint3(0, 0, 0));  // copied without a point
  ASSERT_EQ(again.size(), 2u);
  EXPECT_GT(again[0]->GetId(), pasted[1]->GetId());
  EXPECT_EQ(again[0]->GetPoint(0)->GetPoint(), TPoint3(0, 0, 0));
}

// Mended: the in-process copy list forgets an object destroyed anywhere, also one that
// had left its drawing first.
TEST(MapClipboard, CopyListForgetsObjectsDestroyedOutsideTheDrawing) {
  Register();
  TBoard a;
  TkvGraphicObject* line = a.Line(0, 0, 1, 1);
  line->SetSelected(true);
  TMapClipboard::Instance().Assign(&a.Scene);
  ASSERT_EQ(TMapClipboard::Instance().Objects().size(), 1u);
  line->SetParent(nullptr);
  line->SetOwner(nullptr);
  TkvGraphicObject::Free(line);
  EXPECT_TRUE(TMapClipboard::Instance().Objects().empty());
  EXPECT_FALSE(TMapClipboard::Instance().HasObjects());
}

// A drawing of another kind names its own clipboard format.
class TOtherKindMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  QString GetClipboardFormatName() const override { return QStringLiteral("OTHER_KIND_MAP"); }
};

// Mended: the MIME type follows the format name, so a block of one kind is never offered
// to a drawing of another; the engine's drawings keep their shared type.
TEST(MapClipboard, BlocksGoOnlyToDrawingsOfTheSameFormat) {
  Register();
  TBoard engine;
  TBoard other;
  TBoard otherToo;
  for (TBoard* board : {&other, &otherToo}) {
    board->Map->SetScene(nullptr);
    TkvGraphicObject::Free(board->Map);
    board->Map = KvNewGraphic<TOtherKindMap>(&board->Scene);
    board->Layer = board->Map->AddLayer("work", {}, true, true);
  }
  EXPECT_EQ(engine.Map->GetClipboardMime(), QString::fromUtf8(KvgMapClipboardMime));
  EXPECT_NE(other.Map->GetClipboardMime(), engine.Map->GetClipboardMime());

  engine.Line(0, 0, 1, 1)->SetSelected(true);
  engine.Map->CopyToClipboard(false, nullptr);
  EXPECT_TRUE(engine.Map->CanPaste());
  EXPECT_FALSE(other.Map->CanPaste());
  std::vector<TkvGraphicObject*> pasted;
  EXPECT_FALSE(other.Map->PasteFromClipboard(&pasted, nullptr));
  EXPECT_TRUE(pasted.empty());

  other.Line(2, 2, 3, 3)->SetSelected(true);
  other.Map->CopyToClipboard(false, nullptr);
  EXPECT_FALSE(engine.Map->CanPaste());
  ASSERT_TRUE(otherToo.Map->CanPaste());
  ASSERT_TRUE(otherToo.Map->PasteFromClipboard(&pasted, nullptr));
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0]->GetPoint(1)->GetPoint(), TPoint3(3, 3, 0));
}

}  // namespace kv_mapclipboard_test
