#pragma once
// Small pieces the older models' room and opening dialogs are built from: the green
// section captions, a group box holding a pair of radio buttons, a row of titled edits,
// and the OnExit of an edit (its focus leaving).

#include <QDialog>
#include <QString>

#include <cstdint>

#include <functional>
#include <initializer_list>

class QBoxLayout;
class QVBoxLayout;
class Tfr_status_bar_;
class Tj_fr_bb_yes_no;
class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;

// Widths (before scaling) of the titled edits: those whose box is 130 px wide, and those
// with a default box.
inline constexpr int kv_dialog_narrow_frame = 150;
inline constexpr int kv_dialog_default_frame = 330;

// A bold green caption (" Размеры помещения").
QLabel* kv_section_caption(QWidget* parent, const char* name, const QString& text);
// A group box named name with the caption and two radio buttons side by side (one
// group: checking one unchecks the other); first is checked.
QGroupBox* kv_radio_pair(QWidget* parent, const char* name, const QString& caption, QRadioButton*& first,
                         const char* first_name, const QString& first_text, QRadioButton*& second,
                         const char* second_name, const QString& second_text);
// A panel holding the widgets side by side from the left.
QWidget* kv_dialog_row(QWidget* parent, const char* name, std::initializer_list<QWidget*> widgets);
// Runs handler whenever the focus moves from widget to another control (the older forms'
// OnExit); the window losing the focus, or a popup taking it, does not count.
void kv_on_focus_out(QWidget* widget, std::function<void()> handler);

// The base of the older models' item dialogs (room, opening): the mode of the showing and
// the fill that runs on every show.
class TkvItemDialog : public QDialog {
  Q_OBJECT
public:
  enum TMode : int32_t { create_mode = 0, edit_mode = 1, copy_mode = 2, view_mode = 3 };

  int32_t mode = create_mode;
  Tj_fr_bb_yes_no* j_fr_bb_yes_no1 = nullptr;
  Tfr_status_bar_* fr_status_bar_1 = nullptr;
  // Fills the dialog for the mode (each showing).
  virtual void FormShow() = 0;

protected:
  using QDialog::QDialog;
  // Sets the mode and the caption, then shows the dialog modally.
  void run_modal(int32_t new_mode, const QString& caption);
  void showEvent(QShowEvent* e) override;
  // The bottom strips: "Сохранить" and "Отмена", then the status strip.
  void add_save_strips(QVBoxLayout* layout, int help_form, int help_buttons);
};
