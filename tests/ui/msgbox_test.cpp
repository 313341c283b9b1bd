/*
 * Checks that the message box helpers hand kind, text, caption and buttons to a replaceable
 * answerer and turn its result into yes or no. The fixture installs an answerer that records the
 * call in Asked and returns Answer, so no window opens while a test body runs. Both the answerer
 * and the question handler outlive a single test, so code that swaps one keeps the returned old
 * value and puts it back. The last test runs without the fixture, to see what happens when no
 * answerer is set.
 */
#include "ui/kv_msgbox.h"

#include "core/kv_question.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <vector>

namespace msgbox_test {

struct TAsked {
  TkvMessageKind Kind;
  QString Text;
  QString Caption;
  QMessageBox::StandardButtons Buttons;
};

class MessageBoxes : public ::testing::Test {
protected:
  void SetUp() override {
    FOldTitle = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Программа"));
    // The lambda writes into this fixture, so TearDown must take it out again; left installed, it
    // would use a destroyed object at the next box.
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString& caption,
                                               QMessageBox::StandardButtons buttons) {
      Asked.push_back({kind, text, caption, buttons});
      return Answer;
    });
  }
  void TearDown() override {
    SetKvMessageAnswerer(FOldAnswerer);
    QGuiApplication::setApplicationDisplayName(FOldTitle);
  }

  std::vector<TAsked> Asked;
  int Answer = QMessageBox::Yes;

private:
  QString FOldTitle;
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(MessageBoxes, EveryBoxGoesThroughTheAnswererWithItsKindCaptionAndButtons) {
  const QString title = QStringLiteral("Программа");
  const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
  struct TCase {
    const char* Name;
    std::function<void()> Call;
    TkvMessageKind Kind;
    QString Caption;
    QMessageBox::StandardButtons Buttons;
  };
  const TCase cases[] = {
      {"MessageYesNo", [] { MessageYesNo("Перемещение элемента", "текст"); }, TkvMessageKind::Question,
       "Перемещение элемента", yesNo},
      {"QuestionYesNo", [] { QuestionYesNo("текст"); }, TkvMessageKind::Question, title, yesNo},
      {"ErrorMessageBox", [] { ErrorMessageBox("Ошибка", "текст"); }, TkvMessageKind::Error, "Ошибка",
       QMessageBox::Ok},
      {"ShowErrorMessage", [] { ShowErrorMessage("текст"); }, TkvMessageKind::Error, title, QMessageBox::Ok},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Asked.clear();
    c.Call();
    // Stops the case here when nothing was recorded, because Asked[0] below needs an element.
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, c.Kind);
    EXPECT_EQ(Asked[0].Text, "текст");
    EXPECT_EQ(Asked[0].Caption, c.Caption);
    EXPECT_EQ(Asked[0].Buttons, c.Buttons);
  }
}

TEST_F(MessageBoxes, OnlyYesAnswersYes) {
  // Cancel and NoButton count as a no, just like No itself.
  for (int answer : {int(QMessageBox::Yes), int(QMessageBox::No), int(QMessageBox::Cancel), int(QMessageBox::NoButton)}) {
    Answer = answer;
    EXPECT_EQ(MessageYesNo("c", "t"), answer == QMessageBox::Yes) << answer;
    EXPECT_EQ(QuestionYesNo("t"), answer == QMessageBox::Yes) << answer;
  }
}

TEST_F(MessageBoxes, TheQuestionsOfTheLayersWithoutWindowsBecomeYesNoBoxes) {
  const TkvQuestionHandler old = SetKvQuestionHandler(nullptr);
  InstallKvUiQuestions();
  Answer = QMessageBox::Yes;
  EXPECT_TRUE(KvAskYesNo("Удалить запись?", "Удаление"));
  Answer = QMessageBox::No;
  EXPECT_FALSE(KvAskYesNo("Удалить запись?", QString()));
  // Put back before the ASSERT below, which leaves the test body when it fails and would skip this
  // line.
  SetKvQuestionHandler(old);
  ASSERT_EQ(Asked.size(), 2u);
  EXPECT_EQ(Asked[0].Caption, "Удаление");
  EXPECT_EQ(Asked[1].Caption, "Программа");  // no caption: the application title
  EXPECT_EQ(Asked[1].Text, "Удалить запись?");
  EXPECT_EQ(Asked[1].Kind, TkvMessageKind::Question);
}

TEST(MessageBoxesWithoutAnswerer, NobodyToAnswerOnAScreenlessPlatformMeansNoAndNoWait) {
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  const TkvMessageAnswerer old = SetKvMessageAnswerer(nullptr);
  EXPECT_FALSE(QuestionYesNo("Продолжить поиск с начала?"));
  ShowErrorMessage("Нет данных для удаления");  // returns at once
  // With no Yes or No among the buttons, the unanswered box gives Cancel, not Ok.
  EXPECT_EQ(KvMessageBox(TkvMessageKind::Warning, "t", "c", QMessageBox::Ok | QMessageBox::Cancel),
            QMessageBox::Cancel);
  SetKvMessageAnswerer(old);
}

}  // namespace msgbox_test
