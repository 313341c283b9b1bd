#pragma once
// The expert-system question view: the question's HTML above an answer editor chosen by
// the question's answer type, and the four navigation actions. The owner (the model
// editor, the knowledge-base test runner) sets the question, enables and handles the
// actions and reads the answer back. The answer editors belong to the expert system,
// which installs their factory at start-up; without it every type is unknown.

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class TFr_kv_TitledControl;
class TkvAction;
class TkvErrorList;
class TkvHTMLView;
class QSplitter;

// The expert system's calculation-data record, passed through untouched.
struct TkvCalculationDataRecord;

// One answer editor: the answer text of its type, the options it offers, the calculation
// data its own controls keep.
class TkvAnswerEditor : public QScrollArea {
  Q_OBJECT
public:
  explicit TkvAnswerEditor(QWidget* parent = nullptr) : QScrollArea(parent) {}

  virtual QString GetAnswer() const = 0;
  virtual void SetAnswer(const QString& answer) = 0;
  // Resets the editor first when the options differ from the ones shown.
  virtual void SetOptions(const QString& options) = 0;
  virtual void SetContext(TkvCalculationDataRecord* context) = 0;
  // After the answer was sent: the editor's controls store their own data.
  virtual void StoreContext(TkvCalculationDataRecord* context) = 0;
  // A new list with the problems of the answer, or none when it is valid.
  virtual std::unique_ptr<TkvErrorList> ValidateAnswer() = 0;
  // Focuses the editor now when it can take the focus, else as soon as it shows.
  virtual void FocusWhenShown() = 0;

  // The user confirmed the answer (Enter).
  std::function<void()> OnSubmit;
};

// Makes the editor for an answer-type text (keyword, optionally ":" and a restriction);
// none for a type it does not know.
using TkvAnswerEditorFactory = std::function<TkvAnswerEditor*(const QString& answerType, QWidget* owner)>;
void SetKvAnswerEditorFactory(TkvAnswerEditorFactory factory);
const TkvAnswerEditorFactory& KvAnswerEditorFactory();

class TFr_kv_EsQuestionView : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_EsQuestionView(QWidget* parent = nullptr);
  ~TFr_kv_EsQuestionView() override;

  TFr_kv_TitledControl* Question = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_TitledControl* AnswerControl = nullptr;
  QWidget* NavigationPanel = nullptr;
  TkvAction* ActSave = nullptr;
  TkvAction* ActPrevios = nullptr;
  TkvAction* ActNext = nullptr;
  TkvAction* ActCurrent = nullptr;

  TkvHTMLView* HtmlView() const { return FHtmlView; }
  const QString& AnswerType() const { return FAnswerType; }
  TkvAnswerEditor* AnswerView() const { return FAnswerView; }

  // With an empty HTML text or answer type: no text and no editor. Raises "Не удалось
  // распознать тип ответа '%s'" for a type no editor takes (the view stays without one).
  void ShowQuestion(TkvCalculationDataRecord* context, const QString& html, const QString& options,
                    const QString& value, const QString& answerType);
  void ShowEmpty();
  void Clear() { ShowEmpty(); }
  QString GetAnswer() const;
  // Hands the context to the editor's after-answer step.
  void PassContext(TkvCalculationDataRecord* context);
  void StoreAnswerData(TkvCalculationDataRecord* context) { PassContext(context); }
  // Each flag enables its action, all only while NavigationPanel is shown.
  void SetNavigation(bool canSave, bool canBack, bool canCurrent, bool canForward);
  // True without an editor or when its answer is valid; the problems are shown under
  // "Ошибка ответа на вопрос" when asked.
  bool CheckAnswer(bool showErrors);
  bool ValidateAnswer(bool showErrors) { return CheckAnswer(showErrors); }

private:
  void SetAnswerType(const QString& text);
  // The editor's submit: ActSave runs after the current event, when it is enabled then.
  void PostSave();

  TkvHTMLView* FHtmlView = nullptr;
  QString FAnswerType;
  TkvAnswerEditor* FAnswerView = nullptr;
};
