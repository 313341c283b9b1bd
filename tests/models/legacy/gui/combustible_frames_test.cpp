// The older combustible-load catalogue's windows: the table frame (header, fill, sorting,
// buttons by feature keys and write rights, refills after reloads made elsewhere), the
// load dialog (create, edit, view, checks, q in MJ/kg over J/kg) and the pick dialog;
// alone on a catalogue filled by hand and against the stand-in server.

#include "models/legacy/kv_test_pg_db.h"
#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/legacy/gui/u_f_combustible_substance.h"
#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

namespace legacy_combustible_frames_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using kvtest::WhenShown;

bool WaitFor(const std::function<bool()>& condition, int ms) { return QTest::qWaitFor(condition, ms); }

// Answers every box of the program and keeps what it asked.
class Boxes {
public:
  Boxes() {
    FOld = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons buttons) {
          Kinds.append(kind);
          Texts.append(text);
          Buttons.append(buttons);
          return int(Answer);
        });
  }
  ~Boxes() { SetKvMessageAnswerer(FOld); }
  void Clear() {
    Kinds.clear();
    Texts.clear();
    Buttons.clear();
  }
  QList<TkvMessageKind> Kinds;
  QStringList Texts;
  QList<QMessageBox::StandardButtons> Buttons;
  QMessageBox::StandardButton Answer = QMessageBox::Ok;

private:
  TkvMessageAnswerer FOld;
};

// The program-wide things the windows read: the catalogue, the database object, the
// user's feature keys, the decimal separator and the message boxes.
class Globals {
public:
  Globals() {
    FSavedList = combustible_substances;
    combustible_substances = &List;
    FSavedDb = pg_db;
    FSavedSeparator = decimal_separator();
    set_decimal_separator(QLatin1Char('.'));
    TkvApplication* app = KvApplication();
    FSavedAccess = app->UserAccess();
    app->SetUserAccessService(&Access);
    // placements saved by earlier tests (at other fonts) would size the dialogs
    for (const char* form : {"f_combustible_substance", "f_combustible_substances"})
      QFile::remove(app->DataFolder() + QString::fromLatin1(form) + QStringLiteral("_size"));
  }
  ~Globals() {
    KvApplication()->SetUserAccessService(FSavedAccess);
    set_decimal_separator(FSavedSeparator);
    pg_db = FSavedDb;
    combustible_substances = FSavedList;
  }
  void Grant(std::initializer_list<const char*> keys) {
    Access.Clear();
    for (const char* k : keys) Access.AddKey(QString::fromLatin1(k));
    Access.UpdateFlags();
  }

  Raraduru_combustible_substances List;
  TkvUserAccess Access;
  Boxes Answers;

private:
  Raraduru_combustible_substances* FSavedList;
  Tj_pg_db* FSavedDb;
  QChar FSavedSeparator;
  TkvUserAccess* FSavedAccess;
};

const std::initializer_list<const char*> kAllKeys = {"FF_RET_IMODEL_COMB_SUBSTANCE_INSERT",
                                                     "FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE",
                                                     "FF_RET_IMODEL_COMB_SUBSTANCE_DELETE"};

_RARADURU_COMBUSTIBLE_SUBSTANCE_ Load(const QString& name, double q, double lin_speed, const QString& description,
                                      bool write = true) {
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
  r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  r.name = name;
  r.q = q;
  r.lin_speed = lin_speed;
  r.psi_ud = 0.015;
  r.dm = 270;
  r.l_o2 = 1.03;
  r.l_co = 0.0022;
  r.l_co2 = 0.203;
  r.l_hcl = 0;
  r.description = description;
  r.write = write;
  return r;
}

// Four loads in fill order; names, types, speeds and heats that each sort differently.
void FillByHand(Raraduru_combustible_substances& list) {
  list.items = {Load(QStringLiteral("Мебель"), 14e6, 0.0108, QStringLiteral("в жилых комнатах")),
                Load(QStringLiteral("картон"), legacy_null_double, 0.0042, QStringLiteral("Г: теплота не указана")),
                Load(QStringLiteral("Бензин"), 43.6e6, -1, QStringLiteral("а также керосин")),
                Load(QStringLiteral("Ёлка"), 18e6, 0.02, QStringLiteral("Бытовые изделия"))};
  for (int k = 0; k < int(list.items.size()); ++k) list.items[k].number = k;
  list.item_count = int(list.items.size());
  list.current = -1;
  ++list.load_time;
}

QStringList ColumnTexts(Tfr_combustible_substances_& frame, int col) {
  QStringList texts;
  TStringGrid* g = frame.grid();
  for (int row = 1; row < g->RowCount(); ++row) texts << g->Cells(col, row);
  return texts;
}

// Clicks a header cell as a user does.
void ClickHeader(Tfr_combustible_substances_& frame, int col) {
  TStringGrid* g = frame.grid();
  const QRect cell = g->CellRect(col, 0);
  ASSERT_FALSE(cell.isEmpty()) << "header of column " << col << " not in view";
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

QString SelectedName(Tfr_combustible_substances_& frame) {
  TStringGrid* g = frame.grid();
  return g->Cells(1, g->Row());
}

void ShowAndWait(QWidget* w) {
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  QApplication::processEvents();
}

class CombustibleFrames : public ::testing::Test {
protected:
  void SetUp() override { FillByHand(G.List); }
  void ShowFrame(Tfr_combustible_substances_& frame) {
    frame.resize(1500, 420);
    ShowAndWait(&frame);
  }
  Globals G;
};

TEST_F(CombustibleFrames, FrameShowsTheCatalogueUnderItsTwelveColumnHeader) {
  Tfr_combustible_substances_ frame;
  ShowFrame(frame);
  TStringGrid* g = frame.grid();
  EXPECT_EQ(frame.sg_combustible_substances->gb()->title(), QStringLiteral("Список горючих нагрузок"));
  ASSERT_EQ(g->ColCount(), 12);
  ASSERT_EQ(g->RowCount(), 5);
  for (int c = 0; c < 12; ++c) EXPECT_EQ(g->Cells(c, 0), QString::number(c));
  const Tcols* cols = frame.sg_combustible_substances->cols;
  ASSERT_NE(cols, nullptr);
  ASSERT_EQ(cols->col_count, 12);
  const auto lines = [cols](int c) {
    QStringList l;
    for (const Tcols::line& line : cols->cols[c].lines) l << line.text;
    return l.join(QLatin1Char('|'));
  };
  EXPECT_EQ(lines(0), QStringLiteral("№"));
  EXPECT_EQ(lines(3), QStringLiteral("Линейная|скорость|распро-|странения|пламени (V),|м/с"));
  EXPECT_EQ(lines(4), QStringLiteral("Низшая|теплота|сгорания|материала|(Q), Дж/кг"));
  EXPECT_EQ(lines(5), QStringLiteral("Удельная|массовая|скорость|выгорания|(Ψ), кг/м"));
  EXPECT_EQ(lines(6), QStringLiteral("Дымообра-|зующая|способ-|ность|(Dm),|Нп*м²/кг"));
  EXPECT_EQ(lines(7), QStringLiteral("Количество|поглоща-|ющегося|O2 при|сгорании 1|кг вещества|(O2), кг/кг"));
  EXPECT_EQ(lines(10), QStringLiteral("Количество|выделяю-|щегося|HCl при|сгорании 1|кг вещества|(HCl), кг/кг"));
  EXPECT_EQ(lines(11), QStringLiteral("Описание"));

  // row k shows record k - 1; numbers in the general format, J/kg as stored
  EXPECT_EQ(g->Cells(0, 1), QStringLiteral("1"));
  EXPECT_EQ(g->Cells(1, 1), QStringLiteral("Мебель"));
  EXPECT_EQ(g->Cells(2, 1), QStringLiteral("Твёрдая"));
  EXPECT_EQ(g->Cells(3, 1), QStringLiteral("0.0108"));
  EXPECT_EQ(g->Cells(4, 1), QStringLiteral("14000000"));
  EXPECT_EQ(g->Cells(5, 1), QStringLiteral("0.015"));
  EXPECT_EQ(g->Cells(6, 1), QStringLiteral("270"));
  EXPECT_EQ(g->Cells(7, 1), QStringLiteral("1.03"));
  EXPECT_EQ(g->Cells(8, 1), QStringLiteral("0.203"));
  EXPECT_EQ(g->Cells(9, 1), QStringLiteral("0.0022"));
  EXPECT_EQ(g->Cells(10, 1), QStringLiteral("0"));
  EXPECT_EQ(g->Cells(11, 1), QStringLiteral("в жилых комнатах"));
  // mend: a missing number is an empty cell, not its marker -1E300
  EXPECT_EQ(g->Cells(4, 2), QString());
  EXPECT_EQ(g->Cells(2, 3), QStringLiteral("Жидкая"));
  EXPECT_EQ(g->Cells(3, 3), QStringLiteral("-"));
  EXPECT_EQ(g->Cells(4, 3), QStringLiteral("43600000"));
  EXPECT_EQ(frame.shown_load_time, G.List.load_time);
  EXPECT_TRUE(frame.has_data());

  // the older units' separator
  set_decimal_separator(QLatin1Char(','));
  frame.fill_grid();
  EXPECT_EQ(g->Cells(3, 1), QStringLiteral("0,0108"));

  // an empty catalogue: the no-data state
  G.List.clear();
  frame.fill_grid();
  EXPECT_FALSE(frame.has_data());
}

// Numbers sort by value ("-" of a liquid after every number ascending, before them
// descending); the "№" header puts the fill order back; the selection stays on its load.
TEST_F(CombustibleFrames, SortsEachNumberColumnBothWaysAndBackKeepingTheSelection) {
  Tfr_combustible_substances_ frame;
  ShowFrame(frame);
  Tj_fr_sg_control_* sg = frame.sg_combustible_substances;
  sg->select_index(1);  // Мебель
  ASSERT_EQ(SelectedName(frame), QStringLiteral("Мебель"));
  const auto expectSelectionKept = [&](const char* step) {
    EXPECT_EQ(SelectedName(frame), QStringLiteral("Мебель")) << step;
    EXPECT_EQ(sg->row_to_index(-1), 1) << step;
  };

  // the empty cell of a missing heat goes with the texts: after the numbers ascending
  ClickHeader(frame, 4);
  EXPECT_THAT(ColumnTexts(frame, 1), ElementsAre("Мебель", "Ёлка", "Бензин", "картон"));
  EXPECT_EQ(sg->cols->current_col, 4);
  expectSelectionKept("q ascending");
  ClickHeader(frame, 4);
  EXPECT_THAT(ColumnTexts(frame, 1), ElementsAre("картон", "Бензин", "Ёлка", "Мебель"));
  expectSelectionKept("q descending");

  ClickHeader(frame, 3);
  EXPECT_THAT(ColumnTexts(frame, 3), ElementsAre("0.0042", "0.0108", "0.02", "-"));
  expectSelectionKept("speed ascending");
  ClickHeader(frame, 3);
  EXPECT_THAT(ColumnTexts(frame, 3), ElementsAre("-", "0.02", "0.0108", "0.0042"));
  expectSelectionKept("speed descending");

  ClickHeader(frame, 0);
  EXPECT_THAT(ColumnTexts(frame, 1), ElementsAre("Мебель", "картон", "Бензин", "Ёлка"));
  EXPECT_THAT(ColumnTexts(frame, 0), ElementsAre("1", "2", "3", "4"));
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(sg->row_to_index(row), row);
  expectSelectionKept("fill order");
}

// Mend: name, type and description sort as texts (ordinal, capitals first); left as
// numbers they all read as "not a number" and never moved.
TEST_F(CombustibleFrames, MendNameTypeAndDescriptionSortAsTexts) {
  Tfr_combustible_substances_ frame;
  ShowFrame(frame);
  Tj_fr_sg_control_* sg = frame.sg_combustible_substances;
  for (int c = 0; c < 12; ++c)
    EXPECT_EQ(sg->cols->cols[c].sort_kind, (c == 1 || c == 2 || c == 11) ? 0 : 2) << c;
  sg->select_index(2);  // картон
  ClickHeader(frame, 1);
  EXPECT_THAT(ColumnTexts(frame, 1), ElementsAre("Ёлка", "Бензин", "Мебель", "картон"));
  EXPECT_EQ(SelectedName(frame), QStringLiteral("картон"));
  ClickHeader(frame, 1);
  EXPECT_THAT(ColumnTexts(frame, 1), ElementsAre("картон", "Мебель", "Бензин", "Ёлка"));
  EXPECT_EQ(SelectedName(frame), QStringLiteral("картон"));
  ClickHeader(frame, 2);
  EXPECT_EQ(ColumnTexts(frame, 2).first(), QStringLiteral("Жидкая"));
  EXPECT_EQ(ColumnTexts(frame, 1).first(), QStringLiteral("Бензин"));
  ClickHeader(frame, 11);
  EXPECT_THAT(ColumnTexts(frame, 11),
              ElementsAre("Бытовые изделия", "Г: теплота не указана", "а также керосин", "в жилых комнатах"));
  EXPECT_EQ(SelectedName(frame), QStringLiteral("картон"));
  ClickHeader(frame, 0);
  EXPECT_THAT(ColumnTexts(frame, 1), ElementsAre("Мебель", "картон", "Бензин", "Ёлка"));
}

// Add follows the insert key; edit and delete need their key and the load's write
// right; view (and choose) need only data.
TEST_F(CombustibleFrames, ButtonsFollowTheFeatureKeysAndTheWriteRight) {
  struct Case {
    std::initializer_list<const char*> keys;
    bool write, insert, update, remove;
  } cases[] = {
      {{}, true, false, false, false},
      {{"FF_RET_IMODEL_COMB_SUBSTANCE_INSERT"}, true, true, false, false},
      {{"FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE"}, true, false, true, false},
      {{"FF_RET_IMODEL_COMB_SUBSTANCE_DELETE"}, true, false, false, true},
      {kAllKeys, false, true, false, false},
      {kAllKeys, true, true, true, true},
      {{"FF_RET_IMODEL_COMB_SUBSTANCE"}, true, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    G.Grant(c.keys);
    G.List.items[0].write = c.write;
    Tfr_combustible_substances_ frame;
    ShowFrame(frame);
    frame.sg_combustible_substances->select_index(1);
    Tj_fr_sb_control_* bar = frame.bar();
    EXPECT_EQ(bar->sb_insert->isEnabled(), c.insert) << n;
    EXPECT_EQ(bar->sb_update->isEnabled(), c.update) << n;
    EXPECT_EQ(bar->sb_delete->isEnabled(), c.remove) << n;
    EXPECT_TRUE(bar->sb_view->isEnabled()) << n;
    EXPECT_TRUE(bar->sb_view->isVisible()) << n;
    // another load without the right: off again whatever the keys
    frame.sg_combustible_substances->select_index(2);
    G.List.items[1].write = false;
    frame.j_fr_sg_1sgClick();
    EXPECT_FALSE(bar->sb_update->isEnabled()) << n;
    EXPECT_FALSE(bar->sb_delete->isEnabled()) << n;
    G.List.items[1].write = true;
    ++n;
  }
}

TEST_F(CombustibleFrames, WithoutDataTheActionsRefuseWithTheirMessages) {
  G.Grant(kAllKeys);
  G.List.clear();
  Tfr_combustible_substances_ frame;
  ShowFrame(frame);
  Tj_fr_sb_control_* bar = frame.bar();
  EXPECT_FALSE(frame.has_data());
  for (QToolButton* b : {bar->sb_ok, bar->sb_update, bar->sb_delete, bar->sb_view})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(bar->sb_insert->isEnabled());
  frame.sb_combustible_substance_updateClick();
  frame.sb_combustible_substance_deleteClick();
  frame.sb_combustible_substance_viewClick();
  EXPECT_THAT(G.Answers.Texts,
              ElementsAre("В действие отказано!  Выберите горючую нагрузку, которую хотите изменить.",
                          "В действие отказано!  Выберите горючую нугрузку, которую хотите удалить.",
                          "В действие отказано!  Выберите горючую нугрузку, которую хотите посмотреть."));
  for (TkvMessageKind k : G.Answers.Kinds) EXPECT_EQ(k, TkvMessageKind::Error);
}

// The timer notices a reload it did not make and refills on the next turn.
TEST_F(CombustibleFrames, TimerRefillsAfterTheCatalogueChanged) {
  Tfr_combustible_substances_ frame;
  ShowFrame(frame);
  G.List.items.pop_back();
  G.List.item_count = 3;
  ++G.List.load_time;
  frame.Timer1Timer();
  EXPECT_EQ(frame.grid()->RowCount(), 5);  // posted, not run yet
  QApplication::processEvents();
  EXPECT_EQ(frame.grid()->RowCount(), 4);
  EXPECT_EQ(frame.shown_load_time, G.List.load_time);
  EXPECT_EQ(frame.Timer1->interval(), 1000);
  EXPECT_TRUE(frame.Timer1->isActive());
}

// Mend: the choice is the load shown in the chosen row, also after a sort (the row
// number alone would name another load).
TEST_F(CombustibleFrames, MendPickDialogReturnsTheLoadOfTheChosenRowAfterASort) {
  Tf_combustible_substances dialog;
  EXPECT_EQ(f_combustible_substances, &dialog);
  Tfr_combustible_substances_& frame = *dialog.fr_combustible_substances_1;
  EXPECT_FALSE(frame.bar()->sb_ok->isHidden());
  G.List.current = 2;  // the model's load: Бензин
  int shownRow = -1;
  WhenShown(&dialog, [&] {
    shownRow = frame.grid()->Row();
    dialog.resize(1500, 420);
    QApplication::processEvents();
    ClickHeader(frame, 1);  // Ёлка, Бензин, Мебель, картон
    frame.sg_combustible_substances->select_index(4);  // Ёлка, the first row now
    EXPECT_EQ(frame.grid()->Row(), 1);
    frame.bar()->sb_ok->click();
  });
  EXPECT_EQ(dialog.exec(), 1);
  EXPECT_EQ(shownRow, 3);
  EXPECT_EQ(dialog.selected, 3);
  EXPECT_EQ(G.List.current, 3);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Горючие нагрузки для НВЭ"));
}

TEST_F(CombustibleFrames, PickDialogClosedByTheWindowButtonSelectsNothing) {
  Tf_combustible_substances dialog;
  WhenShown(&dialog, [&] { dialog.close(); });
  dialog.exec();
  EXPECT_EQ(dialog.selected, -1);

  // nothing to choose from: refused, the dialog stays
  G.List.clear();
  WhenShown(&dialog, [&] {
    dialog.j_fr_sb_control_1sb_okClick();
    EXPECT_TRUE(dialog.isVisible());
    dialog.close();
  });
  dialog.exec();
  EXPECT_EQ(dialog.selected, -1);
  EXPECT_THAT(G.Answers.Texts,
              ElementsAre("В действие отказано!  Выберите горючую нугрузку, которую хотите использовать."));
}

// q is kept in J/kg and shown in the dialog in MJ/kg; a missing q (mend: shown empty, not
// as its marker -1E300) is refused by the check of kind 102 until a number is typed.
TEST_F(CombustibleFrames, LoadDialogShowsTheRecordWithQInMegajoules) {
  Tf_combustible_substance dialog;
  EXPECT_EQ(f_combustible_substance, &dialog);
  G.List.current = 0;
  dialog.mode = 1;
  ShowAndWait(&dialog);
  EXPECT_EQ(dialog.e_name->e_text->text(), QStringLiteral("Мебель"));
  EXPECT_EQ(dialog.e_q->e_text->text(), QStringLiteral("14"));
  EXPECT_EQ(dialog.e_lin_speed->e_text->text(), QStringLiteral("0.0108"));
  EXPECT_EQ(dialog.e_psi_ud->e_text->text(), QStringLiteral("0.015"));
  EXPECT_EQ(dialog.re_description->re_text->toPlainText(), QStringLiteral("в жилых комнатах"));
  EXPECT_TRUE(dialog.rb_tgm->isChecked());
  EXPECT_FALSE(dialog.e_lin_speed->isHidden());
  dialog.reject();

  G.List.current = 1;  // картон: q not known
  ShowAndWait(&dialog);
  EXPECT_EQ(dialog.e_q->e_text->text(), QString());
  dialog.j_fr_bb_yes_no1bb_yesClick();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.saved);
  ASSERT_EQ(G.Answers.Texts.size(), 1);
  EXPECT_THAT(G.Answers.Texts[0].toStdString(),
              ::testing::HasSubstr("Низшая теплота сгорания материала (Q),  МДж/кг' должно быть действительным числом"));
  EXPECT_EQ(QApplication::focusWidget(), dialog.e_q->e_text);
  dialog.reject();

  G.List.current = 2;  // a liquid: the speed field hides, and shows again for a solid
  ShowAndWait(&dialog);
  EXPECT_TRUE(dialog.rb_gj->isChecked());
  EXPECT_TRUE(dialog.e_lin_speed->isHidden());
  EXPECT_EQ(dialog.e_lin_speed->e_text->text(), QStringLiteral("-"));
  dialog.rb_tgm->click();
  EXPECT_FALSE(dialog.e_lin_speed->isHidden());
  dialog.reject();

  // create right after: the numbers and type of the last load, no name, no description
  G.List.current = -1;
  dialog.mode = 0;
  dialog.rb_gj->setChecked(true);
  ShowAndWait(&dialog);
  EXPECT_EQ(dialog.e_name->e_text->text(), QString());
  EXPECT_EQ(dialog.re_description->re_text->toPlainText(), QString());
  EXPECT_EQ(dialog.e_q->e_text->text(), QStringLiteral("43.6"));
  EXPECT_TRUE(dialog.rb_gj->isChecked());
  EXPECT_FALSE(dialog.e_name->e_text->isReadOnly());
  // unique names: exact case
  dialog.e_name->e_text->setText(QStringLiteral("Бензин"));
  G.Answers.Clear();
  dialog.j_fr_bb_yes_no1bb_yesClick();
  ASSERT_EQ(G.Answers.Texts.size(), 1);
  EXPECT_EQ(G.Answers.Texts[0], QStringLiteral("Название горючей нагрузки должно быть уникальным."));
  EXPECT_EQ(G.Answers.Kinds[0], TkvMessageKind::Information);
  dialog.e_name->e_text->setText(QStringLiteral("бензин"));
  G.Answers.Clear();
  dialog.j_fr_bb_yes_no1bb_yesClick();  // passes the checks; without a database the write fails
  EXPECT_THAT(G.Answers.Texts, IsEmpty());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.saved);
  dialog.reject();
}

TEST_F(CombustibleFrames, ViewModeLocksEveryField) {
  Tf_combustible_substance dialog;
  G.List.current = 0;
  WhenShown(&dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Просмотр горючей нагрузки"));
    for (Tj_fr_gb_edit* e : {dialog.e_name, dialog.e_lin_speed, dialog.e_q, dialog.e_psi_ud, dialog.e_dm,
                             dialog.e_l_o2, dialog.e_l_co2, dialog.e_l_co, dialog.e_l_hcl})
      EXPECT_TRUE(e->e_text->isReadOnly()) << e->objectName().toStdString();
    EXPECT_TRUE(dialog.re_description->re_text->isReadOnly());
    EXPECT_FALSE(dialog.j_fr_bb_yes_no1->bb_yes->isEnabled());
    EXPECT_FALSE(dialog.p_type->isEnabled());
    // the focus arrives with the window's activation, which a busy machine delivers late
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog.j_fr_bb_yes_no1->bb_no; }, 3000));
    dialog.j_fr_bb_yes_no1->bb_no->click();
  });
  dialog.view_item();
  EXPECT_EQ(dialog.mode, 3);
}

// The dialog's frames stand top to bottom in their order, inside the dialog, with every
// caption whole at a desktop font of 9, 11 and 14 pt.
class CombustibleDialogFit : public ::testing::TestWithParam<double> {
protected:
  void SetUp() override {
    FSaved = QApplication::font();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(GetParam());
    QApplication::setFont(font);
    FillByHand(G.List);
  }
  void TearDown() override { QApplication::setFont(FSaved); }
  Globals G;

private:
  QFont FSaved;
};

TEST_P(CombustibleDialogFit, FramesStackedAndCaptionsWhole) {
  Tf_combustible_substance dialog;
  // Tests running side by side at other sizes save this dialog's placement too: a
  // placement of its own per size.
  dialog.setObjectName(QStringLiteral("f_combustible_substance_fit%1").arg(GetParam()));
  QFile::remove(KvApplication()->DataFolder() + dialog.objectName() + QStringLiteral("_size"));
  G.List.current = 0;
  dialog.mode = 1;
  ShowAndWait(&dialog);
  const QList<QWidget*> order = {dialog.e_name,  dialog.re_description, dialog.p_type,  dialog.e_lin_speed,
                                 dialog.e_q,     dialog.e_psi_ud,       dialog.e_dm,    dialog.e_l_o2,
                                 dialog.e_l_co2, dialog.e_l_co,         dialog.e_l_hcl, dialog.j_fr_bb_yes_no1};
  for (int k = 1; k < order.size(); ++k)
    EXPECT_GE(order[k]->y(), order[k - 1]->geometry().bottom() + 1) << order[k]->objectName().toStdString();
  for (QWidget* w : order) EXPECT_TRUE(dialog.rect().contains(w->geometry())) << w->objectName().toStdString();
  EXPECT_GE(dialog.re_description->height(), dialog.e_name->height());
  EXPECT_TRUE(dialog.gb_type->geometry().right() < dialog.p_type->width());
  EXPECT_THAT(kvtest::ClippedTexts(&dialog), IsEmpty());
  dialog.reject();

  Tf_combustible_substances pick;
  ShowAndWait(&pick);
  EXPECT_THAT(kvtest::ClippedTexts(&pick), IsEmpty());
  pick.reject();
}

INSTANTIATE_TEST_SUITE_P(Fonts, CombustibleDialogFit, ::testing::Values(9.0, 11.0, 14.0), [](const auto& info) {
  return "Pt" + std::to_string(static_cast<int>(info.param));
});

// The frame sorted by name descending (the arrow) with a search hit, and the load dialog.
TEST_F(CombustibleFrames, LooksAsBefore) {
  Tfr_combustible_substances_ frame;
  frame.resize(1180, 330);
  ShowAndWait(&frame);
  frame.sg_combustible_substances->select_index(3);
  ClickHeader(frame, 1);
  ClickHeader(frame, 1);
  frame.sg_combustible_substances->j_fr_sb_control_1sb_findClick();
  Tj_fr_sg_search_* search = frame.sg_combustible_substances->j_fr_sg_search_1;
  ASSERT_FALSE(search->isHidden());
  search->edit->setText(QStringLiteral("жил"));
  QApplication::processEvents();
  EXPECT_EQ(search->found_col, 11);
  EXPECT_GE(search->found_row, 1);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("legacy_combustible_substances")));

  Tf_combustible_substance dialog;
  G.List.current = 0;
  dialog.mode = 1;
  dialog.setWindowTitle(QStringLiteral("Редактирование горючей нагрузки"));
  ShowAndWait(&dialog);
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&dialog), QStringLiteral("legacy_combustible_substance")));
  dialog.reject();
}

// ---- against the stand-in server ----

class CombustibleFramesServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FDb = std::make_unique<Tj_pg_db>();
    kvtest::PointAtTestServer(FDb.get(), FParams);
    FSavedUser = id_user;
    FSavedIp = ip;
    id_user = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ip = QStringLiteral("127.0.0.1");
    // the catalogue's editor, logged in: the server writes loads only for him
    FEditor = id_user;
    kvtest::BindLegacyDb(FDb.get(), FEditor);
    for (const char* key : kvtest::kCombustibleKeys)
      Scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('" + FEditor.toStdString() + "', '" +
             key + "')");
    FPrefix = QStringLiteral("leg_cf_%1_").arg(getpid());
    Cleanup();
    FGlobals = std::make_unique<Globals>();
    pg_db = FDb.get();
    FGlobals->Grant(kAllKeys);
  }
  void TearDown() override {
    FGlobals.reset();
    if (FConn) Cleanup();
    if (FConn && !FEditor.isEmpty())
      Scalar("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" + FEditor.toStdString() + "'");
    id_user = FSavedUser;
    ip = FSavedIp;
    kvtest::DbTest::TearDown();
  }
  void Cleanup() {
    Scalar(("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '" + FPrefix + "%'").toStdString());
  }
  std::string Column(const QString& column, const QString& name) {
    return Scalar(("SELECT coalesce(" + column + "::text, '<null>') FROM sh_computing.tbl_combustible_substance_c "
                   "WHERE name = " + sql_text(name))
                      .toStdString());
  }
  Raraduru_combustible_substances& List() { return FGlobals->List; }
  Boxes& Answers() { return FGlobals->Answers; }
  // Selects the load of that name in the frame; false when it does not show.
  bool SelectName(Tfr_combustible_substances_& frame, const QString& name) {
    const int k = List().index_of_name(name, -1);
    if (k < 0) return false;
    frame.sg_combustible_substances->select_index(k + 1);
    return SelectedName(frame) == name;
  }
  // Fills the shown dialog as a user types.
  static void Type(Tj_fr_gb_edit* edit, const QString& text) {
    edit->e_text->selectAll();
    QTest::keyClick(edit->e_text, Qt::Key_Delete);
    QTest::keyClicks(edit->e_text, text);
  }

  std::unique_ptr<Tj_pg_db> FDb;
  std::unique_ptr<Globals> FGlobals;
  QString FEditor;
  QString FPrefix, FSavedUser, FSavedIp;
};

TEST_F(CombustibleFramesServer, AddEditViewDeleteThroughTheDialogs) {
  Tf_combustible_substance dialog;
  Tfr_combustible_substances_ frame;
  EXPECT_EQ(List().db, FDb.get());  // the frame binds the catalogue
  frame.resize(1500, 500);
  ShowAndWait(&frame);
  frame.bar()->sb_select->click();
  ASSERT_TRUE(frame.bar()->sb_insert->isEnabled());
  const QString pine = FPrefix + QStringLiteral("Сосна 'смола'");

  // a solid load: Q 14 MJ/kg is stored as 14e6 J/kg
  WhenShown(&dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Создание горючей нагрузки"));
    dialog.e_name->e_text->setText(pine);
    dialog.rb_tgm->click();
    Type(dialog.e_lin_speed, QStringLiteral("0.0108"));
    Type(dialog.e_q, QStringLiteral("14"));
    Type(dialog.e_psi_ud, QStringLiteral("0.015"));
    Type(dialog.e_dm, QStringLiteral("270"));
    Type(dialog.e_l_o2, QStringLiteral("1.03"));
    Type(dialog.e_l_co2, QStringLiteral("0.203"));
    Type(dialog.e_l_co, QStringLiteral("0.0022"));
    Type(dialog.e_l_hcl, QStringLiteral("0.014"));
    dialog.re_description->re_text->setPlainText(QStringLiteral("Источник: справочник"));
    dialog.j_fr_bb_yes_no1->bb_yes->click();
  });
  frame.bar()->sb_insert->click();
  EXPECT_THAT(Answers().Texts, IsEmpty());
  EXPECT_EQ(Column(QStringLiteral("q"), pine), "14000000");
  EXPECT_EQ(Column(QStringLiteral("lin_speed"), pine), "0.0108");
  EXPECT_EQ(Column(QStringLiteral("description"), pine), "Источник: справочник");
  ASSERT_EQ(SelectedName(frame), pine);  // the written load is selected
  EXPECT_EQ(frame.grid()->Cells(4, frame.grid()->Row()), QStringLiteral("14000000"));
  EXPECT_TRUE(frame.bar()->sb_update->isEnabled());

  // a name that differs only in case is another name
  const QString lower = FPrefix + QStringLiteral("сосна 'смола'");
  WhenShown(&dialog, [&] {
    EXPECT_EQ(dialog.e_q->e_text->text(), QStringLiteral("14"));  // the last numbers stay
    dialog.e_name->e_text->setText(lower);
    dialog.j_fr_bb_yes_no1->bb_yes->click();
  });
  frame.bar()->sb_insert->click();
  EXPECT_EQ(Column(QStringLiteral("q"), lower), "14000000");

  // the same name again: refused, the dialog stays until cancelled
  WhenShown(&dialog, [&] {
    dialog.e_name->e_text->setText(pine);
    dialog.j_fr_bb_yes_no1->bb_yes->click();
    EXPECT_TRUE(dialog.isVisible());
    dialog.j_fr_bb_yes_no1->bb_no->click();
  });
  frame.bar()->sb_insert->click();
  EXPECT_THAT(Answers().Texts, ElementsAre("Название горючей нагрузки должно быть уникальным."));
  Answers().Clear();

  // edit without renaming; q shows 14 and is written back as 14e6
  ASSERT_TRUE(SelectName(frame, pine));
  WhenShown(&dialog, [&] {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Редактирование горючей нагрузки"));
    EXPECT_EQ(dialog.e_name->e_text->text(), pine);
    EXPECT_EQ(dialog.e_q->e_text->text(), QStringLiteral("14"));
    Type(dialog.e_psi_ud, QStringLiteral("0.02"));
    dialog.j_fr_bb_yes_no1->bb_yes->click();
  });
  frame.bar()->sb_update->click();
  EXPECT_THAT(Answers().Texts, IsEmpty());
  EXPECT_EQ(Column(QStringLiteral("psi_ud"), pine), "0.02");
  EXPECT_EQ(Column(QStringLiteral("q"), pine), "14000000");
  EXPECT_EQ(SelectedName(frame), pine);

  // a liquid: the speed field hides and the speed goes as -1
  ASSERT_TRUE(SelectName(frame, lower));
  WhenShown(&dialog, [&] {
    dialog.rb_gj->click();
    EXPECT_TRUE(dialog.e_lin_speed->isHidden());
    dialog.j_fr_bb_yes_no1->bb_yes->click();
  });
  frame.bar()->sb_update->click();
  EXPECT_EQ(Column(QStringLiteral("lin_speed"), lower), "-1");
  EXPECT_EQ(frame.grid()->Cells(2, frame.grid()->Row()), QStringLiteral("Жидкая"));
  EXPECT_EQ(frame.grid()->Cells(3, frame.grid()->Row()), QStringLiteral("-"));

  // view
  bool viewed = false;
  WhenShown(&dialog, [&] {
    viewed = true;
    EXPECT_EQ(dialog.e_name->e_text->text(), lower);
    EXPECT_TRUE(dialog.rb_gj->isChecked());
    EXPECT_FALSE(dialog.j_fr_bb_yes_no1->bb_yes->isEnabled());
    dialog.close();
  });
  frame.bar()->sb_view->click();
  EXPECT_TRUE(viewed);

  // delete: No keeps the load, Yes removes it
  Answers().Answer = QMessageBox::No;
  frame.bar()->sb_delete->click();
  EXPECT_EQ(Column(QStringLiteral("count(*)"), lower), "1");
  ASSERT_EQ(Answers().Texts.size(), 1);
  EXPECT_EQ(Answers().Texts[0],
            QStringLiteral("Вы уверены, что хотите удалить горючую нугрузку '") + lower + QStringLiteral("'."));
  EXPECT_EQ(Answers().Kinds[0], TkvMessageKind::Question);
  EXPECT_EQ(Answers().Buttons[0], QMessageBox::Yes | QMessageBox::No);
  Answers().Answer = QMessageBox::Yes;
  ASSERT_EQ(SelectedName(frame), lower);
  frame.bar()->sb_delete->click();
  EXPECT_EQ(Column(QStringLiteral("count(*)"), lower), "0");
  EXPECT_EQ(List().index_of_name(lower, -1), -1);
  EXPECT_EQ(frame.grid()->RowCount(), List().item_count + 1);
}

// Loads are counted, not timed: two reloads in one tick still differ, and every open frame
// follows within about a second.
TEST_F(CombustibleFramesServer, TwoFramesFollowQuickReloadsWithinASecond) {
  Tfr_combustible_substances_ a, b;
  for (Tfr_combustible_substances_* f : {&a, &b}) {
    f->resize(900, 300);
    ShowAndWait(f);
  }
  ASSERT_TRUE(List().load());
  const uint32_t first = List().load_time;
  ASSERT_TRUE(WaitFor([&] { return a.shown_load_time == first && b.shown_load_time == first; }, 1500));

  const QString name = FPrefix + QStringLiteral("новая");
  Scalar(("INSERT INTO sh_computing.tbl_combustible_substance_c (name, q) VALUES ('" + name + "', 1)").toStdString());
  ASSERT_TRUE(List().load());
  EXPECT_EQ(List().load_time, first + 1);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(WaitFor([&] { return a.shown_load_time == first + 1 && b.shown_load_time == first + 1; }, 1500));
  EXPECT_LE(clock.elapsed(), 1200);
  for (Tfr_combustible_substances_* f : {&a, &b}) {
    EXPECT_EQ(f->grid()->RowCount(), List().item_count + 1);
    EXPECT_TRUE(ColumnTexts(*f, 1).contains(name));
  }
}

}  // namespace legacy_combustible_frames_test
