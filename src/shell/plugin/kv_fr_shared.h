#pragma once
// The users who have access to one calculation file, on the sharing tab of the
// older model editors: adding a user by login, removing one, and the copy right
// per user (column 3, a check box). The panel never reloads itself after an add
// or a remove; it tells its host through OnChange.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class TStringGrid;
class Tj_fr_sb_control_;
class Tj_fr_sg_control_;

// One user with access.
struct _RARADURU_SHARED {
  QString id;
  QString id_user;
  QString login;
  int shared_file_count = -1;  // -1: the server gave none
  bool can_copy = false;
};

class Tfr_shared_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_shared_(QWidget* parent = nullptr);

  QString FileId;
  std::function<void(Tfr_shared_* sender)> OnChange;

  Tj_fr_sg_control_* sg_users = nullptr;
  TStringGrid* grid() const;
  Tj_fr_sb_control_* bar() const;

  const std::vector<_RARADURU_SHARED>& Rows() const { return FRows; }

  void LoadUsers();
  // False when the server refused the record's flag (the refusal is shown).
  bool UpdateCanCopy(const _RARADURU_SHARED& row);

  void j_fr_sg_1sgDrawCell(int col, int row, const QRect& rect);
  // A press at a viewport point of the grid.
  void j_fr_sg_1sgMouseDown(const QPoint& at);
  void j_fr_sg_1sgSelectCell(int row);
  void j_fr_sb_control_1sb_insertClick();
  void j_fr_sb_control_1sb_deleteClick();
  void j_fr_sb_control_1sb_dop1Click();

  // The check box square of a column-3 cell.
  QRect CheckBoxRect(const QRect& cell) const;

  // The statements; the user, the client address and every value as SQL
  // literals.
  static QString LoadSQL(const QString& fileId);

private:
  // The record of a grid row (0-based), or -1.
  int RecordOfRow(int row);
  // Inverts the record's flag on the server; on success writes it into the
  // cell.
  void SwitchCanCopy(int record, int col, int row);

  std::vector<_RARADURU_SHARED> FRows;
};
