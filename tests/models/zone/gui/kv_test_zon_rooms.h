#pragma once
// A zone editor in edit mode with its room and opening forms, driven as a user drives them:
// typed texts, keys in the lists, clicks on the buttons; the boxes' texts are kept and the
// questions answered from a queue.

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/zone/gui/kv_zonmodeldialogs.h"
#include "models/zone/gui/u_f_zon_model_embrasure.h"
#include "models/zone/gui/u_f_zon_model_placement.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace kvtest {

// Shows the frame as the editor opens: its catalogue holds load alone, every calculation
// flag off, 900 x 650 pixels.
inline void ShowZonFrame(Tfr_zon_model_& frame, Raraduru_combustible_substances& catalogue,
                         const _RARADURU_COMBUSTIBLE_SUBSTANCE_& load) {
  catalogue.items.push_back(load);
  catalogue.item_count = 1;
  catalogue.load_time = 1;
  frame.calc->substances = &catalogue;
  frame.calc->calc_flags = [] { return TkvModelCalcFlags{}; };
  frame.set_owner_form(&frame);
  frame.resize(900, 650);
  frame.show();
}

// Typing, keys and clicks as a user gives them to the zone's forms and editor.
struct ZonFormInput {
  // Types text over the edit's whole text (an empty text clears it).
  static void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar ch : text) {
      if (ch.unicode() < 128) {
        QTest::keyClick(edit, ch.toLatin1());
      } else {  // a letter of another layout: the key event carries its text
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
      }
    }
  }
  static void type(Tj_fr_gb_edit* edit, const char* text) { type(edit->e_text, QString::fromUtf8(text)); }
  static void type(Tfr_gb_edit_cb_* edit, const char* text) { type(edit->e_text, QString::fromUtf8(text)); }
  // Chooses the item by keys, as a user moving through the list does.
  static void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentIndex(), index);
  }
  static void click(QAbstractButton* button) {
    // the user opens the tab the button is on first
    for (QWidget* w = button; w && !w->isWindow(); w = w->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
        if (tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  static QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  }

  // Runs open (which shows dialog modally) and step once the dialog shows; a step that
  // leaves the dialog open closes it with "Отмена" afterwards.
  static void with_dialog(QDialog* dialog, const std::function<void()>& open, const std::function<void()>& step) {
    bool ran = false;
    // polled from the dialog's own loop; gone with this call, so a dialog that never
    // showed cannot run the step later with this frame's references
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, dialog, [&] {
      if (!dialog->isVisible() || ran) return;
      ran = true;
      poll.stop();
      // focus changes reach the form's exit handlers only in the active window
      QApplication::setActiveWindow(dialog);
      step();
      if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    open();
    EXPECT_TRUE(ran);
  }
  // Clicks "Сохранить"; true when the form closed.
  template <class TForm>
  static bool press_save(TForm* form) {
    QTest::mouseClick(form->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
    return !form->isVisible();
  }

};

class ZonRoomsFixture : public ::testing::Test, public ZonFormInput {
protected:
  void SetUp() override {
    set_decimal_separator(QChar('.'));
    MakeZonModelDialogs();
    FOldBox = set_legacy_error_box([this](const QString& text) { Texts << text; });
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons buttons) {
          Texts << text;
          if (!Answers.isEmpty()) return Answers.takeFirst();
          return int(buttons & QMessageBox::Yes ? QMessageBox::No : QMessageBox::Ok);
        });
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ load;
    load.id = QStringLiteral("5d1c6a2e-0f3b-4c8d-9e7a-2b4c6d8e0f1a");
    load.name = QStringLiteral("Древесина");
    load.lin_speed = 0.01;
    load.number = 0;
    ShowZonFrame(Frame, Catalogue, load);
    Frame.edit_calc(QString(), QStringLiteral("folder"), {});
  }
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    set_legacy_error_box(FOldBox);
    set_decimal_separator(QChar(0));
  }

public:
  // A room as the frame's list shows it after a load.
  int32_t add_room(const char* name, double floor, double height, double length = 4, double width = 6,
                   double area = legacy_null_double) {
    Raraduru_zon_model_calc& c = *Frame.calc;
    const int32_t i = c.add_placements(1);
    _RARADURU_ZON_MODEL_PLACEMENT_& r = c.placements[i];
    r.name = QString::fromUtf8(name);
    r.floor_level = floor;
    r.height = height;
    r.area = area;
    if (area < 0) {
      r.length = length;
      r.width = width;
    }
    r.free_volume_percent = 80;
    r.work_zone_level = 1.7;
    r.start_illumination = 33.9445;
    return i;
  }
  // A door between two rooms (room2 -1: the street) named name.
  int32_t add_door(const char* name, int32_t room1, int32_t room2) {
    Raraduru_zon_model_calc& c = *Frame.calc;
    const int32_t i = c.add_embrasures(1);
    _RARADURU_ZON_MODEL_EMBRESURE_& e = c.embrasures[i];
    e.name = QString::fromUtf8(name);
    e.placement1_number = c.placements[room1].number;
    e.placement2_number = room2 >= 0 ? c.placements[room2].number : -1;
    e.width = 1;
    e.height = 2;
    e.level = c.placements[room1].floor_level;
    e.consumption_coeff = 0.64;
    e.slit_h1 = e.slit_h2 = e.slit_w1 = e.slit_w2 = 0;
    return i;
  }
  void refill() {
    Frame.calc->relink();
    Frame.sg_placement_select();
    Frame.sg_embrasure_select();
  }

  // Clicks "Сохранить" and answers whether the form closed; Refusal holds the box text.
  template <class TForm>
  bool save(TForm* form) {
    Texts.clear();
    const bool closed = press_save(form);
    Refusal = Texts.join(QLatin1Char('|'));
    return closed;
  }

  // The program's forms, on this editor's calculation as its commands hand it over.
  Tf_zon_model_placement* room_form() {
    Tf_zon_model_placement* f = zon_model_placement_form(nullptr);
    f->calc = Frame.calc.get();
    return f;
  }
  Tf_zon_model_embrasure* opening_form() {
    Tf_zon_model_embrasure* f = zon_model_embrasure_form(nullptr);
    f->calc = Frame.calc.get();
    return f;
  }

  QStringList Texts;
  QList<int> Answers;
  QString Refusal;
  Raraduru_combustible_substances Catalogue;
  // the program's holder: the forms made once, shared by every frame, freed after them
  TkvModelDialogs Holder;
  Tfr_zon_model_ Frame;

private:
  TLegacyErrorBox FOldBox;
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace kvtest
