/*
 * Shows one expert-system calculation, either for reading or for answering its questions;
 * calc->Editing() decides which. CalculationChanged binds the tables that do not depend on that
 * mode, LoadFromCalculation fills the pages and binds the others, and UpdateControls chooses which
 * pages and buttons are seen. The position in the questionnaire is held by the calculation, so
 * after each move the frame reads CurrentQuestion() again and redraws from it. An answer is
 * checked, sent and stored before the next question is requested, and only then are the dependent
 * tables closed or reread. The result view holds a result twice: as a page to read and as a hidden
 * grid that feeds the office export.
 */
#include "expert/gui/kv_fr_esfsrmodeledit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "calc/gui/kv_fr_esquestionview.h"
#include "calc/gui/kv_fr_reportitemedit.h"
#include "calc/gui/kv_fr_reportstableview.h"
#include "calc/kv_filesharedtable.h"
#include "core/kv_application.h"
#include "expert/gui/kv_fr_esreportitemedit.h"
#include "expert/kv_expertsystem.h"
#include "platform/sysutils.h"
#include "shell/plugin/kv_fr_fileshared.h"
#include "ui/kv_tabpage.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_exportintf.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_gridview.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_esfsrmodeledit_impl {

const QString kNotSaved = QStringLiteral(
    "Данный файл не был корректно сохранён. Для продолжения работы с данным файлом и устранения ошибок нажмите "
    "\"Редактировать\" и завершите его наполнение через кнопку «сохранить» для фиксации данных, или через кнопку "
    "«отмена» для возврата его в первоначальное состояние.");
const QString kUnanswered = QStringLiteral("Ошибка! Имеются вопросы без ответов.");
const QString kDone = QStringLiteral("Опрос закончен.");
const QString kChangeAnswer =
    QStringLiteral("Изменение ответа приведёт к потере ответов на ранее отвеченные вопросы. Изменить ответ?");
const QString kChangeAnswerCaption = QStringLiteral("Ответ на вопрос");
const QString kAnswerMissing = QStringLiteral("Укажите ответ");
const QString kUnknownSystem = QStringLiteral("Неизвестный тип  экспертной системы ");
const QString kExportInto = QStringLiteral("Экспорт в ");

// The busy cursor over a section, restored however it ends.
class TBusy {
public:
  TBusy() { KvApplication()->PushHourGlass(); }
  // Runs on an exception too, so the cursor stack stays balanced. Copying is forbidden because a
  // copy would pop a cursor that it never pushed.
  ~TBusy() { KvApplication()->PopCursor(); }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;
};

// The page is looked up by its widget, since callers know pages and not positions. A hidden tab
// stays in the QTabWidget, so it can still be found and shown again later.
void SetPageVisible(QTabWidget* tabs, QWidget* page, bool visible) { tabs->setTabVisible(tabs->indexOf(page), visible); }

}  // namespace kv_fr_esfsrmodeledit_impl

// ---------------------------------------------------------------- result view

TFr_kv_EsFsrResultView::TFr_kv_EsFsrResultView(QWidget* parent) : TFr_kv_ToolsControl(parent) {
  setObjectName(QStringLiteral("ResultView"));
  SetTitle(QStringLiteral("Требования пожарной безопасности"));
  BtnExportToWord = AddToolButton(QStringLiteral("BtnExportToWord"), ActExportToWord);
  BtnExportToExcel = AddToolButton(QStringLiteral("BtnExportToExcel"), ActExportToExcel);
  FHtmlView = new TkvHTMLView(Container);
  Container->layout()->addWidget(FHtmlView);
  // Stays hidden and outside the layout: it exists to give the exporter columns and rows, while
  // the user reads the HTML view.
  FGrid = new TkvGridView(this);
  FGrid->setObjectName(QStringLiteral("ResultGrid"));
  FGrid->RowNumbersColumn()->SetVisible(false);
  FGrid->hide();
  // the office documents are written by document output, which registers at start-up
  ActExportToWord->OnUpdate = [this](TkvAction* a) {
    a->setEnabled(FGrid->Items()->Count() > 0 && HasKvGridExporter(kvekWord));
  };
  ActExportToExcel->OnUpdate = [this](TkvAction* a) {
    a->setEnabled(FGrid->Items()->Count() > 0 && HasKvGridExporter(kvekExcel));
  };
  ActExportToWord->OnExecute = [this](TkvAction*) { Export(kvekWord); };
  ActExportToExcel->OnExecute = [this](TkvAction*) { Export(kvekExcel); };
  Update();
}

void TFr_kv_EsFsrResultView::Update() {
  // The constructor adds the tool buttons before it creates the grid, and both OnUpdate handlers
  // read the grid, so nothing is refreshed before it exists or once destruction has begun.
  if (FDestroying || !FGrid) return;
  ActExportToWord->Update();
  ActExportToExcel->Update();
  TFr_kv_ToolsControl::Update();
}

void TFr_kv_EsFsrResultView::ShowHtml(const QString& text) { FHtmlView->LoadHTML(text); }

void TFr_kv_EsFsrResultView::ShowResult(const QString& html, const TkvEsResultRows& rows, const QString& title) {
  ShowHtml(html);
  FExportTitle = title;
  // Old rows go before the columns are replaced, so no row is left holding cells for captions that
  // are gone.
  FGrid->Items()->Clear();
  TGridColumns* columns = FGrid->Columns();
  columns->BeginUpdate();
  columns->Clear();
  for (const QString& caption : rows.Captions) columns->AddCaption(caption);
  columns->EndUpdate();
  FGrid->Items()->BeginUpdate();
  // Cells are matched to captions by position, so each inner list must follow the order of
  // rows.Captions. A text such as "<b>Да</b> " ends up in its cell as "Да".
  for (const QStringList& row : rows.Rows) {
    TGridItem* item = FGrid->Items()->Add();
    // the page's markup has no place in a table cell
    for (const QString& text : row)
      item->SubItems()->Add(QTextDocumentFragment::fromHtml(text).toPlainText().trimmed());
  }
  FGrid->Items()->EndUpdate();
  // Comes last because the export actions are enabled by the number of rows just added.
  Update();
}

// Goes through ShowResult with empty data, which also empties the export grid and so disables both
// export actions.
void TFr_kv_EsFsrResultView::Clear() { ShowResult(QString(), {}, QString()); }

void TFr_kv_EsFsrResultView::Export(int kind) {
  // Repeats the row test of the actions' OnUpdate, so an export started some other way does not
  // produce a document without rows.
  if (FGrid->Items()->Count() == 0) return;
  std::unique_ptr<IkvGridExporter> exporter = CreateKvGridExporter(static_cast<TkvExportKind>(kind));
  // A calculation without a name is exported under the frame's own title.
  exporter->SetTitle(FExportTitle.isEmpty() ? GetTitle() : FExportTitle);
  exporter->ExportGrid(FGrid);
}

// ---------------------------------------------------------------- model editor

TFr_kv_EsFsrModelEdit::TFr_kv_EsFsrModelEdit(QWidget* parent) : TFr_kv_CalculationEdit(parent) {
  using namespace kv_fr_esfsrmodeledit_impl;
  setObjectName(QStringLiteral("Fr_kv_EsFsrModelEdit"));
  // The cast relies on the base class having installed a QVBoxLayout; the stretch argument used
  // below needs that type. The spacers are then removed from the end backwards, because takeAt
  // shifts the items that follow.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // the base's filler goes: the pages take the room
  for (int i = layout->count() - 1; i >= 0; --i)
    if (layout->itemAt(i)->spacerItem()) delete layout->takeAt(i);

  TopPanel = new QWidget(this);
  TopPanel->setObjectName(QStringLiteral("TopPanel"));
  TopPanel->setVisible(false);
  auto* top = new QHBoxLayout(TopPanel);
  top->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  ButtonsPanel = new QWidget(TopPanel);
  ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
  auto* buttons = new QHBoxLayout(ButtonsPanel);
  buttons->setContentsMargins(0, 0, 0, 0);
  BtnStartCalculation = new QPushButton(QStringLiteral("Рассчитать"), ButtonsPanel);
  BtnStartCalculation->setObjectName(QStringLiteral("BtnStartCalculation"));
  BtnExport = new QPushButton(QStringLiteral("Экспорт"), ButtonsPanel);
  BtnExport->setObjectName(QStringLiteral("BtnExport"));
  for (QPushButton* b : {BtnStartCalculation, BtnExport}) {
    // In a dialog an auto-default button is pressed by Enter, which would start a calculation
    // while the user is typing.
    b->setAutoDefault(false);
    b->setMinimumWidth(KvScaled(ButtonWidth, this));
    buttons->addWidget(b);
  }
  top->addWidget(ButtonsPanel);
  CalcStatusPanel = new QWidget(TopPanel);
  CalcStatusPanel->setObjectName(QStringLiteral("CalcStatusPanel"));
  auto* status = new QHBoxLayout(CalcStatusPanel);
  status->setContentsMargins(0, 0, 0, 0);
  status->addWidget(new QLabel(QStringLiteral("Статус расчёта:"), CalcStatusPanel));
  StatusText = new QLabel(QStringLiteral("Нет данных"), CalcStatusPanel);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  status->addWidget(StatusText, 1);
  top->addWidget(CalcStatusPanel, 1);
  top->addStretch(0);
  layout->addWidget(TopPanel);

  WarningPanel = new QWidget(this);
  WarningPanel->setObjectName(QStringLiteral("WarningPanel"));
  WarningPanel->setVisible(false);
  auto* warning = new QHBoxLayout(WarningPanel);
  warning->setContentsMargins(KvScaledMargins(4, 4, 4, 4, this));
  WarningImage = new QLabel(WarningPanel);
  WarningImage->setObjectName(QStringLiteral("WarningImage"));
  WarningImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(KvScaled(32, this)));
  WarningImage->setAlignment(Qt::AlignTop);
  WarningText = new QLabel(QStringLiteral("ВНИМАНИЕ! "), WarningPanel);
  WarningText->setObjectName(QStringLiteral("WarningText"));
  WarningText->setWordWrap(true);
  warning->addWidget(WarningImage);
  warning->addWidget(WarningText, 1);
  layout->addWidget(WarningPanel);

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  layout->addWidget(Tabs, 1);

  TabMain = KvAddTabPage(Tabs, "TabMain", QStringLiteral("Расчёт"));
  CalcName = new TFr_kv_Edit(TabMain);
  CalcName->setObjectName(QStringLiteral("CalcName"));
  CalcName->SetTitle(QStringLiteral("Наименование:"));
  CalcName->SetRequired(true);
  Description = new TFr_kv_MemoEdit(TabMain);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание:"));
  TabMain->layout()->addWidget(CalcName);
  static_cast<QVBoxLayout*>(TabMain->layout())->addWidget(Description, 1);

  TabQuestions = KvAddTabPage(Tabs, "TabQuestions", QStringLiteral("Вопросы"));
  QuestionResultsPanel = new TFr_kv_TitledControl(TabQuestions);
  QuestionResultsPanel->setObjectName(QStringLiteral("QuestionResultsPanel"));
  QuestionResultsPanel->SetTitle(QStringLiteral("Вопросы с ответами"));
  QuestionsHtml = new TkvHTMLView(QuestionResultsPanel->Container);
  QuestionsHtml->setObjectName(QStringLiteral("QuestionsHtml"));
  QuestionResultsPanel->Container->layout()->addWidget(QuestionsHtml);
  TabQuestions->layout()->addWidget(QuestionResultsPanel);

  // Bears the same caption as TabQuestions on purpose of the two modes: UpdateControls shows this
  // page while editing and the other one otherwise, so the user sees a single "Вопросы" tab.
  TabQuestionEdit = KvAddTabPage(Tabs, "TabQuestionEdit", QStringLiteral("Вопросы"));
  auto* splitter = new QSplitter(Qt::Horizontal, TabQuestionEdit);
  splitter->setObjectName(QStringLiteral("QuestionSplitter"));
  QuestionView = new TFr_kv_EsQuestionView(splitter);
  QuestionView->setObjectName(QStringLiteral("QuestionView"));
  QuestionResults = new TFr_kv_DataBaseTableView(splitter);
  QuestionResults->setObjectName(QStringLiteral("QuestionResults"));
  QuestionResults->SetTitle(QStringLiteral("Вопросы"));
  QuestionResults->ToolBarPanel->hide();
  QuestionResults->ActView->setToolTip(QStringLiteral("Перейти к выбранному вопросу"));
  // The table's view action is replaced by a jump to the selected question, and the next line
  // makes it the default action of the table.
  QuestionResults->ActView->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { GotoSelectedQuestionResult(); }); };
  QuestionResults->DefaultAction = QuestionResults->ActView;
  splitter->addWidget(QuestionView);
  splitter->addWidget(QuestionResults);
  // Extra width goes to the question; the table of answers keeps its size until the user moves the
  // splitter.
  splitter->setStretchFactor(0, 1);
  splitter->setSizes({KvScaled(400, this), KvScaled(350, this)});
  TabQuestionEdit->layout()->addWidget(splitter);
  {
    TGridColumns* columns = QuestionResults->GetGrid()->Columns();
    columns->BeginUpdate();
    columns->AddCaption(QStringLiteral("Вопрос"))->SetWidth(KvScaled(350, this));
    columns->AddCaption(QStringLiteral("Ответ"))->SetAutoSize(casBoth);
    columns->EndUpdate();
  }
  // The cells follow the column order set above, question and then answer. An item of another type
  // gets no cells.
  QuestionResults->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    if (auto* result = dynamic_cast<TEsQuestionResult*>(item)) {
      cells->Add(result->QuestionText);
      cells->Add(result->GetAnswerText());
    }
  };
  // the answered question being shown, in yellow
  QuestionResults->GetGrid()->OnGetCellBrushColor = [this](TkvGridView*, TGridDrawState, TGridColumn*, TGridItem* item,
                                                          TGridColors& colors) {
    T_kv_ExpertSystem* calc = EsCalculation();
    auto* row = dynamic_cast<TDBGridItem*>(item);
    auto* result = row ? dynamic_cast<TEsQuestionResult*>(row->DBItem()) : nullptr;
    if (!calc || !result) return;
    const TEsQuestion* current = calc->CurrentQuestion();
    // Nothing is marked at the current position, because that question is not an answered one
    // being revisited. Otherwise the numbers must match: with question 4 on screen, the row whose
    // Number is 4 is marked, and a null or negative number matches nothing.
    if (current->PositionState != qpCurrent && current->Number >= 0 && !result->Number.IsNull() &&
        result->Number.Value() == current->Number)
      colors.BrushColor = QColor(255, 255, 0);
  };
  // AnswerQuestion throws when no answer is given, so it runs inside RunShowingErrors and the
  // exception does not pass into Qt's signal handling. The navigation handlers follow the same
  // rule.
  QuestionView->ActSave->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { AnswerQuestion(); }); };
  QuestionView->ActPrevios->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { PreviousQuestion(); }); };
  QuestionView->ActNext->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { NextQuestion(); }); };
  QuestionView->ActCurrent->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { CurrentQuestion(); }); };

  TabObjectParams = KvAddTabPage(Tabs, "TabObjectParams", QStringLiteral("Параметры объекта"));
  ObjectParams = new TFr_kv_DataBaseTableView(TabObjectParams);
  ObjectParams->setObjectName(QStringLiteral("ObjectParams"));
  ObjectParams->SetTitle(QStringLiteral("Параметры объекта"));
  ObjectParams->ToolBarPanel->hide();
  {
    TGridColumns* columns = ObjectParams->GetGrid()->Columns();
    columns->BeginUpdate();
    columns->AddCaption(QStringLiteral("Параметр"))->SetWidth(KvScaled(350, this));
    columns->AddCaption(QStringLiteral("Значение"))->SetAutoSize(casBoth);
    columns->EndUpdate();
  }
  ObjectParams->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    if (auto* param = dynamic_cast<TEsObjectParam*>(item)) {
      cells->Add(param->Description);
      cells->Add(param->Value);
    }
  };
  // Only parameters marked UserVisible are listed; an item of another type is rejected as well.
  ObjectParams->GetDataLink()->OnFilter = [](TkvDataLink*, TkvDBItem* item, bool& accept) {
    auto* param = dynamic_cast<TEsObjectParam*>(item);
    accept = param && param->UserVisible;
  };
  TabObjectParams->layout()->addWidget(ObjectParams);

  TabResults = KvAddTabPage(Tabs, "TabResults", QStringLiteral("Результаты"));
  ResultView = new TFr_kv_EsFsrResultView(TabResults);
  TabResults->layout()->addWidget(ResultView);

  TabShared = KvAddTabPage(Tabs, "TabShared", QStringLiteral("Доступ к файлу"));
  FileShared = new TFr_kv_FileShared(TabShared);
  FileShared->setObjectName(QStringLiteral("FileShared"));
  TabShared->layout()->addWidget(FileShared);

  TabReports = KvAddTabPage(Tabs, "TabReports", QStringLiteral("Отчёты"));
  Reports = new TFr_kv_ReportsTableView(TabReports);
  Reports->setObjectName(QStringLiteral("Reports"));
  TabReports->layout()->addWidget(Reports);

  ExportMenu = new QMenu(this);
  ExportMenu->setObjectName(QStringLiteral("ExportMenu"));
  MenuExportIntoSystem1 = ExportMenu->addAction(QString());
  MenuExportIntoSystem1->setObjectName(QStringLiteral("MenuExportIntoSystem1"));
  MenuExportIntoSystem2 = ExportMenu->addAction(QString());
  MenuExportIntoSystem2->setObjectName(QStringLiteral("MenuExportIntoSystem2"));
  connect(MenuExportIntoSystem1, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { MenuExportIntoSystem1Click(); }); });
  connect(MenuExportIntoSystem2, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { MenuExportIntoSystem2Click(); }); });
  connect(BtnStartCalculation, &QPushButton::clicked, this, [this] { StartCalculation(); });
  connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
  // Connected after all the pages are built, because TabsChange reads FileShared, ObjectParams and
  // Reports, and adding the first page to a QTabWidget already changes the current one.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { RunShowingErrors([this] { TabsChange(); }); });

  // The starting state is that of a frame without a calculation, the same one UpdateControls
  // arrives at when EsCalculation() is null.
  SetPageVisible(Tabs, TabResults, false);
  SetPageVisible(Tabs, TabQuestionEdit, false);
  SetPageVisible(Tabs, TabReports, false);
  Tabs->setCurrentWidget(TabMain);
  UpdateControls();
}

// Once this body has ended, virtual calls stop at the base class, so the calculation has to be
// released here.
TFr_kv_EsFsrModelEdit::~TFr_kv_EsFsrModelEdit() {
  // the unbind hooks of this frame still run (see the base)
  SetCalculation(nullptr);
}

// Null both when there is no calculation and when it is not an expert system, so callers test the
// result before using it.
T_kv_ExpertSystem* TFr_kv_EsFsrModelEdit::EsCalculation() const { return dynamic_cast<T_kv_ExpertSystem*>(Calculation); }

// Each of the three fire-safety systems can be exported into the other two, in a fixed order that
// the menu items and ExportInto share. For es_fsd the targets are es_fsr and es_fsap. es_calc has
// no targets, and an unlisted name throws, so a new system must be added here before its
// calculations can be opened.
void TFr_kv_EsFsrModelEdit::ExportTargets(const QString& systemName, QString& target1, QString& target2) {
  using namespace kv_fr_esfsrmodeledit_impl;
  if (systemName == u"es_fsr") {
    target1 = QStringLiteral("es_fsd");
    target2 = QStringLiteral("es_fsap");
  } else if (systemName == u"es_fsd") {
    target1 = QStringLiteral("es_fsr");
    target2 = QStringLiteral("es_fsap");
  } else if (systemName == u"es_fsap") {
    target1 = QStringLiteral("es_fsr");
    target2 = QStringLiteral("es_fsd");
  } else if (systemName == u"es_calc") {
    target1.clear();
    target2.clear();
  } else {
    throw Exception(kUnknownSystem + systemName);
  }
}

void TFr_kv_EsFsrModelEdit::CalculationChanged() {
  using namespace kv_fr_esfsrmodeledit_impl;
  TFr_kv_CalculationEdit::CalculationChanged();
  QuestionsHtml->Clear();
  T_kv_ExpertSystem* calc = EsCalculation();
  // Without a calculation every table is taken from its view, so that no view goes on reading
  // tables that belonged to the previous one.
  if (!calc) {
    QuestionResults->SetTable(nullptr);
    ObjectParams->SetTable(nullptr);
    FileShared->SetTable(nullptr);
    Reports->SetTable(nullptr);
    QuestionView->ShowEmpty();
    return;
  }
  // QuestionResults and Reports are left to LoadFromCalculation, because they depend on the
  // editing state and on the report parameter.
  ObjectParams->SetTable(calc->ObjectParams());
  FileShared->SetTable(calc->GetSharedFiles());
  QString target1, target2;
  ExportTargets(calc->SystemName(), target1, target2);
  if (const TkvEsKindInfo* kind = FindEsKindBySystem(target1)) MenuExportIntoSystem1->setText(kExportInto + kind->Caption);
  if (const TkvEsKindInfo* kind = FindEsKindBySystem(target2)) MenuExportIntoSystem2->setText(kExportInto + kind->Caption);
  BtnStartCalculation->setText(calc->Kind().Code == kvEsCalcCode ? QStringLiteral("Зафиксировать")
                                                                 : QStringLiteral("Рассчитать"));
}

void TFr_kv_EsFsrModelEdit::ReadOnlyChanged() {
  TFr_kv_CalculationEdit::ReadOnlyChanged();
  CalcName->SetReadOnly(IsReadOnly());
  Description->SetReadOnly(IsReadOnly());
}

// Only the name and the description travel this way; answers reach the calculation one by one
// through AnswerQuestion.
void TFr_kv_EsFsrModelEdit::SaveToCalculation() {
  if (!Calculation) return;
  Calculation->SetName(CalcName->GetText());
  Calculation->SetDescription(Description->GetText());
}

// The answer fields are left out on purpose of this range: AnswerQuestion checks them when an
// answer is given, so a half-typed one does not count as an error of the calculation's own fields.
void TFr_kv_EsFsrModelEdit::CheckData(TkvErrorList* errors) {
  // as the base does, but over the calculation's own fields only
  CheckDynamicControls(TabMain, errors, true, !Starting);
}

void TFr_kv_EsFsrModelEdit::FillAnsweredQuestionsHtml() {
  T_kv_ExpertSystem* calc = EsCalculation();
  const QString html = calc ? calc->BuildAnsweredQuestionsHtml() : QString();
  // The view is hidden when there are no answers, leaving only the panel's title.
  QuestionsHtml->setVisible(!html.isEmpty());
  QuestionsHtml->LoadHTML(html);
}

void TFr_kv_EsFsrModelEdit::LoadFromCalculation() {
  using namespace kv_fr_esfsrmodeledit_impl;
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  CalcName->SetText(calc->Name());
  Description->SetText(calc->Description());
  const bool editing = calc->Editing();
  // While editing, the answers are a live table beside the question; otherwise the table is
  // detached and the same answers are shown as one HTML page.
  if (editing) {
    ShowCurrentQuestion();
    QuestionResults->SetTable(calc->QuestionResults());
  } else {
    QuestionResults->SetTable(nullptr);
    QuestionView->ShowEmpty();
    FillAnsweredQuestionsHtml();
  }
  if (calc->HasResultPage())
    ResultView->ShowResult(calc->BuildResultHtml(), calc->BuildResultRows(), calc->Name());
  else
    ResultView->Clear();
  const int status = calc->StatusValue();
  // For status 0 the label keeps its old text. That is not seen, because UpdateControls then shows
  // the start button instead of the status panel.
  if (status != 0) {
    QString text;
    calc->GetStatusText(text);
    StatusText->setText(text);
  }
  // Clears whatever an earlier load or ShowCurrentQuestion has put in the panel; the checks below
  // then start from nothing.
  ShowWarning(QString(), false);
  // The first matching state wins: unavailable, then unanswered questions, then finished. Warnings
  // appear only outside editing, since an editing user already has the open question on screen,
  // while the "finished" message appears only during editing.
  if (status == 0) {
    if (calc->Unavailable()) {
      if (!editing) ShowWarning(kNotSaved, false);
    } else if (calc->HasNextQuestion()) {
      if (!editing) ShowWarning(kUnanswered, false);
    } else if (editing) {
      ShowWarning(kDone, true);
    }
  }
  // Without the report parameter the view has no table, which TabsChange tests for before opening
  // it.
  Reports->SetTable(calc->HasReportParam() ? static_cast<TkvTable*>(calc->GetReports()) : nullptr);
}

void TFr_kv_EsFsrModelEdit::UpdateControls() {
  using namespace kv_fr_esfsrmodeledit_impl;
  TFr_kv_CalculationEdit::UpdateControls();
  if (!Tabs) return;  // the base's constructor
  T_kv_ExpertSystem* calc = EsCalculation();
  const bool editing = calc && calc->Editing();
  SetPageVisible(Tabs, TabResults, calc && calc->HasResultPage());
  // The reading and editing pages are exact opposites, so exactly one of the two question pages is
  // visible after this block.
  SetPageVisible(Tabs, TabQuestions, !editing);
  SetPageVisible(Tabs, TabShared, !editing);
  SetPageVisible(Tabs, TabQuestionEdit, editing);
  if (calc && !editing) {
    BtnExport->setVisible(calc->CanExport());
    BtnStartCalculation->setVisible(calc->StatusValue() == 0);
    // isVisibleTo is used because TopPanel may still be hidden at this point: isVisible would then
    // be false for the button whatever was set on it, and the status would be shown along with it.
    // The button and the status panel thus take turns.
    CalcStatusPanel->setVisible(!BtnStartCalculation->isVisibleTo(ButtonsPanel));
  }
  TopPanel->setVisible(calc && !editing);
  SetPageVisible(Tabs, TabReports, calc && calc->HasReportParam());
  const kvInt mode = calc ? calc->ReportMode() : kvInt();
  // Report modes 1 and 2 use the expert-system report editor; a null mode or another value uses
  // the ordinary one.
  const bool extended = !mode.IsNull() && (mode.Value() == 1 || mode.Value() == 2);
  Reports->EditorClass = extended ? &TFr_kv_EsReportItemEdit::staticMetaObject : &TFr_kv_ReportItemEdit::staticMetaObject;
}

// An empty text hides the whole panel. Success is shown in green without the warning icon, and the
// colour is set on each call because the same label serves both cases.
void TFr_kv_EsFsrModelEdit::ShowWarning(const QString& text, bool success) {
  WarningPanel->setVisible(!text.isEmpty());
  WarningText->setText(text);
  WarningImage->setVisible(!success);
  QPalette palette = WarningText->palette();
  palette.setColor(QPalette::WindowText, success ? QColor(0, 128, 0) : QColor(0, 0, 0));
  WarningText->setPalette(palette);
}

void TFr_kv_EsFsrModelEdit::ShowCurrentQuestion() {
  using namespace kv_fr_esfsrmodeledit_impl;
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  TEsQuestion* q = calc->CurrentQuestion();
  QuestionView->ShowQuestion(q->CalcInfo(), q->QuestionText, q->AnswerOptions, q->Answer, q->QuestionType);
  UpdateNavigation();
  // An empty question text is the sign that no question is left, so the view reports the end of
  // the questionnaire; a real question clears that message again.
  if (q->QuestionText.isEmpty())
    ShowWarning(kDone, true);
  else
    ShowWarning(QString(), false);
}

void TFr_kv_EsFsrModelEdit::UpdateNavigation() {
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  TEsQuestion* q = calc->CurrentQuestion();
  // The table may be closed, so it is tested for being active before its rows are counted.
  const bool answered = calc->QuestionResults()->GetActive() && calc->QuestionResults()->GetCount() > 0;
  // The second flag is for going back: it needs an answer to return to and a position other than
  // the first. At the current question with no answers yet the flags are true, false, false,
  // false; back at the first answered question they are true, false, true, true.
  QuestionView->SetNavigation(!q->QuestionText.isEmpty(), answered && q->PositionState != qpFirst,
                              q->PositionState != qpCurrent, q->PositionState != qpCurrent);
}

void TFr_kv_EsFsrModelEdit::AnswerQuestion() {
  using namespace kv_fr_esfsrmodeledit_impl;
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  // Only a change to an earlier answer asks for confirmation, because it discards other answers;
  // answering the current question goes straight on.
  if (calc->CurrentQuestion()->PositionState != qpCurrent && !MessageYesNo(kChangeAnswerCaption, kChangeAnswer)) return;
  const QString answer = QuestionView->GetAnswer();
  if (answer.isEmpty()) throw Exception(kAnswerMissing);
  // what the user typed is checked before it goes out (a number that is none, a form's
  // invalid inputs)
  if (!QuestionView->CheckAnswer(true)) return;
  // Created after the confirmation and the checks, so the busy cursor covers the work and not the
  // time spent in a dialog.
  TBusy busy;
  calc->AnswerQuestion(answer);
  // Must stay ahead of NextQuestion, which moves CurrentQuestion() on; the data has to be stored
  // with the question that was answered.
  QuestionView->StoreAnswerData(calc->CurrentQuestion()->CalcInfo());
  calc->NextQuestion();
  ShowCurrentQuestion();
  // An answer can alter the parameters, so their table is closed rather than reread: TabsChange
  // opens it again when its page is next chosen, and only because it finds it inactive.
  calc->ObjectParams()->Close();
  calc->QuestionResults()->Refresh();
  // "Назад" depends on the answered list just read again (the first answer makes one)
  UpdateNavigation();
}

void TFr_kv_EsFsrModelEdit::PreviousQuestion() {
  T_kv_ExpertSystem* calc = EsCalculation();
  // When the calculation cannot step back, the question on screen is left untouched.
  if (!calc || !calc->GotoPreviousQuestion()) return;
  ShowCurrentQuestion();
  // The yellow mark depends on the current question and not on the table's data, so a move has to
  // ask for a repaint itself.
  QuestionResults->GetGrid()->viewport()->update();
}

void TFr_kv_EsFsrModelEdit::NextQuestion() {
  using namespace kv_fr_esfsrmodeledit_impl;
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  TBusy busy;
  // Steps one place through the questionnaire, unlike CurrentQuestion below, which leaves the
  // answered ones at once.
  calc->GotoNextQuestion();
  ShowCurrentQuestion();
  QuestionResults->GetGrid()->viewport()->update();
}

void TFr_kv_EsFsrModelEdit::CurrentQuestion() {
  using namespace kv_fr_esfsrmodeledit_impl;
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  TBusy busy;
  // The same call that AnswerQuestion makes after sending an answer, so the user lands where
  // answering would go on.
  calc->NextQuestion();
  ShowCurrentQuestion();
  QuestionResults->GetGrid()->viewport()->update();
}

void TFr_kv_EsFsrModelEdit::GotoSelectedQuestionResult() {
  T_kv_ExpertSystem* calc = EsCalculation();
  TkvDBItem* item = QuestionResults->GetSelectedItem();
  if (!calc || !item) return;
  // The row is found by its ID; if the calculation refuses the jump, the present question stays.
  if (!calc->GotoQuestionResult(item->GetID())) return;
  ShowCurrentQuestion();
  QuestionResults->GetGrid()->viewport()->update();
}

void TFr_kv_EsFsrModelEdit::BtnExportClick() {
  // popup returns at once, so the choice arrives later through the triggered signals. The menu
  // opens two pixels below the button.
  ExportMenu->popup(BtnExport->mapToGlobal(QPoint(0, BtnExport->height() + 2)));
}

void TFr_kv_EsFsrModelEdit::ExportInto(int index) {
  using namespace kv_fr_esfsrmodeledit_impl;
  T_kv_ExpertSystem* calc = EsCalculation();
  if (!calc) return;
  QString target1, target2;
  // Worked out anew from the system name, in the same order as the menu captions. Index 1 takes
  // the first target and any other the second, so for es_fsd index 2 means es_fsap.
  ExportTargets(calc->SystemName(), target1, target2);
  TBusy busy;
  calc->ExportToSystem(index == 1 ? target1 : target2);
}

void TFr_kv_EsFsrModelEdit::MenuExportIntoSystem1Click() { ExportInto(1); }
void TFr_kv_EsFsrModelEdit::MenuExportIntoSystem2Click() { ExportInto(2); }

// Tables are opened when their page is first needed rather than on load. The shared files and the
// reports are opened at each visit, the object parameters only when AnswerQuestion or a new
// calculation has left them closed.
void TFr_kv_EsFsrModelEdit::TabsChange() {
  using namespace kv_fr_esfsrmodeledit_impl;
  QWidget* page = Tabs->currentWidget();
  if (page == TabShared) {
    if (FileShared->GetTable()) FileShared->OpenTable();
  } else if (page == TabObjectParams) {
    TkvTable* table = ObjectParams->GetTable();
    if (table && !table->GetActive()) {
      TBusy busy;
      ObjectParams->OpenTable();
    }
  } else if (page == TabReports) {
    if (Reports->GetTable()) Reports->OpenTable();
  }
}

// With its page in view the table is reread at once; otherwise it is only closed, and TabsChange
// opens it with fresh rows at the next visit.
void TFr_kv_EsFsrModelEdit::SharedFilesChanged() {
  TkvTable* table = FileShared->GetTable();
  if (!table) return;
  if (Tabs->currentWidget() == TabShared)
    table->Refresh();
  else
    table->Close();
}

// The frame is created without a parent and unbound, so the receiver has to place it, take over
// its lifetime and set the calculation; the argument is not used.
IkvCalculationControl* MakeEsFsrModelEdit(TkvCalculation*) { return new TFr_kv_EsFsrModelEdit(); }
