// The link editor: the opening's default name and width, the outside entry, the merge point
// within the target, the mobility groups a link may keep, the owner plot of a plot's link
// copy, and its picture.

#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"

#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>

#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"

namespace eteitlinkedit_test {

using namespace eteit_editors;

class LinkEdit : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    // sizes as entered, not from the outlines
    Calc->Plots->GeometrySync = false;
    P12 = AddPlot(QStringLiteral("12"), 4);
    P13 = AddPlot(QStringLiteral("13"), 10);
    P14 = AddPlot(QStringLiteral("14"), 6);
  }
  T_kv_EteItPlot* AddPlot(const QString& name, double length) {
    const double y = Calc->Plots->GetCount() * 20.0;
    T_kv_EteItPlot* plot = Calc->AddRect(name, 0, y, 2, y + length, 0);
    plot->WidthField() = 2.0;
    plot->LengthField() = length;
    return plot;
  }
  void Open(TkvPlotLink* link) {
    Editor.SetItem(link);
    Editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));
  }
  void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
  TFr_kv_CheckBox* GroupBox(int id) {
    for (TFr_kv_CheckBox* box : Editor.MobilityGroupBoxes)
      if (TFr_kv_PlotLinkEdit::GroupOf(box) == id) return box;
    return nullptr;
  }

  T_kv_EteItPlot* P12 = nullptr;
  T_kv_EteItPlot* P13 = nullptr;
  T_kv_EteItPlot* P14 = nullptr;
  TFr_kv_PlotLinkEdit Editor;
};

// Ticking the opening on a link from 12 names it 12-Д (12-Д1 when 12 has an opening), makes it
// 0.9 m wide, hides the transition and offers the outside as target.
TEST_F(LinkEdit, OpeningGetsDefaultNameAndWidth) {
  // the second link leaves 12 when it has its first opening
  const struct {
    T_kv_EteItPlot* Target;
    const char16_t* Name;
  } cases[] = {{P13, u"12-Д"}, {P14, u"12-Д1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
    TkvPlotLink* link = Calc->Link(P12, c.Target);
    TFr_kv_PlotLinkEdit editor;
    editor.SetItem(link);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    EXPECT_FALSE(Items(editor.ToPlotEdit).contains(QStringLiteral("На улицу")));
    EXPECT_TRUE(editor.OutWidthPanel->isVisible());
    EXPECT_FALSE(editor.EmbrasurePanel->isVisible());
    Click(editor.IsEmbrasure->CheckBox());
    ASSERT_TRUE(editor.IsEmbrasure->GetChecked());
    EXPECT_TRUE(editor.EmbrasurePanel->isVisible());
    EXPECT_EQ(editor.EmbrasureName->GetText(), QString::fromUtf16(c.Name));
    EXPECT_EQ(editor.EmbrasureWidth->GetText(), QStringLiteral("0.9"));
    EXPECT_FALSE(editor.OutWidthPanel->isVisible());
    EXPECT_TRUE(Items(editor.ToPlotEdit).contains(QStringLiteral("На улицу")));
    EXPECT_EQ(editor.SelectedToPlot(), c.Target);
    EXPECT_TRUE(Problems(&editor).isEmpty()) << Problems(&editor).join('\n').toStdString();
    ASSERT_TRUE(editor.Save(true));
    ASSERT_TRUE(link->IsThroughDoorway());
    EXPECT_EQ(link->GetDoorway()->GetName(), QString::fromUtf16(c.Name));
    EXPECT_EQ(link->GetDoorway()->GetWidth().Value(), 0.9);
    EXPECT_EQ(link->GetTargetPlot(), c.Target);
  }
}

// "На улицу" leaves no target: the merge point row goes; the link leads outside.
TEST_F(LinkEdit, OutsideHidesMergePoint) {
  TkvPlotLink* link = Calc->Link(P12, P13);
  Open(link);
  EXPECT_TRUE(Editor.EntryPoint->isVisible());
  Click(Editor.IsEmbrasure->CheckBox());
  Pick(Editor.ToPlotEdit, QStringLiteral("На улицу"));
  EXPECT_TRUE(Editor.OutsideSelected());
  EXPECT_EQ(Editor.SelectedToPlot(), nullptr);
  EXPECT_FALSE(Editor.EntryPoint->isVisible());
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_TRUE(link->IsExit());
  EXPECT_EQ(link->GetDoorway()->GetName(), QStringLiteral("12-Д"));
}

// The merge point stays within the target: 12 on a 10 m target becomes 10 when the target
// is chosen again; an emptied one takes the default, the start plot's length.
TEST_F(LinkEdit, MergePointWithinTarget) {
  TkvPlotLink* link = Calc->Link(P12, P13);
  Open(link);
  EXPECT_EQ(Editor.EntryPoint->GetTitle(), QStringLiteral("Координата точки слияния, м (от 0 до 4):"));
  Type(Editor.EntryPoint, QStringLiteral("12"));
  Pick(Editor.ToPlotEdit, QStringLiteral("13"));
  EXPECT_EQ(Editor.EntryPoint->GetText(), QStringLiteral("10"));
  Type(Editor.EntryPoint, QString());
  Pick(Editor.ToPlotEdit, QStringLiteral("13"));
  EXPECT_EQ(Editor.EntryPoint->GetText(), QStringLiteral("4"));
  EXPECT_TRUE(Editor.EntryPoint->IsChecked());
  Type(Editor.EntryPoint, QStringLiteral("7"));
  EXPECT_FALSE(Editor.EntryPoint->IsChecked());
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_EQ(link->GetMergeCoordinate().Value(), 7);
}

// An unticked group is forbidden on the link and, through an opening, on its second link.
TEST_F(LinkEdit, GroupsForbiddenOnBothLinksOfAPair) {
  TkvPlotLink* link = Calc->LinkThrough(P12, P13, 1.0);
  TkvPlotLink* onward = link->GetOnwardLink();
  ASSERT_NE(onward, nullptr);
  // the second link opens the first
  Open(onward);
  EXPECT_EQ(Editor.Link(), link);
  ASSERT_EQ(Editor.MobilityGroupBoxes.size(), 4);
  EXPECT_EQ(GroupBox(2)->GetTitle(), QStringLiteral("М2"));
  EXPECT_EQ(GroupBox(2)->toolTip(), QStringLiteral("М2 - Пожилые"));
  Click(GroupBox(2)->CheckBox());
  EXPECT_FALSE(GroupBox(2)->GetChecked());
  ASSERT_TRUE(Editor.Save(true));
  for (TkvPlotLink* l : {link, link->GetOnwardLink()}) {
    EXPECT_FALSE(l->IsGroupAllowed(2));
    EXPECT_TRUE(l->IsGroupAllowed(1));
    EXPECT_TRUE(l->IsGroupAllowed(3));
  }
}

// Mend: the server keeps groups 1 to 10 of a link only; a higher group's box cannot be
// changed and says why.
TEST_F(LinkEdit, GroupsBeyondTenCannotBeChosen) {
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  groups->Close();
  QTemporaryDir dir;
  kvtest::LoadGroupsFromCache(groups, dir.filePath(QStringLiteral("groups.kvc")),
                              {{1, QStringLiteral("М1")}, {10, QStringLiteral("М10")}, {12, QStringLiteral("М12")}});
  TkvPlotLink* link = Calc->Link(P12, P13);
  Open(link);
  ASSERT_EQ(Editor.MobilityGroupBoxes.size(), 3);
  EXPECT_TRUE(GroupBox(10)->isEnabled());
  EXPECT_FALSE(GroupBox(12)->isEnabled());
  EXPECT_TRUE(GroupBox(12)->GetChecked());
  EXPECT_TRUE(GroupBox(12)->toolTip().contains(QStringLiteral("не сохраняется")));
  Click(GroupBox(12)->CheckBox());
  Click(GroupBox(10)->CheckBox());
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_TRUE(link->IsGroupAllowed(12));
  EXPECT_FALSE(link->IsGroupAllowed(10));
}

// In a plot's link copy one end must be that plot; without a start plot the opening name
// is not looked up (mend: nowhere to look), the owner-plot error stands.
TEST_F(LinkEdit, LinkCopyKeepsItsOwnerPlot) {
  Calc->Link(P12, P13);
  std::unique_ptr<TkvLinkTable> copy(Calc->Links->MakeCopy(P12));
  ASSERT_EQ(copy->GetCount(), 1);
  Open(copy->GetLink(0));
  EXPECT_EQ(Editor.SelectedFromPlot(), P12);
  EXPECT_TRUE(Problems(&Editor).isEmpty()) << Problems(&Editor).join('\n').toStdString();
  const QString owner = QStringLiteral("Один из участков должен быть участком '12'.");
  Pick(Editor.FromPlotEdit, QStringLiteral("14"));
  EXPECT_EQ(Problems(&Editor), QStringList{owner});

  Click(Editor.IsEmbrasure->CheckBox());
  Editor.FromPlotEdit->Link()->SetCurrent(nullptr);
  ASSERT_EQ(Editor.SelectedFromPlot(), nullptr);
  EXPECT_EQ(Problems(&Editor), QStringList{owner});
}

// A taken opening name is refused; the link's own opening is not.
TEST_F(LinkEdit, TakenOpeningNameRefused) {
  Calc->LinkThrough(P13, P14, 1.0);
  TkvPlotLink* link = Calc->LinkThrough(P12, P14, 1.0);
  Open(link);
  EXPECT_EQ(Editor.EmbrasureName->GetText(), QStringLiteral("12-Д"));
  EXPECT_TRUE(Problems(&Editor).isEmpty()) << Problems(&Editor).join('\n').toStdString();
  Type(Editor.EmbrasureName, QStringLiteral("13-Д"));
  EXPECT_EQ(Problems(&Editor), QStringList{QStringLiteral("Проём с именем '13-Д' уже существует в таблице участков.")});
}

TEST_F(LinkEdit, Screenshot) {
  TkvPlotLink* link = Calc->Link(P12, P13);
  link->SetGroupAllowed(3, false);
  Editor.resize(600, 420);
  Open(link);
  EXPECT_TRUE(kvtest::ClippedTexts(&Editor).isEmpty()) << kvtest::ClippedTexts(&Editor).join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&Editor), QStringLiteral("eteit_link_edit")));
}

}  // namespace eteitlinkedit_test
