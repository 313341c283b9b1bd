// The block: a click on a child selects the block, the position is the minimum corner of
// the bounds and moves the whole block, resizing scales uniformly about that corner
// (by property or by the corner handle), and the "block" record keeps its reserved
// fields and its shared properties, read from bytes laid out by hand.

#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_standardobjects.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"
#include "kv_textobjects_testutil.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <vector>

namespace kv_block_test {

using kvgfiletest::Bytes;
using kvgfiletest::Container;
using kvtexttest::F32;
using kvtexttest::FontRecord;
using kvtexttest::Record;

constexpr double kCreated = 46000.25;
constexpr qint32 kSep = 0x636E76C6;

// The first object the walk finds, as a click takes it.
class FirstFound : public TkvSceneSelector {
public:
  using TkvSceneSelector::TkvSceneSelector;
  void ObjectFound(TkvGraphicObject* object, bool& keepSearching) override {
    FFound = object;
    keepSearching = false;
  }
  void GetResult(TkvGraphicObject*& object) override { object = FFound; }
  void BeginSearch() override { FFound = nullptr; }

private:
  TkvGraphicObject* FFound = nullptr;
};

class BlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    kvtexttest::EnsureFonts();
    kvtexttest::RegisterTextClasses();
    TkvFileTable::SetClock([] { return kCreated; });
    Scene.SetDC(&Surface);
    Scene.SetViewportSize(400, 400);
    Scene.SetExtents2D(100, 100);
    Root = KvNewGraphic<TkvGraphicObject>();
    Scene.SetModelObject(Root);
  }
  void TearDown() override {
    Scene.SetModelObject(nullptr);
    TkvGraphicObject::Free(Root);
    TkvFileTable::SetClock({});
  }
  // A block under the root holding rectangles (multi-line texts) spanning the boxes.
  TkvGraphicBlock* MakeBlock(std::initializer_list<TRect2> boxes) {
    auto* block = static_cast<TkvGraphicBlock*>(Root->CreateObjectByClass("block", 1, true));
    for (const TRect2& r : boxes) {
      auto* child = static_cast<TkvMultiLineText*>(block->CreateObjectByClass("mtext", 1, true));
      child->SetFromCorners(TPoint3(r.X1, r.Y1, 0), TPoint3(r.X2, r.Y2, 0));
    }
    return block;
  }
  static void ExpectBounds(TkvGraphicObject* o, const TPoint3& min, double width, double height) {
    const TkvBounds& b = o->GetBounds();
    EXPECT_NEAR(b.Min.X, min.X, 1e-9);
    EXPECT_NEAR(b.Min.Y, min.Y, 1e-9);
    EXPECT_NEAR(b.Width(), width, 1e-9);
    EXPECT_NEAR(b.Height(), height, 1e-9);
  }
  kvscenetest::TestSurface Surface;
  kvtexttest::TextScene Scene;
  TkvGraphicObject* Root = nullptr;
};

TEST_F(BlockTest, AClickOnAChildSelectsTheBlock) {
  TkvGraphicBlock* block = MakeBlock({{2, 3, 12, 8}, {20, 20, 30, 30}});
  TkvGraphicObject* child = block->GetChild(1);
  EXPECT_TRUE(block->HasOption(goBlockOption));

  // the pick walks into the block, finds the child and hands back the block
  FirstFound selector(&Scene);
  QPoint window;
  const TPoint3 inChild(25, 25, 0);
  Scene.SceneToScreen(&inChild, window);
  EXPECT_EQ(selector.Pick(Root, window, QSize(3, 3)), block);

  // selecting the child selects the block in its place
  Scene.GetSelection()->Select(child);
  EXPECT_TRUE(block->GetSelected());
  EXPECT_FALSE(child->GetSelected());
  ASSERT_EQ(Scene.GetSelection()->GetCount(), 1);
  EXPECT_EQ(Scene.GetSelection()->GetItem(0), block);

  // drawn selected: a dashed black outline of the bounds, children as they are
  Scene.ClearLog();
  block->Draw(&Scene);
  ASSERT_FALSE(Scene.Primitives.empty());
  EXPECT_EQ(Scene.Primitives[0].Kind, 2);
  EXPECT_EQ(Scene.Primitives[0].Vertices, std::vector<TPoint3>({{2, 3, 0}, {2, 30, 0}, {30, 30, 0}, {30, 3, 0}}));
  EXPECT_TRUE(Scene.Log.contains("SetLineStipple 003333 1"));

  // the children get no handles of their own: the position and the size handle only
  EXPECT_EQ(block->CreateChildHandles(Scene.GetHandles()), 0);
  ASSERT_EQ(Scene.GetHandles()->Count(), 2);
  EXPECT_EQ(Scene.GetHandles()->Handle(0)->GetPosition()->GetPoint(), TPoint3(2, 3, 0));
  EXPECT_EQ(Scene.GetHandles()->Handle(1)->GetPosition()->GetPoint(), TPoint3(30, 30, 0));
  Scene.GetHandles()->Clear();
}

TEST_F(BlockTest, ResizingScalesAboutTheMinimumCorner) {
  struct Case {
    const char* Name;
    const char* Key;
    QString Value;
    double Width, Height;
  };
  const Case cases[] = {
      {"width by property", "width", "20", 20, 10},
      {"height by property", "height", "2.5", 5, 2.5},
      {"width 0 changes nothing", "width", "0", 10, 5},
      {"the same width changes nothing", "width", "10", 10, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvGraphicBlock* block = MakeBlock({{2, 3, 12, 8}});
    TkvPropertySet set;
    block->CreateProperties(&set);
    set.FindByKey(c.Key)->SetValueText(c.Value);
    ExpectBounds(block, TPoint3(2, 3, 0), c.Width, c.Height);
    TkvGraphicObject::Free(block);
  }

  // the handle keeps the aspect, the block fitting the dragged rectangle: dragged to
  // 20 x 6 it becomes 12 x 6; dragged wider only, it stays as it is
  struct Drag {
    TPoint3 To;
    double Width, Height;
  };
  for (const Drag d : {Drag{{22, 9, 0}, 12, 6}, Drag{{22, 8, 0}, 10, 5}, Drag{{17, 18, 0}, 15, 7.5}}) {
    TkvGraphicBlock* block = MakeBlock({{2, 3, 12, 8}});
    auto* handle = KvNewGraphic<TkvBlockSizeHandle>(Scene.GetHandles(), block);
    EXPECT_EQ(handle->GetPosition()->GetPoint(), TPoint3(12, 8, 0));
    Scene.GetHandles()->CaptureHandle(handle, true);
    handle->DragTo(d.To);
    handle->Drop();
    ExpectBounds(block, TPoint3(2, 3, 0), d.Width, d.Height);
    Scene.GetHandles()->Clear();
    TkvGraphicObject::Free(block);
  }

  // an empty block has no size to change
  auto* empty = static_cast<TkvGraphicBlock*>(Root->CreateObjectByClass("block", 1, true));
  empty->SetBlockSize(true, 10, 10);
  EXPECT_TRUE(empty->GetBounds().Empty);
}

TEST_F(BlockTest, ThePositionIsTheMinimumCornerAndMovesTheBlock) {
  TkvGraphicBlock* block = MakeBlock({{2, 3, 12, 8}, {4, 1, 5, 2}});
  TkvPropertySet set;
  block->CreateProperties(&set);
  EXPECT_EQ(set.FindByKey("posx")->GetValueText(), "2");
  EXPECT_EQ(set.FindByKey("posy")->GetValueText(), "1");
  set.FindByKey("posx")->SetValueText("100");
  ExpectBounds(block, TPoint3(100, 1, 0), 10, 7);
  EXPECT_EQ(set.FindByKey("posx")->GetValueText(), "100");
  EXPECT_EQ(block->GetChild(1)->GetBounds().Min, TPoint3(102, 1, 0));

  // a child moved on its own makes the position follow
  block->GetChild(1)->Move(TPoint3(0, -4, 0), true);
  EXPECT_EQ(block->GetBlockPosition()->GetPoint(), TPoint3(100, -3, 0));
  block->MoveBlockTo(TPoint3(0, 0, 0));
  ExpectBounds(block, TPoint3(0, 0, 0), 10, 11);
}

// --- Records

// Reserved 7 and (1.5, -2, 3), no colour, opaque, the solid stipple, then one shared
// property "color" in the group "Вид" over the child "t" (id 5).
QByteArray BlockData() {
  Bytes b;
  b.I32(7).F64(1.5).F64(-2).F64(3).Le(quint8(1)).I32(0x1FFFFFFF).Raw(F32(1)).Le(quint8(1)).U16(0xFFFF).I32(1);
  b.Marker("SPROPS").U16(1).I32(0).I32(1).I32(1).I32(kSep);
  b.Text(QStringLiteral("Вид")).Text("").I32(kSep);
  b.I32(0).Text("color").Text(QStringLiteral("Цвет")).I32(1);
  b.Text("color").Text(QStringLiteral("Цвет")).I32(1).I32(5).Text("mtext").Text("t");
  b.I32(kSep);
  return b.Data;
}

// A 4 x 2 multi-line text at (1, 2) in green with an automatic padding.
QByteArray ChildData() {
  Bytes b;
  b.F64(1).F64(2).F64(0).F64(0).F64(0).F64(0).I32(0).F64(4).F64(2).Le(quint8(1)).Le(quint8(0));
  b.Raw(F32(1)).Le(quint8(1)).I32(0x00FF00).Raw(F32(1)).I32(0).I32(1).I32(0);
  b.Le(quint8(0)).Le(quint8(1)).I32(1).F64(0.05).Text("");
  return b.Data;
}

QByteArray BlockFile() {
  return Container({{"objects", Record("block", 1, -1, BlockData()) + Record("mtext", 5, 0, ChildData(), "t"), 2},
                    {"fonts", FontRecord("Liberation Sans", false, false), 1}},
                   kCreated);
}

TEST_F(BlockTest, HandWrittenBlockLoadsWithItsSharedPropertiesAndWritesBackTheSameBytes) {
  QBuffer in;
  in.setData(BlockFile());
  in.open(QIODevice::ReadOnly);
  Root->LoadFromStream(&in);
  ASSERT_EQ(Root->GetChildCount(), 1);
  auto* block = dynamic_cast<TkvGraphicBlock*>(Root->GetChild(0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetReservedValue(), 7);
  EXPECT_EQ(block->GetReservedPoint(), TPoint3(1.5, -2, 3));
  ASSERT_EQ(block->GetChildCount(), 1);
  auto* child = dynamic_cast<TkvMultiLineText*>(block->GetChild(0));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(block->GetOwnSharedProps()->PropCount(), 1);
  ExpectBounds(block, TPoint3(1, 0, 0), 4, 2);

  // the shared property edits the child's colour from the block
  TkvPropertySet set;
  block->CreateProperties(&set);
  QStringList keys;
  for (int i = 0; i < set.GetCount(); ++i) keys << QString::fromUtf8(set.GetProperty(i)->GetPropInfo()->Key);
  EXPECT_EQ(keys.mid(0, 5), QStringList({"width", "height", "posx", "posy", "posz"}));
  ASSERT_EQ(keys.size(), 6);
  TkvProperty* shared = set.GetProperty(5);
  EXPECT_EQ(shared->GetValueText(), QStringLiteral("Светло зелёный"));
  shared->SetValue(TkvPropValue::FromColor(0x0000FF));
  EXPECT_EQ(child->GetColor(), 0x0000FFu);
  child->SetColor(0x00FF00);

  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  EXPECT_EQ(out.data().toHex(), BlockFile().toHex());

  // cleared, the block forgets its shared properties
  block->Clear();
  EXPECT_TRUE(block->GetOwnSharedProps()->IsEmpty());
}

// A drawing of every standard kind with its content, the block (whose shared properties
// are read and written through the record's device) between other records and with a
// record below it after its own child: written, read from memory and from a file, and
// written again, byte for byte.
TEST_F(BlockTest, DrawingOfEveryKindAroundABlockRoundTripsByteForByte) {
  KvgRegisterStandardObjects();
  const auto save = [](TkvGraphicObject* root) {
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    root->SaveToStream(&out);
    return out.data();
  };
  TkvGraphicObject* layer = Root->CreateObjectByClass("layer", 1, true);
  layer->SetName(QStringLiteral("Слой"));
  auto* text = static_cast<TkvText*>(layer->CreateObjectByClass("text", 1, true));
  text->SetText(QStringLiteral("Насосная"));
  text->SetBold(true);
  text->GetPoint(0)->SetPoint(TPoint3(3, 4, 0));
  {
    QBuffer in;
    in.setData(BlockFile());
    in.open(QIODevice::ReadOnly);
    TkvgStream container;
    container.SetStream(&in);
    ASSERT_TRUE(container.BeginRead());
    layer->ReadFromFile(&container, nullptr, false);
  }
  auto* block = static_cast<TkvGraphicBlock*>(layer->GetChild(1));
  block->CreateObjectByClass("line", 1, true)->SetName("inner");
  auto* line = static_cast<TkvLine*>(layer->CreateObjectByClass("line", 1, true));
  line->GetPoint(0)->SetPoint(TPoint3(-1.25, 7, 3));
  line->GetPoint(1)->SetPoint(TPoint3(1e6, -0.1, 2));
  line->SetColor(0x00ABCDEF);
  auto* pline = layer->CreateObjectByClass("pline", 1, true);
  for (int i = 0; i < 5; ++i) pline->GetPoints()->AddXYZ(i * 1.5, i * i, -i);
  pline->SetOption(goClosed, true);
  auto* mtext = static_cast<TkvMultiLineText*>(layer->CreateObjectByClass("mtext", 1, true));
  mtext->SetText(QStringLiteral("две\nстроки"));
  mtext->SetFromCorners(TPoint3(0, 0, 0), TPoint3(6, 3, 0));
  const QByteArray first = save(Root);

  auto* again = KvNewGraphic<TkvGraphicObject>();
  {
    QBuffer in;
    in.setData(first);
    in.open(QIODevice::ReadOnly);
    again->LoadFromStream(&in);
  }
  ASSERT_EQ(again->GetChildCount(), 1);
  TkvGraphicObject* layer2 = again->GetChild(0);
  EXPECT_EQ(layer2->GetName(), QStringLiteral("Слой"));
  QStringList classes;
  for (int i = 0; i < layer2->GetChildCount(); ++i) classes << layer2->GetChild(i)->ClassName();
  EXPECT_EQ(classes, (QStringList{"TkvText", "TkvGraphicBlock", "TkvLine", "TkvPolyLineEx", "TkvMultiLineText"}));
  ASSERT_EQ(classes.size(), 5);
  EXPECT_EQ(static_cast<TkvText*>(layer2->GetChild(0))->GetText(), QStringLiteral("Насосная"));
  auto* block2 = static_cast<TkvGraphicBlock*>(layer2->GetChild(1));
  EXPECT_EQ(block2->GetOwnSharedProps()->PropCount(), 1);
  EXPECT_EQ(block2->GetReservedPoint(), TPoint3(1.5, -2, 3));
  ASSERT_EQ(block2->GetChildCount(), 2);
  EXPECT_EQ(block2->GetChild(1)->GetName(), "inner");
  EXPECT_EQ(layer2->GetChild(2)->GetPoint(1)->GetPoint(), TPoint3(1e6, -0.1, 2));
  EXPECT_EQ(layer2->GetChild(3)->GetPointCount(), 5);
  EXPECT_TRUE(layer2->GetChild(3)->HasOption(goClosed));
  EXPECT_EQ(static_cast<TkvMultiLineText*>(layer2->GetChild(4))->GetText(), QStringLiteral("две\nстроки"));
  EXPECT_EQ(save(again).toHex(), first.toHex());
  TkvGraphicObject::Free(again);

  // read from a file the table's bytes are copied, not viewed
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(first);
  file.seek(0);
  auto* fromFile = KvNewGraphic<TkvGraphicObject>();
  fromFile->LoadFromStream(&file);
  EXPECT_EQ(save(fromFile).toHex(), first.toHex());
  TkvGraphicObject::Free(fromFile);
}

TEST_F(BlockTest, CutBlockRecordsFailAndLeaveNothing) {
  const QByteArray data = BlockData();
  for (qsizetype size = 0; size < data.size(); ++size) {
    QBuffer in;
    in.setData(Container({{"objects", Record("block", 1, -1, data.left(size)), 1}}, kCreated));
    in.open(QIODevice::ReadOnly);
    const QString error = kvtest::ErrorOf([&] { Root->LoadFromStream(&in); });
    ASSERT_TRUE(error.contains("TkvGraphicBlock")) << "cut to " << size << ": " << error.toStdString();
    ASSERT_EQ(Root->GetChildCount(), 0);
  }
}

TEST_F(BlockTest, ADrawingInsertsAStoredDrawingAsABlock) {
  auto* map = KvNewGraphic<TkvMap>();
  QBuffer in;
  in.setData(BlockFile());
  in.open(QIODevice::ReadOnly);
  TkvGraphicObject* made = map->LoadBlockFromStream(&in);
  auto* block = dynamic_cast<TkvGraphicBlock*>(made);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetParent(), map);
  // the stored block record becomes the inserted block's only child, with its own child
  ASSERT_EQ(block->GetChildCount(), 1);
  auto* inner = dynamic_cast<TkvGraphicBlock*>(block->GetChild(0));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetReservedValue(), 7);
  EXPECT_EQ(inner->GetChildCount(), 1);
  TkvGraphicObject::Free(map);
}

}  // namespace kv_block_test
