#include "models/common/gui/kv_legacyeditorframe.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "shell/kv_fr_nve_calc_control.h"

TkvLegacyEditorFrame::TkvLegacyEditorFrame(QWidget* parent) : QFrame(parent) {}

TkvLegacyEditorFrame::~TkvLegacyEditorFrame() = default;

void TkvLegacyEditorFrame::apply_write_right() {
  if (write_right || !calc_control) return;
  calc_control->bb_start->hide();
  calc_control->bb_export->hide();
  if (calc_control->l_last_status->isHidden()) calc_control->hide();
}

bool TkvLegacyEditorFrame::set_page_checked(QTabWidget* pages, int32_t index) {
  if (!pages || index < 0 || index >= pages->count()) return false;
  pages->setCurrentIndex(index);
  return true;
}

void TkvLegacyEditorFrame::notify_changed() {
  if (on_changed) on_changed(this);
}

TFileChanges kv_legacy_changes(const QStringList& stamps) {
  const auto at = [&stamps](int i) { return i < stamps.size() ? stamps[i] : QString(); };
  // the time series go with the results
  return {at(0), at(1), at(1), at(2), at(4)};
}
