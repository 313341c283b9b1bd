// A requirements calculation questioned through the editor against the stand-in: the
// answers given with keys and clicks in the question view, an invalid number kept back,
// the end of the questioning, the change of an answered question asked first, the save,
// the answered-questions page and the start with its result page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "calc/kv_filesharedtable.h"
#include "es_editor_fixture.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_htmlview.h"

namespace esmodeledit_server_test {

class EsEditor : public estest::EditorTest {
protected:
  EsEditor() : EditorTest(false) {}
  void Bind(T_kv_ExpertSystem* calc) { EditorTest::Bind(calc, QSize(1000, 700)); }
  TAnswerView* View() const { return dynamic_cast<TAnswerView*>(Frame->QuestionView->AnswerView()); }
  // Enter in the view's editor, then the posted save runs.
  static void PressEnter(QWidget* editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  static void Click(TkvCheckListBox* list, int index) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->CheckRect(index).center());
  }
  bool PageShown(QWidget* page) const { return Frame->Tabs->isTabVisible(Frame->Tabs->indexOf(page)); }
};

TEST_F(EsEditor, NewRequirementsAnsweredInTheEditorSavedAndStarted) {
  estest::EsPtr calc = BeginNew(kvEsFsrCode);
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  Bind(calc.get());
  EXPECT_TRUE(PageShown(Frame->TabQuestionEdit));
  EXPECT_FALSE(PageShown(Frame->TabQuestions));
  EXPECT_FALSE(PageShown(Frame->TabShared));
  EXPECT_FALSE(Frame->TopPanel->isVisibleTo(Frame.get()));
  Frame->Tabs->setCurrentWidget(Frame->TabQuestionEdit);
  TEsQuestionResultTable* answered = calc->QuestionResults();

  // 1: typed text
  auto* edit = dynamic_cast<TAnswerEdit*>(View());
  ASSERT_TRUE(edit);
  EXPECT_TRUE(Frame->QuestionView->HtmlView()->HTMLText().contains(QStringLiteral("вопрос</i> 1")));
  QTest::keyClicks(edit->Editor()->Edit(), "Sklad");
  PressEnter(edit->Editor()->Edit());
  ASSERT_EQ(answered->GetCount(), 1);
  // one answered question: the way back is open at once
  EXPECT_TRUE(Frame->QuestionView->ActPrevios->isEnabled());
  // 2: an option clicked
  auto* radio = dynamic_cast<TAnswerRadioGroup*>(View());
  ASSERT_TRUE(radio);
  Click(radio->List(), 1);
  PressEnter(radio->List());
  ASSERT_EQ(answered->GetCount(), 2);
  // 3: a number; what is no number is shown, not sent
  auto* number = dynamic_cast<TAnswerEditInt*>(View());
  ASSERT_TRUE(number);
  number->Editor()->SetText(QStringLiteral("abc"));
  QString caption;
  QTimer::singleShot(0, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      caption = dialog->windowTitle();
      dialog->close();
    }
  });
  Frame->QuestionView->ActSave->trigger();
  EXPECT_EQ(caption, QStringLiteral("Ошибка ответа на вопрос"));
  EXPECT_EQ(answered->GetCount(), 2);
  number->Editor()->SetText(QString());
  QTest::keyClicks(number->Editor()->Edit(), "5");
  PressEnter(number->Editor()->Edit());
  ASSERT_EQ(answered->GetCount(), 3);
  // 4: two options ticked
  auto* checks = dynamic_cast<TAnswerCheckGroup*>(View());
  ASSERT_TRUE(checks);
  Click(checks->List(), 0);
  Click(checks->List(), 1);
  PressEnter(checks->List());
  ASSERT_EQ(answered->GetCount(), 4);
  EXPECT_EQ(AnswersOf(calc.get()), (QStringList{"Sklad", "2", "5", "{1,2}"}));

  // the end of the questioning, in green without the image
  EXPECT_EQ(Frame->QuestionView->AnswerView(), nullptr);
  EXPECT_TRUE(Frame->WarningPanel->isVisibleTo(Frame.get()));
  EXPECT_EQ(Frame->WarningText->text(), QStringLiteral("Опрос закончен."));
  EXPECT_FALSE(Frame->WarningImage->isVisibleTo(Frame.get()));
  EXPECT_EQ(Frame->WarningText->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  EXPECT_FALSE(Frame->QuestionView->ActSave->isEnabled());

  // back to the last answer: changing it is asked first, and "No" keeps everything
  Frame->QuestionView->ActPrevios->trigger();
  EXPECT_EQ(Frame->QuestionView->GetAnswer(), QStringLiteral("{1,2}"));
  EXPECT_TRUE(Frame->QuestionView->ActCurrent->isEnabled());
  // its row of the answered questions is the yellow one
  TkvGridView* grid = Frame->QuestionResults->GetGrid();
  ASSERT_EQ(grid->Items()->Count(), 4);
  QStringList yellow;
  for (int i = 0; i < grid->Items()->Count(); ++i) {
    TGridColors colors;
    grid->OnGetCellBrushColor(grid, {}, nullptr, grid->Items()->GetItem(i), colors);
    yellow << (colors.BrushColor == QColor(255, 255, 0) ? "yellow" : "-");
  }
  EXPECT_EQ(yellow, (QStringList{"-", "-", "-", "yellow"}));
  EXPECT_TRUE(BoxQuestions.isEmpty());
  Frame->QuestionView->ActSave->trigger();
  EXPECT_EQ(BoxQuestions, QStringList(QStringLiteral(
                              "Изменение ответа приведёт к потере ответов на ранее отвеченные вопросы. Изменить ответ?")));
  EXPECT_EQ(AnswersOf(calc.get()), (QStringList{"Sklad", "2", "5", "{1,2}"}));
  // a row of the answered questions picked (what its double click does): that question shows
  ASSERT_TRUE(Frame->QuestionResults->SelectItem(answered->Result(1)));
  Frame->QuestionResults->ActivateDefaultAction();
  EXPECT_EQ(Frame->QuestionView->GetAnswer(), QStringLiteral("2"));
  EXPECT_NE(dynamic_cast<TAnswerRadioGroup*>(View()), nullptr);
  EXPECT_TRUE(Frame->QuestionView->ActPrevios->isEnabled());
  Frame->QuestionView->ActCurrent->trigger();
  EXPECT_EQ(Frame->QuestionView->AnswerView(), nullptr);

  // saved: the read-only pages and the start button
  Frame->CalcName->SetText(T("склад"));
  QTest::mouseClick(Frame->BtnSave, Qt::LeftButton);
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_FALSE(calc->Editing());
  EXPECT_EQ(calc->Name(), T("склад"));
  EXPECT_TRUE(PageShown(Frame->TabQuestions));
  EXPECT_FALSE(PageShown(Frame->TabQuestionEdit));
  const QString page = Frame->QuestionsHtml->HTMLText();
  EXPECT_TRUE(page.contains(QStringLiteral("<b>Вопрос №4</b>"))) << page.toStdString();
  EXPECT_TRUE(Frame->BtnStartCalculation->isVisibleTo(Frame.get()));
  EXPECT_FALSE(Frame->WarningPanel->isVisibleTo(Frame.get()));
  // the sharing list: opened with its page; a change of it elsewhere closes it while another page shows
  T_kv_FileSharedTable* shared = calc->GetSharedFiles();
  Frame->Tabs->setCurrentWidget(Frame->TabShared);
  EXPECT_TRUE(shared->GetActive());
  Frame->SharedFilesChanged();
  EXPECT_TRUE(shared->GetActive());
  Frame->Tabs->setCurrentWidget(Frame->TabMain);
  Frame->SharedFilesChanged();
  EXPECT_FALSE(shared->GetActive());

  QTest::mouseClick(Frame->BtnStartCalculation, Qt::LeftButton);
  ASSERT_TRUE(Settle(calc.get()));
  calc->Reload(false);
  ASSERT_TRUE(Settle(calc.get()));
  ASSERT_EQ(calc->StatusValue(), 3) << Errors.join('\n').toStdString();
  EXPECT_TRUE(PageShown(Frame->TabResults));
  EXPECT_FALSE(Frame->BtnStartCalculation->isVisibleTo(Frame.get()));
  EXPECT_TRUE(Frame->CalcStatusPanel->isVisibleTo(Frame.get()));
  EXPECT_EQ(Frame->StatusText->text(), QStringLiteral("Успешно завершён"));
  const QString result = Frame->ResultView->HtmlView()->HTMLText();
  EXPECT_TRUE(result.contains(QStringLiteral("<B>1.1.1</B>"))) << result.toStdString();
  EXPECT_TRUE(result.contains(QStringLiteral("background-color: Yellow")));
  Frame.reset();
}

}  // namespace esmodeledit_server_test
