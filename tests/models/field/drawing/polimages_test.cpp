// Underlays of the drawing without a server: the row's fields (picture bytes only for a
// new or replaced picture), floors kept on both sides and written as a list text, where
// an underlay is drawn, and the vertices of their own each save collects.

#include "kv_polmap_testutil.h"
#include "models/field/drawing/kv_polimages.h"

#include "calc/kv_calcfile.h"
#include "calc/kv_calcstub.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace polimages_test {

// Checks underlays in memory and through a calculation file, using the drawing that the base
// fixture supplies as Map. AddImage and AddFloor fill that drawing, and the tests then look at the
// fields written, the links between floors and underlays, the drawing decision and the collected
// vertices. The last test sends the underlay table through TStepFile and an XML buffer into a
// second drawing, which has to rebuild the points and floor links by itself.
const QByteArray kPdf = QByteArrayLiteral("%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n");

// A calculation file whose data steps the test gives.
class TStepFile : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;
  // Must be set before the file is saved or loaded, as calling an empty std::function throws.
  // Writing and reading both call it, so the step has to know the direction itself.
  std::function<void(TkvCalcFile*)> Step;

protected:
  void WriteData() override { Step(this); }
  void ReadData() override { Step(this); }
};

class PolImages : public kvpoltest::PolDrawing {
protected:
  // Every underlay made here is 10 wide and 5 high, the figures the field and file tests expect
  // back.
  TkvPolImage* AddImage(const TPoint3& at = TPoint3(0, 0, 0)) {
    auto* image = static_cast<TkvPolImage*>(Map->GetImages()->AddItem());
    QBuffer source;
    source.setData(kPdf);
    source.open(QIODevice::ReadOnly);
    image->GetImage()->ImportFromStream(&source, true);
    image->SetImageSizeX(10);
    image->SetImageSizeY(5);
    image->GetPosition()->SetPoint(at);
    return image;
  }
  TkvPolLayer* AddFloor(double level) {
    auto* floor = static_cast<TkvPolLayer*>(Map->GetFloors()->AddItem());
    floor->SetLevel(level);
    return floor;
  }
};

TEST_F(PolImages, PictureBytesGoOnlyForANewOrReplacedPicture) {
  const struct {
    const char* What;
    bool New, Replaced, Bytes;
  } cases[] = {
      {"new", true, false, true},
      {"stored", false, false, false},
      {"stored, replaced", false, true, true},
  };
  for (const auto& c : cases) {
    TkvPolImage* image = AddImage();
    // Both flags are set outright, so the result does not depend on what adding the row and
    // importing its picture left in them.
    image->SetState(TkvDBItem::isNew, c.New);
    image->SetImageChanged(c.Replaced);
    TkvDBFields fields;
    image->WriteFields(&fields);
    // The list of names is the same in all three cases; only the values of bin and ext change with
    // the flags.
    EXPECT_EQ(fields.GetNamesText(),
              "id,id_position_vertex,id_rotation_vertex,name,height,width,always_draw,draw_layers,bin,ext")
        << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("always_draw"))->AsBool().Value(), false) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("draw_layers"))->AsString(), QString()) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("height"))->AsDouble(), 5.0) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("width"))->AsDouble(), 10.0) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("bin"))->AsBytes(), c.Bytes ? kPdf : QByteArray()) << c.What;
    // A null field also reads as empty bytes, so this check is what tells a picture left out from
    // one of zero length.
    EXPECT_EQ(fields.FieldByName(QStringLiteral("bin"))->IsNull(), !c.Bytes) << c.What;
    EXPECT_EQ(fields.FieldByName(QStringLiteral("ext"))->AsString(), c.Bytes ? "pdf" : "") << c.What;
  }
}

TEST_F(PolImages, FloorsAreKeptOnBothSidesAndWrittenAsAListText) {
  TkvPolLayer* ground = AddFloor(0);
  TkvPolLayer* upper = AddFloor(3);
  TkvPolImage* image = AddImage();
  image->AddFloor(upper);
  image->AddFloor(ground);
  // A repeated floor and a null one are both ignored, so the four calls leave two floors.
  image->AddFloor(upper);
  image->AddFloor(nullptr);
  ASSERT_EQ(image->GetFloors().size(), 2u);
  EXPECT_TRUE(upper->HasImage(image));
  EXPECT_TRUE(ground->HasImage(image));
  // The ids stand in the order of adding, upper before ground, and not by level.
  EXPECT_EQ(image->DrawLayersText(), "{\"" + upper->GetID() + "\",\"" + ground->GetID() + "\"}");

  image->RemoveFloor(upper);
  EXPECT_FALSE(upper->HasImage(image));
  EXPECT_FALSE(image->HasFloor(upper));
  EXPECT_TRUE(image->HasFloor(ground));
  image->RemoveFloor(ground);
  EXPECT_TRUE(image->GetFloors().empty());
  // With no floors left the text is empty, not a pair of empty braces.
  EXPECT_EQ(image->DrawLayersText(), QString());

  // a floor that goes leaves the underlay's list, an underlay that goes the floor's
  image->AddFloor(upper);
  // The floor is freed here, so a pointer left in the underlay's list would dangle; upper must not
  // be used after this line. The same holds for image after its own deletion below.
  Map->GetFloors()->DeleteItemEx(upper, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_TRUE(image->GetFloors().empty());
  image->AddFloor(ground);
  Map->GetImages()->DeleteItemEx(image, TkvTable::dmFree, true, TkvTable::cmNoAsk);
  EXPECT_TRUE(ground->GetImages().empty());
}

TEST_F(PolImages, DrawnAlwaysOnAListingFloorOrOnThePositionsFloor) {
  TkvPolLayer* ground = AddFloor(0);
  TkvPolLayer* upper = AddFloor(3);
  // A height of 0.5 lies between the levels 0 and 3, which puts the position on the ground floor.
  TkvPolImage* image = AddImage(TPoint3(0, 0, 0.5));
  // the graphic's own check, as a draw asks it
  struct TAsk : TkvPolImageGraphic {
    using TkvPolImageGraphic::DoCanDraw;
  };
  // The using-declaration makes the protected method reachable, yet the pointer keeps the base
  // class type. It can therefore be called on the underlay's real graphic, which is no TAsk.
  void (TkvPolImageGraphic::*canDraw)(TkvScene*, bool&) = &TAsk::DoCanDraw;
  auto drawn = [&] {
    // Starting from true means that a false answer can only come from the check itself.
    bool allow = true;
    (static_cast<TkvPolImageGraphic*>(image->GetImage())->*canDraw)(nullptr, allow);
    return allow;
  };
  const struct {
    const char* What;
    TkvPolLayer* Current;
    bool Always;
    // Null means that no floor is listed, because AddFloor ignores it.
    TkvPolLayer* Listed;
    bool Drawn;
  } cases[] = {
      {"on its position's floor", ground, false, nullptr, true},
      {"another floor", upper, false, nullptr, false},
      {"another floor, always", upper, true, nullptr, true},
      {"another floor that lists it", upper, false, upper, true},
      {"another floor, a third one listed", upper, false, ground, false},
  };
  // One underlay serves all the cases, so each round sets the current floor and the always flag
  // anew and drops both floors before listing one.
  for (const auto& c : cases) {
    Map->GetFloors()->SetCurrent(c.Current);
    image->SetAlwaysDraw(c.Always);
    for (TkvPolLayer* floor : {ground, upper}) image->RemoveFloor(floor);
    image->AddFloor(c.Listed);
    EXPECT_EQ(drawn(), c.Drawn) << c.What;
  }
}

TEST_F(PolImages, EachSaveGivesEveryUnderlayTwoVerticesOfItsOwn) {
  TkvPolImage* first = AddImage(TPoint3(1, 2, 0));
  TkvPolImage* second = AddImage(TPoint3(1, 2, 0));
  second->GetRotation()->SetPoint(TPoint3(0, 0, 0.5));
  TkvPolVertexTable* vertices = Map->GetVertexTable();
  vertices->AddVertex(TPoint3(1, 2, 0), true);
  Map->CollectImageLinks();
  // the same place twice, beside a vertex already there: never merged
  ASSERT_EQ(vertices->Count(), 5);
  for (TkvPolImage* image : {first, second}) {
    TkvPolDBVertex* position = VertexByID(image->GetPositionVertexID());
    TkvPolDBVertex* rotation = VertexByID(image->GetRotationVertexID());
    ASSERT_NE(position, nullptr);
    ASSERT_NE(rotation, nullptr);
    EXPECT_NE(position, rotation);
    EXPECT_EQ(position->GetPoint(), TPoint3(1, 2, 0));
    EXPECT_EQ(rotation->GetPoint(), image->GetRotation()->GetPoint());
  }
  EXPECT_NE(first->GetPositionVertexID(), second->GetPositionVertexID());
  const QString before = first->GetPositionVertexID();
  Map->CollectImageLinks();
  // Collecting again replaces the vertex ids, so an id remembered from before a save no longer
  // names the underlay's position.
  EXPECT_NE(first->GetPositionVertexID(), before);
}

TEST_F(PolImages, TheCalculationFileKeepsSixCoordinatesAndThePictureNoVertexIds) {
  TkvPolLayer* upper = AddFloor(3);
  TkvPolImage* image = AddImage(TPoint3(1, 2, 3.5));
  image->GetRotation()->SetPoint(TPoint3(0, 0, 0.75));
  image->SetAlwaysDraw(true);
  image->AddFloor(upper);
  Map->CollectImageLinks();
  // The ids have to be filled at this point; otherwise their absence from the XML below would
  // prove nothing.
  ASSERT_FALSE(image->GetPositionVertexID().isEmpty());

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("field.test"));
  std::unique_ptr<TkvCalculation, kvtest::TkvCalcStubFree> calc(new kvtest::TkvCalcStub());
  // Both runs share this buffer: the save fills it and the load reads the same text back.
  QBuffer xml;
  xml.open(QIODevice::ReadWrite);
  auto run = [&](bool save, TkvPolImageTable* table) {
    TStepFile file(calc.get());
    file.Step = [&](TkvCalcFile* f) {
      // The table works with the file only during the step. The pointer is reset afterwards
      // because file is local to run and is gone when it returns.
      table->CalcFile = f;
      // Saving leaves the position at the end of the buffer, so the load has to start again from
      // the beginning.
      xml.seek(0);
      if (save)
        table->SaveToXMLStream(&xml);
      else
        table->LoadFromXMLStream(&xml);
      table->CalcFile = nullptr;
    };
    if (save)
      file.SaveToFile(path);
    else
      file.LoadFromFile(path);
  };
  run(true, Map->GetImages());
  const QString text = QString::fromUtf8(xml.data());
  EXPECT_FALSE(text.contains(QStringLiteral("_vertex"))) << text.toStdString();
  qsizetype at = 0;
  for (const char* name : {"id", "name", "height", "width", "id_bin", "always_draw", "draw_layers", "file", "position_x",
                           "position_y", "position_z", "rotation_x", "rotation_y", "rotation_z"}) {
    // The name must be followed by > or /, so id does not match id_bin while an empty element
    // still counts. Each search starts at the previous hit, which checks the order of the elements
    // as well as their presence.
    const qsizetype next = text.indexOf(QRegularExpression(QStringLiteral("<%1[>/]").arg(QLatin1String(name))), at);
    EXPECT_GT(next, at) << name << " in " << text.toStdString();
    // A missing name gives -1; taking the larger value keeps the search position for the names
    // that follow.
    at = std::max(at, next);
  }

  // another drawing with the same floor and no vertices: the points come from the six numbers
  std::unique_ptr<TkvPolMap, kvpoltest::TFreeMap> other(KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test")));
  auto* floor = static_cast<TkvPolLayer*>(other->GetFloors()->AddItem());
  // The underlay's floor list holds ids, so the second drawing needs a floor with the same id
  // before the load.
  floor->SetID(upper->GetID());
  run(false, other->GetImages());
  ASSERT_EQ(other->GetImages()->GetCount(), 1);
  auto* back = static_cast<TkvPolImage*>(other->GetImages()->GetItem(0));
  EXPECT_EQ(back->GetID(), image->GetID());
  EXPECT_EQ(back->GetPosition()->GetPoint(), TPoint3(1, 2, 3.5));
  EXPECT_EQ(back->GetRotation()->GetPoint(), TPoint3(0, 0, 0.75));
  EXPECT_EQ(back->GetSizeX(), 10);
  EXPECT_TRUE(back->GetAlwaysDraw());
  ASSERT_EQ(back->GetFloors().size(), 1u);
  // Comparing pointers shows that the link leads to the second drawing's own floor, not to the
  // first drawing's floor with the same id.
  EXPECT_EQ(back->GetFloors()[0], floor);
  EXPECT_EQ(back->GetImage()->GetExt(), "pdf");
  QIODevice* data = back->GetImage()->GetDataStream();
  ASSERT_NE(data, nullptr);
  data->seek(0);
  EXPECT_EQ(data->readAll(), kPdf);
}

}  // namespace polimages_test
