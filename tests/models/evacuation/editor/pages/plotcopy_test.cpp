// Copy-and-multiply of a plot: each copy takes a number of the range, a fresh id and the new
// state for itself and its persons (mend: copies carried the source's number, id and state,
// so the calculation no longer saved or moved the source's persons on the server); a range
// holding a taken number is refused naming it. Driven through the plots page's copy action
// and the scheme's copy button with the range dialog.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include <ostream>
#include <string>
#include <vector>

#include "core/kv_errorlist.h"
#include "models/evacuation/editor/kv_eteitplotcopy.h"
#include "models/evacuation/eteit/kv_eteitchecks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "pages_fixture.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_dbtableview.h"

namespace eteitpages_test {

class EteItPlotCopy : public EteItPages {
protected:
  void SetUp() override {
    EteItPages::SetUp();
    Model->HasDrawing = false;
    // as loaded from the server: ids, not new
    P[0]->SetID(QStringLiteral("11111111-1111-1111-1111-111111111111"));
    P[0]->SetState(TkvDBItem::isNew, false);
    T_kv_PeopleTable* people = P[0]->GetPeople();
    for (int k = 0; k < people->GetCount(); ++k) {
      people->GetItem(k)->SetID(QStringLiteral("2222222%1-2222-2222-2222-222222222222").arg(k));
      people->GetItem(k)->SetState(TkvDBItem::isNew, false);
      static_cast<T_kv_People*>(people->GetItem(k))->SetNameText(T_kv_PeopleTable::DefaultName(QStringLiteral("1"), k));
    }
  }
  // The range dialog answered with first..last.
  static std::function<void(QWidget*)> Range(const QString& first, const QString& last, QString* shown = nullptr) {
    return [=](QWidget* modal) {
      auto* range = qobject_cast<Tf_range_select*>(modal);
      ASSERT_NE(range, nullptr);
      EXPECT_EQ(range->windowTitle(), QStringLiteral("Копировать/размножить"));
      if (shown) *shown = range->e_range_b->e_text->text() + "-" + range->e_range_e->e_text->text();
      range->e_range_b->e_text->setText(first);
      range->e_range_e->e_text->setText(last);
      QTest::mouseClick(range->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
    };
  }
  T_kv_EteItPlot* ByName(const QString& name) const {
    for (int i = 0; i < Model->Plots->GetCount(); ++i)
      if (Model->Plots->GetEteItPlot(i)->GetName() == name) return Model->Plots->GetEteItPlot(i);
    return nullptr;
  }
  int CountNamed(const QString& name) const {
    int n = 0;
    for (int i = 0; i < Model->Plots->GetCount(); ++i) n += Model->Plots->GetEteItPlot(i)->GetName() == name;
    return n;
  }
};

// Each copy: the range's number, the source's data, a new row with an id of its own, new
// persons with ids of their own whose default names follow the copy's number; the source stays as it was.
struct CopyCase {
  const char* first;
  const char* last;
  std::vector<const char*> names;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.first << "-" << c.last; }
class EteItPlotCopyRange : public EteItPlotCopy, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(EteItPlotCopyRange, GivesNumberedFreshCopies) {
  const CopyCase& c = GetParam();
  Show(false, false);
  Plots->PlotsTableView->SelectItem(P[0]);
  QString proposed;
  EXPECT_EQ(WithModals([&] { Plots->PlotsTableView->ActCopy->Execute(); }, Range(c.first, c.last, &proposed)), 1);
  EXPECT_EQ(proposed, QStringLiteral("3-3"));  // the plot count in both fields
  EXPECT_EQ(Model->Plots->GetCount(), 3 + static_cast<int>(c.names.size()));
  // ids of their own: none repeats the source's or another copy's
  QSet<QString> ids{P[0]->GetID(), P[0]->GetPeople()->GetItem(0)->GetID(), P[0]->GetPeople()->GetItem(1)->GetID()};
  const auto fresh = [&ids](TkvDBItem* row) {
    const QString id = row->GetID();
    EXPECT_FALSE(ids.contains(id)) << id.toStdString();
    ids.insert(id);
  };
  for (const char* n : c.names) {
    const QString name = QString::fromLatin1(n);
    T_kv_EteItPlot* copy = ByName(name);
    ASSERT_NE(copy, nullptr) << n;
    EXPECT_EQ(CountNamed(name), 1);
    fresh(copy);
    EXPECT_TRUE(copy->HasState(TkvDBItem::isNew));
    EXPECT_EQ(copy->GetLength(), P[0]->GetLength());
    EXPECT_TRUE(copy->set_peoples_manually);
    ASSERT_EQ(copy->GetPeople()->GetCount(), 2);
    for (int k = 0; k < 2; ++k) {
      T_kv_People* person = copy->GetPeople()->GetPeople(k);
      fresh(person);
      EXPECT_TRUE(person->HasState(TkvDBItem::isNew));
      EXPECT_EQ(person->Name(), T_kv_PeopleTable::DefaultName(name, k));
      EXPECT_EQ(person->x, P[0]->GetPeople()->GetPeople(k)->x);
    }
  }
  EXPECT_EQ(P[0]->GetName(), QStringLiteral("1"));
  EXPECT_EQ(P[0]->GetID(), QStringLiteral("11111111-1111-1111-1111-111111111111"));
  EXPECT_EQ(P[0]->GetPeople()->GetPeople(0)->GetID(), QStringLiteral("22222220-2222-2222-2222-222222222222"));
  EXPECT_EQ(Plots->l_mans_count->text(), QString::number(Model->Plots->GetTotalPeopleCount()));
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  // the save's duplicate check passes: copies numbered like their source blocked every save
  TkvErrorList checks;
  Model->Plots->CheckDuplicateNumbers(&checks, TkvEteItLocator());
  EXPECT_EQ(checks.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, EteItPlotCopyRange,
                         ::testing::Values(CopyCase{"5", "5", {"5"}}, CopyCase{"5", "7", {"5", "6", "7"}}),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                           return std::string("From") + info.param.first + "To" + info.param.last;
                         });

// A range over a taken number is refused naming the numbers; nothing is added.
TEST_F(EteItPlotCopy, RangeOverTakenNumbersIsRefused) {
  Show(false, false);
  Plots->PlotsTableView->SelectItem(P[0]);
  WithModals([&] { Plots->PlotsTableView->ActCopy->Execute(); }, Range("2", "4"));
  EXPECT_EQ(Model->Plots->GetCount(), 3);
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("В действие отказано!")));
  EXPECT_TRUE(Errors[0].contains(QStringLiteral("2, 3"))) << Errors[0].toStdString();
  EXPECT_FALSE(Errors[0].contains(QStringLiteral("4")));

  QString error;
  EXPECT_FALSE(KvEteItCopyPlot(P[0], 1, 20000, &error));
  EXPECT_EQ(Model->Plots->GetCount(), 3);
  EXPECT_TRUE(error.startsWith(QStringLiteral("В действие отказано!")));
}

// Read-only: the action is disabled and running it asks nothing; without a current row
// likewise. On the scheme the source is the selected plot.
TEST_F(EteItPlotCopy, ReadOnlyOrNoSourceCopiesNothingSchemeCopiesSelected) {
  Show(true, false);
  Plots->PlotsTableView->SelectItem(P[0]);
  Plots->PlotsTableViewActCopyUpdate();
  EXPECT_FALSE(Plots->PlotsTableView->ActCopy->isEnabled());
  EXPECT_EQ(WithModals([&] { Plots->CopyPlot(); }, Range("8", "8")), 0);
  EXPECT_EQ(Model->Plots->GetCount(), 3);

  Plots->SetReadOnly(false);
  Scheme->SetReadOnly(false);
  Plots->PlotsTableViewActCopyUpdate();
  EXPECT_TRUE(Plots->PlotsTableView->ActCopy->isEnabled());
  Tabs->setCurrentIndex(1);
  QApplication::processEvents();
  Select(nullptr);
  EXPECT_FALSE(Scheme->PlotsSchemeButtons->sb_copy->isEnabled());
  EXPECT_EQ(WithModals([&] { Scheme->CopyPlot(); }, Range("8", "8")), 0);
  Select(P[1]);
  EXPECT_TRUE(Scheme->PlotsSchemeButtons->sb_copy->isEnabled());
  WithModals([&] { QTest::mouseClick(Scheme->PlotsSchemeButtons->sb_copy, Qt::LeftButton); }, Range("8", "9"));
  ASSERT_NE(ByName("8"), nullptr);
  EXPECT_EQ(ByName("8")->people_count, P[1]->people_count);
  EXPECT_NE(ByName("9"), nullptr);
  EXPECT_EQ(Model->Plots->GetCount(), 5);
}

}  // namespace eteitpages_test
