// The situations grid of an equipment object and the editor of one situation: the
// seventeen columns and their row texts, the eight header marks toggled by a click on
// their images (not while read-only), the damage probabilities of the selected situation
// with missing and negative values left empty, and the situation editor's hidden opening
// and null outflow.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "core/gui/kv_data.h"
#include "db/kv_table.h"
#include "models/industrial/gui/kv_fr_indsituations.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/kv_indsituations.h"
#include "support/kv_test_messages.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace indsituations_test {

using kvindguitest::TModalSteps;

// The fixture owns the table and, once ShowView() has run, the view over it. Tests add rows
// through Add(), usually before showing the view, then read cells as text or click in the header.
// Rows are numbered in the order they are added, and several expectations rest on those codes.
class IndSituations : public ::testing::Test {
protected:
  void SetUp() override {
    // An existing data object is reused; the fixture creates and owns one only when there is none.
    if (!KvData()) FData = std::make_unique<TKvData>();
    // Messages go to a recording answerer, so none of them waits for a user. The previous answerer
    // is kept, as the setting outlasts the fixture and has to be put back in TearDown.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, Yes));
    Table = TkvTable::Create<T_kv_SituationsTable>();
    // The prefix leads every code: the first row becomes Р1.1 and the second Р1.2.
    Table->SetCodePrefix(QStringLiteral("Р1"), true);
  }
  void TearDown() override {
    // The view holds a raw pointer to the table, so it has to go while the table is still alive.
    View.reset();
    SetKvMessageAnswerer(FOldAnswerer);
  }
  T_kv_Situation* Add(bool on, const kvDouble& opening) {
    auto* row = static_cast<T_kv_Situation*>(Table->AddItem());
    row->IsOn = on;
    row->OpeningDiameter = opening;
    return row;
  }
  void ShowView() {
    View = std::make_unique<TFr_kv_SituationsTableView>();
    View->SetTable(Table.get());
    View->resize(1400, 400);
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
    // Lets pending layout work finish, since the header clicks are aimed at measured cell
    // positions.
    QCoreApplication::processEvents();
  }
  QString Cell(int row, const char* column) const {
    TGridColumn* col = View->GetGrid()->Columns()->FindColumn(QString::fromLatin1(column));
    // The row counts from 0 without the header, unlike CellRect, where 0 is the header itself. The
    // column name must exist in the grid, because the lookup's result is used unchecked.
    return View->GetGrid()->Items()->GetItem(row)->GetCellText(col->GetIndex());
  }
  // A click on the check image in the column's header cell.
  void ClickHeaderImage(const QString& name) {
    T_kv_DataBaseGrid* grid = View->GetGrid();
    TGridColumn* column = grid->Columns()->FindColumn(name);
    // CellRect wants the column's visible index, and row 0 is the header. Subtracting the header
    // widget's origin turns the grid's coordinates into the header's.
    const QRect header =
        grid->CellRect(column->GetVisibleIndex(), 0).translated(-grid->horizontalHeader()->geometry().topLeft());
    const QSize image = grid->ColumnImages()->Size();
    // Aims at the middle of the image, which is drawn one spacing in from the cell's left edge.
    // With a spacing of 4 and an image 16 wide, say, that is 12 pixels from the edge. A click on
    // the caption would not hit the mark.
    const QPoint onImage(header.left() + TkvGridView::ImageSpacing + image.width() / 2, header.center().y());
    // A header view is a scroll area, so the mouse event goes to its viewport.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, onImage);
  }

  std::unique_ptr<T_kv_SituationsTable> Table;
  std::unique_ptr<TFr_kv_SituationsTableView> View;
  QStringList Errors, Infos, Questions;
  // The answer handed to the recording answerer for questions.
  bool Yes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
  std::unique_ptr<TKvData> FData;
};

TEST_F(IndSituations, GridHasSeventeenColumnsAndShowsEachSituation) {
  T_kv_Situation* open = Add(true, 0.025);
  open->Outflow = 0.62;
  open->Multiplier = 2;
  open->Frequency = 1.5e-5;
  open->SafeRadiusFlame = 12.5;
  open->EquipmentRadiusShockwave = 40;
  // A negative diameter means that there is no opening, while null in the next row means that none
  // was given. Both must leave the cell empty.
  Add(false, -1);  // no opening
  Add(true, kvDouble());
  ShowView();

  QStringList names;
  TGridColumns* columns = View->GetGrid()->Columns();
  for (int i = 0; i < columns->Count(); ++i) names << columns->GetItem(i)->Name();
  EXPECT_EQ(names, QStringList({"Code", "TypeDisplayName", "IsOn", "OpeningDiameter", "Outflow", "Multiplier",
                                "Frequency", "SafeRadiusFlame", "SafeRadiusHeatWave", "SafeRadiusFlash",
                                "SafeRadiusFireball", "SafeRadiusHorizontalJet", "SafeRadiusVerticalJet",
                                "SafeRadiusPressure", "SafeRadiusSplinters", "EquipmentRadiusHeat",
                                "EquipmentRadiusShockwave"}));
  EXPECT_EQ(columns->FindColumn(QStringLiteral("Frequency"))->Caption(),
            QString::fromUtf8("Частота\nвозникновения,\nгод\u00AD¹м\u00AD¹"));
  EXPECT_EQ(columns->FindColumn(QStringLiteral("OpeningDiameter"))->Caption(), QStringLiteral("Диаметр\nотверстия,\nм"));
  // Columns 7 to 14 are the eight safe radii with a mark. The input columns before them and the
  // two equipment radii after them must not react to a click on an image.
  for (int i = 0; i < columns->Count(); ++i)
    EXPECT_EQ(columns->GetItem(i)->ImageClickAction() == ciaChangeChacked, i >= 7 && i <= 14) << i;

  // Besides the filled values, the rows cover a radius that was not set, a situation that is
  // switched off, and the two kinds of empty opening.
  const struct {
    int Row;
    const char* Column;
    const char* Text;
  } cases[] = {
      {0, "Code", "Р1.1"},         {0, "TypeDisplayName", "Отверстие"},
      {0, "IsOn", "Да"},           {0, "OpeningDiameter", "0.025"},
      {0, "Outflow", "0.62"},      {0, "Multiplier", "2"},
      {0, "SafeRadiusFlame", "12.5"}, {0, "SafeRadiusHeatWave", ""},
      {0, "EquipmentRadiusShockwave", "40"},
      {1, "Code", "Р1.2"},         {1, "IsOn", "Нет"},
      {1, "OpeningDiameter", ""},  // negative: no opening
      {2, "OpeningDiameter", ""},  // null
  };
  for (const auto& c : cases)
    EXPECT_EQ(Cell(c.Row, c.Column), QString::fromUtf8(c.Text)) << c.Row << " " << c.Column;
  // Compared with the value's own text, so the test does not fix how small numbers are written.
  EXPECT_EQ(Cell(0, "Frequency"), kvDouble(1.5e-5).ToText());
}

TEST_F(IndSituations, HeaderImagesToggleTheEightSwitchesOnlyWhileEditable) {
  Add(true, 0.1);
  ShowView();
  // ClickHeaderImage() reads the image size through this pointer.
  ASSERT_NE(View->GetGrid()->ColumnImages(), nullptr);
  for (const QString& name : TFr_kv_SituationsTableView::SwitchColumnNames()) {
    // Checked right before each click, so a click that also ticked a later column would be caught
    // here.
    ASSERT_FALSE(View->ColumnChecked(name)) << name.toStdString();
    ClickHeaderImage(name);
    EXPECT_TRUE(View->ColumnChecked(name)) << name.toStdString();
  }
  // A second click clears the mark. That leaves one column ticked and one cleared for the
  // read-only part, which can then show that a click changes neither state.
  ClickHeaderImage(QStringLiteral("SafeRadiusFlash"));
  EXPECT_FALSE(View->ColumnChecked(QStringLiteral("SafeRadiusFlash")));
  // an input column has no mark to toggle
  ClickHeaderImage(QStringLiteral("Outflow"));
  EXPECT_FALSE(View->ColumnChecked(QStringLiteral("Outflow")));

  EXPECT_TRUE(View->CustomJetFormula->isEnabled());
  View->SetReadOnly(true);
  EXPECT_FALSE(View->CustomJetFormula->isEnabled());
  ClickHeaderImage(QStringLiteral("SafeRadiusFlame"));
  ClickHeaderImage(QStringLiteral("SafeRadiusFlash"));
  EXPECT_TRUE(View->ColumnChecked(QStringLiteral("SafeRadiusFlame")));
  EXPECT_FALSE(View->ColumnChecked(QStringLiteral("SafeRadiusFlash")));
  View->SetReadOnly(false);
  EXPECT_TRUE(View->CustomJetFormula->isEnabled());
  // After read-only is lifted a single click toggles again. The mark goes from ticked to cleared,
  // so the click refused earlier left no trace.
  ClickHeaderImage(QStringLiteral("SafeRadiusFlame"));
  EXPECT_FALSE(View->ColumnChecked(QStringLiteral("SafeRadiusFlame")));
}

TEST_F(IndSituations, DamageProbabilitiesLeaveMissingAndNegativeValuesEmpty) {
  // Null and anything below zero give an empty text, even -0.0001, which rounding could turn into
  // a zero. A true 0 is a result and must appear as "0".
  const struct {
    float Value;
    const char* Text;
  } cases[] = {{TkvDamageProbability::NullValue, ""}, {-1.0f, ""}, {-0.0001f, ""}, {0.0f, "0"}, {0.5f, "0.5"},
               {1.0f, "1"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDamageProbability(c.Value), QString::fromLatin1(c.Text)) << c.Value;

  T_kv_Situation* first = Add(true, 0.1);
  Add(true, 0.2);
  // One entry gives one row in the probability grid. The reference taken below points into this
  // array, so the length must not change while it is used.
  first->DamageProbabilities.SetLength(1);
  TkvDamageProbability& entry = first->DamageProbabilities[0];
  entry.ProbHeatWave = 0.125f;
  // Null and negative stand side by side here to go through the grid as well as through the
  // formatting function. The filled values all differ, so two swapped columns would show.
  entry.ProbPressure = TkvDamageProbability::NullValue;
  entry.ProbSplinters = -1.0f;
  entry.ProbFireball = 0.5f;
  entry.ProbVerticalJet = 0.25f;
  entry.ProbHorizontalJet = 0.75f;
  entry.ProbFlame = 1.0f;
  entry.ProbFlash = 0.0f;
  ShowView();
  // The panel starts hidden; the test opens it itself before it looks at the grid.
  EXPECT_FALSE(View->ProbabilityPanel->isVisible());
  View->ProbabilityPanel->setVisible(true);
  View->SelectItem(first);
  // Fills the grid from the selected situation. It is called directly, so the check does not
  // depend on when the selection reports its change.
  View->CurrentSituationChanged();
  TGridItems* rows = View->ProbabilityGrid->Items();
  ASSERT_EQ(rows->Count(), 1);
  EXPECT_EQ(rows->GetItem(0)->SubItems()->ToStringList(),
            QStringList({"", "0.125", "", "", "0.5", "0.25", "0.75", "1", "0"}));
  EXPECT_EQ(View->ProbabilityGrid->Columns()->Count(), 9);
  // a situation without probabilities empties the grid
  View->SelectItem(Table->GetItem(1));
  View->CurrentSituationChanged();
  // The item list fetched earlier is still the grid's own; it is emptied, not replaced.
  EXPECT_EQ(rows->Count(), 0);
}

TEST_F(IndSituations, EditorHidesANegativeOpeningAndStoresAnEmptyOutflowAsNull) {
  // Only a negative opening hides the box. A null one keeps it shown, since the value can still be
  // entered.
  const struct {
    kvDouble Opening;
    bool Shown;
  } cases[] = {{kvDouble(-1.0), false}, {kvDouble(), true}, {kvDouble(0.05), true}};
  for (const auto& c : cases) {
    T_kv_Situation* row = Add(true, c.Opening);
    TFr_kv_SituationEdit editor;
    editor.SetItem(row);
    // These editors are never shown, so isVisible() would be false in every case. isHidden() tells
    // whether the box itself was hidden.
    EXPECT_EQ(!editor.OpeningDiameter->isHidden(), c.Shown) << c.Opening.ToText().toStdString();
  }

  // The loop above has already added three rows, which is why this one gets the code Р1.4.
  T_kv_Situation* row = Add(false, 0.05);
  row->Outflow = 0.62;
  row->Multiplier = 1;
  row->Frequency = 1e-5;
  TFr_kv_SituationEdit editor;
  editor.resize(400, 300);
  editor.show();
  editor.SetItem(row);
  EXPECT_EQ(editor.Code->GetText(), QStringLiteral("Р1.4"));
  EXPECT_EQ(editor.Type->GetText(), row->GetTypeCaption());
  // The caption names the default, 0.8, and not the stored 0.62.
  EXPECT_EQ(editor.Outflow->CheckBox()->text(), QStringLiteral("По умолчанию (0.8)"));
  EXPECT_FALSE(editor.IsOn->GetChecked());
  // Going to read-only and back must not unlock the code and the type, which stay closed in both
  // modes, while the outflow becomes editable again.
  editor.SetReadOnly(true);
  editor.SetReadOnly(false);
  EXPECT_TRUE(editor.Code->GetReadOnly());
  EXPECT_TRUE(editor.Type->GetReadOnly());
  EXPECT_FALSE(editor.Outflow->GetReadOnly());
  // Emptying the box has to store null after Save(), not zero, although a default exists.
  kvindguitest::TypeInto(editor.Outflow, QString());
  kvindguitest::TypeInto(editor.Multiplier, QStringLiteral("3"));
  QTest::mouseClick(editor.IsOn->CheckBox(), Qt::LeftButton, {}, QPoint(5, editor.IsOn->CheckBox()->height() / 2));
  ASSERT_TRUE(editor.Save(false));
  EXPECT_TRUE(row->Outflow.IsNull());
  EXPECT_EQ(row->Multiplier.Value(), 3.0);
  EXPECT_TRUE(row->IsOn.Value());
  EXPECT_EQ(row->Code(), QStringLiteral("Р1.4"));
  // the table's own check now names the situation
  TkvErrorList errors;
  Table->Validate(&errors);
  // The three rows from the loop are checked too and add nothing, so the one finding belongs to
  // the situation whose outflow was emptied.
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->Text(), QStringLiteral("Для ситуации Р1.4 не указан коэффициент истечения."));
}

TEST_F(IndSituations, DoubleClickOpensTheSituationDialogAndTheRowFollows) {
  T_kv_Situation* row = Add(true, 0.1);
  // The remaining inputs are filled in, so the multiplier is the only thing the dialog changes.
  row->Multiplier = 1;
  row->Outflow = 0.8;
  row->Frequency = 1e-5;
  ShowView();
  // The answer is set up before the double-click, because the modal dialog holds control from the
  // moment it opens.
  TModalSteps steps({[](QWidget* w) {
    auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Редактирование параметров ситуации"));
    auto* editor = qobject_cast<TFr_kv_SituationEdit*>(dialog->Editor());
    ASSERT_TRUE(editor);
    kvindguitest::TypeInto(editor->Multiplier, QStringLiteral("4"));
    QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
  }});
  QTest::mouseDClick(View->GetGrid()->viewport(), Qt::LeftButton, {}, kvindguitest::RowPoint(View->GetGrid(), 0));
  // Waits up to three seconds, so the check holds even if the step runs only after the click has
  // returned.
  EXPECT_TRUE(QTest::qWaitFor([&] { return steps.Done(); }, 3000));
  EXPECT_EQ(Table->GetSituation(0)->Multiplier.Value(), 4.0);
  // The new value has to reach the row of the open grid as well as the table, with no reload asked
  // for here.
  EXPECT_EQ(Cell(0, "Multiplier"), QStringLiteral("4"));
}

}  // namespace indsituations_test
