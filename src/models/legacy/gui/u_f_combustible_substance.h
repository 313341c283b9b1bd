#pragma once
// Creates, edits or shows one load of the older combustible-load catalogue: the record
// named by the catalogue's `current`; a write leaves the written record current. Made
// once at start-up (f_combustible_substance).

#include <QDialog>

class QGroupBox;
class QRadioButton;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_edit;
class Tj_fr_gb_richedit_;

class Tf_combustible_substance : public QDialog {
  Q_OBJECT
public:
  explicit Tf_combustible_substance(QWidget* parent = nullptr);
  ~Tf_combustible_substance() override;

  Tj_fr_gb_edit* e_name = nullptr;
  Tj_fr_gb_richedit_* re_description = nullptr;
  QWidget* p_type = nullptr;
  QGroupBox* gb_type = nullptr;
  QRadioButton* rb_tgm = nullptr;  // solid
  QRadioButton* rb_gj = nullptr;   // liquid
  Tj_fr_gb_edit* e_lin_speed = nullptr;
  Tj_fr_gb_edit* e_q = nullptr;  // MJ/kg here, J/kg in the catalogue
  Tj_fr_gb_edit* e_psi_ud = nullptr;
  Tj_fr_gb_edit* e_dm = nullptr;
  Tj_fr_gb_edit* e_l_o2 = nullptr;
  Tj_fr_gb_edit* e_l_co2 = nullptr;
  Tj_fr_gb_edit* e_l_co = nullptr;
  Tj_fr_gb_edit* e_l_hcl = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;

  int mode = 0;  // 0 create, 1 edit, 3 view
  bool saved = false;

  // Modal; true when the load was written.
  bool create_item();
  bool edit_item();
  void view_item();

  void FormShow();
  void rb_Click();
  void j_fr_bb_yes_no1bb_yesClick();
  void j_fr_bb_yes_no1bb_noClick();
  void re_descriptionResize();
  void p_typeResize();
  void done(int result) override;  // FormClose: saves the placement
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The nine titled edits, name first.
  Tj_fr_gb_edit* FEdits[9] = {};
};

extern Tf_combustible_substance* f_combustible_substance;
