// The FDS fire load in the editor of a calculation in edit mode: while "По умолчанию" is
// checked the material follows the catalogue entry's own; the box cannot be unchecked while
// that material is chosen; a material picked by hand unchecks it; the material's values
// stand beside their edits as defaults and reach the load on saving.

#include "kv_fdseditor_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>

#include "calc/kv_cat_combustiblesubstances.h"
#include "models/field/ui/kv_fr_fdsmodelparams.h"
#include "models/field/ui/kv_fr_polmodelparams.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"

namespace fdsload_test {

using namespace kvfdseditortest;

class FdsLoad : public FdsEditorTest {
protected:
  void SetUp() override {
    FdsEditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FTag = FUser.left(8);
    Wood = NewId();
    Pvc = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing_fds.tbl_base_mat_cs_c (id, name, a, mf) VALUES "
                       "('%1', 'Сосна %3', 0.85, 162.1), ('%2', 'ПВХ %3', 1.05, 62.5)")
            .arg(Wood, Pvc, FTag));
    Furniture = NewId();
    Cable = NewId();
    Petrol = NewId();
    Sql(QStringLiteral(
            "INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, psi_ud, dm, l_o2, l_co, "
            "l_co2, l_hcl, id_base_mat_cs, t_st, description, id_user_owner) VALUES "
            "('%1', 'Мебель %4', 13800000, 0.0108, 0.0145, 270, 1.03, 0.0022, 0.203, 0.014, '%5', 0, '', '%7'), "
            "('%2', 'Кабели %4', 25000000, 0.0071, 0.0244, 635, 2.19, 0.1295, 0.398, 0.0109, '%6', 0, '', '%7'), "
            "('%3', 'Бензин %4', 43600000, -1, 0.059, 256, 3.35, 0.0311, 2.8, 0, NULL, 60, '', '%7')")
            .arg(Furniture, Cable, Petrol, FTag, Wood, Pvc, FUser));
  }
  void TearDown() override {
    if (FConn && !FTag.isEmpty()) {
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '%%1'").arg(FTag));
      Sql(QStringLiteral("DELETE FROM sh_computing_fds.tbl_base_mat_cs_c WHERE name LIKE '%%1'").arg(FTag));
    }
    FdsEditorTest::TearDown();
  }

  // The user's pick in a combo box: the item of that text chosen.
  static void Pick(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    QApplication::processEvents();
  }

  QString FTag, Wood, Pvc, Furniture, Cable, Petrol;
};

TEST_F(FdsLoad, MaterialFollowsTheCatalogueEntryWhileDefault) {
  const QString id = NewCalculation(QStringLiteral("Склад"), false);
  Sql(QStringLiteral("UPDATE sh_computing_fds.tbl_calcs_c SET id_base_mat_cs = '%1' WHERE id = '%2'").arg(Wood, id));
  TFr_kv_FdsModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  FCalc->SetEditMode(true);
  auto* load = dynamic_cast<TFr_kv_FdsModelCombustibleEdit*>(editor->ParamsEdit->CombustibleEdit);
  ASSERT_NE(load, nullptr);
  ASSERT_FALSE(load->Material->GetReadOnly());
  QCheckBox* box = load->Material->CheckBox();
  EXPECT_EQ(box->text(), "По умолчанию");
  EXPECT_EQ(load->Material->ComboBox()->maxVisibleItems(), 25);
  EXPECT_EQ(load->MaterialPanel->title(), "Параметры материала");
  EXPECT_FALSE(load->Material->BtnOpenTable()->isVisibleTo(load->Material));
  EXPECT_TRUE(load->Material->BtnDeselect()->isVisibleTo(load->Material));
  EXPECT_TRUE(load->Material->BtnRefresh()->isVisibleTo(load->Material));

  const QString wood = "Сосна " + FTag, pvc = "ПВХ " + FTag;
  QComboBox* entries = load->CombustibleItems->ComboBox();
  QComboBox* materials = load->Material->ComboBox();
  struct Step {
    const char* Name;
    std::function<void()> Do;
    QString Material;  // the chosen material's name, empty for none
    bool Checked;
  };
  const std::vector<Step> steps = {
      // the server keeps the material, not the entry: a material without an entry is no default
      {"loaded", [] {}, wood, false},
      {"an entry does not move a material of the user's", [&] { Pick(entries, "Мебель " + FTag); }, wood, false},
      {"checking takes the entry's material", [&] { QTest::mouseClick(box, Qt::LeftButton); }, wood, true},
      {"another entry follows", [&] { Pick(entries, "Кабели " + FTag); }, pvc, true},
      {"unchecking the default keeps it checked", [&] { QTest::mouseClick(box, Qt::LeftButton); }, pvc, true},
      {"a material by hand unchecks", [&] { Pick(materials, wood); }, wood, false},
      {"then entries no longer move it", [&] { Pick(entries, "Бензин " + FTag); }, wood, false},
      {"checking brings the entry's none", [&] { QTest::mouseClick(box, Qt::LeftButton); }, QString(), true},
      {"an entry with a material again", [&] { Pick(entries, "Мебель " + FTag); }, wood, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Do();
    TkvCombustibleMaterial* material = load->GetSelectedMaterial();
    EXPECT_EQ(material ? material->GetName() : QString(), step.Material);
    EXPECT_EQ(box->isChecked(), step.Checked);
    // the material's values are the edits' defaults while one is chosen
    for (TFr_kv_CheckBoxedEdit* row : {load->MaterialA, load->MaterialMf, load->MaterialName})
      EXPECT_EQ(row->CheckBox()->isVisibleTo(load), material != nullptr) << row->objectName().toStdString();
  }
  // every row of the load, the material's included, shows without a scroll of its own
  QApplication::processEvents();
  EXPECT_EQ(load->Container()->verticalScrollBar()->maximum(), 0);
  EXPECT_TRUE(load->MaterialName->isVisible());

  // the tool buttons right of the shown box, inside the row
  ASSERT_TRUE(box->isVisibleTo(load->Material));
  QWidget* bar = load->Material->ToolBarPanel();
  EXPECT_GE(bar->x(), box->x() + box->width());
  EXPECT_LE(bar->x() + bar->width(), load->Material->width());

  // the edits took the last material's values as they were untouched
  EXPECT_EQ(load->MaterialName->GetText(), wood);
  EXPECT_EQ(load->MaterialA->GetValue().Value(), 0.85);
  EXPECT_EQ(load->MaterialMf->GetValue().Value(), 162.1);
  EXPECT_TRUE(load->MaterialName->IsChecked());

  // saved into the load: the chosen material and the three values
  editor->ParamsEdit->SaveToModel();
  TkvFdsCombustible* item = Model()->GetFdsParams()->GetFdsCombustible();
  EXPECT_EQ(item->GetBaseMaterialID(), Wood);
  EXPECT_EQ(item->SourceID, Furniture);
  EXPECT_EQ(item->MaterialName, wood);
  EXPECT_EQ(item->A.Value(), 0.85);
  EXPECT_EQ(item->Mf.Value(), 162.1);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

// Reopened, the load shows its entry, and "По умолчанию" says whether its material is the
// entry's own.
TEST_F(FdsLoad, ReopenedLoadShowsWhetherItsMaterialIsTheDefault) {
  struct Case {
    const char* Name;
    QString Material;
    bool Checked;
  };
  const Case cases[] = {{"the entry's material", Wood, true}, {"another material", Pvc, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString id = NewCalculation(QStringLiteral("Склад"), false, Furniture);
    // the material's own values left empty: opening the load must not fill them in
    Sql(QStringLiteral("UPDATE sh_computing_fds.tbl_calcs_c SET id_base_mat_cs = '%1', a = NULL, mf = NULL, "
                       "name_base_mat_cs = NULL WHERE id = '%2'")
            .arg(c.Material, id));
    if (FCalc) {
      TkvCalculation::Free(FCalc);
      FCalc = nullptr;
    }
    TFr_kv_FdsModelEdit* editor = Open(id);
    ASSERT_NE(editor, nullptr);
    auto* load = dynamic_cast<TFr_kv_FdsModelCombustibleEdit*>(editor->ParamsEdit->CombustibleEdit);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->CombustibleItems->ComboBox()->currentText(), "Мебель " + FTag);
    EXPECT_EQ(load->Material->GetSelectedId(), c.Material);
    EXPECT_TRUE(load->Material->CheckBox()->isVisibleTo(load));
    EXPECT_EQ(load->Material->CheckBox()->isChecked(), c.Checked);
    for (TFr_kv_CheckBoxedEdit* edit : {load->MaterialA, load->MaterialMf, load->MaterialName})
      EXPECT_EQ(edit->GetText(), "") << edit->objectName().toStdString();
  }
}

}  // namespace fdsload_test
