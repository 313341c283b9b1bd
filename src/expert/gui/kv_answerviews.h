#pragma once
// The answer views of the expert system's questions: one small control per answer type
// in which the user gives the answer, placed by the question view under the question.
// Each reads and writes the answer text of its type (kv_esanswertext.h).

#include <QString>
#include <QStringList>

#include "calc/gui/kv_fr_esquestionview.h"

class TFr_kv_DateTimePicker;
class TFr_kv_Edit;
class TkvCheckListBox;
class TkvDynamicControl;

class TAnswerView : public TkvAnswerEditor {
  Q_OBJECT
public:
  explicit TAnswerView(QWidget* owner = nullptr);

  const QString& Options() const { return FOptions; }
  const QString& Restriction() const { return FRestriction; }
  bool FocusPending() const { return FFocusPending; }

  // When the text differs from the kept one: forget the shown options, keep, show.
  void SetOptions(const QString& options) override;
  void SetRestriction(const QString& restriction);
  // Focuses the editor when the view and all its parents show, else on the next show.
  void FocusAnswer();
  // Runs Validate into a new list; none when it stays empty.
  std::unique_ptr<TkvErrorList> ValidateAnswer() override;

  QString GetAnswer() const override { return QString(); }
  void SetAnswer(const QString&) override {}
  void SetContext(TkvCalculationDataRecord*) override {}
  virtual void WriteContext(TkvCalculationDataRecord*) {}
  void StoreContext(TkvCalculationDataRecord* context) override { WriteContext(context); }
  void FocusWhenShown() override { FocusAnswer(); }
  // "Введите ответ на вопрос." (level 4) for an empty answer.
  virtual void Validate(TkvErrorList* errors);
  virtual void DoAnswer();

  // The content widget the editors go into.
  QWidget* Content() const { return FContent; }

protected:
  virtual void ClearOptions() {}
  virtual void FocusEditor() {}
  virtual void FillOptions(const QString&) {}
  virtual void RestrictionChanged() {}
  // Enter in the watched editor confirms the answer; other keys go on.
  void WatchEnter(QWidget* editor);

  void showEvent(QShowEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* FContent = nullptr;
  QString FOptions;
  QString FRestriction;
  bool FFocusPending = false;
};

class TAnswerEdit : public TAnswerView {
  Q_OBJECT
public:
  explicit TAnswerEdit(QWidget* owner = nullptr);
  TFr_kv_Edit* Editor() const { return FEdit; }
  QString GetAnswer() const override;
  void SetAnswer(const QString& answer) override;
  // The empty check, then the edit's own (kind, limits).
  void Validate(TkvErrorList* errors) override;

protected:
  void FocusEditor() override;
  void FillOptions(const QString& options) override;

  TFr_kv_Edit* FEdit = nullptr;
};

class TAnswerEditInt : public TAnswerEdit {
  Q_OBJECT
public:
  explicit TAnswerEditInt(QWidget* owner = nullptr);

protected:
  void RestrictionChanged() override;
};

class TAnswerEditFloat : public TAnswerEdit {
  Q_OBJECT
public:
  explicit TAnswerEditFloat(QWidget* owner = nullptr);

protected:
  void RestrictionChanged() override;
};

// The option views: the options in a check list.
class TAnswerStringsView : public TAnswerView {
  Q_OBJECT
public:
  explicit TAnswerStringsView(QWidget* owner = nullptr);
  TkvCheckListBox* List() const { return FList; }
  const QStringList& OptionList() const { return FOptionList; }
  bool IsOptionChecked(int index) const;
  void SetOptionChecked(int index, bool state);
  // Unticks all, then ticks every option the answer names.
  void SetAnswer(const QString& answer) override;

protected:
  void ClearOptions() override;
  void FocusEditor() override;
  void FillOptions(const QString& options) override;

  TkvCheckListBox* FList = nullptr;
  QStringList FOptionList;
};

class TAnswerCheckGroup : public TAnswerStringsView {
  Q_OBJECT
public:
  explicit TAnswerCheckGroup(QWidget* owner = nullptr);
  // "{1,3}"; empty when nothing is ticked.
  QString GetAnswer() const override;
};

class TAnswerRadioGroup : public TAnswerStringsView {
  Q_OBJECT
public:
  explicit TAnswerRadioGroup(QWidget* owner = nullptr);
  // The first ticked option's number; empty when none.
  QString GetAnswer() const override;
};

class TAnswerDate : public TAnswerView {
  Q_OBJECT
public:
  explicit TAnswerDate(QWidget* owner = nullptr);
  TFr_kv_DateTimePicker* Picker() const { return FPicker; }
  // "'DD.MM.YYYY'".
  QString GetAnswer() const override;
  // Reads "DD.MM.YYYY" with or without the apostrophes it is written with; empty:
  // today; no date: the zero date.
  void SetAnswer(const QString& answer) override;

protected:
  void FocusEditor() override;

private:
  TFr_kv_DateTimePicker* FPicker = nullptr;
};

class TAnswerDynamicForm : public TAnswerView {
  Q_OBJECT
public:
  explicit TAnswerDynamicForm(QWidget* owner = nullptr);
  ~TAnswerDynamicForm() override;
  TkvDynamicControl* Control() const { return FControl; }
  // The text form of the value the controls hold.
  QString GetAnswer() const override;
  void SetAnswer(const QString& answer) override;
  void SetContext(TkvCalculationDataRecord* context) override;
  void WriteContext(TkvCalculationDataRecord* context) override;
  // The empty check, then every control's own.
  void Validate(TkvErrorList* errors) override;

protected:
  void FillOptions(const QString& options) override;

private:
  TkvDynamicControl* FControl = nullptr;
};

// The view for an answer-type text (keyword, ":" and a restriction); none for an
// unknown keyword.
TAnswerView* CreateAnswerView(const QString& answerType, QWidget* owner);
