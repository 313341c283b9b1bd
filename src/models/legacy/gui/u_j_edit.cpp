/*
 * Applies text, key and placement rules that work on plain values to live Qt widgets. A typed
 * character passes from the event filter through the key rule and is then dropped, left to the
 * edit or inserted in changed form. Field checks read the edit's text and report by an error box
 * or by colouring the edit. The sizing functions read the container's current size and scale, so
 * an outer container must be sized before what it holds.
 */
#include "models/legacy/gui/u_j_edit.h"

#include "models/legacy/u_j_check.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_keys.h"
#include "models/legacy/u_j_layout.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QApplication>
#include <QPalette>

namespace u_j_edit_impl {

// Sits on an edit and replaces its typed characters by the filtered ones.
class KeyFilter : public QObject {
public:
  // The edit is the filter's QObject parent, so it owns the filter and FEdit stays valid for as
  // long as the filter can receive events.
  KeyFilter(QLineEdit* edit, std::function<int()> kind) : QObject(edit), FEdit(edit), FKind(std::move(kind)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != FEdit || event->type() != QEvent::KeyPress) return false;
    auto* e = static_cast<QKeyEvent*>(event);
    const int code = legacy_key_code(e);
    // keys without a character (arrows, Delete) and Ctrl shortcuts pass untouched
    if (code == 0 || e->text().isEmpty() || (e->modifiers() & Qt::ControlModifier)) return false;
    QChar key(code);
    // The kind is asked for at each key press, so it may change while the edit is in use; an empty
    // function counts as kind -1.
    edit_key_press(FEdit, key, FKind ? FKind() : -1);
    // A key set to 0 is swallowed here. A control code or an unchanged character goes on to the
    // edit's own handling. A changed one has to be inserted by hand, because the event still
    // carries the typed character: if ',' became '.', passing the event on would enter ','.
    if (key.unicode() == 0) return true;
    if (key.unicode() < 32 || key == QChar(code)) return false;
    // QLineEdit::insert works from code even on a read-only edit, so the state is tested first.
    if (!FEdit->isReadOnly()) FEdit->insert(QString(key));
    return true;
  }

private:
  QLineEdit* FEdit;
  std::function<int()> FKind;
};

}  // namespace u_j_edit_impl

// A null form makes this a quiet check that fills the message and leaves the focus alone. For
// valid text the message is not touched.
bool check_field(const QString& caption, QLineEdit* edit, int kind, QWidget* form, QString& message) {
  const bool wrong = check_field_text(caption, edit->text(), kind, &message);
  if (wrong && form) {
    legacy_error_box(message);
    edit->setFocus(Qt::OtherFocusReason);
  }
  return wrong;
}

void edit_key_press(QLineEdit* edit, QChar& key, int kind) {
  key = edit_key_filter(edit->text(), key, kind, decimal_separator());
}

void filter_edit_keys(QLineEdit* edit, std::function<int()> kind) {
  edit->installEventFilter(new u_j_edit_impl::KeyFilter(edit, std::move(kind)));
}

int legacy_key_code(const QKeyEvent* e) {
  return legacy_key_code(e->key(), e->modifiers().testFlag(Qt::ControlModifier), e->text());
}

void legacy_error_box(const QString& text) { ShowErrorMessage(text); }

void mark_edit(QLineEdit* edit, bool wrong, const QString& hint) {
  QPalette p = edit->palette();
  // The normal colour comes from the application's palette, since the edit's own palette may still
  // hold the red of an earlier mark.
  p.setColor(QPalette::Base, wrong ? QColor(255, 0, 0) : QApplication::palette(edit).color(QPalette::Base));
  edit->setPalette(p);
  edit->setToolTip(hint);
}

bool check_and_mark_edit(const QString& caption, QLineEdit* edit, int kind, const QString& hint) {
  QString message;
  const bool wrong = check_field(caption, edit, kind, nullptr, message);
  mark_edit(edit, wrong, wrong ? message : hint);
  return wrong;
}

// Sets the width alone and keeps the height; size_edit_in_group_box does the same for an edit,
// whereas the variants that call setGeometry also place the control.
void size_group_box(QWidget* frame, QWidget* group_box) {
  group_box->resize(group_box_width_in_frame(frame->width(), KvUiScale(frame)), group_box->height());
}

void size_edit_in_group_box(QWidget* group_box, QWidget* edit) {
  edit->resize(edit_width_in_group_box(group_box->width(), KvUiScale(group_box)), edit->height());
}

void size_combo_in_group_box(QWidget* group_box, QWidget* combo) { size_edit_in_group_box(group_box, combo); }

void size_group_box_in_panel(QWidget* panel, QWidget* group_box) {
  group_box->setGeometry(group_box_in_panel(panel->size(), group_box->geometry(), KvUiScale(panel)));
}

void size_group_box_in_bevel_panel(QFrame* panel, QWidget* group_box) {
  group_box->setGeometry(group_box_in_bevel_panel(panel->size(), panel->frameShape() != QFrame::NoFrame,
                                                  KvUiScale(panel)));
}

void size_frame_in_group_box(QWidget* group_box, QWidget* frame) {
  frame->setGeometry(frame_in_group_box(group_box->size(), KvUiScale(group_box)));
}

void size_panel_in_group_box(QWidget* group_box, QWidget* panel) {
  panel->setGeometry(panel_in_group_box(group_box->size(), KvUiScale(group_box)));
}

void size_rich_edit_in_group_box(QWidget* group_box, QWidget* rich_edit) { size_panel_in_group_box(group_box, rich_edit); }

void size_group_box_in_frame(QWidget* frame, QWidget* group_box) {
  group_box->setGeometry(group_box_in_frame(frame->size(), KvUiScale(frame)));
}

void fit_under_caption(QWidget* frame, QGroupBox* group_box, std::initializer_list<QWidget*> controls) {
  if (controls.size() == 0) return;
  QStyleOptionGroupBox option;
  option.initFrom(group_box);
  option.text = QStringLiteral("Ay");  // titles come later; only the font's height counts
  option.textAlignment = group_box->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const QRect label = group_box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group_box);
  // Measured from the first control in the list: a caption bottom of 21 and a top of 15 give 21 +
  // 1 - 15 = 7, and the whole list moves down by 7. A second call finds the first control already
  // clear of the caption and moves nothing.
  const int down = std::max(0, label.bottom() + 1 - (*controls.begin())->y());
  int bottom = 0;
  for (QWidget* c : controls) {
    c->move(c->x(), c->y() + down);
    bottom = std::max(bottom, c->geometry().bottom() + 1);
  }
  const double s = KvUiScale(frame);
  // The group box grows to hold the lowest control plus a margin, and it never shrinks.
  const int height = std::max(group_box->height(), bottom + j_px(3, s));
  group_box->resize(group_box->width(), height);
  const int frameHeight = std::max(frame->height(), group_box->y() + height + j_px(4, s));
  // A fixed height, unlike a plain resize, also keeps a surrounding layout from squeezing the
  // frame back.
  if (frameHeight != frame->height()) frame->setFixedHeight(frameHeight);
}

// Both buttons get the same width. The first keeps its position, the second moves to the computed
// left edge, and neither changes its top or height.
void split_two_buttons(QWidget* panel, QWidget* first, QWidget* second) {
  const Tj_two_buttons b = two_buttons_in_panel(panel->width(), KvUiScale(panel));
  first->resize(b.width, first->height());
  second->setGeometry(b.second_left, second->y(), b.width, second->height());
}
