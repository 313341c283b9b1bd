#pragma once
// The older models' choice of one opening among those a scheme link stands for: a
// read-only table of the openings (the model fills the rows), "Выбрать (Enter)" or a
// double click takes the current row, anything else chooses nothing. The form keeps its
// placement in its size file.

#include <QDialog>

#include <cstdint>
#include <vector>

class Tfr_status_bar_;
class Tj_fr_sg_control_;

class TkvOpeningChoiceDialog : public QDialog {
  Q_OBJECT
public:
  // name: the form's object name (also its size file's); help: its help topic.
  TkvOpeningChoiceDialog(const char* name, int help, QWidget* parent);
  ~TkvOpeningChoiceDialog() override;

  Tj_fr_sg_control_* sg_embrasure = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;
  // the chosen opening's index in the calculation's openings; -1 until one is chosen
  int32_t result_index = -1;
  // the openings listed, in row fill order
  const std::vector<int32_t>& listed() const { return FListed; }

  void j_fr_sb_control_1sb_okClick();
  void j_fr_sb_control_1sb_exitClick();
  void done(int result) override;  // FormClose: the placement saved, the search hidden
  void reject() override;

protected:
  // Lists the openings and shows the form modally; returns result_index.
  int32_t choose(const std::vector<int32_t>& openings);
  // The rows of the openings, in their order, the unused optional columns dropped.
  virtual void fill_rows(const std::vector<int32_t>& openings) = 0;
  // The numbers of the opening's rooms and of the fire room; false for no opening.
  virtual bool room_numbers(int32_t opening, int32_t& first, int32_t& second, int32_t& fire) const = 0;
  void showEvent(QShowEvent* e) override;

private:
  std::vector<int32_t> FListed;
};
