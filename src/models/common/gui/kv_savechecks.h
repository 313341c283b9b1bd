#pragma once
// The input checks an editor runs before it saves: an ordered list of steps, each either
// showing a page (so that later refusals are seen where their field is) or checking one
// field. The first refusal ends the run and leaves its page shown.

#include <QString>

#include <functional>
#include <vector>

class QTabWidget;
class QWidget;
class Tfr_gb_edit_cb_;
class Tj_fr_gb_edit;

class TkvSaveChecks {
public:
  TkvSaveChecks() = default;

  // A step that shows page in pages.
  TkvSaveChecks& page(QTabWidget* pages, QWidget* page);
  // The titled edit's own check (its box on its owner form, its edit focused).
  TkvSaveChecks& check(Tj_fr_gb_edit* edit);
  TkvSaveChecks& check(Tfr_gb_edit_cb_* edit);
  // The same, only while when() answers true at run time.
  TkvSaveChecks& check_if(std::function<bool()> when, Tj_fr_gb_edit* edit);
  TkvSaveChecks& check_if(std::function<bool()> when, Tfr_gb_edit_cb_* edit);
  // When wrong() answers true: the error box with message, control focused (an edit's
  // whole text selected).
  TkvSaveChecks& refuse_if(std::function<bool()> wrong, const QString& message, QWidget* control);
  // The same with the message composed at run time.
  TkvSaveChecks& refuse_if(std::function<bool()> wrong, std::function<QString()> message, QWidget* control);
  // Any step: refused() answers true when it refused (it has shown its own message);
  // control is what it focused (may be null).
  TkvSaveChecks& step(std::function<bool()> refused, QWidget* control = nullptr);

  // Runs the steps in order; false at the first refusal.
  bool run();
  // After a refused run: the step's index and the control it focused (the line edit of a
  // titled edit); -1 and null after a run that passed.
  int refused_step() const { return FRefusedStep; }
  QWidget* refused_control() const { return FRefusedControl; }
  int count() const { return static_cast<int>(FSteps.size()); }

  // The error box with message, then control focused and, for an edit, its text selected.
  // A titled edit or an editable combo box is focused through its line edit.
  static void refuse(const QString& message, QWidget* control);
  // The line edit a refusal focuses for control (itself, or the one it holds); null when
  // it holds none.
  static QWidget* focus_target(QWidget* control);

private:
  struct TStep {
    std::function<bool()> refused;
    QWidget* control = nullptr;
  };
  std::vector<TStep> FSteps;
  int FRefusedStep = -1;
  QWidget* FRefusedControl = nullptr;
};
