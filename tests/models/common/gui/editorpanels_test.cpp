// The panels and strip the older model frames build alike: the send-mode choice as the
// calculation stores it, the load-placement panel in each model's layout, the one fire mark
// of a scheme, and the strip's status with and without a calculation time.

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "models/common/gui/kv_editorpanels.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/common/kv_scheme.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"

namespace {

// NOTHING comes last in the loop on purpose: it differs from the initial NOTIFY, so the check
// after EMAIL tells a kept choice from a fall back to the default.
TEST(EditorPanels, SendModeGoesBackAsItCameAndAnUnknownOneLeavesTheChoice) {
  QWidget page;
  const TkvAfterCalcMode m = kv_build_after_calc_mode(&page);
  EXPECT_EQ(m.mode(), QStringLiteral("NOTIFY"));
  for (const char* mode : {"FULL", "NOTHING", "NOTIFY", "NOTHING"}) {
    m.show(QLatin1String(mode));
    EXPECT_EQ(m.mode(), QLatin1String(mode));
  }
  m.show(QStringLiteral("EMAIL"));
  EXPECT_EQ(m.mode(), QStringLiteral("NOTHING"));
  EXPECT_TRUE(m.rb_after_calc_mode_NOTSEND->isChecked());
}

// The names of the radio buttons in their row, left to right.
QStringList radio_order(const TkvLoadPlacement& m) {
  QStringList names;
  // Relies on the panel's structure: the first item of the group box's layout must itself be a
  // layout, the row of buttons. Spacers in that row have no widget and are passed over.
  auto* box = m.p_combustible_substance_geom->findChild<QGroupBox*>();
  auto* row = box->layout()->itemAt(0)->layout();
  for (int i = 0; i < row->count(); ++i)
    if (QWidget* w = row->itemAt(i)->widget()) names << w->objectName();
  return names;
}

// Each look is built on a page of its own. The default look puts the radius button last and stacks
// the size panels; the second look moves it to second place and sets length and width side by
// side.
TEST(EditorPanels, LoadPlacementKeepsEachModelsOrderAndLayout) {
  const struct {
    TkvLoadPlacementLook look;
    QStringList order;
    bool sizes_in_row;
  } cases[] = {
      {{}, {"rb_geom_comb_subst_is_all_placement", "rb_geom_comb_subst_is_spill_square", "rb_geom_comb_subst_is_w_l",
            "rb_geom_comb_subst_is_radius"}, false},
      {{.circle_second = true, .sizes_in_row = true},
       {"rb_geom_comb_subst_is_all_placement", "rb_geom_comb_subst_is_radius", "rb_geom_comb_subst_is_spill_square",
        "rb_geom_comb_subst_is_w_l"}, true},
  };
  for (const auto& c : cases) {
    QWidget page;
    const TkvLoadPlacement m = kv_build_load_placement(&page, c.look);
    EXPECT_EQ(radio_order(m), c.order);
    EXPECT_TRUE(m.rb_geom_comb_subst_is_all_placement->isChecked());
    for (QWidget* panel : {m.p_l, m.p_w, m.p_r, m.p_s}) EXPECT_TRUE(panel->isHidden());
    for (Tj_fr_gb_edit* edit : {m.e_l, m.e_w, m.e_r, m.e_s}) EXPECT_EQ(edit->check_kind, 102);
    // side by side: the length's and width's panels share a row
    auto* box = m.p_combustible_substance_geom->findChild<QGroupBox*>();
    // The panels start hidden, and a layout gives hidden widgets no place, so both are shown
    // before their positions are compared. Activating the layout places them at once instead of on
    // a later event. Equal y values are expected only for the look with sizes_in_row; in the other
    // they must differ.
    m.p_l->show();
    m.p_w->show();
    page.resize(800, 400);
    page.show();
    box->layout()->activate();
    EXPECT_EQ(m.p_l->y() == m.p_w->y(), c.sizes_in_row);
  }
}

// Marking a room takes the mark off the others, both in canvas_object and in the legend rows.
// After marking 0 and then 2, room 0 and its row are back to 0 and only room 2 has kind 1; it has
// no legend row, so the mark must be set without one. Index -1 clears every mark.
TEST(EditorPanels, SchemeKeepsOneFireMark) {
  TkvSchemeData scheme;
  scheme.canvas_object.resize(3);
  scheme.legends.items.resize(2);  // a row short: the third room has none
  kv_scheme_mark_fire(scheme, 0);
  kv_scheme_mark_fire(scheme, 2);
  EXPECT_EQ(scheme.canvas_object[0].kind, 0);
  EXPECT_EQ(scheme.legends.items[0].is_fire, 0);
  EXPECT_EQ(scheme.canvas_object[2].kind, 1);
  kv_scheme_mark_fire(scheme, 1);
  EXPECT_EQ(scheme.canvas_object[2].kind, 0);
  EXPECT_EQ(scheme.canvas_object[1].kind, 1);
  EXPECT_EQ(scheme.legends.items[1].is_fire, 1);
  kv_scheme_mark_fire(scheme, -1);
  for (const auto& o : scheme.canvas_object) EXPECT_EQ(o.kind, 0);
  for (const auto& r : scheme.legends.items) EXPECT_EQ(r.is_fire, 0);
  kv_scheme_mark_fire(scheme, 5);  // no such room: nothing marked, nothing written past the end
  for (const auto& o : scheme.canvas_object) EXPECT_EQ(o.kind, 0);
}

// The smallest frame that can be created: the overrides do nothing, and the constructor supplies
// the calc_control strip that show_calc_status writes to. The using declaration makes that method
// callable from the test.
class TStripFrame : public TkvLegacyEditorFrame {
public:
  TStripFrame() {
    auto* layout = new QVBoxLayout(this);
    calc_control = new Tu_fr_nve_calc_control_(this);
    layout->addWidget(calc_control);
  }
  void open(const QString&, const TFileChanges&) override {}
  void edit_calc(const QString&, const QString&, const TFileChanges&) override {}
  void forget_stamps() override {}
  using TkvLegacyEditorFrame::show_calc_status;
};

TEST(EditorPanels, StripShowsTheCalculationTimeOnlyWhenTheModelKeepsOne) {
  TStripFrame frame;
  frame.resize(900, 60);
  frame.show();
  // The second argument is the status that ends up in LastStatus; the two texts go to the labels
  // as given, without reformatting.
  frame.show_calc_status(1, 3, QStringLiteral("00:02:00"), QStringLiteral("00:00:05"));
  EXPECT_EQ(frame.calc_control->LastStatus, 3);
  EXPECT_EQ(frame.calc_control->l_fire_time_second->text(), QStringLiteral("00:02:00"));
  EXPECT_EQ(frame.calc_control->l_calc_time_second->text(), QStringLiteral("00:00:05"));
  EXPECT_FALSE(frame.calc_control->l_calc_time_second->isHidden());
  // Without a calculation time both the value and its caption are hidden, while the fire time is
  // still written, even when it is a phrase and not a time.
  frame.show_calc_status(4, 3, QStringLiteral("более 1800"), std::nullopt);
  EXPECT_EQ(frame.calc_control->l_fire_time_second->text(), QStringLiteral("более 1800"));
  EXPECT_TRUE(frame.calc_control->l_calc_time_second->isHidden());
  EXPECT_TRUE(frame.calc_control->l_calc_time_second_caption->isHidden());
  // an unknown status writes no times
  frame.show_calc_status(1, -1, QStringLiteral("00:09:00"), QStringLiteral("00:00:09"));
  // The label keeps the text of the call before, though LastStatus below does take the -1.
  EXPECT_EQ(frame.calc_control->l_fire_time_second->text(), QStringLiteral("более 1800"));
  EXPECT_EQ(frame.calc_control->LastStatus, -1);
}

TEST(EditorPanels, ViewStampsIgnoreTheVideo) {
  const TFileChanges a{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                       QStringLiteral("5")};
  TFileChanges b = a;
  b.VideoRes = QStringLiteral("9");
  EXPECT_TRUE(TkvLegacyEditorFrame::same_view_stamps(a, b));
  // Each round changes one stamp in a fresh copy of a, so every one of the four is shown to matter
  // on its own and not only together with another.
  for (QString TFileChanges::*stamp : {&TFileChanges::Calc, &TFileChanges::Res, &TFileChanges::Data,
                                      &TFileChanges::Report}) {
    TFileChanges c = a;
    c.*stamp = QStringLiteral("x");
    EXPECT_FALSE(TkvLegacyEditorFrame::same_view_stamps(a, c));
  }
}

}  // namespace
