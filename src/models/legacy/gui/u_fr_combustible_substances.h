#pragma once
// The older combustible-load catalogue in a table: refresh, add, edit, delete and view
// through the load dialog. Every open frame follows reloads made elsewhere (by a model,
// a dialog or another frame) through the catalogue's load counter and its timer.

#include <QString>
#include <QWidget>

#include <cstdint>

class QTimer;
class QToolButton;
class TStringGrid;
class Tj_fr_sb_control_;
class Tj_fr_sg_control_;

// A number of a load as the older forms write it: the general float format (shortest
// text, the older units' separator); a missing number (its marker) as an empty text.
QString combustible_number_text(double value);

// The logged-in user's feature flags for the catalogue; none without a login.
struct Tcombustible_rights {
  bool insert = false;
  bool update = false;
  bool remove = false;
};
Tcombustible_rights combustible_rights();

class Tfr_combustible_substances_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_combustible_substances_(QWidget* parent = nullptr);

  Tj_fr_sg_control_* sg_combustible_substances = nullptr;
  QTimer* Timer1 = nullptr;
  // The catalogue's load_time when the grid was last filled.
  uint32_t shown_load_time = 0;

  TStringGrid* grid() const;
  Tj_fr_sb_control_* bar() const;
  // True while the grid shows records (not the "Нет данных" state).
  bool has_data() const;

  void fill_grid();

  void j_fr_sg_1sgClick();
  void sb_combustible_substance_selectClick();
  void sb_combustible_substance_insertClick();
  void sb_combustible_substance_updateClick();
  void sb_combustible_substance_deleteClick();
  void sb_combustible_substance_viewClick();
  void Timer1Timer();

private:
  // Button states for the record shown in a grid row.
  void set_buttons(int row);
  // The catalogue index of the current row's record.
  int current_index();
  // Refills and selects the record the dialog wrote.
  void show_written();
};
