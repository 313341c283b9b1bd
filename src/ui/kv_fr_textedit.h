#pragma once
// The titled one-line edit: a text, an integer or a floating-point value with optional
// limits. An out-of-range value shows the error hint as it is typed and fails
// validation; the number kinds filter the keys as they are typed ("," and blank become
// "."). Values set by program (SetText and the value setters) run inside the update
// counter: no hint, no write-back. The bound property gets the text only on commit
// (Enter or leaving the edit while DynamicEdit is on).

#include "core/kv_nullable.h"
#include "ui/kv_fr_customeditor.h"

#include <QString>

class QLineEdit;

class TFr_kv_Edit : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_Edit(QWidget* parent = nullptr);
  ~TFr_kv_Edit() override;

  QLineEdit* Edit() const { return FEdit; }

  // The frame's own limits, in the unit the edit shows; may be set directly.
  TDoubleLimits& DoubleLimits() { return FDoubleLimits; }
  const TDoubleLimits& DoubleLimits() const { return FDoubleLimits; }
  TIntLimits& IntLimits() { return FIntLimits; }
  const TIntLimits& IntLimits() const { return FIntLimits; }
  // The limits' own message, else the range text made from the bounds.
  QString DoubleLimitsText() const;
  QString IntLimitsText() const;

  QString GetText() const;
  // No change handling, hint or write-back follows.
  void SetText(const QString& text);
  void SetTextIfEmpty(const QString& text);
  // Only digits may be typed; validation rejects any other character.
  bool GetNumbersOnly() const { return FNumbersOnly; }
  void SetNumbersOnly(bool value) { FNumbersOnly = value; }

  // Kind, a copy of the limits (cleared when the value has none) and the required flag
  // (the value's range-check flag) come from the value; then its text is shown.
  virtual void SetDoubleValue(const kvDouble& value);
  void SetIntValue(const kvInt& value);
  // Shows the value's text (empty for null).
  virtual void SetValueText(const kvDouble& value);
  // Empty text gives null; a text that is no number raises EConvertError.
  virtual kvDouble GetValue() const;
  // Null for an empty text or one that is no number; a value outside the limits is
  // returned, after the hint was shown (when the frame is visible and editable).
  kvDouble GetDouble();
  kvDouble GetDoubleIfShown() const;
  // Empty or "NULL" gives null; raises for a text that is no integer.
  kvInt GetInt() const;
  kvInt GetIntSafe() const;

  // TFr_kv_CustomEditor.
  void ArrangeControls(TkvEditorArea& area) override;
  void LoadFromProperty() override;
  void SaveToProperty() override;
  bool GetReadOnly() const override;
  bool IsEmpty() const override;
  void SetReadOnly(bool value) override;
  bool Validate(TkvErrorList* errorList, bool skipReadOnly) override;

protected:
  // The text changed (by the user or by program); the limits check is skipped while
  // updating. Descendants add their own reaction after it.
  virtual void EditChange();
  // Checks the typed value against the limits and shows the hint; true when it fits
  // (or is no number).
  bool CheckLimits(const QString& text, bool showHint);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // Runs f inside BeginUpdate/EndUpdate.
  template <class F>
  void Updating(F&& f) {
    BeginUpdate();
    try {
      f();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

private:
  bool EditKey(class QKeyEvent* event);
  void EditExit();

  QLineEdit* FEdit = nullptr;
  TDoubleLimits FDoubleLimits;
  TIntLimits FIntLimits;
  bool FNumbersOnly = false;
  bool FResending = false;  // a filtered key is being passed on to the edit
};
