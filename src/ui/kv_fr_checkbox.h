#pragma once
// Titled yes/no frames: one check box, and a pair of check boxes with optional
// exclusive and at-least-one rules. Owners set and read them; they never read or write
// a bound property.
//
// A check box reacts to every change of its state, by the user or by program (its
// `toggled` signal), so a handler an owner connects to a box also runs for a state set
// by program - with IsUpdating true when it came through SetChecked. A handler should
// read the box's state rather than the signal's argument: a pair rule may set the box
// back while the first signal is still being delivered.

#include "ui/kv_fr_customeditor.h"

class QCheckBox;

// One check box. Other editor frames can be embedded in it (SetOwnerCheckBox of the
// editor): they become children of this frame, which then grows to the tallest of them;
// the owner places them beside the box.
class TFr_kv_CheckBox : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_CheckBox(QWidget* parent = nullptr);

  QCheckBox* CheckBox() const { return FCheckBox; }

  // A grey box counts as checked.
  bool GetChecked() const;
  // Nothing when unchanged; otherwise sets the box inside BeginUpdate/EndUpdate.
  void SetChecked(bool value);
  // The grey third state is only ever set by program (a check-all box over boxes that
  // differ); a user's click on a grey box checks it, and the next clears it.
  Qt::CheckState GetState() const;
  void SetState(Qt::CheckState value);

  void ArrangeControls(TkvEditorArea& area) override;
  // Read-only is the box being disabled.
  bool GetReadOnly() const override;
  void SetReadOnly(bool value) override;

private:
  QCheckBox* FCheckBox = nullptr;
};

// Two check boxes side by side. With Exclusive on, checking one clears the other; with
// OneRequired on as well, the last checked box cannot be cleared.
class TFr_kv_CheckBox2 : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_CheckBox2(QWidget* parent = nullptr);

  QCheckBox* CheckBox1() const { return FCheckBox1; }
  QCheckBox* CheckBox2() const { return FCheckBox2; }
  bool OneRequired() const { return FOneRequired; }
  bool Exclusive() const { return FExclusive; }
  bool PairGuard() const { return FPairGuard; }

  bool IsChecked1() const;
  bool IsChecked2() const;
  // Act only on a change, inside BeginUpdate/EndUpdate; the pair rules still apply.
  void SetChecked1(bool value);
  void SetChecked2(bool value);

  // Switching a rule on applies it at once: OneRequired checks CheckBox1 when neither
  // box is checked, Exclusive clears CheckBox2 when both are. Switching off changes no box.
  void SetOneRequired(bool value);
  void SetExclusive(bool value);

  void ArrangeControls(TkvEditorArea& area) override;
  void SetReadOnly(bool value) override;

protected:
  // Either box changed state: the pair rules (only with Exclusive on, not re-entered).
  virtual void CheckBoxClick(QCheckBox* sender);

private:
  QCheckBox* FCheckBox1 = nullptr;
  QCheckBox* FCheckBox2 = nullptr;
  bool FOneRequired = false;
  bool FExclusive = false;
  bool FPairGuard = false;
};
