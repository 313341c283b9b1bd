/*
 * Builds a titled drop-down list whose two catalogue buttons start hidden, and refits the row on
 * every resize. FrameResize alone places the buttons and sets the list's width, working from the
 * buttons' own hidden flags. Key presses in the list pass through eventFilter first, which turns
 * one of them into a click on sb_update.
 */
#include "models/legacy/gui/u_fr_gb_cb.h"

#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_layout.h"
#include "ui/kv_uiscale.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

Tj_fr_gb_cb_::Tj_fr_gb_cb_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("j_fr_gb_cb"));
  resize(KvScaled(451, this), KvScaled(45, this));
  setFixedHeight(KvScaled(45, this));
  gb_caption = new QGroupBox(this);
  gb_caption->setObjectName(QStringLiteral("gb_caption"));
  gb_caption->setGeometry(KvScaled(5, this), 0, KvScaled(441, this), KvScaled(41, this));
  cb = new QComboBox(gb_caption);
  cb->setObjectName(QStringLiteral("cb"));
  cb->setGeometry(KvScaled(7, this), KvScaled(13, this), KvScaled(427, this), KvScaled(21, this));
  set_legacy_edit_font(cb);
  cb->installEventFilter(this);
  sb_update = new QToolButton(gb_caption);
  sb_update->setObjectName(QStringLiteral("sb_update"));
  sb_update->setToolTip(QStringLiteral("Вызвать справочник (Ctrl+E)"));
  sb_update->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  sb_select = new QToolButton(gb_caption);
  sb_select->setObjectName(QStringLiteral("sb_select"));
  sb_select->setToolTip(QStringLiteral("Обновить (Ctrl+R)"));
  sb_select->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  // Both wait hidden at left 0. FrameResize gives a button its real place, so it has to run again
  // after either one is shown or hidden.
  for (QToolButton* b : {sb_update, sb_select}) {
    b->setGeometry(0, KvScaled(13, this), KvScaled(22, this), KvScaled(21, this));
    b->hide();
  }
  fit_under_caption(this, gb_caption, {cb, sb_update, sb_select});
}

void Tj_fr_gb_cb_::FrameResize() {
  // isHidden() reads the button's own flag, so the row comes out right even before the window is
  // shown, when isVisible() is still false.
  const Tj_combo_row r =
      combo_row_in_frame(width(), cb->x(), !sb_select->isHidden(), !sb_update->isHidden(), KvUiScale(this));
  gb_caption->resize(r.group_box_width, gb_caption->height());
  // A negative left means the row has no place for that button, which then stays where it was.
  if (r.select_left >= 0) sb_select->move(r.select_left, sb_select->y());
  if (r.update_left >= 0) sb_update->move(r.update_left, sb_update->y());
  cb->resize(r.list_width, cb->height());
}

void Tj_fr_gb_cb_::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  FrameResize();
}

// Ctrl+E arrives as code 5, E being the fifth letter. It is consumed even when the button is
// hidden or disabled, so the list does not get it.
bool Tj_fr_gb_cb_::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cb && event->type() == QEvent::KeyPress &&
      legacy_key_code(static_cast<QKeyEvent*>(event)) == 5) {
    if (!sb_update->isHidden() && sb_update->isEnabled()) sb_update->click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
