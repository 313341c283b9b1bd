// Links of the individual-flow model: their column forms into and out of openings, rows
// read with and without the group and passage columns, the link checks and their
// messages, the scheme's hit test and highlight, attaching the plots after a load, the
// item stream and the calculation's cache carrying links with their passages.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <limits>
#include <vector>

#include "core/kv_cache.h"
#include "core/kv_errorlist.h"
#include "core/kv_xmldocument.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmlfields.h"
#include "models/evacuation/eteit/kv_eteit_linkcalc.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "platform/sysutils.h"

namespace eteitlinks_test {

using namespace eteit_linkcalc;
using eteit_testcalc::Written;

// Collects the names that a save would write, in order, without a database. WriteFields decides by
// the item's state and its table which columns take part.
QString Columns(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetNamesText();
}

// The values as they stand in SQL, with quotes, TRUE, FALSE and NULL, in the same order as the
// names from Columns.
QString Values(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetValuesText();
}

// The order counts, since the tests compare whole texts. Ten m columns hold the groups, so a group
// numbered above 10 has no place here.
const QString StoredColumns = QStringLiteral(
    "id,id_plot_from,id_plot_to,l_j,m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,i_id_plot_from,i_id_plot_to,"
    "b_min,b_min_manually,b_face_index_from,b_face_index_to,b_pos_from,b_pos_to");

TEST(EteItLinks, ColumnsOfPlainLinksAndOfLinksIntoAndOutOfOpenings) {
  TStacked net;
  T_kv_EteItPlotLink* plain = net.Calc->Link(net.S, net.T);
  // A new row also carries the calculation and the user's data in front. The file form and a row
  // already stored leave these three out, as the next checks show.
  EXPECT_EQ(Columns(plain), QStringLiteral("id_calc,oper_id_user,oper_ip,") + StoredColumns);
  net.Calc->Links->FileForm = true;
  EXPECT_EQ(Columns(plain), StoredColumns);
  net.Calc->Links->FileForm = false;

  // Turns the link into a stored row with a known id, so that the values can be written out in
  // full below.
  plain->SetState(TkvDBItem::isNew, false);
  plain->SetID(QStringLiteral("00000000-0000-0000-0000-000000000001"));
  plain->SetGroupAllowed(2, false);
  plain->SetGroupAllowed(11, false);  // no column of its own
  EXPECT_EQ(Columns(plain), StoredColumns);
  // automatic ends are stored as nulls
  EXPECT_EQ(Values(plain), QStringLiteral("'00000000-0000-0000-0000-000000000001','00000000-0000-0000-0000-00000000000a',"
                                          "'00000000-0000-0000-0000-00000000000b',3,TRUE,FALSE,") +
                               QStringLiteral("TRUE,").repeated(8) +
                               QStringLiteral("0,1,4,FALSE,NULL,NULL,NULL,NULL"));
  TkvEteItOutWidth* passage = plain->GetOutWidth();
  passage->SetAutoWidth(false);
  passage->SetWidth(kvDouble(1.5));
  // No face is set after this, yet 2 is stored below: turning automatic off makes the face the
  // passage already has a fixed one. The two ends and their face and position switch
  // independently, hence the nulls in between.
  passage->FromEnd().SetAutoFace(false);
  passage->ToEnd().SetAutoPos(false);
  passage->ToEnd().SetPos(1.0);
  EXPECT_TRUE(Values(plain).endsWith(QStringLiteral(",1.5,TRUE,2,NULL,NULL,1")));

  // through an opening: neither half has a passage of its own; into the opening l_j is 0
  TStacked through;
  // Linking through an opening makes two links, one into the opening and one onward from it to the
  // target. The returned one is the first half.
  T_kv_EteItPlotLink* into = through.Calc->LinkThrough(through.S, through.T, 0.9);
  auto* onward = static_cast<T_kv_EteItPlotLink*>(into->GetOnwardLink());
  ASSERT_NE(onward, nullptr);
  for (T_kv_EteItPlotLink* half : {into, onward}) {
    SCOPED_TRACE(half == into ? "into" : "out of");
    half->SetState(TkvDBItem::isNew, false);
    EXPECT_FALSE(half->HasTransition());
    EXPECT_TRUE(Values(half).endsWith(QStringLiteral("NULL,FALSE,NULL,NULL,NULL,NULL")));
  }
  TkvXMLFields fields;
  // Given a value other than 0, so that the 0 written below comes from the rule for links into an
  // opening and not from an unset field.
  into->MergeCoordinateField() = 2.0;
  into->WriteFields(&fields);
  EXPECT_EQ(fields.GetDouble(QStringLiteral("l_j")), kvDouble(0.0));
  // the opening's width is still the passage's width for the checks
  EXPECT_EQ(into->GetOutWidth()->GetWidth(), kvDouble(PlotRound4(0.9)));
}

std::unique_ptr<TkvXMLDataSet> Rows(const QString& items) {
  auto document = std::make_unique<TkvXMLDocument>();
  EXPECT_TRUE(document->LoadFromString(QStringLiteral("<RudodedTable>") + items + QStringLiteral("</RudodedTable>")));
  // Builds the rows in memory from XML in the form of a table file. After release() this function
  // no longer owns the document; the dataset is what the caller keeps.
  auto rows = std::make_unique<TkvXMLDataSet>();
  rows->OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
  return rows;
}

// The part that every row has: ids, plot numbers 0 and 1, and l_j 2.5. It contains no group or
// width column, so each case adds just the ones it is about.
const QString RowHead = QStringLiteral(
    "<id>00000000-0000-0000-0000-000000000001</id><id_plot_from>00000000-0000-0000-0000-00000000000a</id_plot_from>"
    "<id_plot_to>00000000-0000-0000-0000-00000000000b</id_plot_to><i_id_plot_from>0</i_id_plot_from>"
    "<i_id_plot_to>1</i_id_plot_to><l_j>2.5</l_j>");

TEST(EteItLinks, RowsWithoutGroupOrWidthColumnsAllowEveryGroupAndAnAutomaticWidth) {
  struct TCase {
    const char* Name;
    QString Extra;
    int Status;
    uint32_t Excluded;
    bool Auto;
    double Width;  // after the plots are attached
  };
  // Group n is bit n - 1, so m3 and m10 set to false give bits 2 and 9. Absent and null columns
  // mean allowed and automatic. A width of -1 counts as none and gives 4, while a stored 1.25 with
  // the manual flag off stays 1.25 although it is automatic.
  const TCase cases[] = {
      {"bare row", QString(), 0, 0, true, 4},
      {"null columns", QStringLiteral("<m1/><m2/><b_min/><b_min_manually/>"), 0, 0, true, 4},
      {"forbidden groups", QStringLiteral("<m1>true</m1><m3>false</m3><m10>false</m10>"), 0, (1u << 2) | (1u << 9),
       true, 4},
      {"entered width", QStringLiteral("<b_min>1.25</b_min><b_min_manually>true</b_min_manually>"), 0, 0, false, 1.25},
      {"negative width", QStringLiteral("<b_min>-1</b_min>"), 0, 0, true, 4},
      {"a width kept as automatic", QStringLiteral("<b_min>1.25</b_min><b_min_manually>false</b_min_manually>"), 0,
       0, true, 1.25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStacked net;
    net.Calc->SetStatus(kvInt(c.Status));
    auto* link = static_cast<T_kv_EteItPlotLink*>(net.Calc->Links->AddItem(false));
    // Set to a wrong state on purpose, so the check below shows that LoadFrom puts the link back
    // to unchecked.
    link->CheckState = T_kv_EteItPlotLink::csInvalid;
    auto rows = Rows(QStringLiteral("<Item>") + RowHead + c.Extra + QStringLiteral("</Item>"));
    link->LoadFrom(rows.get());
    EXPECT_EQ(link->GetExcludedGroups(), c.Excluded);
    EXPECT_EQ(link->GetOutWidth()->GetAutoWidth(), c.Auto);
    EXPECT_EQ(link->CheckState, T_kv_EteItPlotLink::csUnchecked);
    EXPECT_EQ(link->i_id_plot_to, kvInt(1));
    EXPECT_EQ(link->id_plot_from, QStringLiteral("00000000-0000-0000-0000-00000000000a"));
    EXPECT_EQ(link->GetMergeCoordinate(), kvDouble(2.5));
    // Reading a row stores the ids and numbers but finds no plots. They are looked up here, and an
    // automatic width can be worked out only once both are known. The stored l_j must survive this
    // step.
    net.Calc->Links->AttachPlots();
    ASSERT_EQ(link->GetFromPlot(), net.S);
    ASSERT_EQ(link->GetToPlot(), net.T);
    EXPECT_EQ(link->GetMergeCoordinate(), kvDouble(2.5));
    EXPECT_EQ(link->GetOutWidth()->GetWidth(), kvDouble(c.Width));
  }
}

TEST(EteItLinks, ARowReadWithResultsComputesAMissingWidthAndKeepsIt) {
  struct TCase {
    const char* Name;
    QString Extra;
    bool Auto;
    double Width;
  };
  // With results present, a missing width is worked out from the plots as 4 and then held as
  // fixed, so the automatic flag goes off. A stored 1.25 is taken as it is and its flag follows
  // the column.
  const TCase cases[] = {
      {"missing width", QString(), false, 4},
      {"entered width", QStringLiteral("<b_min>1.25</b_min><b_min_manually>false</b_min_manually>"), true, 1.25},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TStacked net;
    net.Calc->SetStatus(kvInt(3));
    // read again onto a link whose plots are there
    T_kv_EteItPlotLink* link = net.Calc->Link(net.S, net.T);
    auto rows = Rows(QStringLiteral("<Item>") + RowHead + c.Extra + QStringLiteral("</Item>"));
    link->LoadFrom(rows.get());
    EXPECT_EQ(link->GetOutWidth()->GetAutoWidth(), c.Auto);
    EXPECT_EQ(link->GetOutWidth()->WidthValue(), kvDouble(c.Width));
  }
}

TEST(EteItLinks, StoredNullEndsSwitchAutomaticOnAndValuesSwitchItOff) {
  TStacked net;
  T_kv_EteItPlotLink* link = net.Calc->Link(net.S, net.T);
  // Mixes values and nulls across both ends: a face but no position at the first, a position but
  // no face at the second. One switch for a whole end could not hold this.
  auto rows = Rows(QStringLiteral("<Item>") + RowHead +
                   QStringLiteral("<b_face_index_from>3</b_face_index_from><b_face_index_to/>"
                                  "<b_pos_from/><b_pos_to>0.5</b_pos_to></Item>"));
  link->LoadFrom(rows.get());
  TkvEteItOutWidth* passage = link->GetOutWidth();
  EXPECT_FALSE(passage->FromEnd().AutoFace);
  EXPECT_EQ(passage->FromEnd().FaceIndex, 3);
  EXPECT_TRUE(passage->FromEnd().AutoPos);
  EXPECT_TRUE(passage->ToEnd().AutoFace);
  EXPECT_FALSE(passage->ToEnd().AutoPos);
  EXPECT_EQ(passage->ToEnd().Pos, 0.5);
  // Writing the link again has to give the same mix. An automatic value written as a number would
  // come back as fixed at the next load.
  TkvXMLFields fields;
  link->WriteFields(&fields);
  EXPECT_EQ(fields.GetInt(QStringLiteral("b_face_index_from")), kvInt(3));
  EXPECT_TRUE(fields.GetInt(QStringLiteral("b_face_index_to")).IsNull());
  EXPECT_TRUE(fields.GetDouble(QStringLiteral("b_pos_from")).IsNull());
  EXPECT_EQ(fields.GetDouble(QStringLiteral("b_pos_to")), kvDouble(0.5));
}

// ---- checks --------------------------------------------------------------------------------

struct TChain {
  TLinkCalcPtr Calc = MakeLinkCalc();
  std::vector<T_kv_EteItPlot*> P;  // named "1", "2", "3" and the opening "4"
  // Builds 1 → 2 → 3 from equal plots, 4 by 3, set 10 apart. The opening is added last, at index
  // 3, and is linked to nothing, so each test can use it as it needs.
  TChain() {
    for (int i = 0; i < 3; ++i)
      P.push_back(Calc->AddRect(QString::number(i + 1), i * 10, 0, i * 10 + 4, 3, 2));
    P.push_back(static_cast<T_kv_EteItPlot*>(Calc->Plots->AddDoorway(QStringLiteral("4"), 1.0)));
    Calc->Link(P[0], P[1]);
    Calc->Link(P[1], P[2]);
  }
};

TEST(EteItLinks, CheckLinkReportsTheFirstFaultOnly) {
  // 1 → 2 → 3; plot 4 is an opening
  struct TCase {
    const char* Name;
    int From;
    int To;
    bool Through;
    QString Message;
  };
  // The cases fix the order of the checks. A missing first plot is reported before a missing
  // second, and a link to itself before the rule on two openings. Going through an opening, the
  // target may be missing: from plot 1 that is fine, from an opening it is not.
  const TCase cases[] = {
      {"no first plot", -1, 1, false, QStringLiteral("Не указан первый участок связи.")},
      {"no first plot before the second", -1, -1, false, QStringLiteral("Не указан первый участок связи.")},
      {"no second plot", 0, -1, false, QStringLiteral("Не указан второй участок связи.")},
      {"to itself", 1, 1, false, QStringLiteral("Cвязь указывает на самого себя.")},
      {"3 → 1 closes a loop", 2, 0, false,
       QStringLiteral("Связь участка 3 с участком 1 зацикливает эвакуационный путь.")},
      {"opening into opening", 3, -1, true,
       QStringLiteral("Запрещено вливать участок типа 'Проём' в участок типа 'Проём'.")},
      {"an opening marked as target", 3, 3, true, QStringLiteral("Cвязь указывает на самого себя.")},
      {"1 → 3 is fine", 0, 2, false, QString()},
      {"through an opening without a target", 0, -1, true, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TChain net;
    // An index of -1 stands for a plot that was not given and becomes a null pointer.
    T_kv_Plot* from = c.From < 0 ? nullptr : net.P[size_t(c.From)];
    T_kv_Plot* to = c.To < 0 ? nullptr : net.P[size_t(c.To)];
    TkvErrorList errors;
    // The first argument is null because there is no link yet; the check works from the two plots
    // alone. Exactly one message is expected, even where several rules are broken.
    const bool ok = T_kv_EteItPlotLink::CheckLink(nullptr, from, to, c.Through, TkvEteItLocator(), &errors);
    EXPECT_EQ(ok, c.Message.isEmpty());
    ASSERT_EQ(errors.Count(), c.Message.isEmpty() ? 0 : 1);
    if (c.Message.isEmpty())
      continue;
    EXPECT_EQ(errors[0]->Text(), c.Message);
    EXPECT_EQ(errors[0]->Level(), 4);
    EXPECT_EQ(errors[0]->SectionText(), QStringLiteral("Связь участков"));
  }
  // the first letter of the text on a link to itself is the Latin C
  EXPECT_EQ(QStringLiteral("Cвязь указывает на самого себя.").at(0).unicode(), 0x43);
}

TEST(EteItLinks, AFaultyLinkMarksItselfAndItsSourcePlots) {
  TChain net;
  // a loaded loop: 3 → 1 through an opening
  auto* link = static_cast<T_kv_EteItPlotLink*>(net.P[2]->LinkTo(net.P[0], true, 1.0));
  auto* onward = static_cast<T_kv_EteItPlotLink*>(link->GetOnwardLink());
  ASSERT_NE(onward, nullptr);
  TkvErrorList errors;
  bool reached = false;
  TkvEteItLocator locator;
  // Called when the user goes to the error, with the object the entry belongs to. It has to be the
  // half that was checked, not the first half of the pair.
  locator.Link = [&](void* owner) { reached = owner == onward; };
  EXPECT_FALSE(T_kv_EteItPlotLink::CheckCoordinate(onward, &errors, locator));
  EXPECT_EQ(onward->CheckState, T_kv_EteItPlotLink::csInvalid);
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors[0]->OwnerObject(), static_cast<void*>(onward));
  EXPECT_TRUE(errors[0]->GoToControl());
  EXPECT_TRUE(reached);
  // the opening and the plot before it carry the mark
  EXPECT_TRUE(onward->GetFromPlot()->HasError);
  EXPECT_TRUE(net.P[2]->HasError);
  EXPECT_FALSE(net.P[0]->HasError);
}

TEST(EteItLinks, TheMergeCoordinateMayReachTheTargetsLength) {
  struct TCase {
    double Lj;
    bool Ok;
  };
  // The target is 3 long, and the limit belongs to the allowed range: 3.0 passes and 3.01 fails.
  // The assertion on the length below guards this assumption.
  const TCase cases[] = {{3.0, true}, {3.01, false}, {0.0, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Lj);
    TChain net;
    auto* link = static_cast<T_kv_EteItPlotLink*>(net.P[0]->OutputLinks().front());
    ASSERT_EQ(net.P[1]->GetLength(), kvDouble(3.0));
    // Writes the stored value directly, so that one beyond the limit reaches the check.
    link->MergeCoordinateField() = c.Lj;
    TkvErrorList errors;
    EXPECT_EQ(T_kv_EteItPlotLink::CheckCoordinate(link, &errors, TkvEteItLocator()), c.Ok);
    EXPECT_EQ(link->CheckState, c.Ok ? T_kv_EteItPlotLink::csValid : T_kv_EteItPlotLink::csInvalid);
    if (c.Ok) {
      EXPECT_EQ(errors.Count(), 0);
      continue;
    }
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_EQ(errors[0]->Text(), QStringLiteral("Координата вливания 3.01 участка 1 в участок 2 больше длины участка."));
    EXPECT_EQ(errors[0]->Level(), 4);
  }
}

TEST(EteItLinks, PassageWidthRemarks) {
  // 1 and 2 are 4 m wide and 3 m long: a passage may be up to 4 m
  struct TCase {
    const char* Name;
    int Status;
    double Width;  // 0: automatic
    std::vector<QString> Remarks;
  };
  const QString notDefault = QStringLiteral("Ширина перехода между участками 1 и 2 отличается от значения по умолчанию.");
  const QString tooWide = QStringLiteral("Ширина перехода между участками 1 и 2 больше допустимого значения.");
  // The first remark goes by the manual flag, not by the number: an entered 4 equals the default
  // and is still reported. At 4.5 the limit of 4 is passed as well. With results present the first
  // remark is dropped, and the second stays.
  const TCase cases[] = {
      {"automatic", 0, 0, {}},
      {"entered", 0, 2, {notDefault}},
      {"entered, as wide as allowed", 0, 4, {notDefault}},
      {"entered, wider than allowed", 0, 4.5, {notDefault, tooWide}},
      {"with results", 3, 4.5, {tooWide}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TChain net;
    net.Calc->SetStatus(kvInt(c.Status));
    auto* link = static_cast<T_kv_EteItPlotLink*>(net.P[0]->OutputLinks().front());
    if (c.Width > 0) {
      link->GetOutWidth()->SetAutoWidth(false);
      link->GetOutWidth()->SetWidth(kvDouble(c.Width));
    }
    TkvErrorList errors;
    // Remarks have level 2 and leave the link valid, unlike the errors of level 4 in the tests
    // above.
    EXPECT_TRUE(T_kv_EteItPlotLink::CheckCoordinate(link, &errors, TkvEteItLocator()));
    ASSERT_EQ(errors.Count(), int(c.Remarks.size()));
    for (size_t i = 0; i < c.Remarks.size(); ++i) {
      EXPECT_EQ(errors[int(i)]->Text(), c.Remarks[i]);
      EXPECT_EQ(errors[int(i)]->Level(), 2);
      EXPECT_EQ(errors[int(i)]->SectionText(), QStringLiteral("Ширина перехода"));
    }
  }
}

// The passage is measured against the narrower of the two sides: plot 1 is 4 m wide, plot 2
// 6 m, both 3 m long. A width that is no number is an error, not a remark.
TEST(EteItLinks, APassageMayBeNoWiderThanTheNarrowerSide) {
  struct TCase {
    double Width;
    int TooWideLevel;  // 0: no such entry
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Widths of 5 and 6 fit the wide plot but not the narrow one, so they show which side is the
  // measure. NaN is not greater than 4 in any comparison and needs a test of its own; it is
  // reported with level 4, as infinity is.
  const TCase cases[] = {{3.5, 0}, {4, 0}, {5, 2}, {6, 2}, {6.5, 2}, {nan, 4}, {inf, 4}};
  const QString tooWide = QStringLiteral("Ширина перехода между участками 1 и 2 больше допустимого значения.");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Width);
    TLinkCalcPtr calc = MakeLinkCalc();
    calc->SetStatus(kvInt(3));  // with results: no remark about the entered width
    T_kv_EteItPlot* narrow = calc->AddRect(QStringLiteral("1"), 0, 0, 4, 3, 2);
    T_kv_EteItPlot* wide = calc->AddRect(QStringLiteral("2"), 10, 0, 16, 3, 2);
    ASSERT_EQ(narrow->GetWidth(), kvDouble(4.0));
    ASSERT_EQ(wide->GetWidth(), kvDouble(6.0));
    T_kv_EteItPlotLink* link = calc->Link(narrow, wide);
    link->GetOutWidth()->SetAutoWidth(false);
    link->GetOutWidth()->SetWidth(kvDouble(c.Width));
    TkvErrorList errors;
    T_kv_EteItPlotLink::CheckCoordinate(link, &errors, TkvEteItLocator());
    std::vector<int> levels;
    // Picks out the entries with this text, so that other messages about the same link do not
    // disturb the result. An empty list means the width was accepted.
    for (int i = 0; i < errors.Count(); ++i)
      if (errors[i]->Text() == tooWide) levels.push_back(errors[i]->Level());
    EXPECT_EQ(levels, c.TooWideLevel ? std::vector<int>{c.TooWideLevel} : std::vector<int>{});
  }
}

// A merge coordinate that is no number fails the link as one beyond the length does.
TEST(EteItLinks, AMergeCoordinateThatIsNoNumberFailsTheLink) {
  // A plain test for greater than the length would let NaN and negative infinity through, so all
  // three are tried.
  for (const double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(v);
    TChain net;
    auto* link = static_cast<T_kv_EteItPlotLink*>(net.P[0]->OutputLinks().front());
    link->MergeCoordinateField() = v;
    TkvErrorList errors;
    EXPECT_FALSE(T_kv_EteItPlotLink::CheckCoordinate(link, &errors, TkvEteItLocator()));
    EXPECT_EQ(link->CheckState, T_kv_EteItPlotLink::csInvalid);
    ASSERT_EQ(errors.Count(), 1);
    // Only the start of the message is compared, which leaves open how such a value is printed.
    EXPECT_TRUE(errors[0]->Text().startsWith(QStringLiteral("Координата вливания "))) << errors[0]->Text().toStdString();
    EXPECT_EQ(errors[0]->Level(), 4);
  }
}

// ---- the scheme --------------------------------------------------------------------------

TEST(EteItLinks, HitTestHighlightsTheLastLinkHit) {
  TChain net;
  auto* a = static_cast<T_kv_EteItPlotLink*>(net.P[0]->OutputLinks().front());
  auto* b = static_cast<T_kv_EteItPlotLink*>(net.P[1]->OutputLinks().front());
  // Link a runs along y = 0 from 0 to 10, and its second segment has no length. Link b goes up
  // from 20, 20 to 20, 10 and then slopes to 5, 1, near a, so there is a place where both are hit.
  a->SchemePoints[0] = QPoint(0, 0);
  a->SchemePoints[1] = QPoint(10, 0);
  a->SchemePoints[2] = QPoint(10, 0);
  b->SchemePoints[0] = QPoint(20, 20);
  b->SchemePoints[1] = QPoint(20, 10);
  b->SchemePoints[2] = QPoint(5, 1);
  int events = 0;
  net.Calc->Links->OnHighlightChanged = [&](T_kv_EteItLinkTable* sender) {
    EXPECT_EQ(sender, net.Calc->Links);
    ++events;
  };
  struct TCase {
    int X, Y;
    T_kv_EteItPlotLink* Hit;
  };
  // At 5, 3 link a is 3 away and the end of b is 2 away, both within the tolerance of 4. At 5, 5
  // link a is 5 away and the end of b exactly 4, and that is already a miss.
  const TCase cases[] = {
      {5, 3, b},     // both are hit: the later link wins
      {5, 5, nullptr},
      {2, 5, nullptr},
      {0, 3, a},     // a's end
      {20, 15, b},   // b's vertical segment
      {14, 3, b},    // b's sloped segment only
      {14, -3, nullptr},
  };
  T_kv_EteItPlotLink* previous = nullptr;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.X << ", " << c.Y);
    const int before = events;
    EXPECT_EQ(net.Calc->Links->HitTest(c.X, c.Y, 4), c.Hit);
    EXPECT_EQ(net.Calc->Links->GetHighlightedLink(), c.Hit);
    EXPECT_EQ(a->GetHighlighted(), c.Hit == a);
    EXPECT_EQ(b->GetHighlighted(), c.Hit == b);
    // The event follows a change and not a call: hitting the same link again, or nothing twice,
    // stays silent. The seven cases give five events.
    EXPECT_EQ(events - before, c.Hit == previous ? 0 : 1);
    // the calculation hears of every change as of a selection
    EXPECT_EQ(net.Calc->SelectionNotices, events);
    previous = c.Hit;
  }
  // a highlighted link that goes takes the highlight with it
  net.Calc->Links->HitTest(20, 15, 4);
  ASSERT_EQ(net.Calc->Links->GetHighlightedLink(), b);
  // The table remembers the highlighted link by pointer, so deleting the link has to clear it.
  // Testing the same place again finds nothing, because no other link is near.
  net.Calc->Links->DeleteItem(b, false);
  EXPECT_EQ(net.Calc->Links->GetHighlightedLink(), nullptr);
  EXPECT_EQ(net.Calc->Links->HitTest(20, 15, 4), nullptr);
}

TEST(EteItLinks, SegmentHitOfTheSchemeAsTheRulesSay) {
  struct TCase {
    int X0, Y0, X1, Y1, X, Y;
    bool Hit;
  };
  // The tolerance counts per axis: 6, 6 is 3 off the point 3, 3 each way, about 4.24 in a straight
  // line, and is still a hit. The other cases cover level, upright, rising and falling segments,
  // and points beyond an end, where 13 hits and 15 misses.
  const TCase cases[] = {
      {0, 0, 10, 0, 5, 3, true},   {0, 0, 10, 0, 5, 5, false},  {0, 0, 10, 0, 13, 0, true},
      {0, 0, 10, 0, 15, 0, false}, {0, 0, 0, 10, 3, 5, true},   {0, 0, 0, 10, 5, 5, false},
      {3, 3, 3, 3, 6, 6, true},    {3, 3, 3, 3, 8, 3, false},   {0, 0, 10, 10, 5, 8, true},
      {0, 0, 10, 10, 2, 8, false}, {0, 10, 10, 0, 5, 5, true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(KvEteItSegmentHit(c.X0, c.Y0, c.X1, c.Y1, c.X, c.Y, 4), c.Hit)
        << c.X0 << "," << c.Y0 << "-" << c.X1 << "," << c.Y1 << " at " << c.X << "," << c.Y;
}

// ---- loading -----------------------------------------------------------------------------

TEST(EteItLinks, AttachPlotsDeletesWhatItCannotAttachFromTheLast) {
  TStacked net;
  struct TRow {
    int From, To;
    const char* FromId;
  };
  // by number (checked against the id), by id alone, a number that is not there, a wrong id
  const TRow rows[] = {{0, 1, ""}, {-1, 1, "00000000-0000-0000-0000-00000000000a"}, {0, 7, ""},
                       {0, 1, "00000000-0000-0000-0000-0000000000ff"}};
  for (const TRow& r : rows) {
    auto* link = static_cast<T_kv_EteItPlotLink*>(net.Calc->Links->AddItem(false));
    // A missing number is stored as null and makes the search go by id. An empty id leaves the
    // number unchecked, while a filled one has to agree with it: in the last row number 0 exists
    // but the id is another, so the row is dropped.
    link->i_id_plot_from = r.From < 0 ? kvInt() : kvInt(r.From);
    link->i_id_plot_to = r.To;
    link->id_plot_from = QString::fromUtf8(r.FromId);
  }
  net.Calc->Links->AttachPlots();
  // The first two rows stay and the last two go. Deleting moves the rows behind the deleted one
  // down, which is why the work runs from the end.
  ASSERT_EQ(net.Calc->Links->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(net.Calc->Links->GetEteItLink(i)->GetFromPlot(), net.S);
    EXPECT_EQ(net.Calc->Links->GetEteItLink(i)->GetToPlot(), net.T);
    // Finding the plots does not count as a change, otherwise opening a calculation would send all
    // its links again at the next save.
    EXPECT_FALSE(net.Calc->Links->GetEteItLink(i)->HasState(TkvDBItem::isModified));
  }

  auto orphan = TkvTable::Create<T_kv_EteItLinkTable>();
  orphan->AttachPlots();  // empty: nothing to do
  // One row is enough to need the plots. The table has none assigned, so the call has to raise
  // instead of deleting the row as unattachable.
  orphan->AddItem(false);
  try {
    orphan->AttachPlots();
    ADD_FAILURE() << "attached without plots";
  } catch (const Exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Для таблицы связей не установлена таблица участков."));
  }
}

// ---- the item stream -----------------------------------------------------------------------

TEST(EteItLinks, TheStreamCarriesGroupsByIdAndThePassage) {
  TStacked net;
  T_kv_EteItPlotLink* link = net.Calc->Link(net.S, net.T);
  link->SetGroupAllowed(2, false);
  // Group 31 lies beyond the ten m columns. The stream has to carry it all the same, which the
  // comparison of the excluded groups below confirms.
  link->SetGroupAllowed(31, false);
  link->Reserve = 7.5;
  TkvEteItOutWidth* passage = link->GetOutWidth();
  passage->SetAutoWidth(false);
  passage->SetWidth(kvDouble(1.5));
  passage->ToEnd().SetAutoPos(false);
  passage->ToEnd().SetPos(1.0);
  QByteArray data = Written([&](QIODevice* s) { link->SaveToStream(s); });

  auto* back = static_cast<T_kv_EteItPlotLink*>(net.Calc->Links->AddItem(false));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  back->LoadFromStream(&buffer);
  // Everything written must also be read. Items follow one another in a stream, so leftover bytes
  // would shift the ones behind.
  EXPECT_EQ(buffer.pos(), data.size());
  // The link read back has ids and numbers but has not been attached to its plots, so the stored
  // fields are compared and not the plots.
  EXPECT_EQ(back->id_plot_from, net.S->GetID());
  EXPECT_EQ(back->id_plot_to, net.T->GetID());
  EXPECT_EQ(back->i_id_plot_to, kvInt(1));
  EXPECT_EQ(back->Reserve, kvDouble(7.5));
  EXPECT_EQ(back->GetMergeCoordinate(), link->GetMergeCoordinate());
  EXPECT_EQ(back->GetExcludedGroups(), link->GetExcludedGroups());
  TkvEteItOutWidth* read = back->GetOutWidth();
  EXPECT_FALSE(read->GetAutoWidth());
  EXPECT_EQ(read->WidthValue(), kvDouble(1.5));
  EXPECT_TRUE(read->FromEnd().IsAuto());
  EXPECT_TRUE(read->ToEnd().AutoFace);
  EXPECT_FALSE(read->ToEnd().AutoPos);
  EXPECT_EQ(read->ToEnd().Pos, 1.0);

  // a group count larger than the bytes left is refused before anything is read
  const QByteArray base = Written([&](QIODevice* s) { link->TkvDBItem::SaveToStream(s); });
  const int countAt = int(base.size()) + 2 * (8 + 2 * 36) + 2 * 9 + 2 * 5;
  QByteArray damaged = data;
  const int32_t huge = 0x10000000;
  // Overwrites just the count in a copy, and memcpy works at any position, aligned or not. The
  // rest of the stream stays whole, so the error can come from the count alone.
  memcpy(damaged.data() + countAt, &huge, 4);
  QBuffer bad(&damaged);
  bad.open(QIODevice::ReadOnly);
  auto* third = static_cast<T_kv_EteItPlotLink*>(net.Calc->Links->AddItem(false));
  EXPECT_THROW(third->LoadFromStream(&bad), Exception);
}

using EteItLinksWithGroups = eteit_testgroups::WithGroups;

TEST_F(EteItLinksWithGroups, TheStreamCarriesTheCataloguesGroupsInItsOrder) {
  TStacked net(true);
  net.Link->SetGroupAllowed(2, false);
  net.Link->SetGroupAllowed(7, false);  // not in the catalogue
  const QByteArray data = Written([&](QIODevice* s) { net.Link->SaveToStream(s); });
  const QByteArray base = Written([&](QIODevice* s) { net.Link->TkvDBItem::SaveToStream(s); });
  const int countAt = int(base.size()) + 2 * (8 + 2 * 36) + 2 * 9 + 2 * 5;
  eteit_testcalc::Bytes groups;
  // The expected bytes are the count 4 followed by pairs of id and flag, with group 2 forbidden.
  // Group 7 is forbidden in the link as well but is not in the catalogue, so it is not written.
  groups.Int32(4).Int32(1).Bool(true).Int32(2).Bool(false).Int32(3).Bool(true).Int32(4).Bool(true);
  EXPECT_EQ(data.mid(countAt, groups.Data().size()), groups.Data());

  auto* back = static_cast<T_kv_EteItPlotLink*>(net.Calc->Links->AddItem(false));
  // Forbidden beforehand, so that finding group 3 allowed after the load shows that the stream's
  // value replaced the old one. Group 7 was not carried and comes back allowed.
  back->SetGroupAllowed(3, false);
  QByteArray copy = data;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  back->LoadFromStream(&buffer);
  EXPECT_FALSE(back->IsGroupAllowed(2));
  EXPECT_TRUE(back->IsGroupAllowed(3));
  EXPECT_TRUE(back->IsGroupAllowed(7));
}

// ---- the calculation's cache ---------------------------------------------------------------

TEST(EteItLinks, TheCalculationsCacheCarriesLinksWithTheirPassages) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  T_kv_Cache cache;
  cache.SetWorkPath(dir.path());
  // Gives both models the same cache and the same calculation id, so that they stand for one
  // calculation opened twice.
  auto bind = [&](TkvEteItModel& model) {
    model.SetCache(&cache);
    model.SetID(QStringLiteral("calc1"));
    model.SetUseCache(true);
  };
  TkvEteItModel source;
  bind(source);
  source.SetDefaults();
  std::vector<T_kv_EteItPlot*> plots;
  for (int i = 0; i < 3; ++i) {
    auto* plot = static_cast<T_kv_EteItPlot*>(source.Plots->AddItem(false));
    plot->GetPoints()->SetRect2D(i * 10, 0, i * 10 + 5, 2);
    plots.push_back(plot);
  }
  // The plots get their numbers before links are made, since a stored link names its plots by
  // number as well as by id.
  RenumberIndexedItems(source.Plots, false);
  auto* first = static_cast<T_kv_EteItPlotLink*>(plots[0]->LinkTo(plots[1], false, 0));
  // Goes through an opening and so adds two links. The target is therefore compared with the
  // source's count and not with a fixed number.
  plots[1]->LinkTo(plots[2], true, 0.8);
  first->SetGroupAllowed(3, false);
  first->GetOutWidth()->SetAutoWidth(false);
  first->GetOutWidth()->SetWidth(kvDouble(1.25));
  first->GetOutWidth()->FromEnd().SetAutoFace(false);
  // The automatic face is switched off first and then the index is set directly. The other end
  // stays automatic, and both states are checked after the load.
  first->GetOutWidth()->FromEnd().FaceIndex = 1;
  QBuffer record;
  record.open(QIODevice::ReadWrite);
  source.SaveToCacheStream(&record);

  TkvEteItModel target;
  bind(target);
  // A second buffer starts reading at position 0, whereas the first one stands at its end after
  // the writing.
  QBuffer in;
  in.setData(record.data());
  in.open(QIODevice::ReadOnly);
  ASSERT_TRUE(target.LoadFromCacheStream(&in));
  ASSERT_EQ(target.Links->GetCount(), source.Links->GetCount());
  for (int i = 0; i < target.Links->GetCount(); ++i) {
    T_kv_EteItPlotLink* was = source.Links->GetEteItLink(i);
    T_kv_EteItPlotLink* link = target.Links->GetEteItLink(i);
    SCOPED_TRACE(i);
    // Loading from the cache has to attach the links itself; no separate call does it here. Plots
    // are compared by name, because the two models hold different objects.
    ASSERT_TRUE(link->HasBothPlots());
    EXPECT_EQ(link->GetFromPlot()->GetName(), was->GetFromPlot()->GetName());
    EXPECT_EQ(link->GetToPlot()->GetName(), was->GetToPlot()->GetName());
    EXPECT_EQ(link->GetExcludedGroups(), was->GetExcludedGroups());
    EXPECT_EQ(link->GetOutWidth()->GetAutoWidth(), was->GetOutWidth()->GetAutoWidth());
  }
  // Link 0 is the one whose group, width and face were changed by hand, so the exact values are
  // checked on it.
  T_kv_EteItPlotLink* back = target.Links->GetEteItLink(0);
  EXPECT_EQ(back->GetOutWidth()->WidthValue(), kvDouble(1.25));
  EXPECT_FALSE(back->GetOutWidth()->FromEnd().AutoFace);
  EXPECT_EQ(back->GetOutWidth()->FromEnd().FaceIndex, 1);
  EXPECT_TRUE(back->GetOutWidth()->ToEnd().AutoFace);
  EXPECT_FALSE(back->IsGroupAllowed(3));
}

}  // namespace eteitlinks_test
