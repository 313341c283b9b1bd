#include "core/kv_history.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_historyitems.h"
#include "support/kv_test_errors.h"

#include "kv_fonts_testutil.h"
#include "kv_gfile_testutil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

namespace kv_objectfile_test {

using kvgfiletest::Bytes;
using kvgfiletest::Container;
using kvtest::ErrorOf;

QString Err(const char* text) { return QString::fromUtf8(text); }

constexpr double kCreated = 46000.25;

// A layer-like group and a line with a vertex block; both count their destructions.
class TfLayer : public TkvGraphicObject {
public:
  static inline int Alive = 0;
  TfLayer() { ++Alive; }
  ~TfLayer() override { --Alive; }
  QString ClassName() const override { return QStringLiteral("TfLayer"); }
  QString GetClassKey() const override { return QStringLiteral("tfLayer"); }
};

class TfLine : public TkvGraphicObject {
public:
  static inline int Alive = 0;
  static inline int FailReadOfId = -100;
  static inline bool FailWrite = false;
  static inline bool SawCopying = false;
  TfLine() { ++Alive; }
  ~TfLine() override { --Alive; }
  QString ClassName() const override { return QStringLiteral("TfLine"); }
  QString GetClassKey() const override { return QStringLiteral("tfLine"); }
  quint16 GetClassVersion() const override { return 2; }
  void WriteData(TkvgObjectEntry* record) override {
    if (FailWrite) throw std::runtime_error("disk full");
    SawCopying = SawCopying || HasState(gsCopying);
    WritePoints(record, GetPoints());
  }
  void ReadData(TkvgObjectEntry* record) override {
    if (GetId() == FailReadOfId) {
      GetPoints()->AddXYZ(1, 1, 1);  // half-way
      throw std::runtime_error("broken");
    }
    ReadPoints(record, GetPoints());
  }
};

// A text object: its font goes into the font table, its data holds the index.
class TfText : public TkvGraphicObject {
public:
  TfText() : Font(this) {}
  QString ClassName() const override { return QStringLiteral("TfText"); }
  QString GetClassKey() const override { return QStringLiteral("tfText"); }
  void WriteData(TkvgObjectEntry* record) override {
    record->Writer->WriteInt32(record->Stream->FontTable()->IndexOfFont(&Font));
  }
  void ReadData(TkvgObjectEntry* record) override {
    record->Stream->FontTable()->ApplyFont(record->Writer->ReadInt32(), &Font);
  }
  TkvFont Font;
};

// A group that hears of its name changes, as classes that index or label by name do.
class TfNamed : public TfLayer {
public:
  static inline QStringList Heard;
  QString GetClassKey() const override { return QStringLiteral("tfNamed"); }
  void DoNameChanged(const QString& name) override {
    Heard << name + "=" + GetName();
    TfLayer::DoNameChanged(name);
  }
};

// A class that writes part of its data through its record's device instead of its writer.
class TfDevice : public TkvGraphicObject {
public:
  QString GetClassKey() const override { return QStringLiteral("tfDevice"); }
  void WriteData(TkvgObjectEntry* record) override {
    record->Writer->WriteInt32(7);
    record->Writer->Stream()->write("abc", 3);
    record->Writer->WriteInt32(8);
  }
  void ReadData(TkvgObjectEntry* record) override {
    Read = QString::number(record->Writer->ReadInt32());
    char middle[3];
    record->Writer->ReadBuffer(middle, 3);
    Read += QString::fromLatin1(middle, 3) + QString::number(record->Writer->ReadInt32());
  }
  QString Read;
};

// Writes as TfDevice, and reads the middle of its data through its record's device.
class TfDeviceReader : public TfDevice {
public:
  QString GetClassKey() const override { return QStringLiteral("tfDeviceReader"); }
  void ReadData(TkvgObjectEntry* record) override {
    Read = QString::number(record->Writer->ReadInt32());
    Read += QString::fromLatin1(record->Writer->Stream()->read(3));
    Read += QString::number(record->Writer->ReadInt32());
  }
};

void RegisterTestClasses() {
  static const bool once = [] {
    kvtest::EnsureTestFontManager();
    KvgClassFactory()->Register("tfText", 1, [] { return KvNewGraphic<TfText>(); });
    KvgClassFactory()->Register("tfLayer", 1, [] { return KvNewGraphic<TfLayer>(); });
    KvgClassFactory()->Register("tfLine", 2, [] { return KvNewGraphic<TfLine>(); });
    KvgClassFactory()->Register("tfNamed", 1, [] { return KvNewGraphic<TfNamed>(); });
    KvgClassFactory()->Register("tfDevice", 1, [] { return KvNewGraphic<TfDevice>(); });
    KvgClassFactory()->Register("tfDeviceReader", 1, [] { return KvNewGraphic<TfDeviceReader>(); });
    return true;
  }();
  (void)once;
}

// Records of root > layer (id 1) > line "L1" (id 2, two points), line (id 3, none).
QByteArray ObjectTableData() {
  Bytes b;
  b.U16(1).I32(0).I32(1).I32(-1).I32(7).I32(0).I32(0).Units("tfLayer");
  b.U16(2).I32(0).I32(2).I32(0).I32(6).I32(2).I32(58).Units("tfLine").Units("L1");
  b.U16(10).I32(2).Le(quint8(6)).Le(quint8(3)).U16(0).F64(1).F64(2).F64(3).F64(4).F64(5).F64(6);
  b.U16(2).I32(0).I32(3).I32(0).I32(6).I32(0).I32(10).Units("tfLine");
  b.U16(10).I32(0).Le(quint8(6)).Le(quint8(3)).U16(0);
  EXPECT_EQ(b.Data.size(), 40 + 100 + 48);
  return b.Data;
}

class ObjectFile : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterTestClasses();
    TkvFileTable::SetClock([] { return kCreated; });
    TfLine::FailReadOfId = -100;
    TfLine::FailWrite = false;
    TfLine::SawCopying = false;
    Root = KvNewGraphic<TkvGraphicObject>();
  }
  void TearDown() override {
    TkvGraphicObject::Free(Root);
    TkvFileTable::SetClock({});
    EXPECT_EQ(TfLayer::Alive, 0);
    EXPECT_EQ(TfLine::Alive, 0);
  }
  // The tree of ObjectTableData, made by hand.
  void BuildTree(TkvGraphicObject* root) {
    auto* layer = root->CreateObjectByClass("tfLayer", 1, true);
    layer->SetId(1);
    auto* line1 = layer->CreateObjectByClass("tfLine", 2, true);
    line1->SetId(2);
    line1->SetName("L1");
    line1->GetPoints()->AddXYZ(1, 2, 3);
    line1->GetPoints()->AddXYZ(4, 5, 6);
    layer->CreateObjectByClass("tfLine", 2, true)->SetId(3);
  }
  static QBuffer* Open(QBuffer& buffer, const QByteArray& bytes) {
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadWrite);
    return &buffer;
  }
  // Root saved into out, and a new tree loaded from it.
  TkvGraphicObject* Reloaded(QBuffer& out) {
    out.open(QIODevice::ReadWrite);
    Root->SaveToStream(&out);
    out.seek(0);
    auto* loaded = KvNewGraphic<TkvGraphicObject>();
    loaded->LoadFromStream(&out);
    return loaded;
  }
  TkvGraphicObject* Root = nullptr;
};

TEST_F(ObjectFile, HandMadeRecordsLoadAndOurWriterReproducesThem) {
  const QByteArray expected = Container({{"objects", ObjectTableData(), 3}}, kCreated);
  QBuffer in;
  Root->LoadFromStream(Open(in, expected));
  ASSERT_EQ(Root->GetChildCount(), 1);
  TkvGraphicObject* layer = Root->GetChild(0);
  EXPECT_EQ(layer->GetClassKey(), "tfLayer");
  EXPECT_EQ(layer->GetId(), 1);
  ASSERT_EQ(layer->GetChildCount(), 2);
  TkvGraphicObject* line1 = layer->GetChild(0);
  EXPECT_EQ(line1->GetId(), 2);
  EXPECT_EQ(line1->GetName(), "L1");
  EXPECT_EQ(line1->GetOwner(), layer);
  ASSERT_EQ(line1->GetPointCount(), 2);
  EXPECT_EQ(line1->GetPoint(1)->GetPoint().Z, 6);
  EXPECT_EQ(layer->GetChild(1)->GetId(), 3);
  EXPECT_EQ(layer->GetChild(1)->GetPointCount(), 0);
  EXPECT_EQ(layer->GetLastChildId(), 3);
  EXPECT_FALSE(line1->IsLoading() || layer->IsLoading() || Root->IsLoading());

  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  EXPECT_EQ(out.data().toHex(), expected.toHex());

  // A tree made by hand writes the same records.
  auto* other = KvNewGraphic<TkvGraphicObject>();
  BuildTree(other);
  QBuffer again;
  again.open(QIODevice::ReadWrite);
  other->SaveToStream(&again);
  TkvGraphicObject::Free(other);
  EXPECT_EQ(again.data().toHex(), expected.toHex());
}

// Records go where they are kept as they are written: one whose class turns to the device
// halfway keeps its bytes in order, its size right, and the records and tables after it in
// their places, in memory as in a file.
TEST_F(ObjectFile, ARecordWrittenThroughItsDeviceKeepsItsPlace) {
  auto* device = Root->CreateObjectByClass("tfDevice", 1, true);
  device->SetId(1);
  device->SetName("D");
  auto* line = device->CreateObjectByClass("tfLine", 2, true);
  line->SetId(2);
  line->GetPoints()->AddXYZ(1, 2, 3);
  Bytes b;
  b.U16(1).I32(0).I32(1).I32(-1).I32(8).I32(1).I32(11).Units("tfDevice").Units("D");
  b.I32(7).Le(quint8('a')).Le(quint8('b')).Le(quint8('c')).I32(8);
  b.U16(2).I32(0).I32(2).I32(0).I32(6).I32(0).I32(34).Units("tfLine");
  b.U16(10).I32(1).Le(quint8(6)).Le(quint8(3)).U16(0).F64(1).F64(2).F64(3);
  const QByteArray expected = Container({{"objects", b.Data, 2}}, kCreated);

  QBuffer memory;
  memory.open(QIODevice::ReadWrite);
  Root->SaveToStream(&memory);
  EXPECT_EQ(memory.data().toHex(), expected.toHex());
  QTemporaryDir dir;
  QFile file(dir.filePath("tree.kvg"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  Root->SaveToStream(&file);
  file.seek(0);
  EXPECT_EQ(file.readAll().toHex(), expected.toHex());

  memory.seek(0);
  auto* loaded = KvNewGraphic<TkvGraphicObject>();
  loaded->LoadFromStream(&memory);
  ASSERT_EQ(loaded->GetChildCount(), 1);
  EXPECT_EQ(static_cast<TfDevice*>(loaded->GetChild(0))->Read, "7abc8");
  ASSERT_EQ(loaded->GetChild(0)->GetChildCount(), 1);
  EXPECT_EQ(loaded->GetChild(0)->GetChild(0)->GetPoint(0)->GetZ(), 3);
  TkvGraphicObject::Free(loaded);
}

// A record read through its device leaves the records after it their own views.
TEST_F(ObjectFile, RecordsAfterOneReadThroughItsDeviceReadTheirOwn) {
  for (int i = 0; i < 6; ++i) {
    if (i % 2) {
      Root->CreateObjectByClass("tfDeviceReader", 1, true);
    } else {
      Root->CreateObjectByClass("tfLine", 2, true)->GetPoints()->AddXYZ(i, i + 1, i + 2);
    }
  }
  QBuffer out;
  auto* loaded = Reloaded(out);
  ASSERT_EQ(loaded->GetChildCount(), 6);
  for (int i = 0; i < 6; ++i) {
    TkvGraphicObject* child = loaded->GetChild(i);
    if (i % 2) {
      EXPECT_EQ(static_cast<TfDeviceReader*>(child)->Read, "7abc8") << i;
    } else {
      ASSERT_EQ(child->GetPointCount(), 1) << i;
      EXPECT_EQ(child->GetPoint(0)->GetPoint(), TPoint3(i, i + 1, i + 2)) << i;
    }
  }
  TkvGraphicObject::Free(loaded);
}

// Records are written into room to spare: another table stored while their block is open
// takes back the records and nothing else, the records after it follow them in the table's
// own data, and a save that fails after some records leaves exactly those behind.
TEST_F(ObjectFile, RecordsLeaveNoRoomToSpareBehind) {
  const auto record = [](TkvObjectTable* table, const QString& name, qint32 value) {
    TkvgObjectEntry* entry = table->BeginEntry(nullptr, QStringLiteral("tfLayer"), name, 1, value);
    entry->Writer->WriteInt32(value);
    table->EndEntry(entry);
  };
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  KvgWriteContainer(&out, [&](TkvgStream& container) {
    record(container.ObjectTable(), "A", 1);
    TkvFileTable other;
    other.Name = "other";
    other.ResetData();
    other.Data()->write("xyz");
    container.TableList()->AddCopy(&other);
    for (qint32 i = 2; i <= 300; ++i) record(container.ObjectTable(), QString::number(i), i);
  });
  out.seek(0);
  TkvgStream container;
  container.SetStream(&out);
  ASSERT_TRUE(container.BeginRead());
  TkvObjectTable* table = container.ObjectTable();
  ASSERT_EQ(table->Count, 300);
  for (qint32 i = 1; i <= 300; ++i) {
    TkvgObjectEntry* entry = table->ReadEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Name, i == 1 ? QString("A") : QString::number(i));
    EXPECT_EQ(entry->DataSize, 4);
    EXPECT_EQ(entry->Writer->ReadInt32(), i);
    table->ReleaseEntry(entry);
  }
  TkvFileTable* other = container.TableList()->Open("other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Data()->data(), "xyz");
  container.Close();

  BuildTree(Root);
  QBuffer good;
  good.open(QIODevice::ReadWrite);
  Root->SaveToStream(&good);
  TfLine::FailWrite = true;
  QBuffer failed;
  failed.open(QIODevice::ReadWrite);
  EXPECT_FALSE(ErrorOf([&] { Root->SaveToStream(&failed); }).isEmpty());
  // Past the header (completed only by a good save): the block's marker and the layer's
  // record, as the good save has them, and not a byte more.
  const QByteArray marker = QByteArrayLiteral("TABLE_DATA") + '\0';
  EXPECT_EQ(failed.data().mid(32), good.data().mid(32, marker.size() + 40));
}

TEST_F(ObjectFile, NothingStoredIsThirtyTwoBytes) {
  auto* service = Root->CreateObjectByClass("tfLine", 2, true);
  service->SetOption(goService, true);
  service->CreateObjectByClass("tfLine", 2, true);  // below a service object: not stored
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  EXPECT_EQ(out.data(), Container({}, kCreated));
  out.seek(0);
  Root->LoadFromStream(&out);
  EXPECT_EQ(Root->GetChildCount(), 0);
}

TEST_F(ObjectFile, PastingGivesTopObjectsFreshIncreasingIds) {
  BuildTree(Root);
  QBuffer clip;
  clip.open(QIODevice::ReadWrite);
  Root->SaveToStream(&clip);
  auto* target = KvNewGraphic<TkvGraphicObject>();
  target->SetLastChildId(10);
  std::vector<qint32> ids;
  for (int round = 0; round < 2; ++round) {
    clip.seek(0);
    TkvgStream container;
    container.SetStream(&clip);
    ASSERT_TRUE(container.BeginRead());
    std::vector<TkvGraphicObject*> pasted;
    target->ReadFromFile(&container, &pasted, true);
    ASSERT_EQ(pasted.size(), 1u);
    ids.push_back(pasted[0]->GetId());
    EXPECT_EQ(pasted[0]->GetChild(1)->GetId(), 3);  // ids below the top stay
  }
  EXPECT_EQ(ids, (std::vector<qint32>{11, 12}));
  TkvGraphicObject::Free(target);
}

TEST_F(ObjectFile, CopyingReachesTheChildrenBeingWritten) {
  BuildTree(Root);
  TkvGraphicObject* layer = Root->GetChild(0);
  layer->SetStateBit(gsCopying, true);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  EXPECT_TRUE(TfLine::SawCopying);
  EXPECT_FALSE(layer->GetChild(0)->HasState(gsCopying));
}

// Mended: a failed save leaves no readable container, a failed opening raises, and a
// failed load takes back everything it made.
TEST_F(ObjectFile, FailuresLeaveNothingHalfDone) {
  BuildTree(Root);
  TfLine::FailWrite = true;
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  EXPECT_EQ(ErrorOf([&] { Root->SaveToStream(&out); }), "Ошибка записи объекта (TfLine): disk full");
  out.seek(0);
  auto* reader = KvNewGraphic<TkvGraphicObject>();
  EXPECT_EQ(ErrorOf([&] { reader->LoadFromStream(&out); }), Err(KVG_ERR_INVALID_FORMAT));
  TfLine::FailWrite = false;

  QBuffer readOnly;
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_EQ(ErrorOf([&] { Root->SaveToStream(&readOnly); }), Err(KVG_ERR_WRITE));

  QBuffer good;
  good.open(QIODevice::ReadWrite);
  Root->SaveToStream(&good);
  good.seek(0);
  TfLine::FailReadOfId = 3;
  EXPECT_EQ(ErrorOf([&] { reader->LoadFromStream(&good); }),
            "Ошибка чтения данных объекта (класс: 'TfLine'; класс графики: 'tfLine'):\r\nbroken");
  EXPECT_EQ(reader->GetChildCount(), 0);
  EXPECT_FALSE(reader->HasOwnedList());
  EXPECT_EQ(reader->GetUpdateCount(), 0);
  TkvGraphicObject::Free(reader);
  EXPECT_EQ(ErrorOf([&] { Root->LoadFromStream(nullptr); }), Err(KVG_ERR_INVALID_ARGUMENT));
}

// Hundreds of records: parents are found across the table's blocks of records, and
// the tree comes back record for record.
TEST_F(ObjectFile, ManyRecordsKeepTheirPlacesInTheTree) {
  for (int l = 0; l < 3; ++l) {
    auto* layer = Root->CreateObjectByClass("tfLayer", 1, true);
    for (int i = 0; i < 150; ++i) {
      auto* line = layer->CreateObjectByClass("tfLine", 2, true);
      line->SetName(QStringLiteral("L%1.%2").arg(l).arg(i));
      line->GetPoints()->AddXYZ(l, i, 0);
      if (i % 50 == 0) layer = line;  // deeper branches, parents far back in the table
    }
  }
  QBuffer out;
  auto* loaded = Reloaded(out);
  const auto shape = [](TkvGraphicObject* o, const auto& self) -> QString {
    QString text = o->GetName() + QStringLiteral("#%1").arg(o->GetId());
    if (o->HasPoints() && o->GetPointCount() > 0) text += QStringLiteral("@%1").arg(o->GetPoint(0)->GetY());
    for (int i = 0; i < o->GetChildCount(); ++i) text += "(" + self(o->GetChild(i), self) + ")";
    return text;
  };
  EXPECT_EQ(shape(loaded, shape), shape(Root, shape));
  QBuffer again;
  again.open(QIODevice::ReadWrite);
  loaded->SaveToStream(&again);
  EXPECT_EQ(again.data(), out.data());
  TkvGraphicObject::Free(loaded);
}

// A loaded object takes its record's name, and its class hears the name it now has; the
// names of one load stay apart (renaming one renames no other).
TEST_F(ObjectFile, LoadedNamesAreHeardAndStayApart) {
  for (const QString& name : {QStringLiteral("Этаж"), QString(), QStringLiteral("Этаж"), QStringLiteral("B")}) {
    Root->CreateObjectByClass("tfNamed", 1, true)->SetName(name);
  }
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  out.seek(0);
  TfNamed::Heard.clear();
  auto* loaded = KvNewGraphic<TkvGraphicObject>();
  loaded->LoadFromStream(&out);
  EXPECT_EQ(TfNamed::Heard, QStringList({"Этаж=Этаж", "Этаж=Этаж", "B=B"}));
  ASSERT_EQ(loaded->GetChildCount(), 4);
  loaded->GetChild(0)->SetName("A");
  EXPECT_EQ(loaded->GetChild(2)->GetName(), "Этаж");
  EXPECT_TRUE(loaded->GetChild(1)->GetName().isEmpty());
  QBuffer again;
  again.open(QIODevice::ReadWrite);
  loaded->GetChild(0)->SetName("Этаж");
  loaded->SaveToStream(&again);
  EXPECT_EQ(again.data(), out.data());
  TkvGraphicObject::Free(loaded);
}

// A class of any key, for records of many classes one after another.
class TfKeyed : public TkvGraphicObject {
public:
  explicit TfKeyed(QString key) : FKey(std::move(key)) {}
  QString GetClassKey() const override { return FKey; }

private:
  QString FKey;
};

// Records of one class share the key read for the first of them: keys of every short
// length that differ in a single place, records of the two alternating, each load its own.
TEST_F(ObjectFile, RecordsOfAlternatingClassesKeepTheirKeys) {
  QStringList keys;
  for (int n = 1; n <= 20; ++n) {
    for (int at : {0, n / 2, n - 1}) {
      QString a = QStringLiteral("k").repeated(n);
      QString b = a;
      b[at] = QLatin1Char('q');
      keys << a << b;
    }
  }
  keys.removeDuplicates();
  for (const QString& key : keys) {
    KvgClassFactory()->Register(key, 1, [key] { return KvNewGraphic<TfKeyed>(key); });
  }
  for (int round = 0; round < 2; ++round) {
    for (const QString& key : keys) Root->CreateObjectByClass(key, 1, true);
  }
  QBuffer out;
  auto* loaded = Reloaded(out);
  ASSERT_EQ(loaded->GetChildCount(), Root->GetChildCount());
  for (int i = 0; i < Root->GetChildCount(); ++i) {
    EXPECT_EQ(loaded->GetChild(i)->GetClassKey(), Root->GetChild(i)->GetClassKey()) << i;
  }
  TkvGraphicObject::Free(loaded);
}

// Loaded names share blocks, yet each is a whole text of its own: ended by a zero, kept
// when the rest of its load is freed, and changing a copy of one changes no other name.
TEST_F(ObjectFile, LoadedNamesAreWholeTextsOfTheirOwn) {
  QStringList names = {QString(), QStringLiteral("A"), QStringLiteral("Этаж 1"), QString(511, QLatin1Char('x')),
                       QString(512, QLatin1Char('y')), QString(2000, QLatin1Char('z'))};
  // every short length, then enough to fill several blocks, long ones among them
  for (int n = 1; n <= 40; ++n) names << QStringLiteral("abcdefghijklmnopqrstuvwxyzабвгдеёжзийклм").left(n);
  for (int i = 0; i < 3000; ++i) names << (i % 97 == 0 ? QString(300, QChar(0x416)) : QStringLiteral("N%1").arg(i));
  for (const QString& name : names) Root->CreateObjectByClass("tfLine", 2, true)->SetName(name);
  QBuffer out;
  auto* loaded = Reloaded(out);
  ASSERT_EQ(loaded->GetChildCount(), names.size());
  for (int i = 0; i < names.size(); ++i) {
    const QString& name = loaded->GetChild(i)->GetName();
    ASSERT_EQ(name, names[i]) << i;
    if (!name.isEmpty()) EXPECT_EQ(name.utf16()[name.size()], 0) << i;
  }
  QBuffer again;
  again.open(QIODevice::ReadWrite);
  loaded->SaveToStream(&again);
  EXPECT_EQ(again.data(), out.data());
  QString copy = loaded->GetChild(1)->GetName();
  copy.append(QStringLiteral("!!"));
  copy[0] = QLatin1Char('#');
  EXPECT_EQ(copy, "#!!");
  EXPECT_EQ(loaded->GetChild(1)->GetName(), "A");
  EXPECT_EQ(loaded->GetChild(2)->GetName(), "Этаж 1");

  // a few outlive their load, the last of their block among them
  const std::vector<int> kept = {1, 2, 5, 1000, 3039};
  std::vector<TkvGraphicObject*> objects;
  for (int i : kept) objects.push_back(loaded->GetChild(i));
  for (TkvGraphicObject* o : objects) {
    o->SetOwner(nullptr);
    o->SetParent(nullptr);
  }
  TkvGraphicObject::Free(loaded);
  QStringList churn;
  for (int i = 0; i < 5000; ++i) churn << QStringLiteral("churn %1").arg(i);
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(objects[k]->GetName(), names[kept[k]]) << kept[k];
  // a name held only outside its object grows where it lies and stays whole
  QString held = objects[1]->GetName();
  objects[1]->SetName(QStringLiteral("other"));
  held.append(QStringLiteral(" и ещё"));
  EXPECT_EQ(held, "Этаж 1 и ещё");
  EXPECT_EQ(objects[0]->GetName(), "A");
  EXPECT_EQ(objects[2]->GetName(), names[5]);
  for (TkvGraphicObject* o : objects) TkvGraphicObject::Free(o);
}

// The objects of a load are cut from the loading thread's blocks of small objects. They
// outlive the tree they were read into and the thread that read them: moved to another
// tree, taken out by an undone addition, deleted and brought back, they keep their
// names and points while everything around them is freed and its memory made again.
TEST_F(ObjectFile, LoadedObjectsOutliveTheirTreeAndTheirThread) {
  class THistoryReader : public TkvGraphicObject {
  public:
    TkvEditHistory* GetHistory() const override { return History; }
    TkvEditHistory* History = nullptr;
  };
  for (int l = 0; l < 3; ++l) {
    auto* layer = Root->CreateObjectByClass("tfLayer", 1, true);
    for (int i = 0; i < 200; ++i) {
      auto* line = layer->CreateObjectByClass("tfLine", 2, true);
      line->SetName(QStringLiteral("L%1.%2").arg(l).arg(i));
      line->GetPoints()->AddXYZ(l, i, 0);
      line->GetPoints()->AddXYZ(i, l, 1);
    }
  }
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  const QByteArray saved = out.data();

  auto history = std::make_unique<TkvEditHistory>();
  THistoryReader* loaded = nullptr;
  std::thread([&] {
    loaded = KvNewGraphic<THistoryReader>();
    QBuffer in;
    in.setData(saved);
    in.open(QIODevice::ReadOnly);
    loaded->LoadFromStream(&in);
  }).join();
  ASSERT_EQ(loaded->GetChildCount(), 3);
  loaded->History = history.get();
  TkvGraphicObject* layer = loaded->GetChild(1);
  TkvGraphicObject* moved = layer->GetChild(5);
  TkvGraphicObject* taken = layer->GetChild(9);
  TkvGraphicObject* deleted = layer->GetChild(20);

  auto* other = KvNewGraphic<TkvGraphicObject>();
  moved->SetOwner(other);
  moved->SetParent(other);
  auto* deletion = new TkvActionDeleteGraphic(history.get(), deleted);
  deletion->Execute();
  ASSERT_TRUE(history->Undo());
  EXPECT_EQ(deleted->GetParent(), layer);
  ASSERT_TRUE(history->Redo());
  EXPECT_EQ(deleted->GetParent(), nullptr);
  new TkvHistoryAddGraphic(history.get(), taken);
  ASSERT_TRUE(history->Undo());
  EXPECT_EQ(taken->GetOwner(), nullptr);

  const int lines = TfLine::Alive;
  TkvGraphicObject::Free(loaded);
  EXPECT_EQ(TfLine::Alive, lines - 598) << "the moved and the taken line live on";
  // the freed tree's memory is made again
  auto* churn = KvNewGraphic<TkvGraphicObject>();
  for (int i = 0; i < 1000; ++i) churn->CreateObjectByClass("tfLine", 2, true)->GetPoints()->AddXYZ(-1, -1, -1);
  EXPECT_EQ(moved->GetName(), "L1.5");
  EXPECT_EQ(moved->GetPoint(1)->GetPoint(), TPoint3(5, 1, 1));
  EXPECT_EQ(taken->GetName(), "L1.9");
  EXPECT_EQ(taken->GetPoint(0)->GetPoint(), TPoint3(1, 9, 0));
  moved->GetPoints()->AddXYZ(7, 7, 7);
  moved->GetPoints()->Delete(0);
  EXPECT_EQ(moved->GetPoint(1)->GetPoint(), TPoint3(7, 7, 7));
  TkvGraphicObject::Free(churn);

  // the record of the moved line, written from its new tree, is what a fresh line writes
  QBuffer movedOut;
  movedOut.open(QIODevice::ReadWrite);
  other->SaveToStream(&movedOut);
  auto* fresh = KvNewGraphic<TkvGraphicObject>();
  TkvGraphicObject* line = fresh->CreateObjectByClass("tfLine", 2, true);
  line->SetId(moved->GetId());
  line->SetName("L1.5");
  line->GetPoints()->AddXYZ(5, 1, 1);
  line->GetPoints()->AddXYZ(7, 7, 7);
  QBuffer freshOut;
  freshOut.open(QIODevice::ReadWrite);
  fresh->SaveToStream(&freshOut);
  EXPECT_EQ(movedOut.data().toHex(), freshOut.data().toHex());
  TkvGraphicObject::Free(fresh);

  history.reset();  // frees the line its undone addition took
  EXPECT_EQ(TfLine::Alive, lines - 599);
  TkvGraphicObject::Free(other);
}

// A line whose points are of a kind of its own.
class TfVertex : public TkvPoint {
public:
  using TkvPoint::TkvPoint;
};

class TfVertexLine : public TfLine {
public:
  QString GetClassKey() const override { return QStringLiteral("tfVertexLine"); }
  TkvPointClass GetPointClass() const override { return KvPointClass<TfVertex>(); }
};

// Loaded points are whole members of their collection, whichever kind their class makes:
// they keep their kind and place, points added later number after them, an edit of one
// reaches the object and renews the collection's bounds, a weak holder sees one go.
TEST_F(ObjectFile, LoadedPointsAreMembersOfTheirCollection) {
  static const bool once = [] {
    KvgClassFactory()->Register("tfVertexLine", 2, [] { return KvNewGraphic<TfVertexLine>(); });
    return true;
  }();
  (void)once;
  for (const char* key : {"tfLine", "tfVertexLine"}) {
    SCOPED_TRACE(key);
    const bool ownKind = QByteArray(key) == "tfVertexLine";
    TkvGraphicObject* line = Root->CreateObjectByClass(key, 2, true);
    for (int i = 0; i < 3; ++i) line->GetPoints()->AddXYZ(i, -i, 0.5);
    line->GetPoints()->GetItem(0)->GetValuePtr()->Z = -0.0;  // no setter stores it
    QBuffer out;
    TkvGraphicObject* loaded = Reloaded(out);
    TkvGraphicObject::Free(line);
    ASSERT_EQ(loaded->GetChildCount(), 1);
    TkvGraphicObject* object = loaded->GetChild(0);
    TkvPoints* points = object->GetPoints();
    ASSERT_EQ(points->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
      TkvPoint* point = points->GetItem(i);
      EXPECT_EQ(point->Collection(), points);
      EXPECT_EQ(point->Index(), i);
      EXPECT_EQ(point->GetPoint(), TPoint3(i, -i, i == 0 ? 0.0 : 0.5));
      EXPECT_EQ(dynamic_cast<TfVertex*>(point) != nullptr, ownKind);
    }
    EXPECT_TRUE(std::signbit(points->GetItem(0)->GetZ())) << "stored bit for bit";

    TkvPoint* added = points->AddXYZ(9, 9, 9);
    EXPECT_EQ(added->Index(), 3);
    std::set<int> ids;
    for (int i = 0; i < points->GetCount(); ++i) ids.insert(points->GetItem(i)->ID());
    EXPECT_EQ(ids.size(), 4u);

    TkvBounds bounds;
    ASSERT_TRUE(points->GetBounds(bounds));
    EXPECT_EQ(bounds.Max, TPoint3(9, 9, 9));
    object->ClearDirty(gdGeometry);
    points->GetItem(1)->SetX(20);
    EXPECT_TRUE(object->GetDirty() & gdGeometry);
    ASSERT_TRUE(points->GetBounds(bounds));
    EXPECT_EQ(bounds.Max.X, 20);

    TkvWeakRef<TkvPoint> first(points->GetItem(0));
    points->Delete(0);
    EXPECT_FALSE(first);
    EXPECT_EQ(points->GetItem(0)->Index(), 0);
    EXPECT_EQ(points->GetItem(0)->GetX(), 20);
    ASSERT_TRUE(points->GetBounds(bounds));
    EXPECT_EQ(bounds.Min, TPoint3(2, -2, 0.5));
    TkvGraphicObject::Free(loaded);
  }
}

// A reader whose objects are owned by a keeper outside the tree: a failed load takes
// them back from there too.
TEST_F(ObjectFile, FailedLoadTakesBackObjectsOwnedElsewhere) {
  class TKeptReader : public TkvGraphicObject {
  public:
    TkvGraphicObject* Keeper = KvNewGraphic<TkvGraphicObject>();
    ~TKeptReader() override { Free(Keeper); }
    TkvGraphicObject* CreateObject(const TkvCreateDesc& desc) override {
      TkvGraphicObject* object = TkvGraphicObject::CreateObject(desc);
      if (object) object->SetOwner(Keeper);
      return object;
    }
  };
  BuildTree(Root);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  out.seek(0);
  TfLine::FailReadOfId = 3;
  auto* reader = KvNewGraphic<TKeptReader>();
  EXPECT_NE(ErrorOf([&] { reader->LoadFromStream(&out); }), "<no error>");
  EXPECT_EQ(reader->GetChildCount(), 0);
  EXPECT_EQ(reader->Keeper->GetOwnedCount(), 0);
  EXPECT_EQ(TfLayer::Alive, 1);  // Root's own layer only
  TkvGraphicObject::Free(reader);
}

TEST_F(ObjectFile, DamagedRecordsFailCleanly) {
  struct Case {
    const char* Name;
    QByteArray Data;
    qint32 Count;
    QString Error;
  };
  Bytes unknown;
  unknown.U16(1).I32(0).I32(1).I32(-1).I32(4).I32(0).I32(0).Units("nope");
  Bytes forward;  // names a record not read yet
  forward.U16(1).I32(0).I32(1).I32(0).I32(7).I32(0).I32(0).Units("tfLayer");
  Bytes hugeKey;
  hugeKey.U16(1).I32(0).I32(1).I32(-1).I32(0x3FFFFFFF).I32(0).I32(0);
  Bytes negativeData;
  negativeData.U16(1).I32(0).I32(1).I32(-1).I32(0).I32(0).I32(-4);
  const Case cases[] = {
      {"unknown class", unknown.Data, 1, "Не удалось создать объект с классом 'nope' (Версия: 1)"},
      {"parent not yet read", forward.Data, 1, "Индекс 0 выходит за пределы границ."},
      {"huge class key", hugeKey.Data, 1, Err(KVG_ERR_READ)},
      {"negative data size", negativeData.Data, 1, Err(KVG_ERR_READ)},
      {"count beyond the records", ObjectTableData(), 4, Err(KVG_ERR_READ)},
  };
  for (const Case& c : cases) {
    QBuffer in;
    EXPECT_EQ(ErrorOf([&] { Root->LoadFromStream(Open(in, Container({{"objects", c.Data, c.Count}}, kCreated))); }),
              c.Error)
        << c.Name;
    EXPECT_EQ(Root->GetChildCount(), 0) << c.Name;
  }
}

TEST_F(ObjectFile, VertexBlockRules) {
  struct Case {
    const char* Name;
    QByteArray Block;
    QString Error;
    int Points = 0;
  };
  auto header = [](quint16 size, qint32 n, quint8 type, quint8 comps) {
    return Bytes().U16(size).I32(n).Le(type).Le(comps).U16(0xFFFF).Data;  // last two bytes ignored
  };
  const Case cases[] = {
      {"empty", header(10, 0, 6, 3), "<no error>"},
      {"header size", header(9, 0, 6, 3), Err(KVG_ERR_VERTEX_BLOCK_SIZE)},
      {"data type", header(10, 1, 5, 3), "Ошибочный тип данных (5)"},
      {"components", header(10, 1, 6, 2) + Bytes().F64(1).F64(2).Data, "Ошибочное количество компонент вершины (2)"},
      {"count beyond data", header(10, 2, 6, 3) + Bytes().F64(1).F64(2).F64(3).Data, Err(KVG_ERR_READ)},
      {"huge count", header(10, 0x7FFFFFFF, 6, 3), Err(KVG_ERR_READ)},
      {"cut header", header(10, 0, 6, 3).left(7), Err(KVG_ERR_READ)},
      {"NaN coordinate", header(10, 1, 6, 3) + Bytes().F64(0).F64(std::nan("")).F64(0).Data, Err(KVG_ERR_READ)},
      {"infinite coordinate", header(10, 1, 6, 3) + Bytes().F64(0).F64(0).F64(-HUGE_VAL).Data, Err(KVG_ERR_READ)},
      {"coordinate past the limit", header(10, 2, 6, 3) + Bytes().F64(0).F64(0).F64(0).F64(-1.0000001e150).F64(0).F64(0).Data,
       Err(KVG_ERR_READ)},
      {"coordinates at the limit", header(10, 2, 6, 3) + Bytes().F64(1e150).F64(-1e150).F64(-0.0).F64(0).F64(0).F64(0).Data,
       "<no error>", 2},
  };
  TkvObjectTable table(nullptr);
  for (const Case& c : cases) {
    TkvgObjectEntry* record = table.AddEntry(nullptr);
    record->Data->write(c.Block);
    record->Data->seek(0);
    TkvGraphicObject o;
    o.GetPoints()->AddXYZ(9, 9, 9);
    EXPECT_EQ(ErrorOf([&] { o.ReadPoints(record, o.GetPoints()); }), c.Error) << c.Name;
    EXPECT_EQ(o.GetPointCount(), c.Points) << c.Name;  // cleared first, nothing half-read kept
  }
  TkvgObjectEntry* record = table.AddEntry(nullptr);
  TkvGraphicObject o;
  o.WritePoints(record, o.GetPoints());
  EXPECT_EQ(record->Data->data().toHex(), "0a0000000000060300" "00");
}

// Font records: each face and style once, in the order met; case tells faces apart.
QByteArray FontRecord(const QString& face, bool bold, bool italic) {
  return Bytes().I32(0).I32(0).Le(quint8(bold)).Le(quint8(italic)).Le(quint8(0)).Le(quint8(0)).I32(0).Text(face).I32(-1).Data;
}

QByteArray TextRecord(qint32 id, qint32 fontIndex) {
  return Bytes().U16(1).I32(0).I32(id).I32(-1).I32(6).I32(0).I32(4).Units("tfText").I32(fontIndex).Data;
}

TEST_F(ObjectFile, FontsAreStoredOncePerFaceAndStyle) {
  struct Spec {
    const char* Face;
    TkvFontStyles Style;
  };
  const Spec texts[] = {{"Arial", 0}, {"Arial", 0}, {"Arial", fsBold}, {"arial", 0}, {"Arial", fsBold}};
  for (const Spec& t : texts) {
    auto* text = static_cast<TfText*>(Root->CreateObjectByClass("tfText", 1, true));
    text->Font.SetName(t.Face);
    text->Font.SetStyle(t.Style);
  }
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  const QByteArray objects = TextRecord(0, 0) + TextRecord(1, 0) + TextRecord(2, 1) + TextRecord(3, 2) + TextRecord(4, 1);
  const QByteArray fonts = FontRecord("Arial", false, false) + FontRecord("Arial", true, false) + FontRecord("arial", false, false);
  EXPECT_EQ(out.data().toHex(), Container({{"objects", objects, 5}, {"fonts", fonts, 3}}, kCreated).toHex());

  out.seek(0);
  auto* loaded = KvNewGraphic<TkvGraphicObject>();
  loaded->LoadFromStream(&out);
  ASSERT_EQ(loaded->GetChildCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const TkvFont& font = static_cast<TfText*>(loaded->GetChild(i))->Font;
    EXPECT_EQ(font.GetName(), texts[i].Face) << i;
    EXPECT_EQ(font.GetStyle(), texts[i].Style) << i;
  }
  TkvGraphicObject::Free(loaded);

  // An index outside the records leaves the font alone; a damaged record fails.
  TkvFontTable table;
  TkvFont font;
  font.SetName("Keep");
  table.IndexOfFont(&font);
  for (qint32 index : {-1, 1}) {
    TkvFont other;
    other.SetName("Mine");
    table.ApplyFont(index, &other);
    EXPECT_EQ(other.GetName(), "Mine") << index;
  }
  QByteArray broken = FontRecord("Arial", false, false);
  broken.chop(1);
  broken += QByteArray(1, '\x7f');
  QBuffer in;
  EXPECT_EQ(ErrorOf([&] { Root->LoadFromStream(Open(in, Container({{"objects", TextRecord(0, 0), 1}, {"fonts", broken, 1}}, kCreated))); }),
            Err(KVG_ERR_INVALID_FORMAT));
  QBuffer huge;
  EXPECT_EQ(ErrorOf([&] { Root->LoadFromStream(Open(huge, Container({{"fonts", FontRecord("A", 0, 0), 1000000}}, kCreated))); }),
            Err(KVG_ERR_READ));
}

// Files are written through a temporary file renamed into place; the writer's seek back
// to the header at close works there, and a failed save leaves the old file alone.
TEST_F(ObjectFile, SavedThroughATemporaryFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tree.kvg");
  BuildTree(Root);
  for (bool fail : {false, true}) {
    TfLine::FailWrite = fail;
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    try {
      Root->SaveToStream(&file);
      ASSERT_TRUE(file.commit());
    } catch (const Exception&) {
      file.cancelWriting();
    }
  }
  TfLine::FailWrite = false;
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  auto* loaded = KvNewGraphic<TkvGraphicObject>();
  loaded->LoadFromStream(&in);
  EXPECT_EQ(loaded->GetChild(0)->GetChild(0)->GetPointCount(), 2);
  TkvGraphicObject::Free(loaded);
}

// Into a memory buffer the object table goes straight where its block lies; into a file
// it is gathered first. Both write the same bytes, also after a prefix, with fonts
// written between the records and blocks after the objects'.
TEST_F(ObjectFile, MemoryAndFileGetTheSameBytes) {
  BuildTree(Root);
  for (int i = 0; i < 3; ++i) {
    auto* text = static_cast<TfText*>(Root->GetChild(0)->CreateObjectByClass("tfText", 1, true));
    text->Font.SetName(QStringLiteral("Face%1").arg(i % 2));
  }
  for (const QByteArray& prefix : {QByteArray(), QByteArray("prefix")}) {
    QBuffer memory;
    memory.open(QIODevice::ReadWrite);
    memory.write(prefix);
    Root->SaveToStream(&memory);
    QTemporaryDir dir;
    QFile file(dir.filePath("tree.kvg"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(prefix);
    Root->SaveToStream(&file);
    file.seek(0);
    EXPECT_EQ(memory.data().toHex(), file.readAll().toHex()) << prefix.constData();
    memory.seek(prefix.size());
    auto* loaded = KvNewGraphic<TkvGraphicObject>();
    loaded->LoadFromStream(&memory);
    ASSERT_EQ(loaded->GetChildCount(), 1);
    EXPECT_EQ(loaded->GetChild(0)->GetChildCount(), 5);
    EXPECT_EQ(static_cast<TfText*>(loaded->GetChild(0)->GetChild(4))->Font.GetName(), "Face0");
    TkvGraphicObject::Free(loaded);
  }
}

TEST_F(ObjectFile, AssignGraphicCopiesTheBaseContent) {
  TkvGraphicObject source;
  source.GetPosition()->SetXYZ(5, 6, 0);
  source.SetTag(7);
  source.SetName("src");
  TkvGraphicObject copy;
  copy.GetPoints()->AddXYZ(1, 1, 1);
  copy.GetRotation()->SetXYZ(0, 0, 45);
  copy.AssignGraphic(&source);
  EXPECT_EQ(copy.GetPointCount(), 0);
  EXPECT_TRUE(copy.GetTransformFlags() & gtPosition);
  EXPECT_FALSE(copy.HasRotation());
  EXPECT_EQ(copy.GetTag(), 7);
  EXPECT_EQ(copy.GetName(), "");
  EXPECT_EQ(copy.GetPosition()->GetPoint().Y, 6);
  EXPECT_TRUE(copy.HasClipboardOption(0) && copy.HasClipboardOption(1));
  EXPECT_FALSE(copy.HasClipboardOption(2));
}

}  // namespace kv_objectfile_test
