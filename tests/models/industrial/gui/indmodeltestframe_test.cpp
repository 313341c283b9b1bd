// The developer's pool-fire check against the stand-in: the folders holding industrial-risk
// calculations, the demo site's complete-destruction rows computed, the loader's mends (a
// liquid's own density, the emissive power in kW/m², each substance with its own parameter
// set), and the frame the main menu's developer item opens.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "models/industrial/gui/kv_fr_indmodeltest.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "models/legacy/u_j_functions.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/workdir/kv_test_workdir.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_gridview.h"

namespace {

// The calculation's id as the demo data names it. It serves as a key into FDemoIds; the id
// actually stored in the database comes from Done().
const QString DemoDone = QStringLiteral("0151367f-a6dd-41e1-bec2-151ecd085b60");
// Ends with a dot, so that the queries can put it straight before a table name.
const QString Schema = QStringLiteral("sh_computing_industrial_accident.");

TEST(IndModelTestFiles, OnlyFoldersHoldingACalculationAtAnyDepth) {
  // server order; "orphan" names a parent that is not listed
  const std::vector<T_kv_ia_file_row> rows = {
      {"c1", "f2", "calc in sub", 7}, {"f1", "", "root", 0},      {"f2", "f1", "sub", 0},
      {"f3", "f1", "empty sub", 0},   {"c2", "gone", "orphan", 7}, {"f4", "", "empty root", 0},
      {"c3", "", "root calc", 7},     {"x1", "f2", "other kind", 7}};
  T_kv_ia_files files;
  // Each row gives its id, its parent's id, a name and a file type, with 7 for a calculation and 0
  // for a folder. A folder stays if a calculation lies anywhere below it: f1 holds none directly
  // but is kept for c1 and x1 inside f2.
  ia_files_select(rows, files);
  QStringList ids, parents;
  for (const _T_KV_IA_FILE_& e : files.items) {
    ids << e.id;
    parents << QString::number(e.parent);
  }
  // f3 and f4 drop out as empty folders, and the others keep the order in which they came, even
  // where a child precedes its parent.
  EXPECT_EQ(ids.join(','), QStringLiteral("c1,f1,f2,c2,c3,x1"));
  // Parents are positions in the filtered list, not in the input: c1 and x1 point to f2 at 2, and
  // f2 points to f1 at 1. Top rows get -1, and so does c2, whose parent is absent.
  EXPECT_EQ(parents.join(','), QStringLiteral("2,-1,1,-1,-1,2"));
  // own_index must match the position after filtering, since the parent numbers refer to the same
  // positions.
  for (int i = 0; i < files.count(); ++i) EXPECT_EQ(files.items[size_t(i)].own_index, i);
}

class IndModelTestFrame : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    set_decimal_separator(QLatin1Char('.'));
  }
  void TearDown() override {
    if (FConn) {
      // The frame goes first, while the connection still exists; the base TearDown comes last,
      // after the rows have been deleted.
      FTest.reset();
      // A filled map means that the demo data was requested; otherwise there is nothing of this
      // fixture's to delete.
      if (!FDemoIds.isEmpty())
        Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND i_id_file_type = 7").arg(FUser));
    }
    WorkDirTest::TearDown();
  }
  void LoadDemo() {
    // Builds the script for this user and folder and fills FDemoIds, which links the ids of the
    // demo data to those used in the database. An entry already in the map is kept. Done() and
    // ObjectId() depend on this call.
    const QString sql = kvindguitest::IndustrialDemoSql(FUser, FSub, FDemoIds);
    ASSERT_FALSE(sql.isEmpty());
    Sql(sql);
  }
  QString Done() const { return FDemoIds.value(DemoDone); }
  // An id missing from the map yields an empty string, not an error.
  QString ObjectId(const QString& demoId) const { return FDemoIds.value(demoId); }
  void MakeTest() {
    FTest = std::make_unique<TFr_kv_ia_ModelTest>();
    FTest->resize(1200, 600);
    FTest->show();
    // The tests click in the tree and ask for visibility, which needs a window that is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FTest.get()));
  }
  TkvGridView* Grid() const { return FTest->sg_liquid__F_pr__u_0__t_fire_0->TableControl(); }
  // The cells of the row of a situation code.
  QStringList RowOf(const QString& code, int nth = 0) const {
    TGridItems* items = Grid()->Items();
    // `nth--` is evaluated for matching rows only, thanks to the short-circuit. With nth = 1 the
    // first match compares 1 with 0 and is passed over, and the second compares 0 with 0 and is
    // returned. If too few rows match, the list is empty, so check the size before indexing.
    for (int i = 0; i < items->Count(); ++i)
      if (items->GetItem(i)->SubItems()->Get(1) == code && nth-- == 0) return items->GetItem(i)->SubItems()->ToStringList();
    return {};
  }
  int RowsOf(const QString& code) const {
    int n = 0;
    for (int i = 0; i < Grid()->Items()->Count(); ++i) n += Grid()->Items()->GetItem(i)->SubItems()->Get(1) == code;
    return n;
  }
  QHash<QString, QString> FDemoIds;
  std::unique_ptr<TFr_kv_ia_ModelTest> FTest;
};

TEST_F(IndModelTestFrame, ListsTheFoldersAndComputesTheDemoSite) {
  LoadDemo();
  const QString empty = AddRow(QStringLiteral("Пустая папка"), FRoot);
  MakeTest();
  EXPECT_TRUE(FTest->p_calc->isVisible());
  EXPECT_FALSE(FTest->sb_ok->isEnabled());

  // The upper-case id must find the same calculation, so the lookup may not depend on letter case.
  FTest->SelectCalculation(Done().toUpper());
  QStringList listed;
  for (const _T_KV_IA_FILE_& e : FTest->Files().items) listed << e.id;
  EXPECT_TRUE(listed.contains(FRoot) && listed.contains(FSub) && listed.contains(Done()));
  EXPECT_FALSE(listed.contains(empty)) << "a folder without calculations is not listed";
  ASSERT_EQ(FTest->tv->selectedItems().size(), 1);
  EXPECT_EQ(FTest->tv->selectedItems().front()->text(0), QStringLiteral("Нефтебаза на ул. Заводской"));
  // Selecting by id also opens the folder above, otherwise the selected row would be hidden in the
  // tree.
  EXPECT_TRUE(FTest->tv->selectedItems().front()->parent()->isExpanded());
  EXPECT_TRUE(FTest->sb_ok->isEnabled());
  EXPECT_TRUE(FTest->p_read->isVisible());

  // one row per complete destruction of a reservoir or container; the pipeline stays out
  EXPECT_EQ(Grid()->Items()->Count(), 3);
  EXPECT_EQ(Grid()->Columns()->Count(), 44);
  const QStringList gasoline = RowOf(QStringLiteral("Р1-1"));
  ASSERT_EQ(gasoline.size(), 44);
  EXPECT_EQ(gasoline[0], QStringLiteral("Резервуар РВС-1000"));
  EXPECT_EQ(gasoline[16], QStringLiteral("750"));
  // Column 11 holds this text for gasoline and a computed value for the liquefied gas checked
  // below.
  EXPECT_EQ(gasoline[11], QStringLiteral("Нет вычислений")) << "not a liquefied gas";
  EXPECT_FALSE(gasoline[26].isEmpty()) << "X computed";
  EXPECT_FALSE(gasoline[43].isEmpty()) << "safe radius computed";
  EXPECT_EQ(gasoline[18], QStringLiteral("0")) << "no banking: nothing held";
  EXPECT_EQ(gasoline[20], QStringLiteral("0"));
  const QStringList lpg = RowOf(QStringLiteral("Е1-1"));
  ASSERT_EQ(lpg.size(), 44);
  EXPECT_NE(lpg[11], QStringLiteral("Нет вычислений")) << "a liquefied gas shows its flashing";
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(FTest.get()), QStringLiteral("ind_modeltest_frame")));

  // a folder: nothing to show
  QTreeWidgetItem* folder = FTest->tv->selectedItems().front()->parent();
  // Scrolling first brings the row into the viewport; visualItemRect is given in viewport
  // coordinates, and the viewport is what receives the click.
  FTest->tv->scrollToItem(folder);
  QTest::mouseClick(FTest->tv->viewport(), Qt::LeftButton, {}, FTest->tv->visualItemRect(folder).center());
  EXPECT_FALSE(FTest->sb_ok->isEnabled());
  EXPECT_TRUE(FTest->p_calc->isVisible());

  // refresh keeps the selection
  FTest->SelectCalculation(Done());
  QTest::mouseClick(FTest->sb_select, Qt::LeftButton);
  // The selection is asked for anew after the refresh instead of reusing an item pointer from
  // before it.
  ASSERT_EQ(FTest->tv->selectedItems().size(), 1);
  EXPECT_EQ(FTest->tv->selectedItems().front()->text(0), QStringLiteral("Нефтебаза на ул. Заводской"));
  EXPECT_EQ(Grid()->Items()->Count(), 3);
}

TEST_F(IndModelTestFrame, LoaderTakesEachValueFromItsOwnPlace) {
  LoadDemo();
  const QString reservoir = ObjectId(QStringLiteral("a7840000-0000-4000-8000-000000000001"));
  const QString container = ObjectId(QStringLiteral("a7840000-0000-4000-8000-000000000003"));
  // a liquid with no liquid_density and a given emissive power of 40 kW/m²
  Sql(QStringLiteral("UPDATE %1tbl_combustible_instance_s SET liquid_density = NULL, density = 760, "
                     "calculate_heat_radiation_density = false, jet_radiation_density = 40, liquid_type = NULL "
                     "WHERE id_object = '%2'")
          .arg(Schema, reservoir));
  // a two-phase container: a second substance with its own parameter set
  const QString cs2 = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString eq2 = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // The new substance copies id_calc and id_object from the container's existing one and gets its
  // own id. The container must have a single row at this point, as each row selected would be
  // inserted under the same id. With liquid_density NULL, the density of 700 is the one expected
  // in the grid.
  Sql(QStringLiteral("INSERT INTO %1tbl_combustible_instance_s (id_calc, id, id_object, id_cs_type, name, molar_mass, "
                     "density, liquid_density, normal_boiling_point, heat_of_combustion, specific_heat, "
                     "vaporization_heat, calculate_specific_burnout_speed, calculate_heat_radiation_density, "
                     "is_oil_product, specific_burnout_speed) SELECT id_calc, '%2', id_object, 2, 'Конденсат', 90, "
                     "700, NULL, 380, 4.3e7, 2000, 3e5, true, true, true, NULL FROM %1tbl_combustible_instance_s "
                     "WHERE id_object = '%3'")
          .arg(Schema, cs2, container));
  // The second parameter set is made the same way from the first, with a mass of 5000 of its own.
  Sql(QStringLiteral("INSERT INTO %1tbl_equipment_s (id_calc, id, id_object, mass, has_banking, spill_coeff, "
                     "max_spill_area) SELECT id_calc, '%2', id_object, 5000, false, 20, NULL FROM %1tbl_equipment_s "
                     "WHERE id_object = '%3'")
          .arg(Schema, eq2, container));
  // The links are set last, once both rows they name exist; they make the pair the container's
  // second substance.
  Sql(QStringLiteral("UPDATE %1tbl_objects_s SET id_secondary_combustible = '%2', id_secondary_equipment = '%3' "
                     "WHERE id = '%4'")
          .arg(Schema, cs2, eq2, container));

  // The frame is created after all the changes, so what it loads already includes them.
  MakeTest();
  FTest->SelectCalculation(Done());
  const QStringList gasoline = RowOf(QStringLiteral("Р1-1"));
  ASSERT_EQ(gasoline.size(), 44);
  EXPECT_EQ(gasoline[16], QStringLiteral("760")) << "a liquid's density";
  EXPECT_EQ(gasoline[24], QStringLiteral("Задано пользователем"));
  // 40 kW/m² × 1000 = 40000 W/m².
  EXPECT_EQ(gasoline[25], QStringLiteral("40000")) << "kW/m² in, W/m² used";
  EXPECT_FALSE(gasoline[26].isEmpty());

  // two rows for the two-phase container, each substance with its own mass
  ASSERT_EQ(RowsOf(QStringLiteral("Е1-1")), 2);
  QStringList masses = {RowOf(QStringLiteral("Е1-1"), 0)[10], RowOf(QStringLiteral("Е1-1"), 1)[10]};
  // Sorted because the order of the two rows is not part of the check. The sort is by text, which
  // puts "20000" before "5000".
  masses.sort();
  EXPECT_EQ(masses, QStringList({QStringLiteral("20000"), QStringLiteral("5000")}));
  QStringList densities = {RowOf(QStringLiteral("Е1-1"), 0)[16], RowOf(QStringLiteral("Е1-1"), 1)[16]};
  densities.sort();
  EXPECT_EQ(densities, QStringList({QStringLiteral("510"), QStringLiteral("700")}));
}

// The developer item's key opens the frame on the demo calculation, not a placeholder.
TEST_F(IndModelTestFrame, DeveloperItemOpensTheDemoCalculation) {
  // The test needs the demo calculation under its fixed id, so any row already holding that id is
  // removed before the load.
  Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(DemoDone));
  // Must precede LoadDemo: mapping the id to itself makes the script use it unchanged, and the
  // frame looks for exactly this id.
  FDemoIds.insert(DemoDone, DemoDone);  // the fixed id stays
  LoadDemo();
  // Registers the module's frames; it has to run before Make, which could otherwise give no more
  // than a placeholder for this key.
  InstallKvIndustrialRiskUi();
  QWidget tab;
  tab.resize(1200, 600);
  QWidget* frame = TkvFrameFactory::Instance().Make(KvFrameKey::IaModelTest, &tab, QStringLiteral("Индустриальный риск"));
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(TkvFrameFactory::IsPlaceholder(frame));
  auto* test = qobject_cast<TFr_kv_ia_ModelTest*>(frame);
  ASSERT_NE(test, nullptr);
  EXPECT_EQ(test->Calculation().id, DemoDone);
  // No calculation is selected by the test itself, so the three rows show that the frame loaded
  // the demo calculation on its own.
  EXPECT_EQ(test->sg_liquid__F_pr__u_0__t_fire_0->TableControl()->Items()->Count(), 3);
}

}  // namespace
