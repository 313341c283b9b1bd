// The integral editor's scheme page driven through its bars and its view (a fake view
// without OpenGL registered through the factory): the double click, the Ctrl shortcuts and
// what view mode blocks, the choice among the openings of one link, the room search, and
// the scheme saved as an EMF file.

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "models/common/gui/kv_openingchoicedialog.h"
#include "models/common/gui/kv_roomdialog.h"
#include "models/common/gui/kv_schemecommands.h"
#include "models/common/gui/kv_test_schemeview.h"
#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/common/paint/kv_schemepaint.h"
#include "models/integral/gui/u_f_int_model_embrasure_shema_select.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace int_scheme_commands_test {

using kvtest::RunNotingDialogs;
using kvtest::TkvShownDialog;

const QString kRoomForm = QStringLiteral("f_int_model_placement");
const QString kOpeningForm = QStringLiteral("f_int_model_embrasure");
const QString kChoice = QStringLiteral("f_int_model_embrasure_shema_select");

// Rooms Зал, Коридор, Кухня; three openings between Зал and Коридор (one scheme link: two
// doors, the second with a closing time, and a window) and a door from Кухня to the street.
class IntSchemeCommands : public ::testing::Test {
protected:
  IntSchemeCommands() : views(1) {
    set_decimal_separator(QLatin1Char('.'));
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          (kind == TkvMessageKind::Question ? questions : errors) << text;
          return int(kind == TkvMessageKind::Question ? QMessageBox::No : QMessageBox::Ok);
        });
    frame = std::make_unique<Tfr_int_model_>();
    frame->set_owner_form(frame.get());
    frame->resize(900, 650);
    frame->show();
    frame->edit_calc(QString(), QStringLiteral("folder"), {});
    auto& c = *frame->calc;
    for (const char* name : {"Зал", "Коридор", "Кухня"}) {
      auto& r = c.placements[c.add_placements(1)];
      r.name = QString::fromUtf8(name);
      r.width = 4, r.length = 6, r.height = 3, r.floor_level = 0, r.free_volume_percent = 80;
      r.work_zone_level = 1.7, r.start_illumination = 33;
    }
    add_opening("Дверь 1", 0, 1);
    add_opening("Дверь 2", 0, 1).close_time = 30;
    add_opening("Окно", 1, 0).opening_temperature = 300;
    add_opening("Выход", 2, -1);
    c.update_links();
    frame->fill_controls();
    frame->e_name->e_text->setText(QStringLiteral("Корпус 1.2: склад/цех"));
    frame->pc_int_model->setCurrentWidget(frame->th_shema);
  }
  ~IntSchemeCommands() override {
    frame.reset();
    SetKvMessageAnswerer(FOldAnswerer);
    set_decimal_separator(QChar());
  }
  _RARADURU_INT_MODEL_EMBRESURE_& add_opening(const char* name, int a, int b) {
    auto& c = *frame->calc;
    auto& o = c.embrasures[c.add_embrasures(1)];
    o.name = QString::fromUtf8(name), o.width = 1, o.height = 2, o.level = 0, o.consumption_coeff = 0.64;
    o.slit_h1 = o.slit_h2 = o.slit_w1 = o.slit_w2 = 0;
    o.placement1_number = c.placements[a].number;
    o.placement2_number = b >= 0 ? c.placements[b].number : -1;
    return o;
  }
  // view mode over the same calculation
  void to_view_mode() {
    frame->read_only = true;
    frame->fill_controls();
    frame->pc_int_model->setCurrentWidget(frame->th_shema);
  }
  void select(int32_t kind, int32_t index) {
    frame->calc->scheme.pick[4] = kind;
    frame->calc->scheme.pick[5] = index;
    frame->update_scheme_buttons();
  }
  int32_t link_of(int32_t opening) const { return frame->calc->embrasures[opening].scheme_link; }
  kvtest::TkvFakeSchemeView* view() const { return views.made; }
  std::vector<TkvShownDialog> press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    return RunNotingDialogs([&] { QTest::keyClick(view(), Qt::Key(key), modifiers); });
  }

  kvtest::TkvFakeSchemeViews views;
  std::unique_ptr<Tfr_int_model_> frame;
  QStringList questions, errors;

private:
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(IntSchemeCommands, TheSchemeViewComesWithTheSchemeBuilt) {
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(frame->gl_shema, view());
  // the three openings between Зал and Коридор are one link, the street door another
  EXPECT_EQ(link_of(0), link_of(1));
  EXPECT_EQ(link_of(0), link_of(2));
  EXPECT_NE(link_of(3), link_of(0));
}

// A double click shows (view mode) or edits the selected item; the view skips the press
// that follows it; view mode blocks every changing command and its shortcut.
TEST_F(IntSchemeCommands, DoubleClickShowsOrEditsAndViewModeBlocksTheShortcuts) {
  struct Case {
    bool view_mode;
    int32_t kind;  // 0 the room Кухня, 1 the street door's link
    QString form;
    int32_t mode;
  };
  const Case cases[] = {{false, 0, kRoomForm, TkvItemDialog::edit_mode},
                        {false, 1, kOpeningForm, TkvItemDialog::edit_mode},
                        {true, 0, kRoomForm, TkvItemDialog::view_mode},
                        {true, 1, kOpeningForm, TkvItemDialog::view_mode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view_mode << " " << c.kind);
    if (c.view_mode && !frame->read_only) to_view_mode();
    select(c.kind, c.kind == 0 ? 2 : link_of(3));
    const int skipped = view()->skipped;
    int32_t shown_item = -1;
    const auto shown = RunNotingDialogs([&] { QTest::mouseDClick(view(), Qt::LeftButton); },
                                        [&](QDialog*) {
                                          shown_item = c.kind == 0 ? frame->calc->placement_index
                                                                   : frame->calc->embrasure_index;
                                        });
    ASSERT_EQ(shown.size(), 1u) << kvtest::ShownText(shown);
    EXPECT_EQ(shown[0].name, c.form);
    EXPECT_EQ(shown[0].mode, c.mode);
    EXPECT_EQ(shown_item, c.kind == 0 ? 2 : 3);
    EXPECT_EQ(view()->skipped, skipped + 1);
    if (c.view_mode) {
      // the changing commands' buttons are hidden: their shortcuts open nothing
      for (int key : {Qt::Key_E, Qt::Key_D, Qt::Key_C, Qt::Key_N, Qt::Key_M})
        EXPECT_TRUE(press(key).empty()) << key;
      EXPECT_TRUE(questions.isEmpty());
      EXPECT_EQ(press(Qt::Key_O).size(), 1u);
    }
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

// The shortcuts by the selected kind, in edit mode.
TEST_F(IntSchemeCommands, CtrlShortcutsFollowTheSelectedKind) {
  struct Case {
    int32_t kind, index;  // index: a room, or an opening whose link is selected
    int key;
    Qt::KeyboardModifiers modifiers;
    QString form;  // empty: nothing opens
    int32_t mode;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Case cases[] = {
      {0, 1, Qt::Key_E, ctrl, kRoomForm, TkvItemDialog::edit_mode},
      {0, 1, Qt::Key_O, ctrl, kRoomForm, TkvItemDialog::view_mode},
      {0, 1, Qt::Key_C, ctrl, kRoomForm, TkvItemDialog::copy_mode},
      {0, 1, Qt::Key_E, Qt::NoModifier, QString(), -1},
      {0, 1, Qt::Key_E, Qt::ShiftModifier, QString(), -1},
      {-1, -1, Qt::Key_N, ctrl, kRoomForm, TkvItemDialog::create_mode},
      {0, 2, Qt::Key_M, ctrl, kOpeningForm, TkvItemDialog::create_mode},
      {1, 3, Qt::Key_E, ctrl, kOpeningForm, TkvItemDialog::edit_mode},
      {1, 3, Qt::Key_O, ctrl, kOpeningForm, TkvItemDialog::view_mode},
      {1, 3, Qt::Key_C, ctrl, QString(), -1},  // no copy key for openings
      {1, 0, Qt::Key_E, ctrl, kChoice, -1},     // three openings: which one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.index << " " << c.key << " " << int(c.modifiers));
    select(c.kind, c.kind == 1 ? link_of(c.index) : c.index);
    const int32_t openings = frame->calc->embrasure_count();
    const auto shown = RunNotingDialogs([&] { QTest::keyClick(view(), Qt::Key(c.key), c.modifiers); });
    if (c.form.isEmpty()) {
      EXPECT_TRUE(shown.empty()) << kvtest::ShownText(shown);
    } else {
      ASSERT_EQ(shown.size(), 1u) << kvtest::ShownText(shown);
      EXPECT_EQ(shown[0].name, c.form);
      EXPECT_EQ(shown[0].mode, c.mode);
    }
    EXPECT_EQ(frame->calc->embrasure_count(), openings);
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  // a room delete asks first (answered No here)
  select(0, 1);
  EXPECT_TRUE(press(Qt::Key_D).empty());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions[0].contains(QStringLiteral("Коридор")));
  EXPECT_EQ(frame->calc->placement_count(), 3);
}

// The link of three openings asks which one; Cancel ends the command. The rows are the
// openings found with that link, whatever count the link's record holds, and a sorted
// table still gives the row's opening.
TEST_F(IntSchemeCommands, ALinkOfSeveralOpeningsAsksWhichOne) {
  const int32_t link = link_of(0);
  // a record count left over from before (the list follows the openings)
  frame->calc->scheme.canvas_link[link].n_embresure = 2;
  select(1, link);
  Tf_int_model_embrasure_shema_select* choice = int_model_embrasure_shema_select_dialog(frame.get());
  QStringList names;
  const auto cancelled = RunNotingDialogs([&] { QTest::mouseClick(frame->sb_embrasure_shema->sb_update, Qt::LeftButton); },
                                          [&](QDialog* d) {
                                            if (d != choice) return;
                                            TStringGrid* g = choice->sg_embrasure->sg();
                                            for (int r = 1; r < g->RowCount(); ++r) names << g->Cells(1, r);
                                            QTest::mouseClick(choice->sg_embrasure->j_fr_sb_control_1->sb_exit,
                                                              Qt::LeftButton);
                                          });
  ASSERT_EQ(cancelled.size(), 1u) << kvtest::ShownText(cancelled);
  EXPECT_EQ(cancelled[0].name, kChoice);
  EXPECT_EQ(names, (QStringList{"Дверь 1", "Дверь 2", "Окно"}));
  EXPECT_EQ(choice->result_index, -1);
  EXPECT_EQ(frame->calc->scheme.pick[4], 1);
  EXPECT_EQ(frame->calc->scheme.pick[5], link);

  // sorted by the flow coefficient downwards, each row gives its own opening
  for (int i = 0; i < 3; ++i) frame->calc->embrasures[i].consumption_coeff = 0.5 + 0.1 * i;
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(row);
    QString rowName;
    int32_t edited = -1;
    const auto shown = RunNotingDialogs(
        [&] { QTest::mouseClick(frame->sb_embrasure_shema->sb_update, Qt::LeftButton); },
        [&](QDialog* d) {
          if (d == choice) {
            TStringGrid* g = choice->sg_embrasure->sg();
            for (int clicks = 0; clicks < 2 && g->Cells(1, 1) != QStringLiteral("Окно"); ++clicks)
              QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(8, 0).center());
            ASSERT_EQ(g->Cells(1, 1), QStringLiteral("Окно"));
            rowName = g->Cells(1, row);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, row).center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, row).center());
          } else {
            edited = frame->calc->embrasure_index;
          }
        });
    ASSERT_EQ(shown.size(), 2u) << kvtest::ShownText(shown);
    EXPECT_EQ(shown[1].name, kOpeningForm);
    EXPECT_EQ(shown[1].mode, TkvItemDialog::edit_mode);
    ASSERT_GE(edited, 0);
    EXPECT_EQ(frame->calc->embrasures[edited].name, rowName);
    EXPECT_EQ(choice->result_index, edited);
  }
}

// The choice table: only the optional columns some listed opening uses, the fire room and
// the street on their colours' rows, numbers sorted as numbers but the slits as texts.
TEST_F(IntSchemeCommands, TheChoiceListsTheLinksOpeningsWithTheirColumns) {
  auto& c = *frame->calc;
  c.embrasures[1].slit_h1 = 0.1;
  c.embrasures[1].slit_w2 = 0.05;
  select(1, link_of(0));
  Tf_int_model_embrasure_shema_select* choice = int_model_embrasure_shema_select_dialog(frame.get());
  QStringList header, slits;
  int hidden = 0;
  RunNotingDialogs([&] { choice->execute(frame->calc.get()); },
                   [&](QDialog*) {
                     TStringGrid* g = choice->sg_embrasure->sg();
                     for (int col = 0; col < g->ColCount(); ++col) header << g->Cells(col, 0);
                     for (int r = 1; r < g->RowCount(); ++r) slits << g->Cells(g->ColCount() - 1, r);
                   });
  // all twelve: a window (temperature), a closing time and slits are listed
  EXPECT_EQ(header.size(), 12);
  EXPECT_EQ(slits, (QStringList{"-", "Л-0.1м; Н-0.05м", "-"}));
  // two street doors: the temperature, closing time and slits columns go
  add_opening("Дверь 3", 2, -1);
  c.update_links();
  c.scheme_built = false;
  frame->show_scheme();
  select(1, link_of(3));
  ASSERT_EQ(link_of(4), link_of(3));
  RunNotingDialogs([&] { choice->execute(frame->calc.get()); },
                   [&](QDialog*) {
                     TStringGrid* g = choice->sg_embrasure->sg();
                     hidden = g->ColCount();
                     EXPECT_EQ(g->RowCount(), 3);
                     EXPECT_EQ(g->Cells(3, 1), QStringLiteral("На улицу"));
                   });
  EXPECT_EQ(hidden, 9);
}

// Names "2", "3", "9", "10" between the same rooms: the integral choice sorts them as numbers.
TEST_F(IntSchemeCommands, TheChoiceSortsNamesAsNumbers) {
  auto& c = *frame->calc;
  for (int i = 0; i < 3; ++i) c.embrasures[i].name = QString::number(i == 0 ? 10 : i == 1 ? 2 : 9);
  add_opening("3", 0, 1);
  c.update_links();
  c.scheme_built = false;
  frame->show_scheme();
  select(1, link_of(0));
  Tf_int_model_embrasure_shema_select* choice = int_model_embrasure_shema_select_dialog(frame.get());
  QStringList order;
  RunNotingDialogs([&] { choice->execute(frame->calc.get()); },
                   [&](QDialog*) {
                     TStringGrid* g = choice->sg_embrasure->sg();
                     QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 0).center());
                     for (int r = 1; r < g->RowCount(); ++r) order << g->Cells(1, r);
                   });
  ASSERT_EQ(order.size(), 4);
  // either way round, 9 and 10 stand as 2 and 3 do (as texts "10" comes before "9")
  const auto before = [&](const char* a, const char* b) { return order.indexOf(a) < order.indexOf(b); };
  EXPECT_EQ(before("9", "10"), before("2", "3")) << order.join(' ').toStdString();
}

// Find binds the search bar to the room list; the room found is selected and centred.
TEST_F(IntSchemeCommands, FindBindsTheSearchToTheRoomsAndCentresTheRoomFound) {
  Tj_fr_sg_search_* search = frame->shema_search;
  ASSERT_TRUE(search->isHidden());
  QTest::mouseClick(frame->sb_placement_shema->sb_find, Qt::LeftButton);
  ASSERT_TRUE(search->isVisible());
  EXPECT_EQ(search->grid, frame->sg_placement->sg());
  const int centred = view()->centred;
  search->edit->setText(QStringLiteral("кух"));
  EXPECT_EQ(frame->calc->scheme.pick[4], 0);
  EXPECT_EQ(frame->calc->scheme.pick[5], 2);
  EXPECT_EQ(frame->calc->placement_index, 2);
  EXPECT_GT(view()->centred, centred);
  EXPECT_TRUE(frame->sb_placement_shema->sb_update->isEnabled());
  // Ctrl+F from the view binds it as well
  search->hide();
  press(Qt::Key_F);
  EXPECT_TRUE(search->isVisible());
}

// Deleting the selected room from the scheme clears the selection (also when the question
// is answered No); inserting selects the new room.
TEST_F(IntSchemeCommands, DeleteClearsAndInsertSelects) {
  select(0, 1);
  RunNotingDialogs([&] { QTest::mouseClick(frame->sb_placement_shema->sb_delete, Qt::LeftButton); });
  EXPECT_EQ(frame->calc->placement_count(), 3);  // answered No
  EXPECT_EQ(frame->calc->scheme.pick[4], -1);
  EXPECT_FALSE(frame->sb_placement_shema->sb_update->isEnabled());
  // a new room typed into the room dialog and saved becomes the selection
  const auto inserted = RunNotingDialogs([&] { QTest::keyClick(view(), Qt::Key_N, Qt::ControlModifier); },
                                      [&](QDialog* d) {
                                        auto* room = dynamic_cast<TkvRoomDialog*>(d);
                                        ASSERT_NE(room, nullptr);
                                        room->e_name->e_text->setText(QStringLiteral("Склад"));
                                        room->e_length->e_text->setText(QStringLiteral("5"));
                                        room->e_width->e_text->setText(QStringLiteral("4"));
                                        room->e_height->e_text->setText(QStringLiteral("3"));
                                        room->j_fr_bb_yes_no1->bb_yes->click();
                                        EXPECT_FALSE(room->isVisible()) << errors.join('|').toStdString();
                                      });
  ASSERT_EQ(frame->calc->placement_count(), 4) << errors.join('|').toStdString() << kvtest::ShownText(inserted);
  // the room list's refill queued by the delete ran while the new room's dialog showed: the
  // new room is still a new one, not written over the room that list had current
  QStringList names;
  for (const auto& r : frame->calc->placements) names << r.name;
  EXPECT_EQ(names, (QStringList{"Зал", "Коридор", "Кухня", "Склад"}));
  EXPECT_EQ(frame->calc->scheme.pick[4], 0);
  EXPECT_EQ(frame->calc->scheme.pick[5], 3);
  EXPECT_TRUE(frame->calc->scheme_built);
}

// The save question proposes the safe name; the file holds the picture at its size; a
// picture painted before an edit is painted again.
TEST_F(IntSchemeCommands, TheSchemeIsSavedAsEmfOfThePictureAsItIsNow) {
  QTemporaryDir dir;
  QStringList asked;
  QString answer = dir.filePath(QStringLiteral("first.emf"));
  const TkvSaveFileAsker old = SetKvSchemePictureAsker(
      [&](QWidget*, const QString&, const QString& name, const QString& suffix, const QString& filter) {
        asked << name << suffix << filter;
        return answer;
      });
  QTest::mouseClick(frame->sb_save_shema->sb_dop2, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0], QStringLiteral("Схема_к_расчету_Корпус 1_2- склад_цех.emf"));
  EXPECT_EQ(asked[1], QStringLiteral("emf"));
  EXPECT_TRUE(asked[2].contains(QStringLiteral("*.emf")));
  const QImage first = frame->calc->scheme.bitmap;
  ASSERT_FALSE(first.isNull());
  QProcess svg;
  svg.start(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), answer, QStringLiteral("-o"),
                                             dir.filePath(QStringLiteral("first.svg"))});
  ASSERT_TRUE(svg.waitForFinished(30000));
  QFile out(dir.filePath(QStringLiteral("first.svg")));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(out.readAll());
  const QRegularExpressionMatch size =
      QRegularExpression(QStringLiteral("<svg[^>]*width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\"")).match(text);
  ASSERT_TRUE(size.hasMatch()) << text.left(300).toStdString();
  EXPECT_NEAR(size.captured(1).toDouble(), first.width(), 1.0);
  EXPECT_NEAR(size.captured(2).toDouble(), first.height(), 1.0);

  // the room renamed through the scheme: the next file shows the new name
  select(0, 0);
  RunNotingDialogs([&] { QTest::keyClick(view(), Qt::Key_E, Qt::ControlModifier); },
                   [&](QDialog* d) {
                     auto* room = dynamic_cast<TkvRoomDialog*>(d);
                     ASSERT_NE(room, nullptr);
                     room->e_name->e_text->setText(QStringLiteral("Большой зал"));
                     QTest::mouseClick(room->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
                   });
  ASSERT_EQ(frame->calc->placements[0].name, QStringLiteral("Большой зал")) << errors.join('|').toStdString();
  answer = dir.filePath(QStringLiteral("second.emf"));
  QTest::mouseClick(frame->sb_save_shema->sb_dop2, Qt::LeftButton);
  QImage now;
  kv_scheme_draw_canvas(frame->calc->scheme, frame->calc->placement_count(), now, TkvSchemeFont::shared());
  QFile second(answer);
  ASSERT_TRUE(second.open(QIODevice::ReadOnly));
  const QByteArray bytes = second.readAll();
  EXPECT_EQ(bytes, kv_emf_picture(now));
  EXPECT_NE(bytes, kv_emf_picture(first));

  // a cancelled question writes nothing
  answer.clear();
  QTest::mouseClick(frame->sb_save_shema->sb_dop2, Qt::LeftButton);
  EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.emf")}).size(), 2);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  SetKvSchemePictureAsker(old);
}

TEST_F(IntSchemeCommands, WithoutRoomsTheSchemeIsNotSaved) {
  bool asked = false;
  const TkvSaveFileAsker old = SetKvSchemePictureAsker([&](QWidget*, const QString&, const QString&, const QString&,
                                                           const QString&) {
    asked = true;
    return QString();
  });
  Tfr_int_model_ empty;
  empty.edit_calc(QString(), QStringLiteral("folder"), {});
  empty.fill_controls();
  EXPECT_FALSE(empty.sb_save_shema->sb_dop2->isEnabled());
  empty.scheme_save_picture();
  EXPECT_FALSE(asked);
  EXPECT_EQ(errors, QStringList{QStringLiteral("В действие отказано!  Схема не построена.")});
  SetKvSchemePictureAsker(old);
}

}  // namespace int_scheme_commands_test
