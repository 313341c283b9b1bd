#pragma once
// A dialog with a titled check list and a search bar under it.

#include <QPointer>

#include "ui/kv_dialoghelpers.h"

class TFr_kv_TitledCheckListBox;
class TkvCheckListBox;

class TkvDialogCheckListBox : public TkvCustomDialog {
  Q_OBJECT
public:
  explicit TkvDialogCheckListBox(QObject* owner = nullptr);
  ~TkvDialogCheckListBox() override;

  TkvCheckListBox* CheckListBox = nullptr;
  // Lives in the dialog form, which goes with the component.
  QPointer<TFr_kv_TitledCheckListBox> Frame;

  void SetTitle(const QString& text);
};
