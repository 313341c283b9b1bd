#pragma once
// The titled edit of the older units: a group box named after the field holding one
// edit that checks itself as the user types.

#include <QWidget>

class QGroupBox;
class QLineEdit;

// Makes a titled edit's text navy and bold, as every older edit is.
void set_legacy_edit_font(QWidget* edit);

class Tj_fr_gb_edit : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_gb_edit(QWidget* parent = nullptr);

  QGroupBox* gb_caption = nullptr;
  QLineEdit* e_text = nullptr;
  // Where check_value shows its box and focuses the edit; none: no box.
  QWidget* owner_form = nullptr;
  // The field check's kind; −1: no check.
  int check_kind = -1;

  // True when the value is wrong (the box has been shown on owner_form).
  bool check_value();
  // False, after an error box, when the text is empty; a text of blanks counts as filled.
  bool check_not_empty();

  void FrameResize();
  void e_textChange();

protected:
  void resizeEvent(QResizeEvent* e) override;
};
