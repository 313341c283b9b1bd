/*
 * Lists the users who have access to the file FileId and lets the user add one, remove one or
 * switch the copy flag. LoadUsers runs the query, keeps the records in FRows and writes them into
 * a string grid below its header row. The handlers turn the current grid row into a record through
 * RecordOfRow, run one SQL statement and show a refusal in a message box. A switched flag is
 * written back to the record and its cell, while an added or removed user is only announced
 * through OnChange, so the host has to call LoadUsers to make it appear or vanish.
 */
#include "shell/plugin/kv_fr_shared.h"

#include <QGroupBox>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/gui/kv_data.h"
#include "db/kv_sqltemplate.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_sharingstatements.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_shared_impl {

const QString sqlvShareFileID = QStringLiteral("$FILE_ID$");

// The user and the file are passed as PostgreSQL settings, and the SELECT names neither of them,
// so both SET commands must stay in front of it.
const QString sqlUsers = QStringLiteral(
    "SET var.oper_id_user = '$USER_ID$';     SET var.id_file = '$FILE_ID$';     "
    "SELECT id, id_user, login, shared_file_count, can_copy     FROM sh_computing.vw_shared_files_user_c");

constexpr int ColumnCount = 4;
constexpr int CanCopyColumn = 3;
// The text form of a true boolean in PostgreSQL. The same letter is stored in the grid cell, where
// the drawing code looks for it.
const QString Checked = QStringLiteral("t");

// The login question; false when cancelled. The answer comes back trimmed.
bool AskLogin(QString& login) {
  Tf_input_query form;
  form.BtnYes->setText(QStringLiteral("Добавить"));
  const bool confirmed =
      form.ExecuteEx(QStringLiteral("Доступ к файлу для пользователя"), QStringLiteral("Имя пользователя(login): "),
                     Tf_input_query::ckNone, false, &login) == 1;
  login = login.trimmed();
  return confirmed;
}

}  // namespace kv_fr_shared_impl

Tfr_shared_::Tfr_shared_(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_shared_impl;
  setObjectName(QStringLiteral("fr_shared_"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sg_users = new Tj_fr_sg_control_(this);
  sg_users->setObjectName(QStringLiteral("sg_users"));
  sg_users->gb()->setTitle(QStringLiteral("Пользователи, имеющие доступ к файлу"));
  layout->addWidget(sg_users);

  Tj_fr_sb_control_* b = bar();
  for (QToolButton* button : b->buttons()) button->setEnabled(false);
  b->sb_insert->setToolTip(QStringLiteral("Добавить пользователя (Ctrl+N)"));
  b->sb_delete->setToolTip(QStringLiteral("Удалить пользователя (Ctrl+D)"));
  b->sb_dop1->setToolTip(QStringLiteral("Поменять флаг \"Разрешить копирование файла\""));
  b->sb_dop1->setIcon(TKvData::RenderPicture(QStringLiteral(":/kv/icons/check_on.svg"), QSize(16, 16)));
  for (QToolButton* button : {b->sb_update, b->sb_select}) button->hide();
  b->sb_dop1->show();
  connect(b->sb_insert, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_insertClick(); });
  connect(b->sb_delete, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_deleteClick(); });
  connect(b->sb_dop1, &QToolButton::clicked, this, [this] { j_fr_sb_control_1sb_dop1Click(); });
  b->arrange_buttons();

  TStringGrid* g = grid();
  g->SetColCount(ColumnCount);
  // The header cells hold just the column numbers; the caption texts go into the Tcols object
  // below.
  for (int c = 0; c < ColumnCount; ++c) g->SetCells(c, 0, QString::number(c));
  // The check box is painted first and the control's own handler runs after it, so the control has
  // the last word on the cell.
  g->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect, TStringGridDrawState state) {
    j_fr_sg_1sgDrawCell(col, row, rect);
    sg_users->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
  };
  // The handler already installed is captured before it is replaced and still runs first. If it
  // refuses the cell, the buttons stay as they are.
  g->OnSelectCell = [this, previous = g->OnSelectCell](QObject* sender, int col, int row, bool& can) {
    if (previous) previous(sender, col, row, can);
    if (can) j_fr_sg_1sgSelectCell(row);
  };
  g->OnMouseDown = [this](TStringGrid*, Qt::MouseButtons button, Qt::KeyboardModifiers, const QPoint& at) {
    if (button == Qt::LeftButton) j_fr_sg_1sgMouseDown(at);
  };

  // The old column set is freed here because its pointer is overwritten two lines further on.
  delete sg_users->cols;
  auto* cols = new Tcols(g->Canvas());
  sg_users->cols = cols;
  cols->set_col_count(ColumnCount);
  const std::vector<std::vector<QString>> lines = {
      {QStringLiteral("№")},
      {QStringLiteral("Имя пользователя")},
      {QStringLiteral("Общее количество"), QStringLiteral("доступных файлов")},
      {QStringLiteral("Разрешить"), QStringLiteral("копирование файла")}};
  const int sortKinds[ColumnCount] = {2, 0, 1, 0};
  for (int c = 0; c < ColumnCount; ++c) {
    const int n = static_cast<int>(lines[c].size());
    cols->set_line_count(c, n);
    for (int j = 0; j < n; ++j) cols->cols[c].lines[j].text = lines[c][j];
    cols->cols[c].sort_kind = sortKinds[c];
  }
  cols->calc();
  // FileId is still empty at this point, so no statement runs and the call just puts the panel
  // into its empty state.
  LoadUsers();
}

TStringGrid* Tfr_shared_::grid() const { return sg_users->sg(); }

Tj_fr_sb_control_* Tfr_shared_::bar() const { return sg_users->j_fr_sb_control_1; }

QString Tfr_shared_::LoadSQL(const QString& fileId) {
  using namespace kv_fr_shared_impl;
  return FillSQLLiterals(sqlUsers, {{sqlvUserID, id_user}, {sqlvShareFileID, fileId}});
}

// Empties the panel before asking the server, so a missing user, a missing file and a failed
// statement all end alike: no records, hidden data and disabled buttons. An answer without rows
// differs in one point, as adding the first user must then be possible.
void Tfr_shared_::LoadUsers() {
  FRows.clear();
  Tj_fr_sb_control_* b = bar();
  for (QToolButton* button : {b->sb_insert, b->sb_delete, b->sb_dop1}) button->setEnabled(false);
  TStringGrid* g = grid();
  // The header and one blank data row, which is also what remains when the answer has no rows.
  g->SetRowCount(2);
  for (int c = 0; c < g->ColCount(); ++c) g->SetCells(c, 1, QString());
  QString error;
  TkvSharedRows rows;
  if (!id_user.isEmpty() && !FileId.isEmpty()) rows = RunSharingStatement(LoadSQL(FileId), error);
  if (!rows) {
    sg_users->set_data_visible(false);
    return;
  }
  const PGresult* result = rows.get();
  const int n = PQntuples(result);
  FRows.resize(n);
  for (int r = 0; r < n; ++r) {
    _RARADURU_SHARED& row = FRows[r];
    row.id = Tj_pg_db::get_value(result, QStringLiteral("id"), r);
    row.id_user = Tj_pg_db::get_value(result, QStringLiteral("id_user"), r);
    row.login = Tj_pg_db::get_value(result, QStringLiteral("login"), r);
    // A NULL count is stored as -1 to keep it apart from a real count of 0.
    row.shared_file_count = Tj_pg_db::is_null(result, QStringLiteral("shared_file_count"), r)
                                ? -1
                                : Tj_pg_db::get_value(result, QStringLiteral("shared_file_count"), r).toInt();
    row.can_copy = Tj_pg_db::get_value(result, QStringLiteral("can_copy"), r) == kv_fr_shared_impl::Checked;
  }
  // Every value has been copied into FRows, so the result can be freed; the pointer taken from it
  // must not be used below.
  rows.reset();
  if (n > 0) {
    // One row more than there are users, for the header: three users give four rows, and row 3 is
    // filled from FRows[2].
    g->SetRowCount(n + 1);
    for (int r = 1; r <= n; ++r) {
      const _RARADURU_SHARED& row = FRows[r - 1];
      g->SetCells(0, r, QString::number(r));
      g->SetCells(1, r, row.login);
      g->SetCells(2, r, QString::number(row.shared_file_count));
      g->SetCells(3, r, row.can_copy ? kv_fr_shared_impl::Checked : QString());
    }
    sg_users->auto_size_columns();
  }
  sg_users->set_data_visible(n > 0);
  b->sb_insert->setEnabled(true);
  b->sb_delete->setEnabled(n > 0);
  b->sb_dop1->setEnabled(n > 0);
}

// Centres the square across the cell and keeps it near the top. At scale 1, a cell starting at 100
// and 62 wide gets its square at 100 + (62 - 12) / 2 = 125. Drawing and mouse handling both use
// this method, so the place that reacts matches the picture.
QRect Tfr_shared_::CheckBoxRect(const QRect& cell) const {
  const int side = KvScaled(12, this);
  return QRect(cell.left() + (cell.width() - side) / 2, cell.top() + KvScaled(2, this), side, side);
}

void Tfr_shared_::j_fr_sg_1sgDrawCell(int col, int row, const QRect& rect) {
  if (col != kv_fr_shared_impl::CanCopyColumn || row < 1) return;
  TStringGrid* g = grid();
  QPainter* painter = g->Canvas()->Painter();
  if (!painter) return;
  painter->save();
  painter->fillRect(rect, Qt::white);
  const QRect box = CheckBoxRect(rect);
  painter->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
  painter->setBrush(Qt::NoBrush);
  // drawRect with a one-pixel pen covers one pixel more than the given width and height, so the
  // rectangle is reduced to keep the outline inside the square.
  painter->drawRect(box.adjusted(0, 0, -1, -1));
  if (g->Cells(col, row) == kv_fr_shared_impl::Checked) {
    // the tick's points on the 12-pixel box, scaled with it
    const auto at = [&](int x, int y) {
      // In a box 24 pixels wide and high, the point (4, 9) lands 8 right of and 18 below its
      // corner. Multiplying before dividing keeps the integer arithmetic from rounding too early.
      return QPoint(box.left() + x * box.width() / 12, box.top() + y * box.height() / 12);
    };
    painter->setPen(QPen(Qt::blue, KvScaled(2, this)));
    const QPoint tick[] = {at(2, 6), at(4, 9), at(8, 2)};
    painter->drawPolyline(tick, 3);
  }
  painter->restore();
}

// Leaves the mapping to the control instead of assuming that row r holds record r - 1. The control
// counts from 1 and FRows from 0: with three records, index 1 gives 0 and index 3 gives 2, while
// 0, 4 and the header row give -1.
int Tfr_shared_::RecordOfRow(int row) {
  const int record = sg_users->row_to_index(row);
  return record >= 1 && record <= static_cast<int>(FRows.size()) && row >= 1 ? record - 1 : -1;
}

void Tfr_shared_::j_fr_sg_1sgSelectCell(int row) {
  // An empty list still has a blank row that can be selected, hence the check on FRows as well.
  const bool data = sg_users->row_to_index(row) > 0 && row >= grid()->FixedRows() && !FRows.empty();
  bar()->sb_delete->setEnabled(data);
  bar()->sb_dop1->setEnabled(data);
}

void Tfr_shared_::j_fr_sg_1sgMouseDown(const QPoint& at) {
  TStringGrid* g = grid();
  int col = -1, row = -1;
  if (!g->MouseToCell(at, col, row) || col != kv_fr_shared_impl::CanCopyColumn || row < g->FixedRows()) return;
  // A press anywhere in the cell selects it, even when it misses the square and switches nothing.
  g->SetRow(row);
  g->SetCol(col);
  const int record = RecordOfRow(g->Row());
  if (record < 0) return;
  // only a press strictly inside the square counts, not on its edge lines
  const QRect box = CheckBoxRect(g->CellRect(col, row));
  if (at.x() <= box.left() || at.x() >= box.left() + box.width() || at.y() <= box.top() ||
      at.y() >= box.top() + box.height())
    return;
  SwitchCanCopy(record, col, row);
}

void Tfr_shared_::j_fr_sb_control_1sb_dop1Click() {
  // Qt sends no click from a disabled button, but this handler is public and can be called
  // directly, so it checks for itself. The add and delete handlers do the same.
  if (!bar()->sb_dop1->isEnabled()) return;
  const int row = grid()->Row();
  const int record = RecordOfRow(row);
  if (record < 0) return;
  SwitchCanCopy(record, kv_fr_shared_impl::CanCopyColumn, row);
}

void Tfr_shared_::SwitchCanCopy(int record, int col, int row) {
  _RARADURU_SHARED& shared = FRows[record];
  // The flag is inverted before the call because UpdateCanCopy sends the value found in the
  // record. On a refusal it is turned back, and the cell, not yet written, still agrees with it.
  shared.can_copy = !shared.can_copy;
  if (!UpdateCanCopy(shared)) {
    shared.can_copy = !shared.can_copy;
    return;
  }
  grid()->SetCells(col, row, shared.can_copy ? kv_fr_shared_impl::Checked : QString());
  // The box is drawn from the cell's text, so the grid has to repaint to show the new state.
  grid()->Invalidate();
}

bool Tfr_shared_::UpdateCanCopy(const _RARADURU_SHARED& row) {
  QString error;
  // The copy flag is addressed by the share record's own id, whereas removing a user goes by the
  // file and id_user.
  if (RunSharingStatement(ShareCanCopySQL(row.id, row.can_copy), error)) return true;
  legacy_error_box(SharingErrorText(error, row.login));
  return false;
}

void Tfr_shared_::j_fr_sb_control_1sb_insertClick() {
  if (!bar()->sb_insert->isEnabled()) return;
  QString login;
  // Asks until the server accepts a login or the user cancels; an empty answer just repeats the
  // question. A refused login stays in the variable and is handed to the next question.
  while (kv_fr_shared_impl::AskLogin(login)) {
    if (login.isEmpty()) continue;
    QString error;
    if (RunSharingStatement(ShareGrantSQL(FileId, login), error)) {
      if (OnChange) OnChange(this);
      return;
    }
    // Built anew on each pass, since the first text contains the login just tried.
    const TkvSharingMessages messages{
        QStringLiteral("Ошибка! Пользователь '") + login +
            QStringLiteral("' уже наделён правами просмотра/копирования выбранного файла."),
        QStringLiteral("Ошибка! Нельзя дать права на файл самому себе.")};
    legacy_error_box(SharingErrorText(error, login, messages));
  }
}

void Tfr_shared_::j_fr_sb_control_1sb_deleteClick() {
  if (!bar()->sb_delete->isEnabled()) return;
  const int record = RecordOfRow(grid()->Row());
  if (record < 0) return;
  const _RARADURU_SHARED& row = FRows[record];
  QString error;
  if (!RunSharingStatement(ShareRevokeSQL(FileId, row.id_user), error)) {
    legacy_error_box(SharingErrorText(error, row.login));
    return;
  }
  // Kept as the last step: a host that calls LoadUsers from here clears FRows, and row would then
  // refer to a record that no longer exists.
  if (OnChange) OnChange(this);
}
