#pragma once
// Titled edit with a box that stands for the field's default value.

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;

class Tfr_gb_edit_cb_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_gb_edit_cb_(QWidget* parent = nullptr);

  QGroupBox* gb_caption = nullptr;
  QLineEdit* e_text = nullptr;
  QCheckBox* cb = nullptr;
  QWidget* owner_form = nullptr;
  // 1e300 or −1e300: no default.
  double default_value = 0;
  QString unit_text;
  int check_kind = -1;

  // Stores both and captions the box "по умолчанию (<value><unit>)".
  void set_default(const QString& unit, double value);
  // True when the value is wrong (the box has been shown on owner_form).
  bool check_value();
  bool has_default() const;
  // The default as the edit shows it; empty without a default.
  QString default_text() const;

  virtual void e_textChange();
  virtual void cbClick();
  virtual void FrameResize();

protected:
  Tfr_gb_edit_cb_(QWidget* parent, int stored_width, int box_width);
  void resizeEvent(QResizeEvent* e) override;
  // The number the text holds; 1e-77 (never a default) for an empty or unreadable text.
  double text_number() const;
  // Runs the silent field check and colours the edit; true when the text is valid.
  bool colour_by_check();
  // Sets a box's state without its handler reacting.
  void set_quietly(QCheckBox* box, bool checked);
  void set_text_quietly(const QString& text);
  // With the box checked, the text becomes the default's own form.
  void show_default_form();
  QString box_caption() const;
  // The frame's minimum width keeps `box` whole inside the group box, 5 px from its edge.
  void keep_box_inside(const QCheckBox* box);
  // Off while the frame itself changes a box or the text.
  bool reacting = true;
};
