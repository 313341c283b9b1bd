/*
 * Shows the shared list of combustible substances in a grid and runs the actions of its button
 * bar. The list object owns the data and the grid is only a copy: fill_grid rewrites it after a
 * load, an edit or a deletion, and records the load time it shows. A timer compares that time with
 * the list's and refills when they differ. The list's current index tells the substance form which
 * item is meant, so it is set before the form is called. Button states follow the selected row,
 * the user's rights and the item's write flag.
 */
#include "models/legacy/gui/u_fr_combustible_substances.h"

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_useraccess.h"
#include "models/legacy/gui/u_f_combustible_substance.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

#include <QGroupBox>
#include <QMetaObject>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace u_fr_combustible_substances_impl {

// HeaderLines and the texts in fill_grid must each keep 12 entries in the same column order, as
// both are indexed up to this count without a check.
constexpr int kColumns = 12;

// Header lines per column.
std::vector<std::vector<QString>> HeaderLines() {
  // Builds the seven header lines of a gas column: for CO2 the fourth line is "CO2 при" and the
  // last "(CO2), кг/кг".
  const auto per_kg = [](const char* gas, const char* verb1, const char* verb2) {
    return std::vector<QString>{QStringLiteral("Количество"),
                                QString::fromUtf8(verb1),
                                QString::fromUtf8(verb2),
                                QString::fromUtf8(gas) + QStringLiteral(" при"),
                                QStringLiteral("сгорании 1"),
                                QStringLiteral("кг вещества"),
                                QStringLiteral("(") + QString::fromUtf8(gas) + QStringLiteral("), кг/кг")};
  };
  return {
      {QStringLiteral("№")},
      {QStringLiteral("Название")},
      {QStringLiteral("Тип")},
      {QStringLiteral("Линейная"), QStringLiteral("скорость"), QStringLiteral("распро-"), QStringLiteral("странения"),
       QStringLiteral("пламени (V),"), QStringLiteral("м/с")},
      {QStringLiteral("Низшая"), QStringLiteral("теплота"), QStringLiteral("сгорания"), QStringLiteral("материала"),
       QStringLiteral("(Q), Дж/кг")},
      {QStringLiteral("Удельная"), QStringLiteral("массовая"), QStringLiteral("скорость"), QStringLiteral("выгорания"),
       QStringLiteral("(") + FI + QStringLiteral("), кг/м")},
      {QStringLiteral("Дымообра-"), QStringLiteral("зующая"), QStringLiteral("способ-"), QStringLiteral("ность"),
       QStringLiteral("(Dm),"), QStringLiteral("Нп*м") + sup_2 + QStringLiteral("/кг")},
      per_kg("O2", "поглоща-", "ющегося"),
      per_kg("CO2", "выделяю-", "щегося"),
      per_kg("CO", "выделяю-", "щегося"),
      per_kg("HCl", "выделяю-", "щегося"),
      {QStringLiteral("Описание")},
  };
}

}  // namespace u_fr_combustible_substances_impl

QString combustible_number_text(double value) {
  // a missing number is an empty cell, never its marker
  return float_to_str(value);
}

// The rights are read afresh at each call. With no application or no user access the result is an
// empty Tcombustible_rights.
Tcombustible_rights combustible_rights() {
  TkvApplication* app = KvApplicationIfExists();
  const TkvUserAccess* access = app ? app->UserAccess() : nullptr;
  if (!access) return {};
  return {access->RetIModelCombSubstanceInsert, access->RetIModelCombSubstanceUpdate,
          access->RetIModelCombSubstanceDelete};
}

Tfr_combustible_substances_::Tfr_combustible_substances_(QWidget* parent) : QWidget(parent) {
  using namespace u_fr_combustible_substances_impl;
  setObjectName(QStringLiteral("fr_combustible_substances_"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sg_combustible_substances = new Tj_fr_sg_control_(this);
  sg_combustible_substances->setObjectName(QStringLiteral("sg_combustible_substances"));
  layout->addWidget(sg_combustible_substances);
  sg_combustible_substances->gb()->setTitle(QStringLiteral("Список горючих нагрузок"));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Ticks arrive only through the event loop, so none can reach Timer1Timer before the constructor
  // has finished.
  Timer1->start();

  Tj_fr_sb_control_* b = bar();
  // viewing is an action of this frame: its button shows (the bar hides it by default)
  b->sb_view->show();
  connect(b->sb_select, &QToolButton::clicked, this, [this] { sb_combustible_substance_selectClick(); });
  connect(b->sb_insert, &QToolButton::clicked, this, [this] { sb_combustible_substance_insertClick(); });
  connect(b->sb_update, &QToolButton::clicked, this, [this] { sb_combustible_substance_updateClick(); });
  connect(b->sb_delete, &QToolButton::clicked, this, [this] { sb_combustible_substance_deleteClick(); });
  connect(b->sb_view, &QToolButton::clicked, this, [this] { sb_combustible_substance_viewClick(); });

  TStringGrid* g = grid();
  g->OnClick = [this](TStringGrid*) { j_fr_sg_1sgClick(); };
  // moving the selection by keys or by select_index sets the buttons too
  g->OnSelectCell = [this, previous = g->OnSelectCell](QObject* sender, int col, int row, bool& can_select) {
    // The handler that was installed before runs first and may refuse the cell; the buttons then
    // keep their state.
    if (previous) previous(sender, col, row, can_select);
    if (can_select) set_buttons(row);
  };

  const std::vector<std::vector<QString>> lines = HeaderLines();
  g->SetColCount(kColumns);
  // Row 0 gets the column numbers 0 to 11; the readable titles go into the Tcols lines below.
  for (int c = 0; c < kColumns; ++c) g->SetCells(c, 0, QString::number(c));
  // The control's earlier layout is freed and replaced at once, so a pointer to it taken before
  // this must not be used again.
  delete sg_combustible_substances->cols;
  auto* cols = new Tcols(g->Canvas());
  sg_combustible_substances->cols = cols;
  cols->set_col_count(kColumns);
  for (int c = 0; c < kColumns; ++c) {
    const int n = static_cast<int>(lines[c].size());
    // The line count is set before the texts are written by index: column 0 has 1 line, column 3
    // has 6 and the gas columns 7 to 10 have 7 each.
    cols->set_line_count(c, n);
    for (int j = 0; j < n; ++j) cols->cols[c].lines[j].text = lines[c][j];
  }
  // name, type and description are texts: compared as numbers they never moved
  for (const int c : {1, 2, 11}) cols->cols[c].sort_kind = 0;
  cols->calc();

  // Inserting depends on the right alone and not on a row, so it is set here and set_buttons
  // leaves it out.
  b->sb_insert->setEnabled(combustible_rights().insert);
  b->arrange_buttons();
  // The list gets its connection here but is not loaded; fill_grid shows whatever it already
  // holds.
  if (combustible_substances) combustible_substances->db = pg_db;
  fill_grid();
}

TStringGrid* Tfr_combustible_substances_::grid() const { return sg_combustible_substances->sg(); }

Tj_fr_sb_control_* Tfr_combustible_substances_::bar() const { return sg_combustible_substances->j_fr_sb_control_1; }

// The grid's hidden flag doubles as the record of whether there are rows, and fill_grid switches
// it through set_data_visible. Being an explicit flag, it does not depend on the frame being on
// screen.
bool Tfr_combustible_substances_::has_data() const { return !grid()->isHidden(); }

void Tfr_combustible_substances_::fill_grid() {
  Raraduru_combustible_substances* list = combustible_substances;
  const int n = list ? list->item_count : 0;
  if (n > 0) {
    TStringGrid* g = grid();
    // One row more than the items, for the header: 3 items need 4 rows, and items[0] goes to row
    // 1.
    g->SetRowCount(n + 1);
    for (int k = 1; k <= n; ++k) {
      const _RARADURU_COMBUSTIBLE_SUBSTANCE_& r = list->items[k - 1];
      // A negative speed marks a liquid: -1 is shown as "Жидкая" with a dash for the speed, while
      // 0 or more is shown as "Твёрдая" with the number.
      const bool liquid = r.lin_speed < 0;
      const QString texts[] = {QString::number(k),
                               r.name,
                               liquid ? QStringLiteral("Жидкая") : QStringLiteral("Твёрдая"),
                               liquid ? QStringLiteral("-") : combustible_number_text(r.lin_speed),
                               combustible_number_text(r.q),
                               combustible_number_text(r.psi_ud),
                               combustible_number_text(r.dm),
                               combustible_number_text(r.l_o2),
                               combustible_number_text(r.l_co2),
                               combustible_number_text(r.l_co),
                               combustible_number_text(r.l_hcl),
                               r.description};
      for (int c = 0; c < u_fr_combustible_substances_impl::kColumns; ++c) g->SetCells(c, k, texts[c]);
    }
    sg_combustible_substances->auto_size_columns();
    sg_combustible_substances->set_data_visible(true);
  } else {
    sg_combustible_substances->set_data_visible(false);
  }
  // Timer1Timer compares against this value, so a refill made here is not repeated at the next
  // tick.
  shown_load_time = list ? list->load_time : 0;
  // Runs for an empty list too, so that the row buttons are disabled when the last item goes.
  j_fr_sg_1sgClick();
}

void Tfr_combustible_substances_::set_buttons(int row) {
  Tj_fr_sb_control_* b = bar();
  if (!has_data()) {
    for (QToolButton* button : {b->sb_ok, b->sb_update, b->sb_delete, b->sb_view}) button->setEnabled(false);
    return;
  }
  const Raraduru_combustible_substances* list = combustible_substances;
  // row_to_index counts from 1, so 1 means items[0]. A number outside the list leaves write false,
  // which blocks changing and deleting.
  const int i = sg_combustible_substances->row_to_index(row) - 1;
  const bool write = list && i >= 0 && i < list->item_count && list->items[i].write;
  const Tcombustible_rights rights = combustible_rights();
  // The user's right and the item's own write flag are both needed; a user with the update right
  // still cannot edit an item whose flag is false.
  b->sb_update->setEnabled(rights.update && write);
  b->sb_delete->setEnabled(rights.remove && write);
  b->sb_view->setEnabled(true);
  b->sb_ok->setEnabled(true);
}

void Tfr_combustible_substances_::j_fr_sg_1sgClick() { set_buttons(grid()->Row()); }

// Index into the list's items; a 0 from the control becomes -1, which the delete action rejects.
int Tfr_combustible_substances_::current_index() { return sg_combustible_substances->row_to_index(-1) - 1; }

// The refill comes first because the row to select may not exist until the grid has been
// rewritten. A negative current leaves the selection alone; otherwise the index is raised by one
// for select_index.
void Tfr_combustible_substances_::show_written() {
  fill_grid();
  if (combustible_substances && combustible_substances->current >= 0)
    sg_combustible_substances->select_index(combustible_substances->current + 1);
}

void Tfr_combustible_substances_::sb_combustible_substance_selectClick() {
  if (!combustible_substances) return;
  combustible_substances->load();
  fill_grid();
}

void Tfr_combustible_substances_::sb_combustible_substance_insertClick() {
  if (!combustible_substances || !f_combustible_substance) return;
  // With current at -1, show_written selects a row only if create_item has left the new item's
  // index there.
  combustible_substances->current = -1;
  if (f_combustible_substance->create_item()) show_written();
}

void Tfr_combustible_substances_::sb_combustible_substance_updateClick() {
  if (!has_data()) {
    legacy_error_box(QStringLiteral("В действие отказано!  Выберите горючую нагрузку, которую хотите изменить."));
    return;
  }
  // Recomputes the buttons for the present row, so that the enabled state tested next serves as
  // the check of rights and write flag even when this is called without a click.
  j_fr_sg_1sgClick();
  if (!bar()->sb_update->isEnabled() || !combustible_substances || !f_combustible_substance) return;
  combustible_substances->current = current_index();
  if (f_combustible_substance->edit_item()) show_written();
}

void Tfr_combustible_substances_::sb_combustible_substance_deleteClick() {
  if (!has_data()) {
    legacy_error_box(QStringLiteral("В действие отказано!  Выберите горючую нугрузку, которую хотите удалить."));
    return;
  }
  j_fr_sg_1sgClick();
  Raraduru_combustible_substances* list = combustible_substances;
  if (!bar()->sb_delete->isEnabled() || !list) return;
  const int i = current_index();
  // Checked before items is read, since the name and the id are taken from this index.
  if (i < 0 || i >= list->item_count) return;
  list->current = i;
  // the box runs an event loop: keep the load asked about, not its index
  const QString id = list->items[i].id;
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите удалить горючую нугрузку '") + list->items[i].name +
                     QStringLiteral("'.")))
    return;
  list->remove(id);
  // The grid is rebuilt whatever remove did, so it shows the list as it now stands.
  fill_grid();
}

void Tfr_combustible_substances_::sb_combustible_substance_viewClick() {
  if (!has_data()) {
    legacy_error_box(QStringLiteral("В действие отказано!  Выберите горючую нугрузку, которую хотите посмотреть."));
    return;
  }
  // Viewing needs a row but no right, so the button's state is not tested here.
  if (!combustible_substances || !f_combustible_substance) return;
  combustible_substances->current = current_index();
  f_combustible_substance->view_item();
}

void Tfr_combustible_substances_::Timer1Timer() {
  // Any difference counts, not just a later time. This picks up loads made elsewhere within about
  // a second; without a list the grid stays as it is.
  if (!combustible_substances || combustible_substances->load_time == shown_load_time) return;
  // stands for the window message the frame posts to itself: the refill runs on the next turn
  QMetaObject::invokeMethod(this, [this] { fill_grid(); }, Qt::QueuedConnection);
}
