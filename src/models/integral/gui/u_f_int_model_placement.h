#pragma once
// The integral model's room dialog: one for the run, kept by the model dialogs' holder.

#include "models/common/gui/kv_roomdialog.h"

class Raraduru_int_model_calc;

class Tf_int_model_placement : public TkvRoomDialog {
  Q_OBJECT
public:
  explicit Tf_int_model_placement(QWidget* parent = nullptr);

  Raraduru_int_model_calc* calc = nullptr;  // set by the caller before a show; not owned

protected:
  int32_t room_index() const override;
  void set_room_index(int32_t index) override;
  TkvRoomValues read_room(int32_t index) const override;
  bool room_name_taken(const QString& name, int32_t except) const override;
  int32_t store_room(int32_t index, const TkvRoomValues& values, const QString& old_name) override;
  TkvRoomDefaults room_defaults() const override;
};

// The holder's dialog, made on first need (without a holder: a child of owner).
Tf_int_model_placement* int_model_placement_dialog(QWidget* owner);
