#pragma once
// The field check and key filter behind every older edit frame, and the frames'
// shared placement rules applied to widgets.

#include <QChar>
#include <QString>

#include <functional>
#include <initializer_list>

class QAbstractButton;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QWidget;

// True when the edit's text is INVALID for the check kind; `message` then holds the
// refusal. With a form the refusal is shown in an error box and the edit becomes the
// form's focused control.
bool check_field(const QString& caption, QLineEdit* edit, int kind, QWidget* form, QString& message);
// Filters one typed character for the kind: `key` is replaced, or set to 0 when dropped.
void edit_key_press(QLineEdit* edit, QChar& key, int kind);
// Routes every typed character of the edit through edit_key_press with the kind that
// `kind` gives at that moment.
void filter_edit_keys(QLineEdit* edit, std::function<int()> kind);
// The character code of a key press (Ctrl+N 14, Enter 13, '1' …).
int legacy_key_code(const QKeyEvent* e);
// The error box of the older units: error icon and OK, the same box the main window
// gives the data library's errors.
void legacy_error_box(const QString& text);

// Red edit with the reason as its hint, or the window colour and the frame's own hint.
void mark_edit(QLineEdit* edit, bool wrong, const QString& hint);
// Checks the edit quietly (no box) and marks it: the refusal as the hint when wrong,
// else `hint`. True when wrong, as check_field.
bool check_and_mark_edit(const QString& caption, QLineEdit* edit, int kind, const QString& hint);

// The placement operations; each takes the container and then the control.
void size_group_box(QWidget* frame, QWidget* group_box);
void size_edit_in_group_box(QWidget* group_box, QWidget* edit);
void size_combo_in_group_box(QWidget* group_box, QWidget* combo);
void size_group_box_in_panel(QWidget* panel, QWidget* group_box);
// A panel "with an inner bevel" is a QFrame with a visible frame shape.
void size_group_box_in_bevel_panel(QFrame* panel, QWidget* group_box);
void size_frame_in_group_box(QWidget* group_box, QWidget* frame);
void size_panel_in_group_box(QWidget* group_box, QWidget* panel);
void size_rich_edit_in_group_box(QWidget* group_box, QWidget* rich_edit);
void size_group_box_in_frame(QWidget* frame, QWidget* group_box);
void split_two_buttons(QWidget* panel, QWidget* first, QWidget* second);
// A titled frame's controls (in `group_box`, the first at the stored top) move down as
// one when the group box's caption at the desktop's font reaches below that top; the
// group box and the frame (fixed height) grow to hold them.
void fit_under_caption(QWidget* frame, QGroupBox* group_box, std::initializer_list<QWidget*> controls);
