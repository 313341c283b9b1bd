// The dialog that sets the people on selected plots: its five modes with their captions
// and rows, the count it proposes, the parameters it shows and writes ("Из расчёта" leaves
// a value unset), the most people per plot, the spread of a total with its overflow
// message, the parameters-only mode, and its picture.

#include "models/evacuation/eteit/gui/kv_fr_eteitallocate.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkboxededit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"

namespace eteitallocate_test {

using namespace eteit_editors;

class AllocatePeople : public EditorFixture {
protected:
  // A plot `width` × `length` with n generated persons.
  T_kv_EteItPlot* AddPlot(double width, double length, int n = 0) {
    const int i = Calc->Plots->GetCount();
    T_kv_EteItPlot* plot = Calc->AddRect(QString::number(i + 1), 0, 12 * i, width, 12 * i + length, 2);
    plot->WidthField() = width;
    plot->LengthField() = length;
    plot->people_count = n;
    plot->ResetPeople();
    List.Items.push_back(plot);
    return plot;
  }
  // The dialog of the mode shown modally over the plots, as the map editor shows it;
  // `step` acts once it is up and must leave it closed (confirmed or dismissed).
  bool Run(int mode, const std::function<void()>& step) {
    Form = MakeAllocatePeopleForm(mode);
    Frame = static_cast<TFr_kv_EteIt_AllocatePeople*>(Form->Frame());
    kvtest::WhenShown(Form.get(), step);
    return Form->Execute(&List);
  }
  void Dismiss() { QTest::keyClick(Form.get(), Qt::Key_Escape); }
  // Confirms as the user does: the Enter key on the dialog.
  void PressEnter() { QTest::keyClick(Form.get(), Qt::Key_Return); }
  static std::vector<int> Counts(const std::vector<T_kv_EteItPlot*>& plots) {
    std::vector<int> out;
    for (T_kv_EteItPlot* plot : plots) out.push_back(plot->people_count.Value());
    return out;
  }
  // Runs `act` and answers the error dialog it shows (caption and text kept).
  bool AnswerError(const std::function<void()>& act) {
    ErrorShown = false;
    QTimer::singleShot(0, Form.get(), [this] {
      if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget())) {
        ErrorShown = true;
        ErrorCaption = dialog->windowTitle();
        ErrorText = dialog->GetText();
        dialog->done(TKv_ErrorDialog::mrCancel);
      }
    });
    act();
    // the answer is due before this returns, shown or not
    QCoreApplication::processEvents();
    return ErrorShown;
  }

  TkvEteItPlotList List;
  std::unique_ptr<Tkv_ObjectEditForm> Form;
  TFr_kv_EteIt_AllocatePeople* Frame = nullptr;
  QString ErrorCaption, ErrorText;
  bool ErrorShown = false;

  // The calculation's values with every box checked; a picked projection and one box
  // checked again, confirmed.
  void ShownAndPicked();
};

struct ModeCase {
  int Mode;
  const char16_t* Caption;
  bool Count;
  bool Square;
};

// Each mode its caption (which the dialog takes) and rows; "Выполнить" confirms.
TEST_F(AllocatePeople, ModesCaptionsAndRows) {
  const ModeCase cases[] = {
      {0, u"Задать количество людей на участках", true, false},
      {1, u"Распределить людей по участкам", true, false},
      {2, u"Распределить максимальное количество людей на участках", false, false},
      {3, u"Распределить максимальное количество людей на участках с учётом площади на человека", false, true},
      {4, u"Задать параметры людей на участках", false, false},
  };
  AddPlot(3, 10);
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    EXPECT_FALSE(Run(c.Mode, [&] {
      EXPECT_EQ(Form->windowTitle(), QString::fromUtf16(c.Caption));
      EXPECT_EQ(Form->Buttons->BtnYes->text(), QStringLiteral("Выполнить"));
      EXPECT_EQ(Frame->CountEdit->isVisible(), c.Count);
      EXPECT_EQ(Frame->PeopleSquare->isVisible(), c.Square);
      Dismiss();
    }));
  }
  EXPECT_EQ(kvtest::ErrorOf([&] { Frame->SetMode(5); }), QStringLiteral("Режим не обрабатывается"));
  EXPECT_FALSE(ShowAllocatePeopleDialog(nullptr, 0));
  TkvEteItPlotList empty;
  EXPECT_FALSE(ShowAllocatePeopleDialog(&empty, 0));
}

struct ShownCountCase {
  std::vector<int> Counts;
  const char* Shown;
};

TEST_F(AllocatePeople, CountModeShowsTheCommonCount) {
  const ShownCountCase cases[] = {{{12, 12, 0}, "12"}, {{12, 15}, ""}, {{0, 12}, ""}, {{7}, "7"}};
  for (const ShownCountCase& c : cases) {
    SCOPED_TRACE(c.Shown);
    List.Items.clear();
    std::vector<T_kv_EteItPlot*> plots;
    for (int n : c.Counts) plots.push_back(AddPlot(3, 10, n));
    Run(0, [&] {
      EXPECT_EQ(Frame->CountEdit->GetText(), QString::fromLatin1(c.Shown));
      Dismiss();
    });
  }
  // typed and confirmed with Enter: every plot gets it
  List.Items.clear();
  std::vector<T_kv_EteItPlot*> plots{AddPlot(3, 10, 2), AddPlot(3, 10, 0)};
  plots[0]->set_peoples_manually = true;
  EXPECT_TRUE(Run(0, [&] {
    Type(Frame->CountEdit, QStringLiteral("4"));
    PressEnter();
  }));
  EXPECT_EQ(Counts(plots), (std::vector<int>{4, 4}));
  EXPECT_FALSE(plots[0]->set_peoples_manually);
  EXPECT_EQ(plots[1]->GetPeople()->GetCount(), 4);
}

// One plot 3 m × 10 m: 167 people of a = 0.5 and c = 0.32; 13 at 2 m² per person.
TEST_F(AllocatePeople, MaximumBySizeAndByArea) {
  T_kv_EteItPlot* plot = AddPlot(3, 10);
  Calc->A = 0.5;
  Calc->C = 0.32;
  EXPECT_TRUE(Run(2, [&] {
    EXPECT_EQ(Frame->MaxPeople(plot), 167);
    PressEnter();
  }));
  EXPECT_EQ(plot->people_count.Value(), 167);
  EXPECT_EQ(plot->GetPeople()->GetCount(), 167);

  EXPECT_TRUE(Run(3, [&] {
    Type(Frame->PeopleSquare, QStringLiteral("2"));
    PressEnter();
  }));
  EXPECT_EQ(plot->people_count.Value(), 13);
  // an area per person below the body: both errors
  Run(3, [&] {
    Type(Frame->PeopleSquare, QStringLiteral("0.1"));
    const QStringList problems = Problems(Frame);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(
        problems[0].contains(QStringLiteral("Площадь на одного человека меньше площади горизонтальной проекции.")));
    EXPECT_TRUE(problems[1].contains(
        QStringLiteral("Площадь на одного человека меньше площади прямоугольника длина человека * ширина человека.")));
    Dismiss();
  });
  EXPECT_EQ(plot->people_count.Value(), 13);
}

// A total over three plots of 10, 20 and 30 m²: one each, then by area, the last person to
// the first plot; two people over five plots: the first two.
TEST_F(AllocatePeople, DistributeTotalOverPlots) {
  std::vector<T_kv_EteItPlot*> plots{AddPlot(1, 10), AddPlot(2, 10), AddPlot(3, 10)};
  EXPECT_TRUE(Run(1, [&] {
    Type(Frame->CountEdit, QStringLiteral("10"));
    PressEnter();
  }));
  EXPECT_EQ(Counts(plots), (std::vector<int>{3, 3, 4}));

  List.Items.clear();
  std::vector<T_kv_EteItPlot*> five;
  for (int i = 0; i < 5; ++i) five.push_back(AddPlot(2, 10));
  // a plot people enter goes last, a start plot that leads on first
  Calc->Link(five[1], five[0]);
  EXPECT_TRUE(Run(1, [&] {
    Type(Frame->CountEdit, QStringLiteral("2"));
    PressEnter();
  }));
  EXPECT_EQ(Counts(five), (std::vector<int>{0, 1, 1, 0, 0}));
}

// Nothing fits: the message under the dialog's caption, no plot changed, the dialog open;
// 0 typed: no message, nothing changed, the dialog open.
TEST_F(AllocatePeople, DistributeOverflowAndZero) {
  std::vector<T_kv_EteItPlot*> plots{AddPlot(0.3, 10, 2), AddPlot(0.3, 10, 1)};
  EXPECT_FALSE(Run(1, [&] {
    Type(Frame->CountEdit, QStringLiteral("3"));
    EXPECT_TRUE(AnswerError([&] { PressEnter(); }));
    EXPECT_EQ(ErrorCaption, QStringLiteral("Распределить людей по участкам"));
    // the dialog shows the CR LF as one line break
    EXPECT_EQ(ErrorText, QStringLiteral("Введенное количество людей превышает максимальное возможное число людей на "
                                        "выбранных участках.\nИзмените геометрию людей или их количество."));
    EXPECT_EQ(Counts(plots), (std::vector<int>{2, 1}));
    EXPECT_TRUE(Form->isVisible());

    Type(Frame->CountEdit, QStringLiteral("0"));
    EXPECT_FALSE(AnswerError([&] { PressEnter(); }));
    EXPECT_EQ(Counts(plots), (std::vector<int>{2, 1}));
    EXPECT_TRUE(Form->isVisible());
    Dismiss();
  }));
}

// The same effective parameters are shown with the first plot's own-value boxes; differing
// ones show the calculation's with every box checked. A chosen projection clears the boxes
// and is written to the plots; a checked box leaves the value unset.
TEST_F(AllocatePeople, ParametersShownAndWritten) {
  T_kv_EteItPlot* first = AddPlot(3, 10, 1);
  T_kv_EteItPlot* second = AddPlot(3, 10, 1);
  first->a = 0.5;  // the calculation's value, set on the plot itself
  Run(4, [&] {
    EXPECT_FALSE(Frame->A->IsChecked());
    EXPECT_TRUE(Frame->C->IsChecked());
    EXPECT_TRUE(Frame->MobilityGroup->IsChecked());
    EXPECT_EQ(Frame->A->GetText(), QStringLiteral("0.5"));
    // a chosen group or a typed value clears its box; checking a box again shows the
    // calculation's value
    Pick(Frame->MobilityGroup, QStringLiteral("М2"));
    EXPECT_FALSE(Frame->MobilityGroup->IsChecked());
    Frame->MobilityGroup->CheckBox()->click();
    EXPECT_EQ(kv_eteit_rows::SelectedGroup(Frame->MobilityGroup).Value(), 1);
    Type(Frame->C, QStringLiteral("0.45"));
    EXPECT_FALSE(Frame->C->IsChecked());
    Frame->C->CheckBox()->click();
    EXPECT_EQ(Frame->C->GetText(), QStringLiteral("0.32"));
    Dismiss();
  });

  second->c = 0.4;
  EXPECT_TRUE(Run(4, [&] { ShownAndPicked(); }));
  for (T_kv_EteItPlot* plot : {first, second}) {
    EXPECT_EQ(plot->id_typical_pp, OfficeID);
    EXPECT_EQ(plot->id_mobility_group.Value(), 3);
    EXPECT_EQ(plot->a.Value(), 0.6);
    EXPECT_EQ(plot->c.Value(), 0.4);
    EXPECT_TRUE(plot->people_projection.IsNull());
  }
}

void AllocatePeople::ShownAndPicked() {
  for (TFr_kv_CheckBoxedEdit* edit : {Frame->A, Frame->C, Frame->PeopleProjection}) EXPECT_TRUE(edit->IsChecked());
  EXPECT_TRUE(Frame->TypicalProjections->IsChecked());
  EXPECT_EQ(Frame->C->GetText(), QStringLiteral("0.32"));

  Pick(Frame->TypicalProjections, QStringLiteral("Офис"));
  EXPECT_FALSE(Frame->TypicalProjections->IsChecked());
  EXPECT_FALSE(Frame->MobilityGroup->IsChecked());
  EXPECT_FALSE(Frame->C->IsChecked());
  EXPECT_EQ(Frame->C->GetText(), QStringLiteral("0.4"));
  EXPECT_EQ(kv_eteit_rows::SelectedGroup(Frame->MobilityGroup).Value(), 3);
  Frame->PeopleProjection->CheckBox()->click();  // back to the calculation's
  EXPECT_EQ(Frame->PeopleProjection->GetText(), QStringLiteral("0.125"));
  PressEnter();
}

// Parameters only: people made anew only on plots set by hand that have people; openings
// among the plots are left alone in every mode.
TEST_F(AllocatePeople, ParametersModeAndOpenings) {
  T_kv_EteItPlot* manual = AddPlot(3, 10, 2);
  manual->GetPeople()->GetPeople(0)->SetMobilityGroupID(4);
  manual->set_peoples_manually = true;
  T_kv_EteItPlot* generated = AddPlot(3, 10, 2);
  T_kv_Plot* opening = Calc->Plots->AddDoorway(QStringLiteral("1-Д"), 0.9);
  List.Items.push_back(opening);
  EXPECT_TRUE(Run(4, [&] {
    EXPECT_EQ(Frame->PlotList().size(), 2u);
    EXPECT_DOUBLE_EQ(Frame->TotalArea(), 60);
    Pick(Frame->MobilityGroup, QStringLiteral("М2"));
    EXPECT_FALSE(Frame->MobilityGroup->IsChecked());
    PressEnter();
  }));
  EXPECT_FALSE(manual->set_peoples_manually);
  EXPECT_EQ(manual->GetPeople()->GetPeople(0)->GetMobilityGroupID().Value(), 2);
  EXPECT_EQ(generated->id_mobility_group.Value(), 2);
  auto* doorway = static_cast<T_kv_EteItPlot*>(opening);
  EXPECT_TRUE(doorway->id_mobility_group.IsNull());

  // only openings, or plots of no calculation: refused
  List.Items = {opening};
  TFr_kv_EteIt_AllocatePeople frame;
  EXPECT_EQ(kvtest::ErrorOf([&] { frame.LoadFromOther(TkvEditObject(&List)); }),
            QStringLiteral("Участки не связаны с расчётом."));
  T_kv_EteItPlot loose;
  List.Items = {&loose};
  EXPECT_EQ(kvtest::ErrorOf([&] { frame.LoadFromOther(TkvEditObject(&List)); }),
            QStringLiteral("Участки не связаны с расчётом."));
}

// Every mode's rows readable whole at the desktop's font sizes.
TEST_F(AllocatePeople, FitsAtDesktopFontSizes) {
  AddPlot(3, 10, 4);
  kvtest::AtDesktopFontSizes([&](double) {
    for (int mode : {1, 3}) {
      SCOPED_TRACE(mode);
      Run(mode, [&] {
        const QStringList clipped = kvtest::ClippedTexts(Form.get());
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
        Dismiss();
      });
    }
  });
}

TEST_F(AllocatePeople, Screenshot) {
  AddPlot(3, 10, 4);
  AddPlot(2, 6, 2);
  Run(3, [&] {
    EXPECT_TRUE(kvtest::ClippedTexts(Form.get()).isEmpty())
        << kvtest::ClippedTexts(Form.get()).join('\n').toStdString();
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Form.get()), QStringLiteral("eteit_allocate_people")));
    Dismiss();
  });
}

}  // namespace eteitallocate_test
