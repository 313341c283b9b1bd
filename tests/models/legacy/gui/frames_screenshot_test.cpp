// One form with each of the older frames, and the small dialogs, compared with their
// reference pictures. The tests check the frames the form's layout gave them, that
// nothing lies outside its place, and that every caption shows whole at the desktop
// fonts of 9, 11 and 14 pt.

#include "models/legacy/gui/u_f_input_query_cb.h"
#include "models/legacy/gui/u_f_message.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_2cb.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_status_bar.h"
#include "models/legacy/gui/u_fr_tv.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/u_j_functions.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_uiscale.h"

#include <QApplication>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace legacy_frames_screenshot_test {

using ::testing::IsEmpty;

// The picture of `w` against tests/reference/<name>.png.
void ExpectLooksAsBefore(QWidget* w, const char* name) {
  // EXPECT rather than ASSERT: after a differing picture the caller still runs its geometry
  // checks.
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(w), QString::fromLatin1(name)));
}

// Every child lies inside its parent.
void ExpectInside(QWidget* root) {
  // The search is recursive, so each descendant is measured against its direct parent and not
  // against the root.
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // A hidden widget may keep a geometry that was never laid out, and a window's geometry is in
    // screen coordinates, so neither can be compared with the parent's rectangle.
    if (w->isHidden() || !w->parentWidget() || w->isWindow()) continue;
    const QRect area = w->parentWidget()->rect();
    EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString() << " in "
                                              << w->parentWidget()->objectName().toStdString();
  }
}

TEST(LegacyFramesScreenshot, OneFrameOfEachKind) {
  // The separator is shared by the whole program, so it is put back at the end; the comma has to
  // be in force before "3,2" is entered below.
  const QChar old = decimal_separator();
  set_decimal_separator(QLatin1Char(','));
  QWidget form;
  form.setObjectName(QStringLiteral("form"));
  form.setWindowTitle(QStringLiteral("Параметры помещения"));
  form.resize(600, 760);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* name = new Tj_fr_gb_edit;
  name->gb_caption->setTitle(QStringLiteral("Высота помещения, м"));
  name->check_kind = 102;
  name->e_text->setText(QStringLiteral("3,2"));
  layout->addWidget(name);

  auto* wrong = new Tj_fr_gb_edit;
  wrong->gb_caption->setTitle(QStringLiteral("Число людей"));
  // This check must refuse "-5"; the red background expected after the form is shown is the sign
  // of it.
  wrong->check_kind = 14;
  wrong->e_text->setText(QStringLiteral("-5"));
  layout->addWidget(wrong);

  auto* temperature = new Tfr_gb_edit_cb_;
  temperature->gb_caption->setTitle(QStringLiteral("Начальная температура"));
  temperature->check_kind = 106;
  temperature->set_default(QStringLiteral("°C"), 20);
  // The text equals the default of 20 given just above, and that is what the later check of a
  // ticked box relies on.
  temperature->e_text->setText(QStringLiteral("20"));
  layout->addWidget(temperature);

  auto* load = new Tfr_gb_edit_2cb_;
  load->gb_caption->setTitle(QStringLiteral("Удельная пожарная нагрузка, МДж/м²"));
  load->check_kind = 102;
  load->set_default(QStringLiteral(" МДж"), QStringLiteral("по эмпирическим зависимостям"), 500);
  // A line edit reports a change only when its text differs, so "1" goes in first to make sure
  // that clearing it is a real change. The empty edit must then leave the second box ticked.
  load->e_text->setText(QStringLiteral("1"));
  load->e_text->clear();
  layout->addWidget(load);

  auto* list = new Tj_fr_gb_cb_;
  list->gb_caption->setTitle(QStringLiteral("Горючая нагрузка"));
  list->cb->addItems({QStringLiteral("Мебель + бумага"), QStringLiteral("Кабели")});
  list->sb_update->show();
  list->sb_select->show();
  layout->addWidget(list);

  auto* checks = new Tj_fr_gb_clb_;
  checks->setMinimumHeight(120);
  checks->gb->setTitle(QStringLiteral("Помещения"));
  // An item constructed with the list as its parent is added to that list and owned by it, so
  // nothing here deletes it.
  for (const char* room : {"Зал заседаний", "Коридор", "Лестничная клетка"})
    new QListWidgetItem(QString::fromUtf8(room), checks->j_fr_clb_1->clb);
  // The handler is called directly, after the rooms are in, because it can only act on the items
  // already there.
  checks->j_fr_clb_1->cb_allClick();
  layout->addWidget(checks);

  auto* text = new Tj_fr_gb_richedit_;
  text->setMinimumHeight(90);
  text->gb_caption->setTitle(QStringLiteral("Описание"));
  text->re_text->setPlainText(QStringLiteral("Помещение второго этажа с двумя выходами."));
  layout->addWidget(text);

  auto* tree = new Tj_fr_tv_control_;
  tree->setMinimumHeight(150);
  tree->j_fr_gb_tv_1->gb->setTitle(QStringLiteral("Этажи"));
  // The child belongs to this item, and the item passes to the tree once it is added as a
  // top-level one.
  auto* floor = new QTreeWidgetItem(QStringList{QStringLiteral("Этаж 1")});
  floor->addChild(new QTreeWidgetItem(QStringList{QStringLiteral("Помещение 101")}));
  tree->tree_view()->addTopLevelItem(floor);
  // Expanding comes after the items are added; a collapsed floor would leave the room out of the
  // picture.
  tree->tree_view()->expandAll();
  layout->addWidget(tree);

  auto* empty = new Tj_fr_gb_tv_;
  empty->setMinimumHeight(70);
  empty->gb->setTitle(QStringLiteral("Выходы"));
  empty->j_fr_tv_1->tv->hide();  // an empty list shows its caption
  layout->addWidget(empty);

  auto* buttons = new Tj_fr_bb_yes_no;
  layout->addWidget(buttons);
  layout->addWidget(new Tfr_status_bar_);

  // Showing the form runs its layout, so the sizes and positions tested below are only meaningful
  // from here on.
  form.show();
  ExpectLooksAsBefore(&form, "legacy_frames");
  EXPECT_EQ(wrong->e_text->palette().color(QPalette::Base), QColor(255, 0, 0));
  EXPECT_TRUE(temperature->cb->isChecked());
  EXPECT_TRUE(load->cb2->isChecked());
  // With the form at 600 the group box is 590 wide, and the edit in it 590 - 14 = 576.
  EXPECT_EQ(name->gb_caption->width(), form.width() - 10);
  EXPECT_EQ(name->e_text->width(), name->gb_caption->width() - 14);
  // The two buttons stand side by side with a gap of 4 pixels.
  EXPECT_EQ(buttons->bb_no->x(), buttons->bb_yes->width() + 4);
  ExpectInside(&form);
  set_decimal_separator(old);
}

TEST(LegacyFramesScreenshot, DialogsAtTheirStoredSizes) {
  Tf_range_select range;
  range.setWindowTitle(QStringLiteral("Копировать/размножить"));
  range.show();
  ExpectLooksAsBefore(&range, "legacy_range_select");
  ExpectInside(&range);

  Tf_message message;
  // The kind is set before the dialog is shown, so that it is already known when the window
  // appears.
  message.kind = 32;
  message.l_text->setText(QStringLiteral("Удалить выбранные помещения вместе с их проёмами?"));
  message.show();
  ExpectLooksAsBefore(&message, "legacy_message");
  ExpectInside(&message);
  // Ends the dialog explicitly before the local object goes out of scope.
  message.reject();
}

// At a larger desktop font the stored sizes grow with it: the edits keep their text
// whole and the dialog its buttons.
TEST(LegacyFramesScreenshot, RangeDialogAtALargeFont) {
  // The font applies to the whole application, so it is saved here and restored for the tests that
  // follow.
  const QFont old = QApplication::font();
  // Set before the dialog is constructed, so that sizes worked out during construction already use
  // the larger font.
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
  {
    // The inner block destroys the dialog before the old font returns, so it never sees a second
    // font change.
    Tf_range_select range;
    range.show();
    ExpectLooksAsBefore(&range, "legacy_range_select_large");
    ExpectInside(&range);
    QLineEdit* e = range.e_range_b->e_text;
    // Two pixels less than the hint are accepted; anything lower would start cutting the text.
    EXPECT_GE(e->height(), e->sizeHint().height() - 2);
    // The dialog must have room for two rows as high as this edit frame plus the button bar.
    EXPECT_GE(range.height(), range.e_range_b->height() * 2 + range.j_fr_bb_yes_no1->height());
  }
  QApplication::setFont(old);
}

// The frames and dialogs at a desktop font of 9, 11 and 14 pt: no caption is cut, by its
// own rectangle or by a parent, also where a frame stands at its stored width.
class LegacyTextFit : public ::testing::TestWithParam<double> {
protected:
  // Runs before each test body, so every widget built there starts with the font of the current
  // parameter. The old font and separator are saved before they are replaced.
  void SetUp() override {
    FSaved = QApplication::font();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(GetParam());
    QApplication::setFont(font);
    FSeparator = decimal_separator();
    set_decimal_separator(QLatin1Char(','));
  }
  void TearDown() override {
    set_decimal_separator(FSeparator);
    QApplication::setFont(FSaved);
  }
  // Call this before measuring. A failed ASSERT leaves only this helper: the test is marked as
  // failed, but its body goes on.
  static void Show(QWidget* w) {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Handles the layout and resize events still queued after the window is exposed, so that the
    // geometry has settled.
    QApplication::processEvents();
  }

private:
  QFont FSaved;
  QChar FSeparator;
};

// Where a model puts the two-box frame at its stored width, both boxes stay inside the
// group box: the frame grows to what its captions need.
TEST_P(LegacyTextFit, TwoBoxFrameKeepsBothBoxesInsideItsGroupBox) {
  // The holder has no layout, so nothing but the frame itself can change the width given to it
  // below.
  QWidget holder;
  auto* frame = new Tfr_gb_edit_2cb_(&holder);
  frame->gb_caption->setTitle(QStringLiteral("Удельная пожарная нагрузка, МДж/м²"));
  frame->set_default(QStringLiteral(" МДж/м²"), QStringLiteral("по эмпирическим зависимостям"), 500);
  // The stored width of 444 is scaled to the current font, and the frame may widen itself beyond
  // it.
  frame->setGeometry(0, 0, KvScaled(444, frame), frame->height());
  // The spare 200 leaves room for a frame that has grown; otherwise the holder's edge could cut a
  // caption and fail the last check.
  holder.resize(frame->width() + KvScaled(200, frame), frame->height());
  Show(&holder);
  for (QCheckBox* box : {frame->cb, frame->cb2})
    EXPECT_TRUE(frame->gb_caption->rect().contains(box->geometry())) << box->objectName().toStdString();
  // right() is the last pixel column inside a box, so the two boxes may share one column at most.
  EXPECT_LE(frame->cb->geometry().right(), frame->cb2->x());
  EXPECT_THAT(kvtest::ClippedTexts(&holder), IsEmpty());
}

TEST_P(LegacyTextFit, DefaultBoxFramesButtonBarsAndStatusStrip) {
  QWidget form;
  form.setObjectName(QStringLiteral("form"));
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new Tj_fr_sb_control_;
  for (QToolButton* b : {bar->sb_ok, bar->sb_copy, bar->sb_find, bar->sb_exit}) b->show();
  // Called after the buttons are shown, because their places depend on which of them are visible.
  bar->arrange_buttons();
  layout->addWidget(bar);
  auto* temperature = new Tfr_gb_edit_cb_;
  temperature->gb_caption->setTitle(QStringLiteral("Начальная температура"));
  temperature->set_default(QStringLiteral("°C"), 20);
  temperature->e_text->setText(QStringLiteral("20"));
  layout->addWidget(temperature);
  auto* density = new Tfr_gb_edit_cb_;
  density->gb_caption->setTitle(QStringLiteral("Плотность"));
  // A long unit caption puts more strain on the default box than the short one of the frame above.
  density->set_default(QStringLiteral(" кг/м³ при нормальных условиях"), 1.2041);
  layout->addWidget(density);
  auto* load = new Tfr_gb_edit_2cb_;
  load->gb_caption->setTitle(QStringLiteral("Удельная пожарная нагрузка, МДж/м²"));
  load->set_default(QStringLiteral(" МДж/м²"), QStringLiteral("по эмпирическим зависимостям"), 500);
  layout->addWidget(load);
  auto* buttons = new Tj_fr_bb_yes_no;
  layout->addWidget(buttons);
  layout->addWidget(new Tfr_status_bar_);
  // The narrow width is deliberate, as captions are cut there first. The height is asked for only
  // once every frame is in the layout.
  form.resize(KvScaled(320, &form), form.sizeHint().height());
  Show(&form);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_THAT(kvtest::ClippedTexts(&form), IsEmpty());
}

TEST_P(LegacyTextFit, MessageBoxAndInputForm) {
  for (const int kind : {16, 32, 0}) {
    Tf_message message;
    message.kind = kind;
    // Only kind 16 gets the count-down, so the longer caption and the plain one are both measured.
    message.timeout = kind == 16 ? 30 : 0;  // the caption with its count-down
    message.l_text->setText(QStringLiteral("Удалить выбранные помещения вместе с их проёмами и людьми?"));
    Show(&message);
    EXPECT_THAT(kvtest::ClippedTexts(&message), IsEmpty()) << kind;
    // Each message is ended before the next turn of the loop builds another.
    message.reject();
  }
  Tf_input_query_cb input;
  input.e_value->e_text->setText(QStringLiteral("12,5"));
  Show(&input);
  EXPECT_THAT(kvtest::ClippedTexts(&input), IsEmpty());
  input.reject();
}

// Test names allow no dot, so the size is cut to an integer: 9.0 gives Pt9. Sizes must differ in
// their whole part, since 9.0 and 9.5 would both become Pt9 and names have to be unique.
INSTANTIATE_TEST_SUITE_P(Fonts, LegacyTextFit, ::testing::Values(9.0, 11.0, 14.0), [](const auto& info) {
  return "Pt" + std::to_string(static_cast<int>(info.param));
});

}  // namespace legacy_frames_screenshot_test
