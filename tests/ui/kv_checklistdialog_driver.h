#pragma once
// Drives the check list dialog (the multi-delete's) as a user would, once its modal loop
// runs: the test gets the dialog form and its titled list, and the dialog is closed with
// "Отмена" afterwards unless the test closed it.

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "ui/kv_f_standarddialog.h"
#include "ui/kv_fr_titledwrappers.h"

namespace kvtest {

inline void WhenCheckListDialogShown(std::function<void(TkvStandartDialog*, TFr_kv_TitledCheckListBox*)> act) {
  QTimer::singleShot(0, [act] {
    auto* form = qobject_cast<TkvStandartDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr) << "no dialog shown";
    auto* frame = form->findChild<TFr_kv_TitledCheckListBox*>();
    ASSERT_NE(frame, nullptr);
    act(form, frame);
    if (form->isVisible()) form->ButtonsBtnNoClick();
  });
}

}  // namespace kvtest
