// Plot numbering through the frame's shortcuts: the proposed next number, the question about
// a taken number with its offer, the form kept open on No; renumbering selected plots into
// free numbers, every number decided before the first rename.

#include "plotsmapedit_fixture.h"

#include "db/kv_table.h"
#include "models/evacuation/mapedit/kv_plotnumbering.h"
#include "ui/kv_f_inputquery.h"

#include <QLineEdit>
#include <QPushButton>

namespace plotsmapedit_test {

// Written out in full for plots 1 to 3, where 4 is the first free number, so a change of wording
// in the question shows up here. The renumbering test builds its expected text with
// KvPlotNumberTakenQuestion instead.
const QString kTaken2 =
    QStringLiteral("Участок с номером «2» уже существует. Следующий доступный номер: «4». Использовать этот номер?");

class PlotsMapNumberingTest : public PlotsMapEditTest {
public:
  // The numbering form as the shortcut opens it: the typed texts are OK'd in turn; what the
  // form showed and whether it stayed open after each OK are recorded.
  void RunForm(Qt::Key key, const QStringList& typed) {
    // The handler must be registered before the key is sent at the end, since the form opens while
    // that key is handled. The proposed text is read before the first typed text replaces it.
    WhenShown<Tf_input_query>([this, typed](Tf_input_query* form) {
      Caption = form->windowTitle();
      Shown = form->e_text->text();
      for (const QString& text : typed) {
        form->e_text->setText(text);
        QTest::mouseClick(form->BtnYes, Qt::LeftButton);
        StayedOpen << form->isVisible();
        AfterOk << form->e_text->text();
        // An accepted number closes the form, so any texts left in the list have nothing to be
        // typed into.
        if (!form->isVisible()) return;
      }
    });
    Key(key, Qt::ControlModifier | Qt::AltModifier);
  }

  QString Caption;
  QString Shown;
  // One entry for each OK pressed, true when the form stayed open. Entries pile up over several
  // RunForm calls, as they do in AfterOk, so a test clears both before it compares a second run;
  // Caption and Shown are simply overwritten.
  QList<bool> StayedOpen;
  QStringList AfterOk;
};

TEST_F(PlotsMapNumberingTest, TheNextNumberIsProposedAndATakenOneOffersTheNextFree) {
  for (const char* name : {"1", "2", "3"}) AddPlot(QString::fromLatin1(name), 0, 0, 4, 3);
  Answer = false;
  RunForm(Qt::Key_N, {QStringLiteral("2")});
  EXPECT_EQ(Caption, QStringLiteral("Нумерация участков"));
  EXPECT_EQ(Shown, QStringLiteral("4"));
  EXPECT_EQ(Questions, QStringList{kTaken2});
  EXPECT_EQ(StayedOpen, QList<bool>{true}) << "No keeps the form open";
  EXPECT_EQ(AfterOk, QStringList{QStringLiteral("2")});
  // A value of -1 means that no next number has been set.
  EXPECT_EQ(Model->Plots->NextNumber, -1) << "closed without OK: nothing set";

  Questions.clear();
  StayedOpen.clear();
  AfterOk.clear();
  Answer = true;
  // The same "2" is typed again, but now the question is answered Yes, so the number stored is the
  // offered 4 and not the typed 2.
  RunForm(Qt::Key_N, {QStringLiteral("2")});
  EXPECT_EQ(Questions, QStringList{kTaken2});
  EXPECT_EQ(StayedOpen, QList<bool>{false});
  EXPECT_EQ(Model->Plots->NextNumber, 4) << "Yes takes the offer";

  Questions.clear();
  RunForm(Qt::Key_N, {QStringLiteral("9")});
  EXPECT_EQ(Shown, QStringLiteral("4")) << "the next number set";
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(Model->Plots->NextNumber, 9);
}

TEST_F(PlotsMapNumberingTest, StartValues) {
  EXPECT_EQ(Frame->ProposedStartNumber(), 1);
  AddPlot(QStringLiteral("A"), 0, 0, 4, 3);
  AddPlot(QStringLiteral("Б"), 0, 5, 4, 8);
  // Names that are not numbers are passed over, so the proposal is still 1, as on an empty map.
  EXPECT_EQ(Frame->ProposedStartNumber(), 1) << "names that are no numbers";
  AddPlot(QStringLiteral("12"), 0, 10, 4, 13);
  // The proposal is one above the number found: 12 gives 13, although 1 to 11 are free.
  EXPECT_EQ(Frame->ProposedStartNumber(), 13);
  Model->Plots->NextNumber = 5;
  // A next number that has been set wins over the names, even when it is lower than the 13 they
  // would give.
  EXPECT_EQ(Frame->ProposedStartNumber(), 5);
}

TEST_F(PlotsMapNumberingTest, RenumberingSelectedPlotsSkipsNumbersOthersHold) {
  AddPlot(QStringLiteral("1"), -10, 0, -6, 3);
  AddPlot(QStringLiteral("2"), -10, 5, -6, 8);
  T_kv_EteItPlot* five = AddPlot(QStringLiteral("5"), 0, 0, 4, 3);
  T_kv_EteItPlot* seven = AddPlot(QStringLiteral("7"), 0, 5, 4, 8);
  Select({seven, five});  // the selection order is the numbering order

  Answer = false;
  RunForm(Qt::Key_R, {QStringLiteral("1")});
  EXPECT_EQ(Caption, QStringLiteral("Перенумерация участков"));
  // The typed 1 is held by an unselected plot, and so is 2, which makes 3 the first number to
  // offer.
  EXPECT_EQ(Questions, QStringList{KvPlotNumberTakenQuestion(1, 3)});
  EXPECT_EQ(StayedOpen, QList<bool>{true});
  EXPECT_EQ(Names(), (QStringList{"1", "2", "5", "7"})) << "declining renames nothing";

  Questions.clear();
  StayedOpen.clear();
  Answer = true;
  RunForm(Qt::Key_R, {QStringLiteral("1")});
  EXPECT_EQ(Questions, QStringList{KvPlotNumberTakenQuestion(1, 3)});
  EXPECT_EQ(StayedOpen, QList<bool>{false});
  // The run goes on from the accepted 3 in the order of selection: "7" was selected first and gets
  // 3, then "5" gets 4. Both are free, so the one question is enough.
  EXPECT_EQ(seven->GetName(), QStringLiteral("3"));
  EXPECT_EQ(five->GetName(), QStringLiteral("4"));
  EXPECT_EQ(Model->Plots->NextNumber, -1) << "renumbering leaves the next number";
}

TEST_F(PlotsMapNumberingTest, RenumberingIntoFreeNumbersAsksNothingAndMayPassThroughOwnNames) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("11"), 0, 0, 4, 3);
  T_kv_EteItPlot* b = AddPlot(QStringLiteral("3"), 0, 5, 4, 8);
  T_kv_EteItPlot* c = AddPlot(QStringLiteral("10"), 0, 10, 4, 13);
  Select({a, b, c});
  // The numbers 10 and 11 are held only by plots that are being renumbered, so they count as free.
  // The first plot becomes "10" while the third still bears that name, which works only because
  // the numbers are decided before the renaming.
  RunForm(Qt::Key_R, {QStringLiteral("10")});
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(a->GetName(), QStringLiteral("10"));
  EXPECT_EQ(b->GetName(), QStringLiteral("11"));
  EXPECT_EQ(c->GetName(), QStringLiteral("12"));
}

TEST(PlotNumbering, DecidingTableOfCases) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Others;
    int Count;
    int Start;
    std::vector<int> Expected;
    int Questions;
  };
  // A question is due for each jump over a taken number, not for each plot. In the second case 10
  // is free, 11 is held, so 12 is offered once and 13 follows without asking. In the third 1 gives
  // way to 2 and then 3 to 4, which makes two questions.
  const TCase cases[] = {
      {"free run", {"1", "2"}, 3, 10, {10, 11, 12}, 0},
      {"a hole in the middle", {"11"}, 3, 10, {10, 12, 13}, 1},
      {"two gaps", {"1", "3"}, 2, 1, {2, 4}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    T_kv_PlotTable table(nullptr);
    table.SetOptions(table.Options() | (1u << TkvTable::toVirtual));
    table.AfterConstruction();
    // With automatic numbering off, the numbers in the table are just those the case lists.
    table.AutoNumbering = false;
    for (const char* name : c.Others) static_cast<T_kv_Plot*>(table.AddItem())->SetName(QString::fromLatin1(name));
    std::vector<T_kv_Plot*> own;
    for (int i = 0; i < c.Count; ++i) {
      auto* plot = static_cast<T_kv_Plot*>(table.AddItem());
      // Names such as "x0" are not numbers, so the plots to be numbered take none of the places
      // themselves.
      plot->SetName(QStringLiteral("x%1").arg(i));
      own.push_back(plot);
    }
    int asked = 0;
    TkvIntArray numbers;
    // The callback answers Yes to each offer and counts it on the way: after the increment the
    // value is at least 1, so the comparison is true.
    ASSERT_TRUE(KvDecidePlotNumbers(&table, own, c.Start, [&](int, int) { return ++asked > 0; }, numbers));
    // The count is asserted before the loop below uses it to index the numbers.
    ASSERT_EQ(numbers.GetCount(), c.Count);
    for (int i = 0; i < c.Count; ++i) EXPECT_EQ(numbers[i], c.Expected[size_t(i)]);
    EXPECT_EQ(asked, c.Questions);
  }
}

}  // namespace plotsmapedit_test
