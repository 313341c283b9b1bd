#pragma once
// The zone model's room form ("Помещение"): one for the run (made at start-up, kept by the
// model dialogs' holder), so a new room starts from what the form showed last. The caller
// sets calc and the calculation's placement_index (-1: a new room) and calls one of the
// show operations.

#include "models/common/gui/kv_roomdialog.h"

class Raraduru_zon_model_calc;

class Tf_zon_model_placement : public TkvRoomDialog {
  Q_OBJECT
public:
  explicit Tf_zon_model_placement(QWidget* parent = nullptr);

  Raraduru_zon_model_calc* calc = nullptr;  // set by the caller before a show; not owned

protected:
  int32_t room_index() const override;
  void set_room_index(int32_t index) override;
  TkvRoomValues read_room(int32_t index) const override;
  bool room_name_taken(const QString& name, int32_t except) const override;
  int32_t store_room(int32_t index, const TkvRoomValues& values, const QString& old_name) override;
  TkvRoomDefaults room_defaults() const override;
};

// The program's form (the model dialogs' holder keeps it); without a holder (tests, tools)
// a child form of owner, made once.
Tf_zon_model_placement* zon_model_placement_form(QWidget* owner);
