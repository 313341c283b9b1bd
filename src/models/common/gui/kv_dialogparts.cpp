/*
 * Supplies parts shared by edit dialogs: captions, radio pairs, widget rows, a focus-out hook and
 * the TkvItemDialog base. The builders create widgets under the caller's parent, which owns them
 * through Qt, and give them object names. In TkvItemDialog, run_modal stores the mode and title
 * and then calls exec, whose show event leads to FormShow.
 */
#include "models/common/gui/kv_dialogparts.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "models/common/gui/kv_editfields.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "ui/kv_uiscale.h"

namespace {

class TFocusOutFilter : public QObject {
public:
  TFocusOutFilter(QObject* parent, std::function<void()> handler) : QObject(parent), FHandler(std::move(handler)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // leaving the window or opening a list's popup is no exit from the edit; nor is the
    // focus a closed dialog's edit loses when the dialog goes (its form is half destroyed)
    if (e->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      const auto* widget = qobject_cast<QWidget*>(watched);
      // A watched object that is not a widget has no window to check and counts as shown.
      const bool shown = !widget || widget->window()->isVisible();
      if (shown && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) FHandler();
    }
    // The event is passed on, so the widget still handles its own loss of focus.
    return QObject::eventFilter(watched, e);
  }

private:
  std::function<void()> FHandler;
};

}  // namespace

QLabel* kv_section_caption(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: green"));
  label->setFixedHeight(KvScaled(20, parent));
  return label;
}

QGroupBox* kv_radio_pair(QWidget* parent, const char* name, const QString& caption, QRadioButton*& first,
                         const char* first_name, const QString& first_text, QRadioButton*& second,
                         const char* second_name, const QString& second_text) {
  auto* box = new QGroupBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(KvScaled(8, parent), KvScaled(2, parent), KvScaled(8, parent), KvScaled(4, parent));
  // With the box as parent the two buttons exclude each other but leave radio buttons in other
  // boxes alone.
  first = new QRadioButton(first_text, box);
  first->setObjectName(QLatin1String(first_name));
  second = new QRadioButton(second_text, box);
  second->setObjectName(QLatin1String(second_name));
  first->setChecked(true);
  layout->addWidget(first);
  layout->addWidget(second);
  layout->addStretch(1);
  return box;
}

QWidget* kv_dialog_row(QWidget* parent, const char* name, std::initializer_list<QWidget*> widgets) {
  auto* row = new QWidget(parent);
  row->setObjectName(QLatin1String(name));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QWidget* w : widgets) {
    // The row takes over widgets made under another parent and deletes them with itself; none may
    // be null.
    w->setParent(row);
    layout->addWidget(w);
  }
  layout->addStretch(1);
  return row;
}

void kv_on_focus_out(QWidget* widget, std::function<void()> handler) {
  // The filter is a child of the widget and goes with it. Each call adds another filter, so
  // handlers pile up rather than replace one another.
  widget->installEventFilter(new TFocusOutFilter(widget, std::move(handler)));
}

void TkvItemDialog::run_modal(int32_t new_mode, const QString& caption) {
  // Set before exec, because FormShow runs inside it and may read the mode.
  mode = new_mode;
  setWindowTitle(caption);
  exec();
}

void TkvItemDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous show events come from the window system, such as a restore after minimising;
  // running FormShow then would repeat the set-up in the middle of an edit.
  if (!e->spontaneous()) FormShow();
}

void TkvItemDialog::add_save_strips(QVBoxLayout* layout, int help_form, int help_buttons) {
  const Tj_dialog_strips strips = add_dialog_strips(this, layout, QStringLiteral("j_fr_bb_yes_no1"));
  // Both members are assigned here, so code that uses the buttons or the status bar has to run
  // after this call.
  j_fr_bb_yes_no1 = strips.yes_no;
  fr_status_bar_1 = strips.status;
  j_fr_bb_yes_no1->bb_yes->setText(QStringLiteral("Сохранить"));
  j_fr_bb_yes_no1->bb_no->setText(QStringLiteral("Отмена"));
  kv_set_help_context(this, help_form);
  kv_set_help_context(j_fr_bb_yes_no1, help_buttons);
}
