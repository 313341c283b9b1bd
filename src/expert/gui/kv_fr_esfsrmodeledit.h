#pragma once
// The editor of the four expert-system kinds: name and description, the questioning in
// edit mode (question view beside the answered questions), the answered questions as a
// page, the object parameters, the result page, the file's users, the report orders,
// the start and the export into another kind.

#include <QString>

#include "calc/gui/kv_fr_calculationedit.h"
#include "expert/kv_expertsystem.h"
#include "ui/kv_fr_tools.h"

class QLabel;
class QMenu;
class QTabWidget;
class T_kv_ExpertSystem;
class TFr_kv_DataBaseTableView;
class TFr_kv_Edit;
class TFr_kv_EsQuestionView;
class TFr_kv_FileShared;
class TFr_kv_MemoEdit;
class TFr_kv_ReportsTableView;
class TFr_kv_TitledControl;
class TkvGridView;
class TkvHTMLView;

// The result page with its export to Word and Excel: the page's rows wait in a grid that
// is never shown, the table the exporters write.
class TFr_kv_EsFsrResultView : public TFr_kv_ToolsControl {
  Q_OBJECT
public:
  explicit TFr_kv_EsFsrResultView(QWidget* parent = nullptr);
  TkvToolButton* BtnExportToWord = nullptr;
  TkvToolButton* BtnExportToExcel = nullptr;
  TkvHTMLView* HtmlView() const { return FHtmlView; }
  TkvGridView* ResultGrid() const { return FGrid; }
  void ShowHtml(const QString& text);
  // The page and its rows (as plain text); the export documents are titled `title`.
  void ShowResult(const QString& html, const TkvEsResultRows& rows, const QString& title);
  void Clear();
  void Update() override;

private:
  void Export(int kind);

  TkvHTMLView* FHtmlView = nullptr;
  TkvGridView* FGrid = nullptr;
  QString FExportTitle;
};

class TFr_kv_EsFsrModelEdit : public TFr_kv_CalculationEdit {
  Q_OBJECT
public:
  explicit TFr_kv_EsFsrModelEdit(QWidget* parent = nullptr);
  ~TFr_kv_EsFsrModelEdit() override;

  QWidget* TopPanel = nullptr;
  QWidget* ButtonsPanel = nullptr;
  QPushButton* BtnStartCalculation = nullptr;
  QPushButton* BtnExport = nullptr;
  QWidget* CalcStatusPanel = nullptr;
  QLabel* StatusText = nullptr;
  QWidget* WarningPanel = nullptr;
  QLabel* WarningImage = nullptr;
  QLabel* WarningText = nullptr;
  QTabWidget* Tabs = nullptr;
  QWidget* TabMain = nullptr;
  QWidget* TabQuestions = nullptr;
  QWidget* TabQuestionEdit = nullptr;
  QWidget* TabObjectParams = nullptr;
  QWidget* TabResults = nullptr;
  QWidget* TabShared = nullptr;
  QWidget* TabReports = nullptr;
  TFr_kv_Edit* CalcName = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  TFr_kv_TitledControl* QuestionResultsPanel = nullptr;
  TkvHTMLView* QuestionsHtml = nullptr;
  TFr_kv_EsQuestionView* QuestionView = nullptr;
  TFr_kv_DataBaseTableView* QuestionResults = nullptr;
  TFr_kv_DataBaseTableView* ObjectParams = nullptr;
  TFr_kv_EsFsrResultView* ResultView = nullptr;
  TFr_kv_FileShared* FileShared = nullptr;
  TFr_kv_ReportsTableView* Reports = nullptr;
  QMenu* ExportMenu = nullptr;
  QAction* MenuExportIntoSystem1 = nullptr;
  QAction* MenuExportIntoSystem2 = nullptr;

  T_kv_ExpertSystem* EsCalculation() const;
  // Shown when not empty; green without the image for a success.
  void ShowWarning(const QString& text, bool success);

  // Handlers (the buttons, the menu, the question view's actions).
  void BtnExportClick();
  void MenuExportIntoSystem1Click();
  void MenuExportIntoSystem2Click();
  void GotoSelectedQuestionResult();
  void TabsChange();
  void AnswerQuestion();
  void PreviousQuestion();
  void NextQuestion();
  void CurrentQuestion();
  void ShowCurrentQuestion();
  // The question view's four actions after the current question and the answered list.
  void UpdateNavigation();

  void SharedFilesChanged() override;

  // The export targets by own system name; raises "Неизвестный тип  экспертной системы "
  // + the name for any other.
  static void ExportTargets(const QString& systemName, QString& target1, QString& target2);

protected:
  void CalculationChanged() override;
  void ReadOnlyChanged() override;
  void SaveToCalculation() override;
  void LoadFromCalculation() override;
  void UpdateControls() override;
  // Only the calculation's own fields: a half-typed answer is no reason to refuse a save.
  void CheckData(TkvErrorList* errors) override;

private:
  void ExportInto(int index);
  void FillAnsweredQuestionsHtml();
};

// The kinds' editor for the kind registry.
IkvCalculationControl* MakeEsFsrModelEdit(TkvCalculation* calculation);
