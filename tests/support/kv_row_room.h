#pragma once
// Rows that place a box, a unit switch or buttons beside their value must leave the value
// room to be read: a few digits at least, whatever the captions beside it.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_uiscale.h"

namespace kvtest {

// The least width a value is given: a few digits.
inline int LeastValueWidth(const QWidget* w) { return KvScaled(60, w); }

// The shown rows under `root` whose value is narrower than that, "name: width" each.
inline QStringList CrushedRowValues(QWidget* root) {
  QStringList crushed;
  const int least = LeastValueWidth(root);
  const auto check = [&](const QWidget* row, const QWidget* value) {
    if (row->isVisible() && value->width() < least)
      crushed << QStringLiteral("%1: %2").arg(row->objectName()).arg(value->width());
  };
  for (auto* row : root->findChildren<TFr_kv_Edit*>())
    if (qobject_cast<TFr_kv_CheckBoxedEdit*>(row) || qobject_cast<TFr_kv_ComboBoxedEdit*>(row) ||
        qobject_cast<TFr_kv_TemperatureEdit*>(row))
      check(row, row->Edit());
  for (auto* row : root->findChildren<TFr_kv_DBComboBox*>()) check(row, row->ComboBox());
  return crushed;
}

// Runs `look` on the next modal window once it is shown and its scroll boxes have settled
// their bars (queued signals); `look` closes it.
inline void LookAtNextModal(const std::function<void(QWidget*)>& look, int tries = 300) {
  QTimer::singleShot(tries == 300 ? 0 : 10, [look, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      if (tries > 0) LookAtNextModal(look, tries - 1);
      return;
    }
    QTest::qWait(100);
    look(modal);
  });
}

}  // namespace kvtest
