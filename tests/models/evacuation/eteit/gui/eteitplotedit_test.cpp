// The plot editor: the type list without openings, the sloped sizes of stairs and ramps and
// the ramp hint, the people checks (area, width, positions, duplicate numbers), the
// working plot that takes every edit until the plot is saved, and its picture.

#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTabWidget>

#include "calc/kv_cat_plottypes.h"
#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "support/kv_row_room.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"

namespace eteitplotedit_test {

using namespace eteit_editors;

class PlotEdit : public EditorFixture {
protected:
  // A plot of the calculation, 2 m wide and 10 m long, with its own sizes as stored.
  T_kv_EteItPlot* AddPlot(const QString& name, int count = 0) {
    T_kv_EteItPlot* plot = Calc->AddRect(name, 0, 0, 2, 10, 0);
    plot->WidthField() = 2.0;
    plot->LengthField() = 10.0;
    plot->people_count = count;
    if (count > 0) plot->ResetPeople();
    return plot;
  }
  void Open(T_kv_EteItPlot* plot) {
    Editor.SetItem(plot);
    Editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));
  }
  bool HasProblem(const QString& text) {
    for (const QString& line : Problems(&Editor))
      if (line.contains(text)) return true;
    return false;
  }

  TFr_kv_PlotEdit Editor;
};

// An opening can be loaded, but no opening is offered as a type: the list falls to its first
// type; any type chosen makes the number digits only.
TEST_F(PlotEdit, OpeningIsNeverOfferedAsType) {
  T_kv_Plot* opening = Calc->Plots->AddDoorway(QStringLiteral("7-Д"), 0.9);
  Open(static_cast<T_kv_EteItPlot*>(opening));
  EXPECT_EQ(Items(Editor.PlotTypeEdit), (QStringList{"Горизонтальный путь", "Лестница вниз", "Лестница вверх",
                                                     "Пандус вверх", "Пандус вниз"}));
  EXPECT_EQ(Editor.GetPlotTypeCode(), PTP_HORIZONTAL);
  EXPECT_EQ(Editor.PlotName->GetText(), QStringLiteral("7-Д"));

  Pick(Editor.PlotTypeEdit, QStringLiteral("Лестница вниз"));
  EXPECT_EQ(Editor.GetPlotTypeCode(), PTP_LADDER_DOWN);
  EXPECT_TRUE(Editor.PlotName->GetNumbersOnly());
  Type(Editor.PlotName, QStringLiteral("7a-8"));
  EXPECT_EQ(Editor.PlotName->GetText(), QStringLiteral("78"));
}

struct SlopedCase {
  int Version;
  const char16_t* Type;
  bool Panel;
  const char16_t* Header;
  const char16_t* LengthTitle;
};

// The sloped panel only for stairs and ramps of a calculation with a drawing; showing it
// copies the length into L and makes the length √(H² + L²), rounded to 4 places.
TEST_F(PlotEdit, SlopedPanelFollowsTypeAndVersion) {
  const SlopedCase cases[] = {
      {0, u"Пандус вверх", false, u"", u""},
      {1, u"Горизонтальный путь", false, u"", u""},
      {1, u"Пандус вверх", true, u"Размеры пандуса", u"Длина проекции пандуса (L), м"},
      {1, u"Лестница вверх", true, u"Размеры лестничного марша", u"Длина проекции лестничного марша (L), м:"},
  };
  for (const SlopedCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Type).toStdString() + " version " + std::to_string(c.Version));
    Calc->Version = c.Version;
    T_kv_EteItPlot* plot = AddPlot(QString::number(Calc->Plots->GetCount() + 1));
    plot->LadderHeightField() = 1.0;
    TFr_kv_PlotEdit editor;
    editor.SetItem(plot);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_FALSE(editor.SlopingPlotPanel->isVisible());
    Pick(editor.PlotTypeEdit, QString::fromUtf16(c.Type));
    EXPECT_EQ(editor.SlopingPlotPanel->isVisible(), c.Panel);
    EXPECT_EQ(editor.LengthEdit->GetReadOnly(), c.Panel);
    if (c.Panel) {
      EXPECT_EQ(editor.SlopingLength->GetText(), QStringLiteral("10"));
      EXPECT_EQ(editor.LengthEdit->GetText(), QStringLiteral("10.0499"));  // √101
      EXPECT_EQ(editor.SlopingPanelHeader->text(), QString::fromUtf16(c.Header));
      EXPECT_EQ(editor.SlopingLength->GetTitle(), QString::fromUtf16(c.LengthTitle));
      Type(editor.SlopingLength, QStringLiteral("2.5"));
      EXPECT_EQ(editor.LengthEdit->GetText(), QStringLiteral("2.6926"));  // √7.25
      // back to a level plot: the length takes L again
      Pick(editor.PlotTypeEdit, QStringLiteral("Горизонтальный путь"));
      EXPECT_FALSE(editor.SlopingPlotPanel->isVisible());
      EXPECT_EQ(editor.LengthEdit->GetText(), QStringLiteral("2.5"));
      EXPECT_FALSE(editor.LengthEdit->GetReadOnly());
    } else {
      EXPECT_EQ(editor.LengthEdit->GetText(), QStringLiteral("10"));
    }
  }
}

struct HintCase {
  const char16_t* Type;
  const char* H;
  const char* L;
  bool Hint;
};

// The hint for a ramp up flatter than 1:8 only.
TEST_F(PlotEdit, RampHintOnlyForFlatRampsUp) {
  const HintCase cases[] = {
      {u"Пандус вверх", "1", "10", true},   {u"Пандус вниз", "1", "10", false},
      {u"Пандус вверх", "1", "0", false},   {u"Пандус вверх", "1.25", "10", false},
      {u"Лестница вверх", "1", "10", false}, {u"Пандус вверх", "1.2", "10", true},
  };
  Open(AddPlot(QStringLiteral("1")));
  for (const HintCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Type).toStdString() + " H " + c.H + " L " + c.L);
    Pick(Editor.PlotTypeEdit, QString::fromUtf16(c.Type));
    Type(Editor.SlopingHeight, QString::fromLatin1(c.H));
    Type(Editor.SlopingLength, QString::fromLatin1(c.L));
    EXPECT_EQ(Editor.LabelRampHint->isVisible(), c.Hint);
  }
  EXPECT_TRUE(Editor.LabelRampHint->text().startsWith(QStringLiteral("Отношение высоты пандуса и длины его проекции")));
}

struct AreaCase {
  const char* Width;
  const char* Length;
  const char* Projection;
  bool Error;
};

// 10 people of 0.125 m² fill a 1 × 1.3 m plot beyond 0.9 of its area, not a 1 × 1.4 m one.
// Mend: an empty or zero width or length is reported as the area error, where the
// quotient of nothing by nothing let it pass.
TEST_F(PlotEdit, PeopleAreaAgainstPlotArea) {
  const AreaCase cases[] = {
      {"1", "1.3", "0.125", true}, {"1", "1.4", "0.125", false}, {"", "1.3", "0", true},
      {"0", "1.3", "0", true},     {"1", "", "0", true},         {"1", "0", "0.125", true},
  };
  Open(AddPlot(QStringLiteral("1")));
  const QString area = QStringLiteral("Количество людей на участке: Суммарная проекция людей превышает площадь участка");
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(std::string("width ") + c.Width + " length " + c.Length + " projection " + c.Projection);
    Type(Editor.PeopleCount, QStringLiteral("10"));
    ASSERT_TRUE(Editor.PeoplesPanel->isVisible());
    Type(Editor.WidthEdit, QString::fromLatin1(c.Width));
    Type(Editor.LengthEdit, QString::fromLatin1(c.Length));
    Type(Editor.PeopleProjection, QString::fromLatin1(c.Projection));
    EXPECT_FALSE(Editor.PeopleProjection->IsChecked());
    EXPECT_EQ(Problems(&Editor).contains(area), c.Error) << Problems(&Editor).join('\n').toStdString();
  }
}

// With individual people a person standing exactly at the plot's end passes; the width
// must hold each person's own a.
TEST_F(PlotEdit, IndividualPeopleWithinLengthAndWidth) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("1"), 2);
  plot->set_peoples_manually = true;
  plot->GetPeople()->GetPeople(0)->SetX(10.0);
  plot->GetPeople()->GetPeople(1)->a = 1.5;
  Open(plot);
  ASSERT_TRUE(Editor.SetPeoplesManually->GetChecked());
  const QString name = plot->GetPeople()->GetPeople(0)->Name();
  const QString beyond = QStringLiteral("Позиция человека '%1' выходит за границы участка.").arg(name);
  EXPECT_FALSE(Problems(&Editor).contains(beyond)) << Problems(&Editor).join('\n').toStdString();
  Type(Editor.LengthEdit, QStringLiteral("9.999"));
  EXPECT_TRUE(Problems(&Editor).contains(beyond)) << Problems(&Editor).join('\n').toStdString();
  Type(Editor.LengthEdit, QStringLiteral("10"));
  Type(Editor.WidthEdit, QStringLiteral("1.4"));
  const QString second = plot->GetPeople()->GetPeople(1)->Name();
  EXPECT_TRUE(
      Problems(&Editor).contains(QStringLiteral("Ширина участка, м: Ширина участка меньше меньше ширины человека %1 1.5 м.")
                                     .arg(second)))
      << Problems(&Editor).join('\n').toStdString();
}

// Without individual people the plot's a must fit the width.
TEST_F(PlotEdit, WidthBelowPeoplesWidth) {
  Open(AddPlot(QStringLiteral("1"), 3));
  const QString narrow =
      QStringLiteral("Ширина участка, м: Ширина участка меньше максимальной ширины людей на участке");
  EXPECT_FALSE(Problems(&Editor).contains(narrow));
  Type(Editor.A, QStringLiteral("0.7"));
  Type(Editor.WidthEdit, QStringLiteral("0.65"));
  EXPECT_TRUE(Problems(&Editor).contains(narrow)) << Problems(&Editor).join('\n').toStdString();
}

// Another plot's number is refused; the plot's own is not.
TEST_F(PlotEdit, DuplicateNumberRefused) {
  AddPlot(QStringLiteral("1"));
  Open(AddPlot(QStringLiteral("2")));
  const QString duplicate = QStringLiteral("Наименование участка: В расчёте уже существует участок с наименованием '1'");
  EXPECT_TRUE(Problems(&Editor).isEmpty()) << Problems(&Editor).join('\n').toStdString();
  Type(Editor.PlotName, QStringLiteral("1"));
  EXPECT_EQ(Problems(&Editor), QStringList{duplicate});
  Type(Editor.PlotName, QStringLiteral("3"));
  EXPECT_TRUE(Problems(&Editor).isEmpty());
}

// The parameters show the calculation's values with "Из расчёта" while the plot has none;
// typing a value clears its box; a typical projection fills group, a, c and area.
TEST_F(PlotEdit, ParametersFromCalculationAndTypicalProjection) {
  Open(AddPlot(QStringLiteral("1"), 4));
  EXPECT_EQ(Editor.A->CheckBox()->text(), QStringLiteral("Из расчёта (0.5 м)"));
  EXPECT_EQ(Editor.T0->CheckBox()->text(), QStringLiteral("Из расчёта (1.5 мин)"));
  EXPECT_EQ(Editor.PeopleProjection->CheckBox()->text(), QStringLiteral("Из расчёта (0.125 м²)"));
  EXPECT_EQ(Editor.MobilityGroup->CheckBox()->text(), QStringLiteral("Из расчёта (М1)"));
  for (auto* edit : {Editor.T0, Editor.A, Editor.C, Editor.PeopleProjection}) EXPECT_TRUE(edit->IsChecked());
  EXPECT_TRUE(Editor.MobilityGroup->IsChecked());
  EXPECT_EQ(Editor.MobilityGroup->ComboBox()->currentText(), QStringLiteral("М1 - Без ограничений"));

  Type(Editor.C, QStringLiteral("0.35"));
  EXPECT_FALSE(Editor.C->IsChecked());
  EXPECT_EQ(Editor.WorkingPlot()->c.Value(), 0.35);

  Pick(Editor.TypicalProjections, QStringLiteral("Офис"));
  EXPECT_FALSE(Editor.TypicalProjections->IsChecked());
  EXPECT_FALSE(Editor.MobilityGroup->IsChecked());
  EXPECT_EQ(Editor.MobilityGroup->ComboBox()->currentText(), QStringLiteral("М3 - С опорой"));
  EXPECT_EQ(Editor.A->GetText(), QStringLiteral("0.6"));
  EXPECT_EQ(Editor.C->GetText(), QStringLiteral("0.4"));
  EXPECT_EQ(Editor.PeopleProjection->GetText(), QStringLiteral("0.3"));
  for (auto* edit : {Editor.A, Editor.C, Editor.PeopleProjection}) EXPECT_FALSE(edit->IsChecked());

  // the frame's own choice of the calculation's group keeps the box ticked
  QTest::mouseClick(Editor.MobilityGroup->CheckBox(), Qt::LeftButton);
  EXPECT_TRUE(Editor.MobilityGroup->IsChecked());
  EXPECT_EQ(Editor.MobilityGroup->ComboBox()->currentText(), QStringLiteral("М1 - Без ограничений"));
  // the user's choice clears it
  Pick(Editor.MobilityGroup, QStringLiteral("М2"));
  EXPECT_FALSE(Editor.MobilityGroup->IsChecked());

  // the real plot took nothing of it yet
  T_kv_EteItPlot* plot = Editor.Plot();
  EXPECT_TRUE(plot->a.IsNull());
  EXPECT_TRUE(plot->id_typical_pp.isEmpty());
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_EQ(plot->id_typical_pp, OfficeID);
  EXPECT_EQ(plot->id_mobility_group.Value(), 2);
  EXPECT_EQ(plot->a.Value(), 0.6);
  EXPECT_EQ(plot->people_projection.Value(), 0.3);
  EXPECT_TRUE(plot->t0.IsNull());
}

// Unticking the individual people puts them back in the default layout.
TEST_F(PlotEdit, UntickingIndividualPeopleRestoresLayout) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("1"), 3);
  plot->set_peoples_manually = true;
  plot->GetPeople()->GetPeople(1)->SetX(9.0);
  Open(plot);
  ASSERT_TRUE(Editor.SetPeoplesManually->GetChecked());
  EXPECT_FALSE(Editor.PeopleCount->Edit()->isEnabled());
  QTest::mouseClick(Editor.SetPeoplesManually->CheckBox(), Qt::LeftButton);
  EXPECT_FALSE(Editor.SetPeoplesManually->GetChecked());
  EXPECT_TRUE(Editor.PeopleCount->Edit()->isEnabled());
  T_kv_PeopleTable* people = Editor.WorkingPlot()->GetPeople();
  ASSERT_EQ(people->GetCount(), 3);
  EXPECT_FALSE(people->HasIndividual());
  // the last one half a thickness before the end
  const double layout[] = {2.5, 5, 9.84};
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(people->GetPeople(i)->x.Value(), layout[i]);
  // the plot keeps its man at 9 m until the editor is saved
  EXPECT_EQ(plot->GetPeople()->GetPeople(1)->x.Value(), 9.0);
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_FALSE(plot->set_peoples_manually);
  EXPECT_DOUBLE_EQ(plot->GetPeople()->GetPeople(1)->x.Value(), 5);
}

// The people page shows the working plot's people; a count typed before follows there.
TEST_F(PlotEdit, PeoplePageShowsWorkingPeople) {
  Open(AddPlot(QStringLiteral("1"), 2));
  Type(Editor.PeopleCount, QStringLiteral("5"));
  Editor.Pages->setCurrentIndex(TFr_kv_PlotEdit::PagePeoples);
  EXPECT_EQ(Editor.PeoplesEdit->GetTable(), Editor.WorkingPlot()->GetPeople());
  EXPECT_EQ(Editor.WorkingPlot()->GetPeople()->GetCount(), 5);
  EXPECT_EQ(Editor.Plot()->GetPeople()->GetCount(), 2);
  Editor.Pages->setCurrentIndex(TFr_kv_PlotEdit::PageParams);
  EXPECT_EQ(Editor.PeoplesEdit->GetTable(), nullptr);
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_EQ(Editor.Plot()->GetPeople()->GetCount(), 5);
  EXPECT_EQ(Editor.Plot()->people_count.Value(), 5);
}

// A type without people (an opening, when the list offers one) takes the plot's people and
// their parameters.
TEST_F(PlotEdit, TypeWithoutPeopleClearsPeople) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("1"), 3);
  plot->a = 0.7;
  plot->id_mobility_group = 2;
  Open(plot);
  Editor.PlotTypeEdit->Link()->OnFilter = nullptr;
  Editor.PlotTypeEdit->Link()->SetIndependent(false);
  Editor.PlotTypeEdit->SetTable(nullptr);
  Editor.PlotTypeEdit->SetTable(GetPlotTypes());
  Pick(Editor.PlotTypeEdit, QStringLiteral("Проем"));
  ASSERT_EQ(Editor.GetPlotTypeCode(), PTP_EMBRASURE);
  EXPECT_FALSE(Editor.PeopleCount->isVisible());
  EXPECT_FALSE(Editor.LengthEdit->isVisible());
  ASSERT_TRUE(Editor.Save(false));
  EXPECT_EQ(plot->GetPlotType(), PTP_EMBRASURE);
  EXPECT_EQ(plot->GetPeople()->GetCount(), 0);
  EXPECT_EQ(plot->people_count.Value(), 0);
  EXPECT_TRUE(plot->a.IsNull());
  EXPECT_TRUE(plot->id_mobility_group.IsNull());
  EXPECT_EQ(plot->GetLength().Value(), 0);
}

// Links that lead into the plot keep their merge point on it after a type change.
TEST_F(PlotEdit, IncomingLinksFollowTypeChange) {
  // sizes as entered, not from the outlines
  Calc->Plots->GeometrySync = false;
  T_kv_EteItPlot* from = AddPlot(QStringLiteral("1"));
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("2"));
  T_kv_EteItPlotLink* link = Calc->Link(from, plot);
  link->MergeCoordinateField() = 0.0;
  Open(plot);
  Pick(Editor.PlotTypeEdit, QStringLiteral("Лестница вниз"));
  Type(Editor.SlopingHeight, QStringLiteral("3"));
  Type(Editor.SlopingLength, QStringLiteral("4"));
  ASSERT_EQ(Editor.LengthEdit->GetText(), QStringLiteral("5"));
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_EQ(plot->GetLength().Value(), 5);
  EXPECT_EQ(link->GetMergeCoordinate().Value(), 5);
}

// The links page works on a copy: a renamed plot's opening follows on the page at once and
// in the calculation only when the plot is saved; an editor closed unsaved leaves both.
TEST_F(PlotEdit, LinkCopyAppliedOnlyOnSave) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("12"));
  T_kv_EteItPlot* next = AddPlot(QStringLiteral("13"));
  TkvPlotLink* link = Calc->LinkThrough(plot, next, 1.0);
  T_kv_Plot* opening = link->GetDoorway();
  ASSERT_EQ(opening->GetName(), QStringLiteral("12-Д"));
  {
    TFr_kv_PlotEdit unsaved;
    unsaved.SetItem(plot);
    Type(unsaved.PlotName, QStringLiteral("14"));
    unsaved.Pages->setCurrentIndex(TFr_kv_PlotEdit::PageLinks);
  }
  EXPECT_EQ(plot->GetName(), QStringLiteral("12"));
  EXPECT_EQ(opening->GetName(), QStringLiteral("12-Д"));

  Open(plot);
  Type(Editor.PlotName, QStringLiteral("15"));
  Editor.Pages->setCurrentIndex(TFr_kv_PlotEdit::PageLinks);
  T_kv_Plot* copied = nullptr;
  for (int i = 0; i < Editor.LinkCopy()->GetCount(); ++i)
    if (T_kv_Plot* d = Editor.LinkCopy()->GetLink(i)->GetDoorway()) copied = d;
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetName(), QStringLiteral("15-Д"));
  EXPECT_EQ(opening->GetName(), QStringLiteral("12-Д"));
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_EQ(plot->GetName(), QStringLiteral("15"));
  ASSERT_EQ(plot->OutputLinks().size(), 1u);
  EXPECT_EQ(plot->GetFirstOutputLink()->GetDoorway()->GetName(), QStringLiteral("15-Д"));
}

// Read-only (the result view's) locks every row and the people page; the floor and the
// links page stay read-only when it is lifted.
TEST_F(PlotEdit, ReadOnlyFollowsTheFrame) {
  Open(AddPlot(QStringLiteral("1"), 2));
  Editor.SetReadOnly(true);
  for (TFr_kv_CustomEditor* row : std::initializer_list<TFr_kv_CustomEditor*>{
           Editor.PlotName, Editor.WidthEdit, Editor.LengthEdit, Editor.PeopleCount, Editor.A, Editor.MobilityGroup})
    EXPECT_TRUE(row->GetReadOnly()) << row->objectName().toStdString();
  EXPECT_TRUE(Editor.PeoplesEdit->ReadOnly());
  Editor.SetReadOnly(false);
  EXPECT_FALSE(Editor.PlotName->GetReadOnly());
  EXPECT_FALSE(Editor.LengthEdit->GetReadOnly());
  EXPECT_FALSE(Editor.PeoplesEdit->ReadOnly());
  EXPECT_TRUE(Editor.Layer->GetReadOnly());
  EXPECT_TRUE(Editor.LinksView->ReadOnly());
}

TEST_F(PlotEdit, Screenshot) {
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("12"), 4);
  plot->SetPlotType(PTP_RAMP_UP);
  plot->LadderHeightField() = 1.0;
  plot->LadderLengthField() = 10.0;
  Editor.resize(640, 560);
  Open(plot);
  EXPECT_TRUE(Editor.LabelRampHint->isVisible());
  EXPECT_TRUE(kvtest::ClippedTexts(&Editor).isEmpty()) << kvtest::ClippedTexts(&Editor).join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&Editor), QStringLiteral("eteit_plot_edit")));
}

// The dialog a plot opens in: every row with a box beside it leaves its value room to be
// read (a few digits at least) and no caption is cut, the long default captions included.
TEST_F(PlotEdit, DialogLeavesTheValuesRoomBesideTheirBoxes) {
  // the calculation's own projection, of a long name, is what the box offers
  auto* summer = static_cast<T_kv_TypicalPeopleProjection*>(GetTypicalPeopleProjections(false)->AddItem(false));
  summer->SetID(QStringLiteral("5b1a0d3e-0000-4000-8000-0000000000f2"));
  summer->SetName(QStringLiteral("Взрослый человек в летней одежде"));
  summer->id_mobility_group = 1;
  Calc->TypicalID = summer->GetID();
  Calc->T0 = 12.25;
  T_kv_EteItPlot* plot = AddPlot(QStringLiteral("7"), 4);
  plot->SetPlotType(PTP_HORIZONTAL);
  QStringList narrow;
  QStringList clipped;
  bool shown = false;
  kvtest::LookAtNextModal([&](QWidget* modal) {
    shown = true;
    narrow = kvtest::CrushedRowValues(modal);
    clipped = kvtest::ClippedTexts(modal);
    static_cast<QDialog*>(modal)->reject();
  });
  ShowObjectEditForm(QString(), &TFr_kv_PlotEdit::staticMetaObject, TkvEditObject(plot), false);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(narrow.isEmpty()) << narrow.join('\n').toStdString();
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}

}  // namespace eteitplotedit_test
