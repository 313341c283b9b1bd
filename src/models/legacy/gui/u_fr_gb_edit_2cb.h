#pragma once
// Titled edit with a default box and a second box meaning "worked out elsewhere":
// checking the second box empties the edit.

#include "models/legacy/gui/u_fr_gb_edit_cb.h"

class Tfr_gb_edit_2cb_ : public Tfr_gb_edit_cb_ {
  Q_OBJECT
public:
  explicit Tfr_gb_edit_2cb_(QWidget* parent = nullptr);

  QCheckBox* cb2 = nullptr;
  QString cb2_caption;

  void set_default(const QString& unit, const QString& second_caption, double value);

  void e_textChange() override;
  void cbClick() override;
  void cb2Click();
  void FrameResize() override;
};
