#pragma once
// The integral model's opening dialog: one for the run, kept by the model dialogs' holder.

#include "models/common/gui/kv_openingdialog.h"

class Raraduru_int_model_calc;
struct _RARADURU_INT_MODEL_PLACEMENT_;

class Tf_int_model_embrasure : public TkvOpeningDialog {
  Q_OBJECT
public:
  explicit Tf_int_model_embrasure(QWidget* parent = nullptr);

  Raraduru_int_model_calc* calc = nullptr;  // set by the caller before a show; not owned

  // The room to preselect (a record of calc's rooms, or null).
  void show_create(const _RARADURU_INT_MODEL_PLACEMENT_* start);

protected:
  std::vector<TkvDialogRoom> dialog_rooms() const override;
  int32_t opening_index() const override;
  void set_opening_index(int32_t index) override;
  TkvStoredOpening read_opening(int32_t index) const override;
  bool opening_name_taken(const QString& name, int32_t except) const override;
  void store_opening(int32_t index, const TkvOpeningValues& values) override;
  TkvOpeningDefaults opening_defaults() const override;
};

Tf_int_model_embrasure* int_model_embrasure_dialog(QWidget* owner);

// Fills the holder's three slots once at start-up (the holder frees them).
void MakeIntModelDialogs();
