#pragma once
// The small borderless window that floats next to the cursor over a scene while a scene
// command waits for a point: it shows the command's numbers (a point's x and y, a length)
// and takes typed ones. It is driven by an input handler that is a child of its command,
// so the scene window's moves, enter and leave events and characters reach it.
//
// The window never takes the focus by being shown; only a printable character typed in
// the scene window moves the keyboard into the first field. Enter and Escape in a field
// go to the owner (OnSetValue, OnCancelEdit), which gives the focus back to the scene.

#include "graphics/engine/kv_inputhandler.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QObject;
class QWidget;
class TkvFloatEdit;

// Gives the keyboard back to `widget` (a scene window) at once: its window is activated
// first, since the focus sits in the floating window, another top-level window. Null does
// nothing.
void KvReturnFocusTo(QWidget* widget);

// --- TkvFloatControlHandler

// Owns the floating window, made on first show; shows it while the mouse is over the
// scene window and keeps it at the cursor plus (15, 15).
class TkvFloatControlHandler : public TkvInputHandler {
public:
  // An owning handler (the command) becomes the parent.
  explicit TkvFloatControlHandler(TkvHandlerOwner* owner = nullptr);
  // Destroys the window.
  ~TkvFloatControlHandler() override;

  // Null until the first show (or EnsureForm).
  QWidget* GetForm() const { return FForm.get(); }
  bool GetShown() const { return FShown; }

  // CreateForm, then BuildControls, once.
  void EnsureForm();
  // Places the window and shows it without activating it; nothing while shown.
  void ShowForm();
  void HideForm();

  // How far right of and below the cursor the window stands, in pixels.
  static constexpr int CursorOffset = 15;

protected:
  // --- Virtual interface, in slot order
  // A frameless topmost tool window in silver (0xC0C0C0) with a padding of 2 on every side
  // and a row layout that sizes the window to its content.
  virtual QWidget* CreateForm();
  virtual void BuildControls() {}
  // At the cursor plus CursorOffset, on top, its size and the focus left alone.
  virtual void PlaceForm();

  // The mouse on the screen.
  virtual QPoint GetScreenCursorPos() const;

  void DoMouseMove() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

  // Activates the window to type into it; false without a window.
  bool ActivateForm();
  // Asked for by ActivateForm and not yet given by the platform: what is typed meanwhile
  // still comes through the scene window.
  bool GetActivationPending() const;

  // A key event of one of the window's fields is being handled: the window outlives it.
  void EnterFieldEvent() { ++FFieldEvents; }
  void LeaveFieldEvent() { --FFieldEvents; }

private:
  class TActivationGuard;

  std::unique_ptr<QWidget> FForm;
  TActivationGuard* FGuard = nullptr;  // owned by the window
  bool FShown = false;
  int FFieldEvents = 0;
};

// --- TkvFloatEdit

// One caption and one number field.
class TkvFloatEdit : public TkvFloatControlHandler {
public:
  using TNotifyEvent = std::function<void(TkvFloatEdit* sender)>;

  explicit TkvFloatEdit(TkvHandlerOwner* owner = nullptr);
  ~TkvFloatEdit() override;

  // Enter in a field.
  TNotifyEvent OnSetValue;
  // Escape in a field; the values are not read.
  TNotifyEvent OnCancelEdit;

  // Decimal places shown (a negative count counts as its absolute value); 0 does not round.
  int GetRoundDigits() const { return FRoundDigits; }
  void SetRoundDigits(int digits) { FRoundDigits = digits; }

  const QString& GetCaption() const { return FCaption; }
  void SetCaption(const QString& caption);

  // The first field's number in the engine's format; 0 without a field. A text that is
  // not a number raises the conversion error.
  double GetValue() const;
  void SetValue(double value);

  // The value rounded to RoundDigits places (halves to even), then in general format with
  // at most 15 significant digits.
  virtual void FormatValue(QString& text, double value) const;

  // Null until the window is built.
  QLabel* GetLabel() const { return FLabel; }
  QLineEdit* GetEdit() const { return FEdit; }

protected:
  // --- Virtual interface, in slot order
  // The fields' key down: Enter (13) sets the value, Escape (27) cancels; both are
  // consumed (key := 0), other keys are left to the field.
  virtual void EditKeyDown(QObject* sender, quint16& key, TShiftState shift);
  virtual void DoSetValue();
  virtual void DoCancelEdit();

  void BuildControls() override;
  // A printable character (32 and above) moves the focus into the shown first field, which
  // then holds just that character with the caret after it (further characters typed
  // before the window is active are appended). The character is not consumed.
  void DoKeyPress() override;

  // A field on the window, its key downs going to EditKeyDown; `width` in reference pixels.
  QLineEdit* AddField(int width);
  // A caption on the window with margins in reference pixels.
  QLabel* AddLabel(const QString& caption, int leftMargin, int rightMargin);
  // The text of a field as a number; 0 without the field.
  static double ValueOf(const QLineEdit* field);
  // The value as FormatValue writes it, into the field when there is one.
  void ShowValue(QLineEdit* field, double value) const;
  // A changed caption is stored and shown on the label when there is one.
  static void ShowCaption(QString& stored, QLabel* label, const QString& caption);

private:
  class TKeyFilter;
  friend class TKeyFilter;

  QString FCaption;
  QLabel* FLabel = nullptr;
  QLineEdit* FEdit = nullptr;
  int FRoundDigits = 0;
  TKeyFilter* FKeyFilter = nullptr;  // owned by the window
};

// --- TkvFloatEdit2

// A second caption and field right of the first, which may be hidden (a length alone).
class TkvFloatEdit2 : public TkvFloatEdit {
public:
  explicit TkvFloatEdit2(TkvHandlerOwner* owner = nullptr);

  const QString& GetCaption2() const { return FCaption2; }
  void SetCaption2(const QString& caption);

  double GetValue2() const;
  void SetValue2(double value);

  // Kept until the window is built when it does not exist yet.
  bool GetSecondVisible() const { return FSecondVisible; }
  void SetSecondVisible(bool visible);

  QLabel* GetLabel2() const { return FLabel2; }
  QLineEdit* GetEdit2() const { return FEdit2; }

protected:
  void BuildControls() override;

private:
  QString FCaption2;
  QLabel* FLabel2 = nullptr;
  QLineEdit* FEdit2 = nullptr;
  bool FSecondVisible = true;
};
