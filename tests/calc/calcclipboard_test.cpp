// The calculation clipboard and the saved versions of a calculation.

#include "calc/kv_calcclipboard.h"

#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcsnapshot.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "kv_calcstub.h"

namespace kv_calcclipboard_test {

using kvtest::TkvCalcStub;

// The expected answer of each accessor of the clipboard. The pointer is only compared. An empty
// clipboard has the file type -1 and is not cut.
struct ClipState {
  TkvCalculation* Calculation;
  QString CalcId, CalcName, SnapshotId;
  int FileType;
  bool IsCut, IsEmpty;
};

// Compares the whole state at once, so a value left over from the previous content is noticed as
// well.
void ExpectState(const TkvCalcClipBoard& clip, const ClipState& s) {
  EXPECT_EQ(clip.Calculation(), s.Calculation);
  EXPECT_EQ(clip.CalcId(), s.CalcId);
  EXPECT_EQ(clip.CalcName(), s.CalcName);
  EXPECT_EQ(clip.SnapshotId(), s.SnapshotId);
  EXPECT_EQ(clip.FileType(), s.FileType);
  EXPECT_EQ(clip.IsCut(), s.IsCut);
  EXPECT_EQ(clip.IsEmpty(), s.IsEmpty);
}

class CalcClipBoardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The clipboard takes the id and the name from the calculation, so both are set to values a
    // test can recognise.
    FCalc.SetID(QStringLiteral("c1"));
    FCalc.SetName(QStringLiteral("Расчёт 1"));
  }
  TkvCalcStub FCalc;
  TkvCalcClipBoard FClip;
};

// Every operation replaces the previous content, except a cut of nothing.
TEST_F(CalcClipBoardTest, EachOperationReplacesTheContent) {
  // A cut and a copy of the same calculation differ in IsCut alone. A saved version has no
  // calculation behind it, only its ids, name and file type.
  const ClipState empty{nullptr, {}, {}, {}, -1, false, true};
  const ClipState copied{&FCalc, "c1", "Расчёт 1", {}, TkvCalcStub::FileTypeCode, false, false};
  const ClipState cut{&FCalc, "c1", "Расчёт 1", {}, TkvCalcStub::FileTypeCode, true, false};
  const ClipState version{nullptr, "c2", "Версия", "v1", 3, false, false};
  // The steps share one clipboard and their order matters: each starts from what the one before
  // left. The cut of nothing must find a cut to keep, and the copy of nothing follows a cut that
  // it has to clear.
  struct Step {
    const char* what;
    std::function<void(TkvCalcClipBoard&)> run;
    ClipState after;
  } steps[] = {
      {"cut", [&](TkvCalcClipBoard& c) { c.Cut(&FCalc); }, cut},
      {"cut of nothing keeps the cut", [](TkvCalcClipBoard& c) { c.Cut(nullptr); }, cut},
      {"copy of a version", [](TkvCalcClipBoard& c) { c.CopyFile("c2", "Версия", "v1", 3); }, version},
      {"copy", [&](TkvCalcClipBoard& c) { c.Copy(&FCalc); }, copied},
      {"copy of an empty id empties", [](TkvCalcClipBoard& c) { c.CopyFile({}, "x", "v", 5); }, empty},
      {"cut again", [&](TkvCalcClipBoard& c) { c.Cut(&FCalc); }, cut},
      {"copy of nothing empties", [](TkvCalcClipBoard& c) { c.Copy(nullptr); }, empty},
      {"server file", [](TkvCalcClipBoard& c) { c.CopyFile("c3", "Файл", {}, 8); },
       ClipState{nullptr, "c3", "Файл", {}, 8, false, false}},
      {"clear", [](TkvCalcClipBoard& c) { c.Clear(); }, empty},
  };
  // A new clipboard is empty before the first step.
  ExpectState(FClip, empty);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run(FClip);
    ExpectState(FClip, step.after);
  }
}

// Whoever frees the copied calculation, the clipboard never keeps a freed one.
TEST_F(CalcClipBoardTest, FreeingTheCopiedCalculationEmptiesTheClipboard) {
  {
    auto* alone = new TkvCalcStub;  // outside any collection
    FClip.Cut(alone);
    // Freeing must clear the cut mark too, or the next content could pass for a cut.
    TkvCalculation::Free(alone);
    EXPECT_TRUE(FClip.IsEmpty());
    EXPECT_FALSE(FClip.IsCut());
  }
  {
    TkvCalcCollection collection;
    auto* inCollection = new TkvCalcStub(&collection);
    auto* other = new TkvCalcStub(&collection);
    // This part goes through the program-wide clipboard, the one above through a clipboard of the
    // test's own; both must learn of the free.
    KvCalcClipBoard()->Copy(inCollection);
    TkvCalculation::Free(other);  // another calculation leaves the content alone
    EXPECT_EQ(KvCalcClipBoard()->Calculation(), inCollection);
    TkvCalculation::Free(inCollection);
    EXPECT_TRUE(KvCalcClipBoard()->IsEmpty());
  }
  // A later free of a calculation that was copied before does not touch newer content.
  auto* earlier = new TkvCalcStub;
  // The second copy replaces the calculation, so its end must no longer reach the clipboard, which
  // now holds "c9".
  FClip.Copy(earlier);
  FClip.CopyFile(QStringLiteral("c9"), QStringLiteral("Новый"), QString(), 1);
  TkvCalculation::Free(earlier);
  EXPECT_EQ(FClip.CalcId(), QStringLiteral("c9"));
}

// KvCalcClipBoard makes the object when there is none, while KvCalcClipBoardIfAny only reports it.
// After the delete the second must give null and not the old address.
TEST(CalcClipBoardGlobal, IsMadeOnceAndForgottenWhenFreed) {
  TkvCalcClipBoard* clip = KvCalcClipBoard();
  EXPECT_EQ(KvCalcClipBoard(), clip);
  EXPECT_EQ(KvCalcClipBoardIfAny(), clip);
  delete clip;
  EXPECT_EQ(KvCalcClipBoardIfAny(), nullptr);
  EXPECT_NE(KvCalcClipBoard(), nullptr);  // made anew
}

// ---- saved versions -----------------------------------------------------------------------------

class RowStub : public TkvDataSet {
public:
  QMap<QString, QString> Values;
  void FetchRecord() override {}
  // A column missing from the map reads as an empty text.
  QString GetString(const QString& name) override { return Values.value(name); }
};

TEST(CalcSnapshot, ReadsARowAndCutsTheDateBeforeItsFraction) {
  // The date is cut at its first ".". In the first case that leaves the 19 characters up to the
  // seconds; a text without a "." stays whole and an empty one stays empty.
  struct Case {
    QString operDate, shown;
  } cases[] = {
      {"2024-03-01 10:11:12.345678", "2024-03-01 10:11:12"},
      {"2024-03-01 10:11:12", "2024-03-01 10:11:12"},
      {"01.03.2024 10:11", "01"},  // the first "." whatever it separates
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operDate.toStdString());
    RowStub row;
    row.Values = {{"tid", "v-1"}, {"name", "Перед пуском"}, {"description", "д"}, {"oper_date", c.operDate}};
    TkvCalcDataSnapShot version;
    version.ReadFields(&row);
    EXPECT_EQ(version.GetID(), QStringLiteral("v-1"));
    EXPECT_EQ(version.Name, QStringLiteral("Перед пуском"));
    EXPECT_EQ(version.GetDisplayName(), QStringLiteral("Перед пуском"));
    EXPECT_EQ(version.Description, QStringLiteral("д"));
    EXPECT_EQ(version.Date, c.shown);
  }
}

TEST(CalcSnapshot, TableBelongsToItsCalculation) {
  // Declared before the calculation, so it is still there when the calculation and its table are
  // destroyed.
  TkvConnection connection;
  TkvCalcStub calc;
  // Set before the table is made, which is then expected to have the same connection.
  calc.SetConnection(&connection);
  calc.CreateSnapshotTable();
  TkvCalcDataSnapShotTable* table = calc.Snapshots();
  ASSERT_NE(table, nullptr);
  calc.CreateSnapshotTable();
  EXPECT_EQ(calc.Snapshots(), table);  // made once
  // As a QObject child the table is deleted with the calculation, so the test does not free it.
  EXPECT_EQ(table->parent(), &calc);
  EXPECT_EQ(table->Connection(), &connection);

  auto* version = static_cast<TkvCalcDataSnapShot*>(table->Items()->AddItem());
  // Called by hand after AddItem, for this item and for the one in the other table below, so that
  // both are looked up under the same conditions.
  version->AfterConstruction();
  EXPECT_EQ(TkvCalcDataSnapShot::GetSnapshotCalculation(version), &calc);

  // Null is the answer for a version in no table, for no version at all, and for one whose table
  // belongs to no calculation.
  TkvCalcDataSnapShot loose;
  EXPECT_EQ(TkvCalcDataSnapShot::GetSnapshotCalculation(&loose), nullptr);
  EXPECT_EQ(TkvCalcDataSnapShot::GetSnapshotCalculation(nullptr), nullptr);
  TkvTableTyped<TkvCalcDataSnapShot> otherTable;
  auto* elsewhere = static_cast<TkvCalcDataSnapShot*>(otherTable.Items()->AddItem());
  elsewhere->AfterConstruction();
  EXPECT_EQ(TkvCalcDataSnapShot::GetSnapshotCalculation(elsewhere), nullptr);
}

}  // namespace kv_calcclipboard_test
