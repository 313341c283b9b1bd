#pragma once
// The zone model's opening form ("Проём"): one for the run (made at start-up, kept by the
// model dialogs' holder). The caller sets calc and the calculation's embrasure_index (-1: a
// new opening) and calls one of the show operations; a new opening may start from a room.

#include "models/common/gui/kv_openingdialog.h"

class Raraduru_zon_model_calc;
struct _RARADURU_ZON_MODEL_PLACEMENT_;

class Tf_zon_model_embrasure : public TkvOpeningDialog {
  Q_OBJECT
public:
  explicit Tf_zon_model_embrasure(QWidget* parent = nullptr);

  Raraduru_zon_model_calc* calc = nullptr;  // set by the caller before a show; not owned

  using TkvOpeningDialog::show_create;
  // room: one of calc's rooms, or none.
  void show_create(const _RARADURU_ZON_MODEL_PLACEMENT_* room);

protected:
  std::vector<TkvDialogRoom> dialog_rooms() const override;
  int32_t opening_index() const override;
  void set_opening_index(int32_t index) override;
  TkvStoredOpening read_opening(int32_t index) const override;
  bool opening_name_taken(const QString& name, int32_t except) const override;
  void store_opening(int32_t index, const TkvOpeningValues& values) override;
  TkvOpeningDefaults opening_defaults() const override;
};

// The program's form (the model dialogs' holder keeps it); without a holder (tests, tools)
// a child form of owner, made once.
Tf_zon_model_embrasure* zon_model_embrasure_form(QWidget* owner);
