#pragma once
// "Участок эвакуации": the input values of one segment of either network model. It holds
// no segment: the editor writes the texts in, shows it and reads them back after OK. One
// instance serves every editor of the run (made at start-up) and keeps its texts, its type
// list and its selection between uses.

#include <QDialog>

#include <cstdint>

class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class Tj_fr_gb_cb_;
class Tj_fr_gb_edit;

class Tf_net_model_plot : public QDialog {
  Q_OBJECT
public:
  explicit Tf_net_model_plot(QWidget* parent = nullptr);
  ~Tf_net_model_plot() override;

  Tj_fr_gb_edit* e_number = nullptr;
  Tj_fr_gb_edit* e_length = nullptr;
  Tj_fr_gb_edit* e_width = nullptr;
  Tj_fr_gb_edit* e_people_count = nullptr;
  Tj_fr_gb_edit* e_emb_width = nullptr;
  Tj_fr_gb_cb_* PlotTypeItems = nullptr;
  // shown for the multi-stream model only; the caller decides before each show
  Tj_fr_gb_edit* e_time_start = nullptr;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;

  // 1 edit, 3 view
  int32_t mode = 1;

  // "Редактирование участка" / "Просмотр участка"; the modal result (1 = OK).
  int execute_edit();
  int execute_view();
  // The types the group may use (never the opening), the given one selected when allowed,
  // else the next allowed one, else the first; no such group: an empty list.
  void fill_types(int32_t group_id, int32_t type);
  // Only that type, selected; nothing for an index outside the table.
  void show_single_type(int32_t type);
  // Only the type's name, selected, with no type behind it (selected_type gives -1).
  void show_type_name(int32_t type);
  // -1 when nothing is selected or the entry carries no type.
  int32_t selected_type() const;
  void select_type(int32_t type);
  bool time_start_shown() const;

  void FormShow();
  void j_fr_bb_yes_no1bb_yesClick();
  void reject() override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  int run(int32_t run_mode, const QString& caption);
};

// The start-up instance; none before it is made.
extern Tf_net_model_plot* f_net_model_plot;
