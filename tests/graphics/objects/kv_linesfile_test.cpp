// Stored lines and polylines against records laid out by hand, byte for byte; round trips
// of every stored line class; the standard registration and the drawings it lets load.

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_standardobjects.h"
#include "graphics/objects/kv_textobjects.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"
#include "kv_textobjects_testutil.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>

namespace kv_linesfile_test {

using kvgfiletest::Bytes;
using kvgfiletest::Container;
using kvtest::ErrorOf;

// Stands both in the containers laid out by hand and in the clock set by the fixture. With a
// running clock no saved file could match byte for byte.
constexpr double kCreated = 46100.5;

// Writes the four bytes of the float's own bit pattern. Passing the float to Le as a number would
// need a conversion that loses the fraction; 0.35 would become 0.
Bytes& F32(Bytes& b, float v) {
  quint32 bits;
  std::memcpy(&bits, &v, 4);
  return b.Le(bits);
}

// Record header: version, reserved, id, parent index, key and name lengths, data size.
Bytes Record(const QString& key, qint32 id, qint32 parent, const QByteArray& data) {
  // The fixed part takes 26 bytes: one 16-bit field and six of 32 bits. The key length counts
  // characters, not bytes, and a parent of -1 puts the record at the top level.
  Bytes b;
  b.U16(1).I32(0).I32(id).I32(parent).I32(qint32(key.size())).I32(0).I32(qint32(data.size())).Units(key).Raw(data);
  return b;
}

// A "line" record: colour 0x004080FF, opacity 100/255, pen 2 px, weight 0.35 mm,
// thickness 1.5 (and `second` where the layout repeats it), print style -1.
QByteArray LineData(float second = 1.5f, quint8 colorMark = 1, quint8 stippleMark = 1) {
  // The parts add up to 84 bytes: 5 for the mark and colour, 20 for five floats, 7 for the
  // stipple, 4 for the print style and 48 for six doubles. The parameters let a test spoil one
  // field and leave the layout alone.
  Bytes b;
  b.Le(colorMark).I32(0x004080FF);
  F32(b, float(100 / 255.0));
  F32(b, 2.0f);
  F32(b, 0.35f);
  F32(b, 1.5f);
  F32(b, second);
  b.Le(stippleMark).U16(0xFFFF).I32(1);
  b.I32(-1);
  b.F64(1).F64(2).F64(3).F64(-4).F64(5.5).F64(0);
  return b.Data;
}

// A "pline" record: closed, colour 0x00336699, opacity 1, weight 0.5, width 0.25, print
// style 0, stipple, caps 1 and 0, reserved, three vertices.
QByteArray PlineData() {
  // Two tests rely on offsets here: the colour mark is byte 1, after the closed flag, and the
  // stipple mark is byte 22, after 2 bytes of flags, the 4-byte colour, three floats and the print
  // style. A field added before them moves both.
  Bytes b;
  b.Le(quint8(1)).Le(quint8(1)).I32(0x00336699);
  F32(b, 1.0f);
  F32(b, 0.5f);
  F32(b, 0.25f);
  b.I32(0);
  b.Le(quint8(1)).U16(0xFFFF).I32(1);
  b.I32(1).I32(0).I32(0);
  b.U16(10).I32(3).Le(quint8(6)).Le(quint8(3)).U16(0);
  for (double v : {0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 10.0, 10.0, 1.0}) b.F64(v);
  return b.Data;
}

class LinesFile : public ::testing::Test {
protected:
  void SetUp() override {
    // Loading makes objects from their keys, so the classes have to be registered before any Load.
    // This runs before each test of the fixture, so registering again must do no harm.
    KvgRegisterStandardObjects();
    TkvFileTable::SetClock([] { return kCreated; });
    Root = KvNewGraphic<TkvGraphicObject>();
  }
  void TearDown() override {
    TkvGraphicObject::Free(Root);
    // The clock is static and outlives the fixture; the empty function takes the fixed time away
    // from later tests.
    TkvFileTable::SetClock({});
  }
  // Loads into Root without clearing it, so a test that loads twice calls Clear in between to find
  // its object at index 0 again.
  void Load(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    Root->LoadFromStream(&in);
  }
  QByteArray Save(TkvGraphicObject* root) {
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    root->SaveToStream(&out);
    return out.data();
  }
  TkvGraphicObject* Root = nullptr;
};

TEST_F(LinesFile, LineRecordOfEightyFourBytesReadsAndIsWrittenTheSame) {
  ASSERT_EQ(LineData().size(), 84);
  const QByteArray file = Container({{"objects", Record("line", 1, -1, LineData()).Data, 1}}, kCreated);
  Load(file);
  ASSERT_EQ(Root->GetChildCount(), 1);
  auto* line = dynamic_cast<TkvLine*>(Root->GetChild(0));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetColor(), 0x004080FFu);
  // The opacity is stored as a float, 100 / 255, and has to come back as exactly 100, not 99 from
  // cutting off the fraction.
  EXPECT_EQ(line->GetPen()->GetAlpha(), 100);
  EXPECT_EQ(line->GetPen()->GetWidth(), 2.0);
  EXPECT_EQ(line->GetLineWeight(), 0.35f);
  EXPECT_EQ(line->GetThickness(), 1.5f);
  EXPECT_EQ(line->GetPrintStyle(), -1);
  EXPECT_EQ(line->GetPoint(0)->GetPoint(), TPoint3(1, 2, 3));
  EXPECT_EQ(line->GetPoint(1)->GetPoint(), TPoint3(-4, 5.5, 0));
  // Compared as hex, so a failure prints readable bytes. The saved file must repeat the container
  // as well as the record.
  EXPECT_EQ(Save(Root).toHex(), file.toHex());

  // the repeated thickness is read and skipped
  Root->Clear();
  // The first field holds 1.5 and the repeated one 9. Reading the wrong one would show, which
  // equal values would hide.
  Load(Container({{"objects", Record("line", 1, -1, LineData(9.0f)).Data, 1}}, kCreated));
  EXPECT_EQ(static_cast<TkvLine*>(Root->GetChild(0))->GetThickness(), 1.5f);
}

TEST_F(LinesFile, PlineRecordReadsAndIsWrittenWithSolidStippleAndReservedZero) {
  const QByteArray file = Container({{"objects", Record("pline", 1, -1, PlineData()).Data, 1}}, kCreated);
  Load(file);
  ASSERT_EQ(Root->GetChildCount(), 1);
  auto* pline = dynamic_cast<TkvPolyLineEx*>(Root->GetChild(0));
  ASSERT_NE(pline, nullptr);
  EXPECT_TRUE(pline->HasOption(goClosed));
  EXPECT_EQ(pline->GetColor(), 0x00336699u);
  EXPECT_EQ(pline->GetLineWeight(), 0.5f);
  EXPECT_EQ(pline->GetWidth(), 0.25f);
  EXPECT_EQ(pline->GetStartCap(), 1);
  EXPECT_EQ(pline->GetEndCap(), 0);
  // a band takes the line's colour
  ASSERT_NE(pline->GetBrush(), nullptr);
  EXPECT_EQ(pline->GetBrush()->GetColor(), 0x00336699u);
  ASSERT_EQ(pline->GetPointCount(), 3);
  EXPECT_EQ(pline->GetPoint(2)->GetPoint(), TPoint3(10, 10, 1));
  EXPECT_EQ(Save(Root).toHex(), file.toHex());

  // whatever was set, the stipple is solid and the reserved field 0
  Root->Clear();
  auto* made = KvNewGraphic<TkvPolyLineEx>(Root);
  made->SetParent(Root);
  // The object's id and the root's last child id are set to what the hand-made file has. The id is
  // part of the record header, so another one would break the comparison.
  made->SetId(1);
  Root->SetLastChildId(1);
  made->GetPoints()->AddXYZ(0, 0, 0);
  made->GetPoints()->AddXYZ(10, 0, 0);
  made->GetPoints()->AddXYZ(10, 10, 1);
  made->SetOption(goClosed, true);
  made->SetColor(0x00336699);
  made->SetLineWeight(0.5f);
  made->SetWidth(0.25f);
  // The end cap and the print style are left alone, since the record has 0 for both and a new
  // object must write the same.
  made->SetStartCap(1);
  EXPECT_EQ(Save(Root).toHex(), file.toHex());
}

TEST_F(LinesFile, WrongMarksFailWithTheFormatErrors) {
  struct TCase {
    const char* Key;
    QByteArray Data;
    QString Message;
  };
  QByteArray badPline = PlineData();
  // The marks are spoiled in place, so the lengths stay right and the mark itself is what the
  // reader stumbles over.
  badPline[1] = 2;  // colour mark
  QByteArray badPlineStipple = PlineData();
  badPlineStipple[22] = 0;  // stipple mark
  const TCase cases[] = {
      {"line", LineData(1.5f, 3, 1), Format(QString::fromUtf8(KVG_ERR_UNKNOWN_COLOR_FORMAT), {3})},
      {"line", LineData(1.5f, 1, 7), Format(QString::fromUtf8(KVG_ERR_UNKNOWN_STIPPLE_FORMAT), {7})},
      {"pline", badPline, Format(QString::fromUtf8(KVG_ERR_UNKNOWN_COLOR_FORMAT), {2})},
      {"pline", badPlineStipple, Format(QString::fromUtf8(KVG_ERR_UNKNOWN_STIPPLE_FORMAT), {0})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    const QString error = ErrorOf([&] { Load(Container({{"objects", Record(c.Key, 1, -1, c.Data).Data, 1}}, kCreated)); });
    // Looks for the format message within the whole text, because the loader may put its own words
    // around it. The half-read object must not stay behind under Root.
    EXPECT_TRUE(error.contains(c.Message)) << error.toStdString();
    EXPECT_EQ(Root->GetChildCount(), 0);
  }
  // a record without any data is a read error, not a crash
  for (const char* key : {"line", "pline", "layer"}) {
    SCOPED_TRACE(key);
    // The header announces zero bytes of data, so the first field already has nothing to read.
    // Some message is expected, whatever its words, and again no child.
    const QString error = ErrorOf([&] { Load(Container({{"objects", Record(key, 1, -1, {}).Data, 1}}, kCreated)); });
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Root->GetChildCount(), 0);
  }
}

TEST_F(LinesFile, EveryStoredLineClassRoundTrips) {
  auto* line = KvNewGraphic<TkvLine>(Root);
  line->SetParent(Root);
  line->GetPoint(0)->SetPoint(TPoint3(-1.25, 7, 3));
  // A large and a non-terminating binary value: coordinates are doubles, so 1e6 and -0.1 must
  // return exactly. The weights and thicknesses are floats and are compared as such.
  line->GetPoint(1)->SetPoint(TPoint3(1e6, -0.1, 2));
  line->SetColor(0x00ABCDEF);
  line->NeedPen()->SetAlpha(37);
  line->NeedPen()->SetWidth(3);
  line->SetLineWeight(0.18f);
  line->SetThickness(0.7f);
  line->SetPrintStyle(-1);
  auto* pline = KvNewGraphic<TkvPolyLineEx>(Root);
  pline->SetParent(Root);
  for (int i = 0; i < 5; ++i) pline->GetPoints()->AddXYZ(i * 1.5, i * i, -i);
  pline->SetColor(0x00102030);
  pline->NeedPen()->SetAlpha(200);
  pline->SetLineWeight(0.25f);
  pline->SetWidth(1.75f);
  pline->SetPrintStyle(-1);
  pline->SetEndCap(1);
  const QByteArray first = Save(Root);

  // A second root, so nothing of the first can stand in for what was read. Saving it must give the
  // first file again, which covers the fields not checked one by one.
  auto* again = KvNewGraphic<TkvGraphicObject>();
  QBuffer in;
  in.setData(first);
  in.open(QIODevice::ReadOnly);
  again->LoadFromStream(&in);
  ASSERT_EQ(again->GetChildCount(), 2);
  auto* line2 = dynamic_cast<TkvLine*>(again->GetChild(0));
  auto* pline2 = dynamic_cast<TkvPolyLineEx*>(again->GetChild(1));
  ASSERT_TRUE(line2 && pline2);
  EXPECT_EQ(line2->GetPen()->GetAlpha(), 37);
  EXPECT_EQ(line2->GetPoint(1)->GetPoint(), TPoint3(1e6, -0.1, 2));
  EXPECT_EQ(line2->GetThickness(), 0.7f);
  EXPECT_EQ(pline2->GetPen()->GetAlpha(), 200);
  EXPECT_EQ(pline2->GetEndCap(), 1);
  EXPECT_EQ(pline2->GetPointCount(), 5);
  EXPECT_FALSE(pline2->HasOption(goClosed));
  EXPECT_EQ(Save(again).toHex(), first.toHex());
  TkvGraphicObject::Free(again);
}

// The custom line keeps its own layout (a double pen width) for classes that keep it.
TEST_F(LinesFile, CustomLineRecordLayout) {
  class TKeyedLine : public TkvCustomLine {
  public:
    // Saving writes this key into the record, and it has to be the one registered below, or the
    // object could not be made again on loading.
    QString GetClassKey() const override { return QStringLiteral("testCustomLine"); }
  };
  KvgClassFactory()->Register("testCustomLine", 0, [] { return KvNewGraphic<TKeyedLine>(); });
  Bytes data;
  // This layout comes to 76 bytes. The pen width takes 8 bytes here, where a line record has a
  // 4-byte float, so the two readers cannot be exchanged.
  data.I32(0).Le(quint8(1)).I32(0x0000FF);
  F32(data, float(127 / 255.0));
  data.F64(2.5);
  data.Le(quint8(1)).U16(0xFFFF).I32(1);
  data.F64(0).F64(1).F64(2).F64(3).F64(4).F64(5);
  const QByteArray file = Container({{"objects", Record("testCustomLine", 1, -1, data.Data).Data, 1}}, kCreated);
  Load(file);
  ASSERT_EQ(Root->GetChildCount(), 1);
  auto* line = static_cast<TkvCustomLine*>(Root->GetChild(0));
  EXPECT_EQ(line->GetPen()->GetWidth(), 2.5);
  EXPECT_EQ(line->GetPen()->GetAlpha(), 127);
  EXPECT_EQ(line->GetPoint(1)->GetPoint(), TPoint3(3, 4, 5));
  EXPECT_EQ(Save(Root).toHex(), file.toHex());
}

TEST_F(LinesFile, StandardRegistrationMakesEveryKeyAndRefusesUnknownOnes) {
  struct TCase {
    const char* Key;
    const char* ClassName;
  };
  // The last case has its key in capitals: the factory ignores case, while the object reports its
  // own spelling. That is why the keys are compared in lower case.
  const TCase cases[] = {{"layer", "TkvLayer"}, {"block", "TkvGraphicBlock"}, {"line", "TkvLine"},
                         {"pline", "TkvPolyLineEx"}, {"text", "TkvText"}, {"mtext", "TkvMultiLineText"},
                         {"LINE", "TkvLine"}};
  for (const TCase& c : cases) {
    // A known key is served for versions 0, 1 and 7 alike. The objects come without an owner, so
    // the loop frees them itself.
    for (qint32 version : {0, 1, 7}) {
      TkvGraphicObject* made = KvgClassFactory()->Create({QString::fromUtf8(c.Key), version}, version);
      ASSERT_NE(made, nullptr) << c.Key << " " << version;
      EXPECT_EQ(made->ClassName(), QString::fromUtf8(c.ClassName));
      EXPECT_EQ(made->GetClassKey().toLower(), QString::fromUtf8(c.Key).toLower());
      EXPECT_EQ(made->GetOwner(), nullptr);
      TkvGraphicObject::Free(made);
    }
  }
  // Asked directly, the factory answers an unknown key with null and raises nothing. The loader
  // turns that into an error that names the key and the version 1 from the record header.
  EXPECT_EQ(KvgClassFactory()->Create({QStringLiteral("nosuchkey"), 1}, 1), nullptr);
  const QString error = ErrorOf([&] { Load(Container({{"objects", Record("nosuchkey", 1, -1, {}).Data, 1}}, kCreated)); });
  EXPECT_TRUE(error.contains(Format(QString::fromUtf8(KVG_ERR_CREATE_BY_CLASS_VERSION), {QStringLiteral("nosuchkey"), 1})))
      << error.toStdString();
}

// The start-up's hook registers the standard classes: a drawing of every standard key,
// written and read again, comes back as the same classes.
TEST_F(LinesFile, DrawingOfEveryStandardKeyLoadsAfterTheStartUpRegistration) {
  kvtexttest::EnsureFonts();
  // The hook is shared by the whole process, so its old value is put back as soon as the
  // registration has run.
  const auto saved = KvGraphicsHooks().StandardObjects;
  KvGraphicsHooks().StandardObjects = KvgRegisterStandardObjects;
  RegisterStandardObjects();
  KvGraphicsHooks().StandardObjects = saved;
  TkvGraphicObject* layer = Root->CreateObjectByClass("layer", 1, true);
  const QStringList keys = {"line", "pline", "text", "mtext", "block"};
  for (const QString& key : keys) layer->CreateObjectByClass(key, 1, true);
  // The block is the fifth key, index 4. A line inside it adds a third level, so the parent
  // indices in the file are tested on more than one depth.
  layer->GetChild(4)->CreateObjectByClass("line", 1, true);
  const QByteArray file = Save(Root);
  Root->Clear();
  Load(file);
  ASSERT_EQ(Root->GetChildCount(), 1);
  TkvGraphicObject* loaded = Root->GetChild(0);
  EXPECT_EQ(loaded->ClassName(), "TkvLayer");
  QStringList classes;
  for (int i = 0; i < loaded->GetChildCount(); ++i) classes << loaded->GetChild(i)->ClassName();
  // The children must come back in the order they were made, since the list is compared by
  // position.
  EXPECT_EQ(classes, (QStringList{"TkvLine", "TkvPolyLineEx", "TkvText", "TkvMultiLineText", "TkvGraphicBlock"}));
  ASSERT_EQ(loaded->GetChild(4)->GetChildCount(), 1);
  EXPECT_EQ(loaded->GetChild(4)->GetChild(0)->ClassName(), "TkvLine");
  EXPECT_EQ(Save(Root).toHex(), file.toHex());
}

// After the start-up's registration a drawing inserts a stored drawing of lines as a block:
// the drawing asks the factory for "block", the records for "line" and "pline".
TEST_F(LinesFile, StoredLinesComeInAsABlock) {
  // Two records one after the other in one table, with the ids 1 and 2 and the count 2. Both have
  // the parent -1, and loading as a block hangs them under the new block instead.
  const QByteArray file = Container(
      {{"objects", Record("line", 1, -1, LineData()).Raw(Record("pline", 2, -1, PlineData()).Data).Data, 2}}, kCreated);
  auto* map = KvNewGraphic<TkvMap>();
  map->AddLayer(QStringLiteral("work"), {}, true, true);
  QBuffer in;
  in.setData(file);
  in.open(QIODevice::ReadOnly);
  TkvGraphicObject* block = map->LoadBlockFromStream(&in);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetClassKey(), "block");
  ASSERT_EQ(block->GetChildCount(), 2);
  EXPECT_EQ(block->GetChild(0)->ClassName(), "TkvLine");
  EXPECT_EQ(block->GetChild(1)->ClassName(), "TkvPolyLineEx");
  EXPECT_EQ(block->GetChild(1)->GetPointCount(), 3);
  TkvGraphicObject::Free(map);
}

}  // namespace kv_linesfile_test
