/*
 * Edits one question of the knowledge base and lists the questions in a grid. The editor copies
 * the item's fields into its controls on load and back on save, after a confirmation step that may
 * refuse. Two tabbed memos have their own preview: the question text is evaluated and shown as
 * HTML, while the answer options feed a live control built for the chosen question type. That
 * control is cached together with its type code, so both have to change together. The list ticks
 * questions in use and paints stored ones with an unverified algorithm red.
 */
#include "expert/gui/kv_fr_kbquestionedit.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbitems.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_sqledit.h"
#include "ui/kv_fr_tabbed.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_htmlview.h"
#include "ui/kv_sqlhighlighter.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_kbquestionedit_impl {

TFr_kv_MemoTabbedEdit* AddTabbed(QWidget* parent, QVBoxLayout* rows, const char* name, const QString& title) {
  auto* editor = new TFr_kv_MemoTabbedEdit(parent);
  editor->setObjectName(QLatin1String(name));
  editor->SetTitle(title);
  // Stretch 1 lets the two memos share the spare height, while Sort and TypeEdit are added without
  // any.
  rows->addWidget(editor, 1);
  return editor;
}

// A message shown where HTML is expected.
QString PlainAsHtml(const QString& text) {
  // The order matters. Escaping comes first, or the inserted tags would be escaped too. The pair
  // is replaced before the lone line feed, so "a\r\nb" gives "a<br>b" and no stray carriage return
  // is left.
  return text.toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>")).replace(u'\n', QStringLiteral("<br>"));
}

}  // namespace kv_fr_kbquestionedit_impl

using namespace kv_fr_kbquestionedit_impl;

// ---------------------------------------------------------------- editor

TFr_kv_KnowledgeBaseQuestionEdit::TFr_kv_KnowledgeBaseQuestionEdit(QWidget* parent)
    : TFr_kv_KnowledgeBaseAlgorithmEdit(parent) {
  // The cast is unchecked: it relies on the base frame laying out its container with a
  // QVBoxLayout. Rows are appended, so the order of creation below is the order on screen.
  auto* rows = static_cast<QVBoxLayout*>(ContainerWidget()->layout());
  Sort = new TFr_kv_Edit(ContainerWidget());
  Sort->setObjectName(QStringLiteral("Sort"));
  Sort->SetTitle(QStringLiteral("Сортировка:"));
  Sort->SetValueKind(2);
  rows->addWidget(Sort);
  TypeEdit = new TFr_kv_ComboBox(ContainerWidget());
  TypeEdit->setObjectName(QStringLiteral("TypeEdit"));
  TypeEdit->SetTitle(QStringLiteral("Тип вопроса:"));
  TypeEdit->SetDropDownList(true);
  TypeEdit->SetRequired(true);
  TypeEdit->ComboBox()->setMaxVisibleItems(30);
  // The table ends at the entry whose code starts with a zero character. The caption is what the
  // user sees; the code travels as the item's object and is what GetTypeCode reads back.
  for (const TkvQuestionType* type = QuestionTypes; type->Code[0]; ++type)
    TypeEdit->GetItems().AddObject(QString::fromUtf16(type->Caption), QString::fromUtf16(type->Code));
  TypeEdit->SetItemIndex(-1);
  rows->addWidget(TypeEdit);
  // QComboBox emits activated for a choice made by the user, not for one set by code, so
  // SetTypeCode during a load does not come through here.
  connect(TypeEdit->ComboBox(), &QComboBox::activated, this, [this] { TypeEditComboBoxChange(); });

  AlgShow = AddTabbed(ContainerWidget(), rows, "AlgShow", QStringLiteral("Вопрос:"));
  AlgShow->SetRequired(true);
  AlgShow->SetPreviewMode(TFr_kv_MemoTabbedEdit::pmHTML);
  // The text is replaced in place. When evaluation fails, the error message takes its place,
  // escaped so that its characters are not read as markup.
  AlgShow->SetOnPreview([](TFr_kv_MemoTabbedEdit*, QString& text, bool&) {
    QString error;
    if (!EvaluateSQLText(text, error)) text = PlainAsHtml(error);
  });
  AlgShowHighlighter = new T_kv_SQLHighlighter(this);
  AlgShowHighlighter->Attach(AlgShow->TextEditor()->document());
  RegisterAlgorithmText(AlgShow->TextEditor(), AlgShowHighlighter);

  AlgAnswers = AddTabbed(ContainerWidget(), rows, "AlgAnswers", QStringLiteral("Ответ:"));
  // Marking the preview as handled tells the memo that the page is filled here, by a control
  // instead of by text.
  AlgAnswers->SetOnPreview([this](TFr_kv_MemoTabbedEdit*, QString&, bool& handled) {
    handled = true;
    ShowAnswerPreview();
  });

  AlgIn = AddAlgorithmEditor(QStringLiteral("AlgIn"), QStringLiteral("Условие появления:"), false);
  AlgOut = AddAlgorithmEditor(QStringLiteral("AlgOut"), QStringLiteral("Результат:"), false);
  AlgShowError = AddErrorCheck(QStringLiteral("AlgShowError"), QStringLiteral("Ошибка в коде вопроса:"));
  AlgAnswerError = AddErrorCheck(QStringLiteral("AlgAnswerError"), QStringLiteral("Ошибка в коде ответа:"));
  AlgOutError = AddErrorCheck(QStringLiteral("AlgOutError"), QStringLiteral("Ошибка в коде результата:"));
  AlgInError = AddErrorCheck(QStringLiteral("AlgInError"), QStringLiteral("Ошибка в условии появления:"));
  // Comes after all editors and checks have been added, so the base finds the complete set.
  FinishSetup();
  resize(KvScaled(1000, this), KvScaled(700, this));
}

TFr_kv_KnowledgeBaseQuestionEdit::~TFr_kv_KnowledgeBaseQuestionEdit() {
  // no preview while the pages go (the answer preview calls back into this frame)
  for (TFr_kv_MemoTabbedEdit* memo : {AlgShow, AlgAnswers}) {
    // Child widgets are destroyed after this body, in the base destructors. A tab change at that
    // time would otherwise reach a handler whose captured pointer no longer refers to a whole
    // question editor.
    QObject::disconnect(memo->Tabs(), nullptr, memo, nullptr);
    memo->SetOnPreview(nullptr);
  }
}

QString TFr_kv_KnowledgeBaseQuestionEdit::GetTypeCode() const {
  const QVariant code = TypeEdit->GetSelectedObject();
  return code.isValid() ? code.toString() : QString();
}

void TFr_kv_KnowledgeBaseQuestionEdit::SetTypeCode(const QString& code) {
  TkvStrings& items = TypeEdit->GetItems();
  for (int i = 0; i < items.Count(); ++i)
    if (items.GetObject(i).toString().compare(code, Qt::CaseInsensitive) == 0) {
      TypeEdit->SetItemIndex(i);
      return;
    }
  // Without this an unknown code would leave the previous question's type selected.
  TypeEdit->SetItemIndex(-1);
}

void TFr_kv_KnowledgeBaseQuestionEdit::TypeEditComboBoxChange() {
  // With the text page in front there is nothing to redraw; the next preview compares the type
  // codes by itself.
  if (AlgAnswers->Tabs()->currentWidget() == AlgAnswers->TabView()) ShowAnswerPreview();
}

void TFr_kv_KnowledgeBaseQuestionEdit::ShowAnswerPreview() {
  const QString code = GetTypeCode();
  // The remembered code starts empty, so with no type chosen at first both are equal and no
  // control is made. The code is remembered even if no control results, so an unknown type is not
  // tried again on each preview.
  if (code != FAnswerPreviewType) {
    delete FAnswerPreview;
    // Cleared before the new control is created, so the member does not dangle if creation throws.
    FAnswerPreview = nullptr;
    FAnswerPreviewType = code;
    QWidget* page = AlgAnswers->TabView();
    FAnswerPreview = CreateAnswerView(code, page);
    if (FAnswerPreview) {
      FAnswerPreview->setObjectName(QStringLiteral("AnswerPreview"));
      auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
      // A widget can hold one layout, so the one made for the first control is reused for its
      // successors.
      if (!layout) {
        layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
      }
      layout->addWidget(FAnswerPreview);
      // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to
      // be shown explicitly.
      FAnswerPreview->show();
    }
  }
  // Passed on at every preview, since the options may have been edited while the type stayed the
  // same.
  if (FAnswerPreview) FAnswerPreview->SetOptions(AlgAnswers->GetText());
}

void TFr_kv_KnowledgeBaseQuestionEdit::LoadFromItem() {
  auto* question = CheckObjectClass<T_kv_KBQuestion>(GetItem());
  ShowVariables();
  Sort->SetDoubleValue(question->Sort);
  SetTypeCode(question->QuestionType);
  AlgShow->SetText(question->AlgShow);
  AlgAnswers->SetText(question->AlgAnswers);
  AlgIn->SetSQL(question->AlgIn);
  AlgOut->SetSQL(question->AlgOut);
  // The boxes say the opposite of the stored flags: ShowVerified false ticks AlgShowError.
  AlgShowError->SetChecked(!question->ShowVerified);
  AlgAnswerError->SetChecked(!question->AnswersVerified);
  AlgOutError->SetChecked(!question->OutVerified);
  AlgInError->SetChecked(!question->InVerified);
  IsUsed->SetChecked(question->InUse);
}

bool TFr_kv_KnowledgeBaseQuestionEdit::SaveToItem() {
  auto* question = CheckObjectClass<T_kv_KBQuestion>(GetItem());
  // Asked before the first assignment, so a refusal leaves the item untouched. The error boxes and
  // IsUsed are not copied back below.
  if (!ConfirmChange(question->InUse)) return false;
  question->AlgShow = AlgShow->GetText();
  question->QuestionType = GetTypeCode();
  question->AlgAnswers = AlgAnswers->GetText();
  question->AlgOut = AlgOut->GetSQL();
  question->AlgIn = AlgIn->GetSQL();
  question->Sort = Sort->GetDouble();
  return true;
}

void TFr_kv_KnowledgeBaseQuestionEdit::ReadOnlyChanged() {
  TFr_kv_KnowledgeBaseAlgorithmEdit::ReadOnlyChanged();
  for (TFr_kv_MemoTabbedEdit* memo : {AlgShow, AlgAnswers}) {
    // Both the memo and its inner text editor are switched, in addition to what the base has
    // already done for its own controls.
    memo->SetReadOnly(ReadOnly());
    memo->TextEditor()->setReadOnly(ReadOnly());
  }
}

// ---------------------------------------------------------------- list

TFr_kv_KnowledgeBaseQuestionTableView::TFr_kv_KnowledgeBaseQuestionTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Список вопросов"));
  // The order must match the cells added in LoadItemData: the fourth column here is the type, and
  // so is the fourth cell there.
  kblist::AddColumns(this, {{u"Сортировка"},
                            {u"Внедрено", true},
                            {u"Вопрос"},
                            {u"Тип"},
                            {u"Ответ"},
                            {u"Условие появления"},
                            {u"Результат"}});
  EditorClass = &TFr_kv_KnowledgeBaseQuestionEdit::staticMetaObject;
  kblist::SetCaptions(this, QStringLiteral("Добавление вопроса"), QStringLiteral("Редактирование вопроса"),
                      QStringLiteral("Просмотр вопроса"));
  kblist::PaintRedRows(this, &HasErrors);
}

bool TFr_kv_KnowledgeBaseQuestionTableView::HasErrors(TkvDBItem* item) {
  auto* question = dynamic_cast<T_kv_KBQuestion*>(item);
  // One false flag of the four is enough. A new question is left out, so it is not painted red
  // before it has been stored.
  return question && kblist::IsStored(question) &&
         !(question->ShowVerified && question->AnswersVerified && question->InVerified && question->OutVerified);
}

void TFr_kv_KnowledgeBaseQuestionTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  // The tick is set here because LoadItemData receives the cells but not the row.
  if (auto* question = dynamic_cast<T_kv_KBQuestion*>(row->DBItem())) kblist::SetRowState(row, question->InUse);
  TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
}

void TFr_kv_KnowledgeBaseQuestionTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* question = dynamic_cast<T_kv_KBQuestion*>(item);
  if (!question) return TFr_kv_DataBaseTableView::LoadItemData(item, cells);
  cells->BeginUpdate();
  cells->Add(question->Sort.ToText());
  cells->Add(kblist::YesNo(question->InUse));
  cells->Add(question->AlgShow);
  cells->Add(question->GetTypeCaption());
  cells->Add(question->AlgAnswers);
  cells->Add(question->AlgIn);
  cells->Add(question->AlgOut);
  cells->EndUpdate();
}
