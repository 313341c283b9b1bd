// The integral model's room and opening dialogs driven as a user does: the second rooms
// offered, the horizontal opening forced between stacked rooms, the automatic name with
// its number, the three level views, refused saves that focus and write nothing, an
// opening whose first room is gone, NULL values shown empty, copies, renaming, the
// detector heights, and the pictures of both dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "models/integral/gui/u_f_int_model_embrasure.h"
#include "models/integral/gui/u_f_int_model_placement.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/u_j_functions.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"

namespace int_model_dialogs_test {

// Refusal texts are compared for exact equality, so the leading space that joins this tail to the
// specific message is part of the expected text.
const QString kRetry = QStringLiteral(" Исправьте ошибку и повторите попытку.");

// Rooms A (floor 0, 3 m, 4 × 6 m) and B (floor 3, 3 m) and C (floor 2, 3 m); the two
// dialogs as children of an owner; boxes recorded and answered Yes/OK.
class IntModelDialogs : public ::testing::Test {
protected:
  // Builds the state each test starts from. The point is fixed as decimal separator because the
  // tests type and compare strings such as "2.5"; the destructor passes a null QChar to undo it.
  IntModelDialogs() {
    set_decimal_separator(QLatin1Char('.'));
    // The answerer is installed for the whole process and its lambda captures this fixture, so the
    // previous one is kept here and put back in the destructor. Without that, a later box would
    // call into a destroyed object.
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons buttons) {
          boxes << text;
          // Yes is answered only where the box offers it, otherwise OK. A modal box therefore
          // can't stop the test waiting for a user.
          return int(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
        });
    // The order matters, since the tests address these rooms by index: A is 0, B is 1, C is 2. In
    // height A spans 0–3, B 3–6 and C 2–5, so A and B only touch at 3 while A and C overlap from 2
    // to 3.
    room("A", 0, 3);
    room("B", 3, 3);
    room("C", 2, 3);
    opening_dialog = int_model_embrasure_dialog(&owner);
    room_dialog = int_model_placement_dialog(&owner);
    // Both dialogs work on the same model object, which lets a test check a save by reading calc
    // directly.
    opening_dialog->calc = &calc;
    room_dialog->calc = &calc;
  }
  ~IntModelDialogs() override {
    SetKvMessageAnswerer(FOldAnswerer);
    set_decimal_separator(QChar());
  }
  // Adds one room and returns its index. The links are updated after the fields are filled, so the
  // model is consistent before a dialog reads it.
  int32_t room(const QString& name, double floor, double height) {
    const int32_t i = calc.add_placements(1);
    auto& r = calc.placements[i];
    r.name = name, r.floor_level = floor, r.height = height, r.width = 4, r.length = 6;
    r.free_volume_percent = 80, r.work_zone_level = 1.7, r.start_illumination = 33;
    calc.update_links();
    return i;
  }
  // Adds an opening directly to the model, without a dialog, between the rooms at indexes a and b,
  // and returns its index.
  int32_t opening(const QString& name, int32_t a, int32_t b) {
    const int32_t e = calc.add_embrasures(1);
    auto& o = calc.embrasures[e];
    o.name = name, o.width = 1, o.height = 2, o.level = 0, o.consumption_coeff = 0.64;
    o.slit_h1 = o.slit_h2 = o.slit_w1 = o.slit_w2 = 0;
    // Openings refer to rooms by number, not by index. For a negative a the number 99 is written,
    // which belongs to no room here, so update_links leaves placement1 at -1; this is how an
    // opening with a lost first room is made.
    o.placement1_number = a < 0 ? 99 : calc.placements[a].number;
    o.placement2_number = b < 0 ? -1 : calc.placements[b].number;
    calc.update_links();
    return e;
  }
  // Runs show (which shows the dialog modally) with step acting once it is up; the step
  // ends with a click on Save or Cancel.
  void run(QDialog* dialog, const std::function<void()>& show, const std::function<void()>& step) {
    // Shows that the step was reached. If the dialog never came up, the expectations inside the
    // step would be skipped silently and the test would pass without checking anything.
    bool ran = false;
    // Must be registered before show, because show returns only when the modal dialog has closed.
    kvtest::WhenShown(dialog, [&] {
      // QApplication::focusWidget, which several steps compare, needs an active window to report
      // the dialog's edit.
      QApplication::setActiveWindow(dialog);
      step();
      ran = true;
      // A failed ASSERT leaves only the step's lambda, possibly before its click on Save or
      // Cancel. Rejecting the still open dialog ends the modal loop, so the test can't hang.
      if (dialog->isVisible()) dialog->reject();
    });
    show();
    EXPECT_TRUE(ran);
  }
  // Replaces the whole text by key events, so the dialog reacts as it does to a user. Its handlers
  // see each intermediate text: "2.5" passes through an empty edit, "2" and "2." first. The focus
  // stays in the edit afterwards; call leave where the exit matters.
  static void type(QLineEdit* edit, const QString& text) {
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // one key event per character, Cyrillic included
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  static void type(Tj_fr_gb_edit* edit, const QString& text) { type(edit->e_text, text); }
  static void type(Tfr_gb_edit_cb_* edit, const QString& text) { type(edit->e_text, text); }
  // Leaves the edit as a click elsewhere would.
  static void leave(QLineEdit* edit) { edit->clearFocus(); }
  static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  static QStringList items(const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
  }

  // Parent of both dialogs, which the fixture holds only as plain pointers and doesn't delete
  // itself.
  QWidget owner;
  Raraduru_int_model_calc calc;
  Tf_int_model_embrasure* opening_dialog = nullptr;
  Tf_int_model_placement* room_dialog = nullptr;
  // Texts of the message boxes in order of appearance. Steps clear it before a save that should be
  // refused, so that a size of 1 means exactly one box from that save; elsewhere it explains why a
  // dialog stayed open.
  QStringList boxes;

private:
  TkvMessageAnswerer FOldAnswerer;
};

// Covers the path from choosing the second room to the saved opening: the choice drives
// orientation, level and name together, and a name already in use gets a number.
TEST_F(IntModelDialogs, HatchBetweenStackedRoomsAndNumberedNames) {
  Tf_int_model_embrasure* d = opening_dialog;
  // Set to true so that the reset to false by the save can be seen below.
  calc.scheme_built = true;
  run(d, [&] { d->show_create(&calc.placements[0]); }, [&] {
    EXPECT_EQ(items(d->cb_placement1), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(d->cb_placement1->currentText(), QStringLiteral("A"));
    // The street comes first, and the room chosen as the first one is left out of the second list.
    EXPECT_EQ(items(d->cb_placement2), (QStringList{"На улицу", "B", "C"}));
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Из A на улицу"));
    EXPECT_TRUE(d->rb_vertikal->isEnabled());
    EXPECT_TRUE(d->p_level_placement2->isHidden()) << "the street has no floor";
    d->cb_placement2->setFocus();
    // A key press changes the choice as a user would; one step down goes from the street to B.
    QTest::keyClick(d->cb_placement2, Qt::Key_Down);
    ASSERT_EQ(d->cb_placement2->currentText(), QStringLiteral("B"));
    EXPECT_FALSE(d->rb_vertikal->isEnabled()) << "touching rooms share no wall";
    EXPECT_TRUE(d->rb_gorison->isChecked());
    EXPECT_EQ(d->rb_not_window->text(), QStringLiteral("Люк"));
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Из A в B"));
    // The opening lies where A ends and B begins, at 3. Measured from A's floor that is 3 - 0 = 3,
    // from B's floor 3 - 3 = 0.
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("3"));
    EXPECT_EQ(d->e_level_placement1->e_text->text(), QStringLiteral("3"));
    EXPECT_EQ(d->e_level_placement2->e_text->text(), QStringLiteral("0"));
    EXPECT_FALSE(d->p_level_placement2->isHidden());
    // A horizontal opening is given by its area, so no width or height is typed before saving.
    type(d->e_square, "1.5");
    click(d->j_fr_bb_yes_no1->bb_yes);
    EXPECT_FALSE(d->isVisible()) << boxes.join('\n').toStdString();
  });
  ASSERT_EQ(calc.embrasure_count(), 1);
  const auto& saved = calc.embrasures[0];
  EXPECT_EQ(saved.name, QStringLiteral("Из A в B"));
  EXPECT_DOUBLE_EQ(saved.square, 1.5);
  EXPECT_DOUBLE_EQ(saved.level, 3);
  // Nobody typed this value; it is the default the dialog proposes for a hatch.
  EXPECT_DOUBLE_EQ(saved.consumption_coeff, 1.0);
  // Here the model gives the index of the room, and 1 is B.
  EXPECT_EQ(saved.placement2, 1);
  EXPECT_FALSE(calc.scheme_built);
  EXPECT_EQ(calc.placements[0].embrasure_links, std::vector<int32_t>{0});

  calc.embrasure_index = -1;
  run(d, [&] { d->show_create(&calc.placements[0]); }, [&] {
    d->cb_placement2->setFocus();
    QTest::keyClick(d->cb_placement2, Qt::Key_Down);
    // The plain name is taken by the opening saved above, so the proposal gets the first number.
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Из A в B (1)"));
    // a name of the user's own stays when the rooms change
    type(d->e_name, "Люк 1");
    // Leaving the edit makes the name the user's own; only then does the next change of room keep
    // it.
    leave(d->e_name->e_text);
    QTest::keyClick(d->cb_placement2, Qt::Key_Down);
    EXPECT_EQ(d->cb_placement2->currentText(), QStringLiteral("C"));
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Люк 1"));
    // C overlaps A between 2 and 3, so they share a piece of wall and a vertical opening is
    // possible again.
    EXPECT_TRUE(d->rb_vertikal->isEnabled());
    click(d->j_fr_bb_yes_no1->bb_no);
  });
  EXPECT_EQ(calc.embrasure_count(), 1) << "cancel writes nothing";

  // a copy of an opening named by the rule takes the next free number
  calc.embrasure_index = 0;
  run(d, [&] { d->show_copy(); }, [&] {
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Из A в B (1)"));
    // Showing a copy drops the selection, so the save adds a second opening and leaves the source
    // at index 0 alone.
    EXPECT_EQ(calc.embrasure_index, -1);
    click(d->j_fr_bb_yes_no1->bb_yes);
  });
  ASSERT_EQ(calc.embrasure_count(), 2);
  EXPECT_EQ(calc.embrasures[1].name, QStringLiteral("Из A в B (1)"));
}

// The three edits show one level: absolute, above the first room's floor (A at 0) and above the
// second room's floor (C at 2). Typing in any of them must recalculate the other two.
TEST_F(IntModelDialogs, LevelViewsFollowTyping) {
  Tf_int_model_embrasure* d = opening_dialog;
  run(d, [&] { d->show_create(&calc.placements[0]); }, [&] {
    d->cb_placement2->setFocus();
    QTest::keyClick(d->cb_placement2, Qt::Key_Down);
    // The second step down passes through B on the way to C, and that passage is what switches the
    // orientation to horizontal.
    QTest::keyClick(d->cb_placement2, Qt::Key_Down);
    ASSERT_EQ(d->cb_placement2->currentText(), QStringLiteral("C"));
    // B forced a hatch; C allows a door again but leaves the choice to the user
    EXPECT_TRUE(d->rb_gorison->isChecked());
    // A and C share the heights from 2 to 3, so the proposed hatch level is (2 + 3) / 2 = 2.5.
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("2.5")) << "the middle of the common band";
    click(d->rb_vertikal);
    // For a vertical opening the proposal is the larger of the floors 0 and 2.
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("2")) << "the higher floor";
    // 1 above A's floor is 0 + 1 = 1 absolute, and 1 - 2 = -1 relative to C's floor. Negative
    // values are shown, not cut to zero.
    type(d->e_level_placement1, "1");
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("1"));
    EXPECT_EQ(d->e_level_placement2->e_text->text(), QStringLiteral("-1"));
    // Now from the other side: 2 + 0.5 = 2.5 absolute, and 2.5 - 0 = 2.5 above A's floor.
    type(d->e_level_placement2, "0.5");
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("2.5"));
    EXPECT_EQ(d->e_level_placement1->e_text->text(), QStringLiteral("2.5"));
    // A lone minus is not a number yet. The edit being typed in must keep it, or a negative level
    // could not be entered, while the other two are emptied so that they don't show a stale level.
    type(d->e_level_placement1, "-");
    EXPECT_EQ(d->e_level_placement1->e_text->text(), QStringLiteral("-"));
    EXPECT_TRUE(d->e_level->e_text->text().isEmpty());
    EXPECT_TRUE(d->e_level_placement2->e_text->text().isEmpty());
    // a level typed apart from the default stays when the orientation changes
    type(d->e_level, "2.2");
    leave(d->e_level->e_text);
    EXPECT_TRUE(d->level_own);
    click(d->rb_gorison);
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("2.2"));
    click(d->j_fr_bb_yes_no1->bb_no);
  });
}

// The marks for an own level and an own name belong to one showing. If they survived into the
// next, the dialog would stop proposing values for the new opening.
TEST_F(IntModelDialogs, ANewShowingProposesTheLevelAgain) {
  Tf_int_model_embrasure* d = opening_dialog;
  run(d, [&] { d->show_create(&calc.placements[0]); }, [&] {
    // Width and height are filled first so that the refusal falls on the level, which is just
    // under A's floor at 0.
    type(d->e_width, "1");
    type(d->e_height, "2");
    type(d->e_level, "-0.001");
    click(d->j_fr_bb_yes_no1->bb_yes);
    ASSERT_EQ(QApplication::focusWidget(), d->e_level->e_text) << "refused";
    // shown anew while the level edit still holds the focus (a window restores it): the
    // focus FormShow moves away is no exit of the user's
    d->start_placement = -1;
    // Called directly while the dialog is still visible, so the refused level edit has the focus
    // when the form is set up again.
    d->FormShow();
    EXPECT_FALSE(d->level_own);
    EXPECT_FALSE(d->name_own);
    QTest::keyClick(d->cb_placement1, Qt::Key_Down);
    ASSERT_EQ(d->cb_placement1->currentText(), QStringLiteral("A"));
    d->cb_placement2->setFocus();
    QTest::keyClick(d->cb_placement2, Qt::Key_Down);
    // The proposal for A and B replaces the -0.001 left from the previous showing.
    EXPECT_EQ(d->e_level->e_text->text(), QStringLiteral("3"));
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Из A в B"));
    // the same for a name typed and still focused
    type(d->e_name, "Моё");
    d->FormShow();
    EXPECT_FALSE(d->name_own);
    QTest::keyClick(d->cb_placement1, Qt::Key_Down);
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Из A на улицу"));
    click(d->j_fr_bb_yes_no1->bb_no);
  });
}

// Distinguishes a closing time of 0 from none at all: 0 is a stored value, while an absent time is
// legacy_null_double.
TEST_F(IntModelDialogs, ClosingTimeAndWindow) {
  Tf_int_model_embrasure* d = opening_dialog;
  run(d, [&] { d->show_create(&calc.placements[0]); }, [&] {
    type(d->e_width, "1");
    type(d->e_height, "2");
    EXPECT_TRUE(d->e_close_time->isHidden());
    // The box stands for "no closing time" and starts checked, so this click unchecks it and
    // brings up the edit.
    click(d->cb_close_time_null);
    EXPECT_FALSE(d->e_close_time->isHidden());
    // typed 0 is marked (kind 107) while the save takes it
    type(d->e_close_time, "0");
    EXPECT_EQ(d->e_close_time->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_FALSE(d->e_close_time->toolTip().isEmpty());
    type(d->e_close_time, "30");
    EXPECT_NE(d->e_close_time->palette().color(QPalette::Base), QColor(255, 0, 0));
    type(d->e_close_time, "0");
    click(d->j_fr_bb_yes_no1->bb_yes);
    EXPECT_FALSE(d->isVisible()) << boxes.join('\n').toStdString();
  });
  ASSERT_EQ(calc.embrasure_count(), 1);
  EXPECT_DOUBLE_EQ(calc.embrasures[0].close_time, 0);
  // a window: its flow coefficient default and its opening temperature, no closing time
  calc.embrasure_index = 0;
  run(d, [&] { d->show_edit(); }, [&] {
    // The stored 0 must come back as a typed value; read as NULL, it would leave the box checked
    // and the edit hidden.
    EXPECT_FALSE(d->cb_close_time_null->isChecked());
    EXPECT_EQ(d->e_close_time->text(), QStringLiteral("0"));
    // Changing the type swaps the fields shown, and the untouched flow coefficient moves to the
    // default for a window.
    click(d->rb_window);
    EXPECT_TRUE(d->gb_close_time->isHidden());
    EXPECT_FALSE(d->p_opening_temperature->isHidden());
    EXPECT_EQ(d->e_consumption_coeff->e_text->text(), QStringLiteral("0.8")) << "the default follows the type";
    EXPECT_EQ(d->e_opening_temperature->e_text->text(), QStringLiteral("350"));
    click(d->j_fr_bb_yes_no1->bb_yes);
  });
  EXPECT_DOUBLE_EQ(calc.embrasures[0].opening_temperature, 350);
  // The 0 saved earlier is replaced by NULL, so a window keeps no closing time from its earlier
  // type.
  EXPECT_EQ(calc.embrasures[0].close_time, legacy_null_double);
  EXPECT_DOUBLE_EQ(calc.embrasures[0].consumption_coeff, 0.8);
}

// The limit itself is refused: the slits add up to 0.5 + 1.5 = 2, equal to the opening's size.
// With 1.4 the sum is 1.9 and the save goes through.
TEST_F(IntModelDialogs, RefusedSaveFocusesAndWritesNothing) {
  Tf_int_model_embrasure* d = opening_dialog;
  run(d, [&] { d->show_create(&calc.placements[0]); }, [&] {
    click(d->rb_vertikal);
    type(d->e_width, "2");
    type(d->e_height, "2");
    type(d->e_slit_h1, "0.5");
    type(d->e_slit_h2, "1.5");
    boxes.clear();
    click(d->j_fr_bb_yes_no1->bb_yes);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0],
              "В действие отказано! Сумма ширин вертикальных щелей не может превышать или быть равной длине проёма." +
                  kRetry);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), d->e_slit_h2);
    // The refused value is selected as well as focused, so the user's next key replaces it.
    EXPECT_EQ(d->e_slit_h2->selectedText(), QStringLiteral("1.5"));
    EXPECT_EQ(calc.embrasure_count(), 0);
    // a typed comma is the separator as well
    type(d->e_slit_h2, "1,4");
    EXPECT_EQ(d->e_slit_h2->text(), QStringLiteral("1.4"));
    click(d->j_fr_bb_yes_no1->bb_yes);
    EXPECT_FALSE(d->isVisible()) << boxes.join('\n').toStdString();
  });
  ASSERT_EQ(calc.embrasure_count(), 1);
  EXPECT_DOUBLE_EQ(calc.embrasures[0].slit_h2, 1.4);
  // A vertical opening is given by width and height, so its area is stored as NULL.
  EXPECT_EQ(calc.embrasures[0].square, legacy_null_double);
}

// An opening can outlive the link to its first room. The dialog must still show it, but refuse to
// save until a room is chosen.
TEST_F(IntModelDialogs, OpeningWithoutItsFirstRoomIsNotSaved) {
  Tf_int_model_embrasure* d = opening_dialog;
  opening("Сирота", -1, 1);
  ASSERT_EQ(calc.embrasures[0].placement1, -1);
  calc.embrasure_index = 0;
  run(d, [&] { d->show_edit(); }, [&] {
    EXPECT_EQ(d->cb_placement1->currentIndex(), -1);
    // The second list depends on the first room, so without one even the street isn't offered.
    EXPECT_EQ(d->cb_placement2->count(), 0);
    // The stored name stays; no automatic name is built when there is no first room.
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("Сирота"));
    boxes.clear();
    click(d->j_fr_bb_yes_no1->bb_yes);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "В действие отказано! Укажите с каким помещением связан проём." + kRetry);
    EXPECT_EQ(QApplication::focusWidget(), d->cb_placement1);
  });
  EXPECT_EQ(calc.embrasures[0].name, QStringLiteral("Сирота"));
  EXPECT_EQ(calc.embrasures[0].placement1_number, 99) << "nothing written";
}

TEST_F(IntModelDialogs, RoomWithNullValuesShowsEmptyEdits) {
  Tf_int_model_placement* d = room_dialog;
  // NULL is put straight into the model, and the dialog must show an empty edit instead of the
  // marker's number.
  calc.placements[0].floor_level = legacy_null_double;
  calc.placements[0].start_illumination = legacy_null_double;
  calc.placement_index = 0;
  run(d, [&] { d->show_view(); }, [&] {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Просмотр помещения"));
    EXPECT_EQ(d->e_name->e_text->text(), QStringLiteral("A"));
    EXPECT_TRUE(d->e_floor_level->e_text->text().isEmpty());
    EXPECT_TRUE(d->e_start_illumination->e_text->text().isEmpty());
    EXPECT_FALSE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
    // Edits are made read-only in view mode, while groups and default boxes are disabled.
    EXPECT_TRUE(d->e_height->e_text->isReadOnly());
    EXPECT_FALSE(d->gb_area_or_length->isEnabled());
    EXPECT_FALSE(d->e_free_volume_percent->cb->isEnabled()) << "default boxes do nothing in view mode";
  });
}

// Room names must be unique, and openings carry room names inside their own. The two openings name
// A once as the first room and once as the second, so both positions are checked.
TEST_F(IntModelDialogs, CopyNeedsANewNameAndRenamingRenamesOpenings) {
  Tf_int_model_placement* d = room_dialog;
  opening("Дверь A - B", 0, 1);
  opening("Дверь C - A", 2, 0);
  calc.placement_index = 0;
  run(d, [&] { d->show_copy(); }, [&] {
    EXPECT_EQ(calc.placement_index, -1);
    boxes.clear();
    // The copy still has the source's name, A, so saving it unchanged is refused and the count
    // stays at 3.
    click(d->j_fr_bb_yes_no1->bb_yes);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], "В действие отказано! Поле 'Наименование' должно иметь уникальное значение." + kRetry);
    EXPECT_EQ(QApplication::focusWidget(), d->e_name->e_text);
    EXPECT_EQ(calc.placement_count(), 3);
    type(d->e_name, "A2");
    click(d->j_fr_bb_yes_no1->bb_yes);
    EXPECT_FALSE(d->isVisible());
  });
  ASSERT_EQ(calc.placement_count(), 4);
  EXPECT_EQ(calc.placements[3].name, QStringLiteral("A2"));
  // Only the name was typed, so the length of 6 comes from the copied room A.
  EXPECT_DOUBLE_EQ(calc.placements[3].length, 6);

  calc.placement_index = 0;
  run(d, [&] { d->show_edit(); }, [&] {
    type(d->e_name, "Холл");
    click(d->j_fr_bb_yes_no1->bb_yes);
  });
  EXPECT_EQ(calc.placements[0].name, QStringLiteral("Холл"));
  // Only the room's part of the opening's name is replaced; the words around it stay.
  EXPECT_EQ(calc.embrasures[0].name, QStringLiteral("Дверь Холл - B"));
  EXPECT_EQ(calc.embrasures[1].name, QStringLiteral("Дверь C - Холл"));
}

// Detector heights are typed above the room's floor but stored as absolute levels, and they follow
// the room height until the user sets one.
TEST_F(IntModelDialogs, DetectorHeightsAndComputedWorkZone) {
  Tf_int_model_placement* d = room_dialog;
  calc.placement_index = -1;
  run(d, [&] { d->show_create(); }, [&] {
    EXPECT_TRUE(d->e_name->e_text->text().isEmpty());
    type(d->e_name, "D");
    type(d->e_length, "4");
    type(d->e_width, "6");
    click(d->cb_ofp_t2_exist);
    click(d->cb_ofp_nu_exist);
    EXPECT_TRUE(d->e_h_ofp_t2->isEnabled());
    type(d->e_height, "4");
    EXPECT_EQ(d->e_h_ofp_t2->e_text->text(), QStringLiteral("4"));
    EXPECT_EQ(d->e_h_ofp_nu->e_text->text(), QStringLiteral("4"));
    type(d->e_h_ofp_t2, "2.5");
    // Leaving the edit makes 2.5 the detector's own height, so the next change of room height
    // moves only the other detector.
    leave(d->e_h_ofp_t2->e_text);
    type(d->e_height, "5");
    EXPECT_EQ(d->e_h_ofp_t2->e_text->text(), QStringLiteral("2.5")) << "a height of its own stays";
    EXPECT_EQ(d->e_h_ofp_nu->e_text->text(), QStringLiteral("5"));
    type(d->e_floor_level, "2");
    click(d->rb_calcule_work_zone_level);
    EXPECT_TRUE(d->e_work_zone_level->isHidden());
    // The work zone level is computed as 1.7 + platform height - half the level difference. With
    // 0.1 and 5 that is 1.8 - 2.5 = -0.7, which is refused; with 0.2 it is 1.8 - 0.1 = 1.7.
    type(d->e_platform_height, "0.1");
    type(d->e_level_difference, "5");
    boxes.clear();
    click(d->j_fr_bb_yes_no1->bb_yes);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("(-0.7)  должна быть больше или равна нулю."))) << boxes[0].toStdString();
    EXPECT_EQ(QApplication::focusWidget(), d->e_platform_height->e_text);
    type(d->e_level_difference, "0.2");
    click(d->j_fr_bb_yes_no1->bb_yes);
    EXPECT_FALSE(d->isVisible()) << boxes.join('\n').toStdString();
  });
  ASSERT_EQ(calc.placement_count(), 4);
  const auto& r = calc.placements[3];
  // Compared with a tolerance because the sum is computed in floating point and may differ from
  // 1.7 in the last digits.
  EXPECT_NEAR(r.work_zone_level, 1.7, 1e-12);
  // The floor at 2 is added on saving: 2 + 2.5 = 4.5 here, and 2 + 5 = 7 for the other detector.
  EXPECT_DOUBLE_EQ(r.h_ofp_t, 4.5);
  EXPECT_DOUBLE_EQ(r.h_ofp_nu, 7);
  // After the save the new room is the selected one, which is why show_edit below needs no index
  // set.
  EXPECT_EQ(calc.placement_index, 3);

  // shown again: the computed choice and the detector above the floor
  run(d, [&] { d->show_edit(); }, [&] {
    EXPECT_TRUE(d->rb_calcule_work_zone_level->isChecked());
    EXPECT_EQ(d->e_h_ofp_t2->e_text->text(), QStringLiteral("2.5"));
    // 4.5 - 2 = 2.5 differs from the room height of 5 and counts as the user's own, while 7 - 2 =
    // 5 equals it and goes on following the height.
    EXPECT_TRUE(d->h_ofp_t_own);
    EXPECT_FALSE(d->h_ofp_nu_own);
  });
}

// Both dialogs in create and in view mode, against the kept pictures; no caption is cut.
TEST_F(IntModelDialogs, Pictures) {
  // Gives the last picture an opening to show. Its values and those of room A appear in the view
  // pictures, so changing the fixture's numbers affects the comparison.
  opening("Дверь A - C", 0, 2);
  calc.placement_index = -1;
  run(room_dialog, [&] { room_dialog->show_create(); }, [&] {
    // The snapshot is taken inside the step, while the dialog is up and laid out.
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(room_dialog), "int_model_placement_create"));
    EXPECT_EQ(kvtest::ClippedTexts(room_dialog), QStringList());
  });
  calc.placement_index = 0;
  run(room_dialog, [&] { room_dialog->show_view(); }, [&] {
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(room_dialog), "int_model_placement_view"));
    EXPECT_EQ(kvtest::ClippedTexts(room_dialog), QStringList());
  });
  calc.embrasure_index = -1;
  run(opening_dialog, [&] { opening_dialog->show_create(&calc.placements[0]); }, [&] {
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(opening_dialog), "int_model_embrasure_create"));
    EXPECT_EQ(kvtest::ClippedTexts(opening_dialog), QStringList());
  });
  calc.embrasure_index = 0;
  run(opening_dialog, [&] { opening_dialog->show_view(); }, [&] {
    Tf_int_model_embrasure* d = opening_dialog;
    EXPECT_FALSE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
    // With Save disabled, the focus goes to the button that closes the dialog.
    EXPECT_EQ(QApplication::focusWidget(), d->j_fr_bb_yes_no1->bb_no);
    EXPECT_FALSE(d->p_placement->isEnabled());
    EXPECT_FALSE(d->gb_orintation->isEnabled());
    EXPECT_TRUE(d->e_slit_h1->isReadOnly());
    EXPECT_TRUE(d->e_level_placement2->e_text->isReadOnly());
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(opening_dialog), "int_model_embrasure_view"));
    EXPECT_EQ(kvtest::ClippedTexts(opening_dialog), QStringList());
  });
}

}  // namespace int_model_dialogs_test
