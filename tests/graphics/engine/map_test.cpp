#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_sharedprops.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"
#include "kv_test_scenes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <thread>

namespace kv_map_test {

using kvgfiletest::Bytes;
using kvtest::ErrorOf;

QString Err(const char* text) { return QString::fromUtf8(text); }

// A layer that can refuse its deletion, and a drawing that can keep a layer alive.
class TTestLayer : public TkvLayer {
public:
  using TkvLayer::TkvLayer;
  bool Handled = false;
  static inline int Alive = 0;
  TTestLayer(TkvGraphicObject* owner) : TkvLayer(owner) { ++Alive; }
  ~TTestLayer() override { --Alive; }

protected:
  void DoDelete(bool& handled) override { handled = Handled; }
};

class TTestMap : public TkvMap {
public:
  using TkvMap::TkvMap;
  bool KeepDeleted = false;
  int Resets = 0;

protected:
  TkvLayer* CreateLayer() override { return KvNewGraphic<TTestLayer>(this); }
  void LayerDeleting(TkvLayer*& layer) override {
    if (KeepDeleted) layer = nullptr;
  }
  void DoReset() override { ++Resets; }
  void CompareLayers(TkvLayer* a, TkvLayer* b, qint32& result) override {
    result = a->GetLayerName().compare(b->GetLayerName());
  }
  void CreateSettings(std::unique_ptr<TkvMapSettings>& settings) override {
    settings = std::make_unique<TkvMapSettings>(this);
  }
};

// A plain line kept as points.
class TMapLine : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("mapLine"); }
  void WriteData(TkvgObjectEntry* record) override { WritePoints(record, GetPoints()); }
  void ReadData(TkvgObjectEntry* record) override { ReadPoints(record, GetPoints()); }
};

// Stands in for the block of the standard objects, with its own shared properties.
class TTestBlock : public TkvGraphicObject {
public:
  TTestBlock() { FProps.SetRoot(this); }
  QString GetClassKey() const override { return QString::fromUtf8(KVG_CLASS_BLOCK); }
  TkvSharedPropList* GetOwnSharedProps() override { return &FProps; }

private:
  TkvSharedPropList FProps;
};

void Register() {
  static const bool once = [] {
    KvgRegisterEngineClasses();
    KvgClassFactory()->Register(QString::fromUtf8(KVG_CLASS_BLOCK), 1, [] { return KvNewGraphic<TTestBlock>(); });
    KvgClassFactory()->Register("mapLine", 1, [] { return KvNewGraphic<TMapLine>(); });
    return true;
  }();
  (void)once;
}

class MapFixture : public ::testing::Test {
protected:
  void SetUp() override {
    Register();
    Map = KvNewGraphic<TTestMap>();
  }
  void TearDown() override {
    TkvGraphicObject::Free(Map);
    EXPECT_EQ(TTestLayer::Alive, 0);
  }
  std::vector<TkvLayer*> AddLayers(int n) {
    std::vector<TkvLayer*> layers;
    for (int i = 0; i < n; ++i) layers.push_back(Map->AddLayer(QStringLiteral("L%1").arg(i), {}, false, true));
    return layers;
  }
  TTestMap* Map = nullptr;
};

TEST_F(MapFixture, WorkLayerAndLayerMode) {
  Map->SetLayerMode(1);
  std::vector<TkvLayer*> l = AddLayers(3);
  EXPECT_EQ(Map->GetWorkLayer(), l[0]);
  EXPECT_TRUE(l[0]->GetVisible());
  EXPECT_FALSE(l[1]->GetVisible() || l[2]->GetVisible());
  Map->SetWorkLayer(l[2]);
  EXPECT_TRUE(l[2]->GetVisible());
  EXPECT_FALSE(l[0]->GetVisible() || l[1]->GetVisible());
  EXPECT_EQ(Map->FindLayer("l1"), l[1]);
  EXPECT_EQ(Map->FindLayer("nope"), nullptr);
  TkvLayer* loose = Map->AddLayer("loose", "Свободный", true, false);
  EXPECT_EQ(loose->GetOwner(), Map);
  EXPECT_EQ(Map->GetLayerCount(), 3);
  EXPECT_EQ(Map->GetWorkLayer(), l[2]);
  EXPECT_EQ(loose->GetDisplayName(), "Свободный");
}

TEST_F(MapFixture, RemovingTheWorkLayerPicksItsNeighbour) {
  struct Case {
    int Count;
    int Work;
    int Expected;  // index among the remaining layers, -1 for none
  };
  for (const Case c : {Case{3, 1, 1}, Case{3, 2, 1}, Case{1, 0, -1}}) {
    TkvGraphicObject::Free(Map);
    Map = KvNewGraphic<TTestMap>();
    std::vector<TkvLayer*> l = AddLayers(c.Count);
    Map->SetWorkLayer(l[size_t(c.Work)]);
    l[size_t(c.Work)]->AttachTo(nullptr);
    l.erase(l.begin() + c.Work);
    EXPECT_EQ(Map->GetWorkLayer(), c.Expected < 0 ? nullptr : l[size_t(c.Expected)]) << c.Count << c.Work;
  }
}

TEST_F(MapFixture, DeletingLayers) {
  std::vector<TkvLayer*> l = AddLayers(3);
  static_cast<TTestLayer*>(l[0])->Handled = true;
  Map->DeleteLayer(l[0]);
  EXPECT_EQ(l[0]->GetMap(), Map);
  Map->KeepDeleted = true;
  Map->DeleteLayer(l[1]);
  EXPECT_EQ(l[1]->GetMap(), nullptr);  // detached, alive
  EXPECT_EQ(l[1]->GetParent(), nullptr);
  EXPECT_EQ(TTestLayer::Alive, 3);
  Map->KeepDeleted = false;
  Map->DeleteLayer(l[2]);
  EXPECT_EQ(TTestLayer::Alive, 2);
  EXPECT_EQ(ErrorOf([&] { Map->DeleteLayer(l[1]); }), "Слой не принадлежит чертежу.");
}

TEST_F(MapFixture, SettingsResetOncePerBracket) {
  TkvMapSettings* settings = Map->GetSettings();
  ASSERT_NE(settings, nullptr);
  settings->SetScale(0.00001);
  EXPECT_EQ(settings->GetScale(), 0.0001);
  const int resets = Map->Resets;
  settings->SetScale(0.0001);
  EXPECT_EQ(Map->Resets, resets);
  settings->BeginUpdate();
  settings->SetScale(2);
  settings->SetScale(3);
  settings->SetScale(4);
  settings->EndUpdate();
  EXPECT_EQ(Map->Resets, resets + 1);
}

// Settings that write their scale and can be told to fail half-way.
class TScaleSettings : public TkvMapSettings {
public:
  using TkvMapSettings::TkvMapSettings;
  bool Fail = false;
  void SaveToStream(QIODevice* stream) override {
    stream->write(QByteArray::number(GetScale()));
    if (Fail) throw Exception("disk full");
  }

protected:
  void DoLoadFromStream(QIODevice* stream) override {
    bool ok = false;
    const double scale = stream->readAll().toDouble(&ok);
    if (!ok) throw Exception("not a scale");
    SetScale(scale);
  }
};

// Mended: settings go to a temporary file that replaces the old one only when complete.
TEST_F(MapFixture, SettingsFileIsReplacedOnlyWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath("map.settings");
  TScaleSettings settings(Map);
  settings.SetScale(2.5);
  settings.SaveToFile(path);
  settings.SetScale(7);
  settings.Fail = true;
  EXPECT_EQ(ErrorOf([&] { settings.SaveToFile(path); }), "disk full");
  settings.LoadFromFile(path);
  EXPECT_EQ(settings.GetScale(), 2.5);
  // A file that does not read sets the defaults and says why.
  QFile bad(path);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("abc");
  bad.close();
  EXPECT_EQ(ErrorOf([&] { settings.LoadFromFile(path); }), "not a scale");
  EXPECT_EQ(settings.GetScale(), 1.0);
}

TEST_F(MapFixture, LayersAndSharedPropertiesRoundTrip) {
  std::vector<TkvLayer*> l = AddLayers(2);
  l[0]->SetCaption("Первый");
  auto* line = l[1]->CreateObjectByClass("mapLine", 1, true);
  line->SetName("wall");
  line->GetPoints()->AddXYZ(1, 2, 3);
  QBuffer plain;
  plain.open(QIODevice::ReadWrite);
  Map->SaveToStream(&plain);
  {
    TkvgStream container;
    plain.seek(0);
    container.SetStream(&plain);
    ASSERT_TRUE(container.BeginRead());
    EXPECT_EQ(container.TableList()->Find(Err(KVG_TABLE_SHARED_PROPS)), nullptr);
  }
  Map->GetSharedProps()->ShareProperty(line, "name", "Имя", "Общие");
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Map->SaveToStream(&out);
  {
    // the shared block goes before the objects' also when the objects' went first into memory
    TkvFileTable::SetClock([] { return 46000.25; });
    QBuffer memory;
    memory.open(QIODevice::ReadWrite);
    Map->SaveToStream(&memory);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    Map->SaveToStream(&file);
    TkvFileTable::SetClock({});
    file.seek(0);
    EXPECT_EQ(file.readAll().toHex(), memory.data().toHex());
  }

  auto* loaded = KvNewGraphic<TTestMap>();
  out.seek(0);
  loaded->LoadFromStream(&out);
  ASSERT_EQ(loaded->GetLayerCount(), 2);
  EXPECT_EQ(loaded->GetLayer(0)->GetCaption(), "");
  EXPECT_EQ(loaded->GetLayer(0)->GetDisplayName(), "L0");
  EXPECT_EQ(loaded->GetWorkLayer(), loaded->GetLayer(0));
  ASSERT_EQ(loaded->GetSharedProps()->PropCount(), 1);
  TkvGraphicObject* loadedLine = loaded->GetLayer(1)->GetChild(0);
  EXPECT_EQ(loadedLine->GetPoint(0)->GetPoint(), TPoint3(1, 2, 3));
  EXPECT_NE(loaded->GetSharedProps()->FindProp(loadedLine, "name"), nullptr);
  {
    TkvgStream container;
    out.seek(0);
    container.SetStream(&out);
    ASSERT_TRUE(container.BeginRead());
    ASSERT_EQ(container.TableList()->Count(), 2);
    EXPECT_EQ(container.TableList()->Items(0)->Name, Err(KVG_TABLE_SHARED_PROPS));  // before the objects
  }

  // A load that fails leaves the drawing empty and says why.
  QByteArray broken = out.data();
  const QByteArray key = QByteArray::fromRawData(reinterpret_cast<const char*>(u"mapLine"), 14);
  ASSERT_GE(broken.lastIndexOf(key), 0);  // the object record; the shared block comes first
  broken.replace(broken.lastIndexOf(key), 14, QByteArray::fromRawData(reinterpret_cast<const char*>(u"nopeXYZ"), 14));
  QBuffer in(&broken);
  in.open(QIODevice::ReadOnly);
  EXPECT_NE(ErrorOf([&] { loaded->LoadFromStream(&in); }), "<no error>");
  EXPECT_EQ(loaded->GetChildCount(), 0);
  EXPECT_EQ(loaded->GetLayerCount(), 0);
  TkvGraphicObject::Free(loaded);
}

TEST_F(MapFixture, StoredDrawingLoadsAsOneBlock) {
  std::vector<TkvLayer*> l = AddLayers(1);
  l[0]->CreateObjectByClass("mapLine", 1, true)->GetPoints()->AddXYZ(7, 8, 9);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Map->SaveToStream(&out);

  auto* target = KvNewGraphic<TTestMap>();
  TkvLayer* work = target->AddLayer("work", {}, true, true);
  out.seek(0);
  TkvGraphicObject* block = target->LoadBlockFromStream(&out);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetOwnSharedProps()->PropCount(), 0);  // none stored, none read
  EXPECT_EQ(block->GetParent(), work);
  EXPECT_EQ(block->GetOwner(), work);
  ASSERT_EQ(block->GetChildCount(), 1);  // the stored layer, now inside the block
  EXPECT_EQ(block->GetChild(0)->GetChild(0)->GetPoint(0)->GetPoint(), TPoint3(7, 8, 9));
  // A damaged one leaves nothing behind.
  QByteArray broken = out.data();
  broken.chop(40);
  QBuffer in(&broken);
  in.open(QIODevice::ReadOnly);
  EXPECT_NE(ErrorOf([&] { target->LoadBlockFromStream(&in); }), "<no error>");
  EXPECT_EQ(work->GetChildCount(), 1);
  EXPECT_EQ(ErrorOf([&] { target->LoadBlockFromStream(nullptr); }), Err(KVG_ERR_INVALID_ARGUMENT));
  TkvGraphicObject::Free(target);
}

TEST_F(MapFixture, ThreadCheckRefusesOtherThreads) {
  std::vector<TkvLayer*> l = AddLayers(2);
  const auto fromWorker = [&](auto&& body) {
    QString error;
    std::thread worker([&] { error = ErrorOf(body); });
    worker.join();
    return error;
  };
  EXPECT_EQ(fromWorker([&] { Map->SetWorkLayer(l[1]); }), "<no error>");
  Map->SetWorkLayer(l[0]);
  Map->SetThreadCheck(true);
  EXPECT_EQ(fromWorker([&] { Map->SetWorkLayer(l[1]); }), Err(KvgErrMapOtherThread));
  EXPECT_EQ(Map->GetWorkLayer(), l[0]);
  // A change anywhere below fails where it reaches the drawing.
  EXPECT_EQ(fromWorker([&] { l[1]->SetName("x"); }), Err(KvgErrMapOtherThread));
  Map->SetWorkLayer(l[1]);  // the owner thread is never refused
}

// The clipboard block: header size, the point, -1, a container (mended: the header is
// checked against what is there, and a failed paste takes back what it made).
TEST_F(MapFixture, ClipboardBlockRules) {
  TkvLayer* layer = AddLayers(1)[0];
  // Positions in the container are absolute: it is written after its header.
  const auto block = [](const QByteArray& header) {
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    out.write(header);
    auto* source = KvNewGraphic<TkvGraphicObject>();
    auto* line = source->CreateObjectByClass("mapLine", 1, true);
    line->GetPoints()->AddXYZ(5, 6, 0);
    source->SaveToStream(&out);
    TkvGraphicObject::Free(source);
    return out.data();
  };
  struct Case {
    const char* Name;
    QByteArray Block;
    bool WantPoint;
    QString Error;
    TPoint3 Point;
  };
  const QByteArray withPoint = block(Bytes().I32(24).F64(1).F64(2).F64(3).I32(-1).Data);
  const QByteArray without = block(Bytes().I32(0).I32(-1).Data);
  const Case cases[] = {
      {"point given and wanted", withPoint, true, "<no error>", {1, 2, 3}},
      {"point given, not wanted", withPoint, false, "<no error>", {}},
      {"no point, wanted", without, true, "<no error>", {0, 0, 0}},
      {"header of another size", block(Bytes().I32(12).F64(1).I32(-1).Data), true, Err(KVG_ERR_READ), {}},
      {"header bigger than the data", Bytes().I32(1 << 30).Data, false, Err(KVG_ERR_READ), {}},
      {"no end mark", block(Bytes().I32(0).I32(7).Data), false, Err(KVG_ERR_INVALID_FORMAT), {}},
  };
  for (const Case& c : cases) {
    std::vector<TkvGraphicObject*> pasted;
    TPoint3 point(9, 9, 9);
    const int before = layer->GetChildCount();
    EXPECT_EQ(ErrorOf([&] { Map->ReadClipboardBlock(c.Block, &pasted, c.WantPoint ? &point : nullptr); }), c.Error)
        << c.Name;
    if (c.Error == "<no error>") {
      ASSERT_EQ(pasted.size(), 1u) << c.Name;
      EXPECT_EQ(pasted[0]->GetParent(), layer);
      EXPECT_EQ(pasted[0]->GetPoint(0)->GetPoint(), TPoint3(5, 6, 0));
      if (c.WantPoint) {
        EXPECT_EQ(point, c.Point) << c.Name;
      }
    } else {
      EXPECT_EQ(layer->GetChildCount(), before) << c.Name;
    }
  }
  // Pasted twice: fresh, increasing ids.
  std::vector<TkvGraphicObject*> a, b;
  Map->ReadClipboardBlock(without, &a, nullptr);
  Map->ReadClipboardBlock(without, &b, nullptr);
  EXPECT_GT(b[0]->GetId(), a[0]->GetId());
}

// The block reads the shared properties stored with the drawing into its own list,
// bound to the objects it read.
TEST_F(MapFixture, BlockReadsItsSharedProperties) {
  TkvGraphicObject* line = AddLayers(1)[0]->CreateObjectByClass("mapLine", 1, true);
  line->SetName("wall");
  Map->GetSharedProps()->ShareProperty(line, "name", "Имя", "Общие");
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Map->SaveToStream(&out);
  auto* target = KvNewGraphic<TTestMap>();
  target->AddLayer("work", {}, true, true);
  out.seek(0);
  TkvGraphicObject* block = target->LoadBlockFromStream(&out);
  ASSERT_NE(block, nullptr);
  TkvSharedPropList* props = block->GetOwnSharedProps();
  ASSERT_EQ(props->PropCount(), 1);
  EXPECT_NE(props->FindProp(block->GetChild(0)->GetChild(0), "name"), nullptr);
  EXPECT_EQ(target->GetSharedProps()->PropCount(), 0);  // the drawing's own list is not touched
  TkvGraphicObject::Free(target);
}

// What a drawing tells its clients and its objects: each row is one duty; leaving any
// of them out (or sorting the layers the other way) turns its row red.
class TRecordingClient : public IMapNotificationClient {
public:
  void SetMap(TkvMap* map) override {
    Map = map;
    Log << (map ? QStringLiteral("SetMap") : QStringLiteral("SetMap null"));
    if (!map) ChildrenAtRelease = LastMap ? LastMap->GetChildCount() : -1;
    LastMap = map ? map : LastMap;
  }
  void MapCleared() override { Log << QStringLiteral("Cleared"); }
  void MapNotify(TkvGraphicObject* object, int kind) override {
    Log << QStringLiteral("Notify %1 %2").arg(object->GetName()).arg(kind);
  }
  TkvMap* Map = nullptr;
  TkvMap* LastMap = nullptr;
  int ChildrenAtRelease = -2;
  QStringList Log;
};

// Counts the settings messages it is sent.
class TSettingsCounter : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  int Messages = 0;
  void* Data = nullptr;

protected:
  void DoMessage(TkvGraphicMessage& message) override {
    if (message.Msg != KVG_MSG_SETTINGS_CHANGED) return;
    ++Messages;
    Data = message.Data;
  }
};

TEST_F(MapFixture, ClientsAndObjectsHearWhatTheDrawingDoes) {
  TRecordingClient client;
  Map->AddClient(&client);
  EXPECT_EQ(client.Map, Map);
  TkvLayer* layer = AddLayers(1)[0];
  layer->SetName("L");
  TSettingsCounter* counter = nullptr;
  struct Case {
    const char* Name;
    std::function<void()> Action;
    QStringList Heard;  // what the client hears, in order
    int Messages;       // settings messages the counter gets
  };
  const Case cases[] = {
      {"an object inserted learns the settings",
       [&] {
         counter = KvNewGraphic<TSettingsCounter>(layer);
         counter->SetName("c");
         counter->SetParent(layer);
       },
       {"Notify c 0", "Notify c 4"}, 1},
      {"a reset tells every object", [&] { Map->Reset(); }, {}, 1},
      {"a changed object is reported", [&] { counter->SetName("d"); }, {"Notify d 2", "Notify L 2"}, 0},
  };
  for (const Case& c : cases) {
    client.Log.clear();
    const int before = counter ? counter->Messages : 0;
    c.Action();
    EXPECT_EQ(client.Log, c.Heard) << c.Name << ": " << client.Log.join(" | ").toStdString();
    EXPECT_EQ(counter->Messages - before, c.Messages) << c.Name;
    EXPECT_EQ(counter->Data, Map->GetSettings()) << c.Name;
  }
  // Clearing is announced before the objects go, and their going is reported.
  client.Log.clear();
  Map->Clear();
  EXPECT_EQ(client.Log, (QStringList{"Cleared", "Notify L 1"}));

  // Layers sort after the other children, in the drawing's own order.
  auto* loose = KvNewGraphic<TkvGraphicObject>(Map);
  loose->SetParent(Map);
  TkvLayer* b = Map->AddLayer("B", {}, false, true);
  TkvLayer* a = Map->AddLayer("A", {}, false, true);
  Map->SortLayers();
  EXPECT_EQ(Map->GetChild(0), loose);
  EXPECT_EQ(Map->GetChild(1), a);
  EXPECT_EQ(Map->GetChild(2), b);
  EXPECT_EQ(Map->GetLayer(0), a);

  // Destroyed: the client lets go while the drawing is still whole, and hears nothing more.
  client.Log.clear();
  TkvGraphicObject::Free(Map);
  Map = nullptr;
  EXPECT_EQ(client.Log, QStringList{"SetMap null"});
  EXPECT_EQ(client.ChildrenAtRelease, 3);
  EXPECT_EQ(client.Map, nullptr);
}

// A drawing bound to a scene, for the binding and selection rules.
struct TSceneBoard {
  kvscenetest::TestSurface Surface;
  std::unique_ptr<kvscenetest::RecordingScene> Scene = std::make_unique<kvscenetest::RecordingScene>();
  TSceneBoard() {
    Scene->SetDC(&Surface);
    Scene->SetViewportSize(200, 200);
  }
  static TkvGraphicObject* Line(TkvGraphicObject* parent) {
    TkvGraphicObject* line = parent->CreateObjectByClass("mapLine", 1, true);
    line->GetPoints()->AddXYZ(0, 0, 0);
    line->GetPoints()->AddXYZ(1, 1, 0);
    return line;
  }
};

// Mended: the drawing kept a second scene pointer the scene never updated.
TEST_F(MapFixture, SceneBindingFollowsTheScene) {
  TSceneBoard board;
  Map->SetScene(board.Scene.get());
  TkvLayer* layer = AddLayers(1)[0];
  EXPECT_EQ(Map->GetMapScene(), board.Scene.get());

  // The scene switched to another drawing: each drawing sees its own selection only.
  auto* other = KvNewGraphic<TkvMap>();
  TkvGraphicObject* picked = TSceneBoard::Line(other->AddLayer("o", {}, true, true));
  board.Scene->SetModelObject(other);
  EXPECT_EQ(Map->GetMapScene(), nullptr);
  EXPECT_EQ(other->GetMapScene(), board.Scene.get());
  picked->SetSelected(true);
  ASSERT_EQ(board.Scene->GetSelection()->GetCount(), 1);
  Map->Clear();
  EXPECT_EQ(board.Scene->GetSelection()->GetCount(), 1);
  EXPECT_FALSE(other->MakeClipboardBlock(false, nullptr).isEmpty());

  // Back to the first drawing, then the scene goes before the drawings.
  Map->SetScene(board.Scene.get());
  EXPECT_EQ(other->GetMapScene(), nullptr);
  EXPECT_EQ(board.Scene->GetSelection()->GetCount(), 0);
  layer = AddLayers(1)[0];
  board.Scene.reset();
  EXPECT_EQ(Map->GetMapScene(), nullptr);
  layer->SetName("changed after the scene went");  // reaches DoChanged
  TSceneBoard::Line(layer);
  EXPECT_TRUE(Map->IsModified());
  TkvGraphicObject::Free(other);
}

// Mended: a refused Clear had already cleared the selection and the shared properties.
TEST_F(MapFixture, ClearRefusedFromAnotherThreadChangesNothing) {
  TSceneBoard board;
  Map->SetScene(board.Scene.get());
  TkvGraphicObject* line = TSceneBoard::Line(AddLayers(1)[0]);
  line->SetName("wall");
  Map->GetSharedProps()->ShareProperty(line, "name", "Имя", "Общие");
  line->SetSelected(true);
  Map->SetThreadCheck(true);
  QString error;
  std::thread worker([&] { error = ErrorOf([&] { Map->Clear(); }); });
  worker.join();
  EXPECT_EQ(error, Err(KvgErrMapOtherThread));
  EXPECT_EQ(board.Scene->GetSelection()->GetCount(), 1);
  EXPECT_EQ(Map->GetSharedProps()->PropCount(), 1);
  EXPECT_EQ(Map->GetLayer(0)->GetChildCount(), 1);
  Map->SetScene(nullptr);
}

// Mended: a cut without a desktop clipboard (no GUI here) destroyed the selection.
TEST_F(MapFixture, CutWithoutClipboardKeepsTheSelection) {
  TSceneBoard board;
  Map->SetScene(board.Scene.get());
  TkvLayer* layer = AddLayers(1)[0];
  TSceneBoard::Line(layer)->SetSelected(true);
  Map->CopyToClipboard(true, nullptr);
  EXPECT_EQ(layer->GetChildCount(), 1);
  EXPECT_EQ(board.Scene->GetSelection()->GetCount(), 1);
  EXPECT_FALSE(Map->CanPaste());
  Map->SetScene(nullptr);
}

// Weak references to the clipboard's objects are copied and dropped on several threads
// at once; the shared counts must stay exact (ASan and LeakSanitizer see a lost or
// doubled count as a use after free or a leak).
TEST_F(MapFixture, WeakReferencesCountedAcrossThreads) {
  TSceneBoard board;
  Map->SetScene(board.Scene.get());
  TkvLayer* layer = AddLayers(1)[0];
  std::vector<TkvGraphicObject*> lines;
  for (int i = 0; i < 8; ++i) {
    lines.push_back(TSceneBoard::Line(layer));
    lines.back()->SetSelected(true);
  }
  TMapClipboard::Instance().Assign(board.Scene.get());
  std::atomic<bool> stop = false;
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        for (TkvGraphicObject* object : TMapClipboard::Instance().Objects()) {
          const TkvWeakRef<TkvGraphicObject> ref(object);
          const TkvWeakRef<TkvGraphicObject> copy = ref;
          (void)copy.Get();
        }
      }
    });
  }
  for (int round = 0; round < 20000; ++round) {
    std::vector<TkvWeakRef<TkvGraphicObject>> refs(lines.begin(), lines.end());
    std::vector<TkvWeakRef<TkvGraphicObject>> copies = refs;
  }
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(TMapClipboard::Instance().Objects().size(), lines.size());
  TkvGraphicObject::Free(lines[0]);
  EXPECT_EQ(TMapClipboard::Instance().Objects().size(), lines.size() - 1);
  Map->SetScene(nullptr);
}

}  // namespace kv_map_test
