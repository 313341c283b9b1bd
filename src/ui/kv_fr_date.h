#pragma once
// A date editor: a drop-down calendar picker showing "DD.MM.YYYY". The zero date
// (30.12.1899) stands for "no date". It starts on the current date and time.

#include "platform/sysutils.h"
#include "ui/kv_fr_customeditor.h"

class QDateEdit;

class TFr_kv_DateTimePicker : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  enum { PickerHeight = 21 };

  explicit TFr_kv_DateTimePicker(QWidget* parent = nullptr);

  QDateEdit* Edit() const { return FEdit; }

  // Whole days since 30.12.1899; setting keeps the time of day the picker holds. A date
  // outside the picker's calendar (before the zero date, after 9999) gives the zero date.
  TDateTime GetDate() const;
  void SetDate(TDateTime date);
  // The date with its time of day.
  TDateTime GetDateTime() const;
  // "DD.MM.YYYY"; empty for the zero date.
  QString GetDateText() const;
  // An empty text selects today; a text that is no date gives the zero date.
  void SetDateText(const QString& text);

  void ArrangeControls(TkvEditorArea& area) override;
  bool GetReadOnly() const override;
  void SetReadOnly(bool value) override;
  bool IsEmpty() const override;

private:
  QDateEdit* FEdit = nullptr;
  int FTimeMSecs = 0;  // time of day of the value
};
