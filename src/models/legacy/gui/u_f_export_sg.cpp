/*
 * Lets the user tick the grid columns to export and remembers the choice for each table. The first
 * dialog made registers itself as the string grids' column chooser, so a request from a grid
 * arrives in execute(). That fills the list, ticks the columns of the saved choice and waits; the
 * yes button collects the ticked columns in chosen_columns, sets confirmed and writes the choice
 * to a file. The registered function then copies the columns to the caller.
 */
#include "models/legacy/gui/u_f_export_sg.h"

#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "models/legacy/u_j_export_choice.h"
#include "platform/sysutils.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

Tf_export_sg* f_export_sg = nullptr;

QString export_column_caption(const TStringGrid* grid, int column, const Tcols* cols) {
  const QString header = grid ? grid->Cells(column, 0) : QString();
  if (!cols) return header;
  bool number = false;
  const int named = header.trimmed().toInt(&number);
  // A header that is itself a number names the column of cols to use: "7" over grid column 2 takes
  // caption 7. Other headers go by the grid column, and a number outside cols falls back to the
  // header.
  const int l = number ? named : column;
  const QString joined = l >= 0 && l < cols->col_count ? cols->joined_caption(l) : QString();
  // a column the layout does not describe keeps its header text rather than a blank entry
  return joined.trimmed().isEmpty() ? header : joined;
}

Tf_export_sg::Tf_export_sg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("f_export_sg"));
  setWindowTitle(QStringLiteral("Настройки экспорта"));
  resize(KvScaled(480, this), KvScaled(254, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  clb_col = new Tj_fr_gb_clb_(this);
  clb_col->setObjectName(QStringLiteral("clb_col"));
  clb_col->gb->setTitle(QStringLiteral("Экспортируемые колонки"));
  layout->addWidget(clb_col, 1);
  Buttons = new Tj_fr_bb_yes_no(this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->bb_yes->setText(QStringLiteral("Продолжить"));
  Buttons->bb_no->setText(QStringLiteral("Отмена"));
  layout->addWidget(Buttons);
  connect(Buttons->bb_yes, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_yesClick(); });
  connect(Buttons->bb_no, &QPushButton::clicked, this, [this] { j_fr_bb_yes_no1bb_noClick(); });
  if (!f_export_sg) {
    f_export_sg = this;
    // The function holds this dialog's address, so the destructor has to take it back. The
    // caller's list is changed only after a confirmed choice.
    SetKvStringGridColumnChooser(
        [this](TStringGrid* grid, const QString& title, Tcols* cols, std::vector<TkvChosenColumn>* chosen) {
          const bool ok = execute(grid, title, cols);
          if (ok && chosen) *chosen = chosen_columns;
          return ok;
        });
  }
}

Tf_export_sg::~Tf_export_sg() {
  FormDestroy();
  if (f_export_sg == this) {
    SetKvStringGridColumnChooser({});
    f_export_sg = nullptr;
  }
}

bool Tf_export_sg::execute(TStringGrid* grid, const QString& title, Tcols* cols) {
  confirmed = false;
  // Kept in a member because the yes button later writes the choice under the same key.
  table_key = export_table_key(title);
  clear_chosen();
  const int count = grid ? grid->ColCount() : 0;
  QDir().mkpath(export_choice_folder());
  // The column count goes along because the saved indexes are used below to fetch list items,
  // which exist only from 0 to count - 1.
  std::vector<int> saved = read_export_choice(export_choice_file_name(table_key), count);

  Tj_fr_clb_* list = clb_col->j_fr_clb_1;
  list->clb->clear();
  for (int i = 0; i < count; ++i) {
    auto* item = new QListWidgetItem(export_column_caption(grid, i, cols), list->clb);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // A saved choice none of whose columns are left counts as none: every column is offered.
  list->cb_all->setChecked(saved.empty());
  // Called directly, as setChecked() sends no clicked signal. It has to come before the saved
  // ticks are set, so that they have the last word.
  list->cb_allClick();
  for (int index : saved) list->clb->item(index)->setCheckState(Qt::Checked);
  saved.clear();
  exec();
  return confirmed;
}

void Tf_export_sg::clear_chosen() { chosen_columns.clear(); }

void Tf_export_sg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void Tf_export_sg::FormShow() { load_form_size(this); }

void Tf_export_sg::FormClose() { save_form_size(this); }

void Tf_export_sg::FormDestroy() { clear_chosen(); }

// Collects the ticked columns twice: with their captions for the export, and as bare indexes for
// the file.
void Tf_export_sg::j_fr_bb_yes_no1bb_yesClick() {
  QListWidget* clb = clb_col->j_fr_clb_1->clb;
  std::vector<chosen_column> chosen;
  std::vector<int> columns;
  for (int i = 0; i < clb->count(); ++i) {
    if (clb->item(i)->checkState() != Qt::Checked) continue;
    // One item was added for each grid column, in order, so the list row is also the column's
    // index.
    chosen.push_back({i, clb->item(i)->text()});
    columns.push_back(i);
  }
  // Nothing has been stored yet, so the dialog stays open and the user can tick a column.
  if (chosen.empty()) {
    legacy_error_box(
        QStringLiteral("В действие отказано! Выберете колонки, которые хотите экспортировать, и повторите попытку."));
    return;
  }
  // Stored before the file is written, so a failed write does not cost the user this export.
  chosen_columns = std::move(chosen);
  confirmed = true;
  try {
    write_export_choice(export_choice_file_name(table_key), columns);
  } catch (const Exception& e) {
    // The choice is only not remembered: this export goes on with it.
    legacy_error_box(e.Message());
  }
  done(1);
}

void Tf_export_sg::j_fr_bb_yes_no1bb_noClick() {
  // execute() emptied chosen_columns before showing the dialog, so a cancelled run leaves no
  // columns behind.
  confirmed = false;
  done(2);
}

void Tf_export_sg::reject() { j_fr_bb_yes_no1bb_noClick(); }

void Tf_export_sg::done(int result) {
  // Stores the size only while the window is showing, before QDialog::done() hides it.
  if (isVisible()) FormClose();
  QDialog::done(result);
}
