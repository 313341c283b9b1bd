#pragma once
// The integral model's choice among the openings of one scheme link: one for the run,
// kept by the model dialogs' holder.

#include "models/common/gui/kv_openingchoicedialog.h"

class Raraduru_int_model_calc;

class Tf_int_model_embrasure_shema_select : public TkvOpeningChoiceDialog {
  Q_OBJECT
public:
  explicit Tf_int_model_embrasure_shema_select(QWidget* parent = nullptr);

  Raraduru_int_model_calc* calc = nullptr;  // set by execute; not owned

  // Lists the openings drawn as the scheme's selected link (those found, whatever count
  // the link's record keeps) and shows the form modally; result_index afterwards.
  void execute(Raraduru_int_model_calc* calculation);

protected:
  void fill_rows(const std::vector<int32_t>& openings) override;
  bool room_numbers(int32_t opening, int32_t& first, int32_t& second, int32_t& fire) const override;
};

Tf_int_model_embrasure_shema_select* int_model_embrasure_shema_select_dialog(QWidget* owner);
