// The plot command driven as a user drives it: keys go where the focus is, clicks land on
// the map. Esc after a plot points that plot's exit, whatever step the next plot was at; a
// box over the map (an error, a question) leaves the next click on the map acting.

#include "plotsmapedit_fixture.h"

#include "models/evacuation/mapedit/kv_eteitcommands.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace plotsmapedit_test {

class PlotsMapKeysTest : public PlotsMapEditTest {
protected:
  QString Prompt() const { return Frame->CommandHintLabel->text(); }
  // The key where a user's key goes: the focused widget of the active window.
  void UserKey(Qt::Key key) {
    QApplication::processEvents();
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget takes the key";
    QTest::keyClick(target, key);
    QApplication::processEvents();
  }
  // Real boxes, each closed with the button a user clicks: Yes where it has one, else OK.
  void UseRealBoxes() {
    SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString& caption,
                                QMessageBox::StandardButtons buttons) {
      Boxes << text;
      std::unique_ptr<QMessageBox> box = MakeKvMessageBox(kind, text, caption, buttons);
      QMessageBox* shown = box.get();
      auto* timer = new QTimer(shown);
      QObject::connect(timer, &QTimer::timeout, [shown, timer] {
        if (QApplication::activeModalWidget() != shown || !shown->isVisible()) return;
        timer->stop();
        QAbstractButton* button = shown->button(QMessageBox::Yes);
        if (!button) button = shown->button(QMessageBox::Ok);
        QTest::mouseClick(button, Qt::LeftButton);
      });
      timer->start(50);
      return box->exec();
    });
  }
  // A closed box gives the window back late, if at all.
  void AfterBox() {
    (void)QTest::qWaitFor([this] { return Frame->isActiveWindow(); }, 1000);
    QTest::qWait(50);
  }
  static bool EndsWith(const QString& prompt, const char* step) {
    return prompt.section(QStringLiteral("\r\n"), 1, 1) == QString::fromUtf8(step);
  }
  QStringList Boxes;
};

TEST_F(PlotsMapKeysTest, EscPointsTheLastPlotsExitFromAnyStepOfTheNext) {
  struct TCase {
    const char* name;
    QAction* Tfr_kv_PlotsMapEdit::*action;
    std::vector<TPoint2> next;  // clicks of the next plot before Esc
  };
  const TCase cases[] = {
      {"right after the plot", &Tfr_kv_PlotsMapEdit::ActAddOrtogonalPlot, {}},
      {"the next rectangle begun", &Tfr_kv_PlotsMapEdit::ActAddOrtogonalPlot, {{4, -10}}},
      {"three corners of a free one", &Tfr_kv_PlotsMapEdit::ActAddPolygonPlot, {{4, -10}, {8, -10}, {8, -6}}},
      {"the base line of a three-point one", &Tfr_kv_PlotsMapEdit::ActAddPlotByThreePoints, {{4, -10}, {8, -10}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(Frame->ActAddOrtogonalPlot);
    const int before = Plots();
    ClickAt(-10, -10);
    ClickAt(-6, -7);
    ASSERT_EQ(Plots(), before + 1);
    if (Frame->ActAddOrtogonalPlot != Frame.get()->*c.action) Run(Frame.get()->*c.action);
    for (const TPoint2& p : c.next) ClickAt(p.X, p.Y);
    const QString drawing = Prompt();
    UserKey(Qt::Key_Escape);
    ASSERT_TRUE(Frame->CommandRunning()) << "Esc after a plot does not end the command";
    EXPECT_NE(Prompt(), drawing);
    EXPECT_TRUE(Prompt().startsWith(QStringLiteral("Задание направление движения в участке.\r\n")))
        << Prompt().toStdString();
    EXPECT_TRUE(EndsWith(Prompt(), "Укажите точку направления выхода из участка")) << Prompt().toStdString();
    // the second Esc ends it
    UserKey(Qt::Key_Escape);
    EXPECT_FALSE(Frame->CommandRunning());
    Frame->EndCommand();
  }
}

TEST_F(PlotsMapKeysTest, AfterAnErrorBoxTheNextClickOnTheMapActs) {
  UseRealBoxes();
  Run(Frame->ActAddOrtogonalPlot);
  ClickAt(0, 0);
  ClickAt(0.1, 5);  // too narrow: refused with an error box
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("Размеры участка"))) << Boxes[0].toStdString();
  EXPECT_EQ(Plots(), 0);
  AfterBox();
  ClickAt(2, 2);
  EXPECT_TRUE(EndsWith(Prompt(), "Укажите вторую точку")) << Prompt().toStdString();
  ClickAt(6, 5);
  EXPECT_EQ(Plots(), 1) << "the click after the box was taken for focusing the map";
}

TEST_F(PlotsMapKeysTest, AfterAnErrorBoxTheFirstEscPointsTheLastPlotsExit) {
  UseRealBoxes();
  Run(Frame->ActAddOrtogonalPlot);
  ClickAt(-10, -10);
  ClickAt(-6, -7);
  ASSERT_EQ(Plots(), 1);
  ClickAt(0, 0);
  ClickAt(0.1, 5);  // refused with an error box
  ASSERT_EQ(Boxes.size(), 1);
  AfterBox();
  UserKey(Qt::Key_Escape);
  EXPECT_TRUE(EndsWith(Prompt(), "Укажите точку направления выхода из участка")) << Prompt().toStdString();
}

TEST_F(PlotsMapKeysTest, AfterTheLockQuestionTheNextClickPicksAPlot) {
  T_kv_EteItPlot* a = AddPlot(QStringLiteral("1"), -10, -10, -6, -7);
  T_kv_EteItPlot* b = AddPlot(QStringLiteral("2"), 2, -10, 6, -7);
  UseRealBoxes();
  Run(Frame->ActSetPlotOutputFacet);
  ASSERT_TRUE(EndsWith(Prompt(), "Выберите участок")) << Prompt().toStdString();
  ClickAt(-8, -8.5);
  ASSERT_TRUE(EndsWith(Prompt(), "Укажите точку направления выхода из участка"));
  ClickAt(-14, -8.5);  // the left side; the lock question is answered Yes
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(a->GetDirectionLocked());
  EXPECT_TRUE(EndsWith(Prompt(), "Выберите участок")) << Prompt().toStdString();
  AfterBox();
  ClickAt(4, -8.5);
  EXPECT_TRUE(EndsWith(Prompt(), "Укажите точку направления выхода из участка"))
      << "the click after the question was taken for focusing the map";
  ClickAt(4, -2);
  EXPECT_EQ(Boxes.size(), 2);
  EXPECT_TRUE(b->GetDirectionLocked());
}

}  // namespace plotsmapedit_test

namespace plotsmapedit_test {

// The underlay's file question is a window of its own: once it is closed, the click that
// places the picture must place it, not focus the map.
TEST_F(PlotsMapKeysTest, AfterTheUnderlayFileQuestionTheNextClickPlacesThePicture) {
  ClickTab(Tfr_kv_PlotsMapEdit::tabImages);
  Frame->OnSelectImageFile = [this](TkvImage* image, QString& fileName) {
    QDialog question(Frame.get());
    QTimer::singleShot(50, &question, &QDialog::accept);
    question.exec();
    LoadBluePicture(image);
    fileName = QStringLiteral("/plans/plan.png");
    return true;
  };
  Run(Frame->ActAddImage);
  ASSERT_NE(Frame->GetGraphicCommand(), nullptr);
  ASSERT_TRUE(Prompt().startsWith(QStringLiteral("Выберите точку вставки изображения"))) << Prompt().toStdString();
  AfterBox();
  ClickAt(2, 2);
  EXPECT_TRUE(Prompt().startsWith(QStringLiteral("Установите размер изображения")))
      << "the click after the file question was taken for focusing the map: " << Prompt().toStdString();
}

}  // namespace plotsmapedit_test
