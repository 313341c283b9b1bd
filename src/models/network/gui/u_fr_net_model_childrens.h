#pragma once
// The inflowing segments of a segment (its children in the tree) for both network models:
// the pane that lists and adds or removes them, the pick dialog "Вливающийся участок" and the
// window "Вливающиеся участки" that shows a pane on its own. Each model has its own pick
// dialog and window, made once at start-up and reused by every editor of the model.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_cb_;
class Tj_fr_sg_control_;

// The one program-wide instance of a shared dialog; made as a child of owner when start-up
// made none (tests, tools): it is then the instance while owner lives.
template <class D>
D* kv_net_dialog(D*& instance, QWidget* owner) {
  if (!instance) new D(owner);
  return instance;
}

// The pick dialog of both models; they differ in their help contexts.
class TkvNetChildrenPick : public QDialog {
  Q_OBJECT
public:
  TkvNetChildrenPick(const char* name, int help, int list_help, QWidget* parent);

  Tj_fr_gb_cb_* cb_plot = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;
  // 2 add, 3 view
  int32_t mode = 2;

  // "Добавление участка"; the modal result (1 = OK).
  int execute_add();
  void FormShow();
  void cb_plotcbChange();
  void j_fr_bb_yes_no1bb_yesClick();
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class Tf_net_model_childrens : public TkvNetChildrenPick {
  Q_OBJECT
public:
  explicit Tf_net_model_childrens(QWidget* parent = nullptr);
  ~Tf_net_model_childrens() override;
};

class Tf_net_ms_model_childrens : public TkvNetChildrenPick {
  Q_OBJECT
public:
  explicit Tf_net_ms_model_childrens(QWidget* parent = nullptr);
  ~Tf_net_ms_model_childrens() override;
};

extern Tf_net_model_childrens* f_net_model_childrens;
extern Tf_net_ms_model_childrens* f_net_ms_model_childrens;

template <class Calc>
class TkvNetChildrenPane : public QWidget {
public:
  using TCalc = Calc;
  using TPlot = typename Calc::TPlot;

  TkvNetChildrenPane(const char* name, int help, QWidget* parent);

  // The model whose tree is edited (not owned); none until an editor opens a calculation.
  Calc* calc = nullptr;
  bool read_only = true;
  // Index into the model's ordinary-segment list; -1 none.
  int32_t current = -1;
  // Set by an add or remove that went through; the owner reads and clears it.
  bool changed = false;

  Tj_fr_sg_control_* sg_children_plots = nullptr;
  // What the add and remove buttons run; empty: the pane's own handlers (an editor runs
  // them itself around its refresh).
  std::function<void()> insert_click;
  std::function<void()> delete_click;

  void show_segment(int32_t index);
  void update_buttons();
  void update_add_enabled();
  void j_fr_sb_control_1sb_insertClick();
  void j_fr_sb_control_1sb_deleteClick();
  void j_fr_sg_1sgSelectCell(int col, int row);

  // The segment a child stands for: the one behind an opening.
  static TPlot* listed(TPlot* child);
  // The current segment; none when the index is outside the list.
  TPlot* current_segment() const;

protected:
  virtual TkvNetChildrenPick* pick_dialog() = 0;

private:
  // The root of the tree that holds s (s for a root).
  TPlot* root_of(TPlot* s) const;
  // A root that may flow into c: any root but the one of c's own tree.
  bool candidate(const TPlot* r, const TPlot* c_root) const { return !r->parent && r != c_root; }
};

class Tfr_net_model_childrens_ : public TkvNetChildrenPane<Raraduru_net_model_calc> {
  Q_OBJECT
public:
  explicit Tfr_net_model_childrens_(QWidget* parent = nullptr);

protected:
  TkvNetChildrenPick* pick_dialog() override;
};

class Tfr_net_ms_model_childrens_ : public TkvNetChildrenPane<Raraduru_net_ms_model_calc> {
  Q_OBJECT
public:
  explicit Tfr_net_ms_model_childrens_(QWidget* parent = nullptr);

protected:
  TkvNetChildrenPick* pick_dialog() override;
};

// "Вливающиеся участки": one pane and a "Закрыть" button.
template <class Pane>
class TkvNetChildrenWindow : public QDialog {
public:
  TkvNetChildrenWindow(const char* name, const char* pane_name, int help, QWidget* parent);

  Pane* pane = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;

  // Shows the inflowing segments of the segment at index (ordinary list) of calc; modal.
  int execute(typename Pane::TCalc* model, bool read_only, int32_t index);
  void j_fr_bb_yes_no1bb_noClick();
};

class Tf_net_model_childrens_list : public TkvNetChildrenWindow<Tfr_net_model_childrens_> {
  Q_OBJECT
public:
  explicit Tf_net_model_childrens_list(QWidget* parent = nullptr);
  ~Tf_net_model_childrens_list() override;
  Tfr_net_model_childrens_* fr_net_model_childrens_list_1 = nullptr;
};

class Tf_net_ms_model_childrens_list : public TkvNetChildrenWindow<Tfr_net_ms_model_childrens_> {
  Q_OBJECT
public:
  explicit Tf_net_ms_model_childrens_list(QWidget* parent = nullptr);
  ~Tf_net_ms_model_childrens_list() override;
  Tfr_net_ms_model_childrens_* fr_net_ms_model_childrens_list_1 = nullptr;
};

extern Tf_net_model_childrens_list* f_net_model_childrens_list;
extern Tf_net_ms_model_childrens_list* f_net_ms_model_childrens_list;
