#pragma once
// The toolkit's export-column form: which columns of a string grid the Word or Excel
// export writes. Made once at start-up (f_export_sg), it registers itself as the export's
// column chooser; the choice is remembered per table title in the Data folder.

#include <QDialog>
#include <QString>

#include <vector>

#include "docs/kv_stringgridexport.h"

class TStringGrid;
class Tcols;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_clb_;

// The check-list text of a grid column: with a layout, the header lines (joined by single
// spaces) of the layout column that the column's header number names, else of the column's
// own index; the header cell's text when that names no layout column or one without text.
QString export_column_caption(const TStringGrid* grid, int column, const Tcols* cols);

class Tf_export_sg : public QDialog {
  Q_OBJECT
public:
  using chosen_column = TkvChosenColumn;

  explicit Tf_export_sg(QWidget* parent = nullptr);
  ~Tf_export_sg() override;

  Tj_fr_gb_clb_* clb_col = nullptr;
  Tj_fr_bb_yes_no* Buttons = nullptr;

  QString table_key;
  // The confirmed choice, in list order; empty at all other times.
  std::vector<chosen_column> chosen_columns;
  int chosen_count() const { return static_cast<int>(chosen_columns.size()); }
  bool confirmed = false;

  // Shows the columns of `grid` (the saved choice of the title's table checked, else all)
  // modally; true when the user confirmed a non-empty choice, then in chosen_columns.
  bool execute(TStringGrid* grid, const QString& title, Tcols* cols);
  void clear_chosen();

  void FormShow();
  void FormClose();
  void FormDestroy();
  void j_fr_bb_yes_no1bb_yesClick();
  void j_fr_bb_yes_no1bb_noClick();

  void done(int result) override;
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;
};

extern Tf_export_sg* f_export_sg;
