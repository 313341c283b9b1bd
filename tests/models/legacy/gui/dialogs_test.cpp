// The older units' small dialogs: the message box with its count-down, the range dialog
// and the value-and-flag form, driven as a user would.

#include "models/legacy/gui/u_f_input_query_cb.h"
#include "models/legacy/gui/u_f_message.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_j_formsize.h"
#include "ui/kv_msgbox.h"
#include "core/kv_application.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/kv_test_widgets.h"

#include <gtest/gtest.h>

#include <functional>

namespace legacy_dialogs_test {

using kvtest::WhenShown;

// Stands in for the user while it lives: each message box the code would raise goes into the four
// lists and gets Answer as its reply. One call appends to each list, so the same index in Kinds,
// Texts, Captions and Buttons describes one box. The destructor puts the former answerer back, so
// scopes have to nest.
class Boxes {
public:
  Boxes() {
    // The callback holds `this`, so the object must outlive each message raised while it is
    // installed. The call returns the answerer it replaces, which the destructor needs.
    FOld = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString& caption,
                                       QMessageBox::StandardButtons buttons) {
      Kinds.append(kind);
      Texts.append(text);
      Captions.append(caption);
      Buttons.append(buttons);
      // Answer is read at each call, so a test may change it between two messages.
      return int(Answer);
    });
  }
  ~Boxes() { SetKvMessageAnswerer(FOld); }
  QList<TkvMessageKind> Kinds;
  QStringList Texts, Captions;
  QList<QMessageBox::StandardButtons> Buttons;
  QMessageBox::StandardButton Answer = QMessageBox::Ok;

private:
  TkvMessageAnswerer FOld;
};

TEST(MessageBox, CountDownRetitlesEverySecondThenEndsWithTheDefault) {
  Tf_message form;
  form.l_text->setText(QStringLiteral("Сервер не отвечает"));
  form.kind = 16;
  form.timeout = 5;
  form.default_result = 6;
  // The count-down counts timer ticks, not clock time, so a shorter interval speeds it up while
  // the titles still speak of seconds.
  form.Timer1->setInterval(10);  // seconds made short for the test
  QStringList titles;
  // Connected before exec(), which blocks until the form closes; later, the titles would be
  // missed.
  QObject::connect(&form, &QWidget::windowTitleChanged, [&](const QString& t) { titles.append(t); });
  EXPECT_EQ(form.exec(), 6);
  // With timeout 5 the titles run 5, 4, 3, 2, 1. There is none for 0: the form ends instead of
  // showing it.
  const QStringList expected = {
      QStringLiteral("Ошибка (таймаут - 5 cекунд)"), QStringLiteral("Ошибка (таймаут - 4 cекунд)"),
      QStringLiteral("Ошибка (таймаут - 3 cекунд)"), QStringLiteral("Ошибка (таймаут - 2 cекунд)"),
      QStringLiteral("Ошибка (таймаут - 1 cекунд)")};
  EXPECT_EQ(titles, expected);
  // Kind 16 offers only the closing button, yet exec() gave 6, the result of the hidden bb_yes:
  // the default need not belong to a button on show.
  EXPECT_TRUE(form.fr_YesNo->bb_yes->isHidden());
  EXPECT_EQ(form.fr_YesNo->bb_no->text(), QStringLiteral("Закрыть"));
  EXPECT_FALSE(form.i_type->pixmap().isNull());

  Tf_message closed;
  closed.kind = 64;
  closed.timeout = 1;
  closed.default_result = 0;  // no default: ends as closed
  closed.Timer1->setInterval(10);
  EXPECT_EQ(closed.exec(), 2);
}

TEST(MessageBox, QuestionGivesYesOrNoAndOtherKindsOneCloseButton) {
  // Button 0 is bb_yes with result 6, button 1 is bb_no with result 7. Each pass takes a fresh
  // form.
  for (const auto& [button, result] : {std::pair<int, int>{0, 6}, {1, 7}}) {
    Tf_message form;
    form.kind = 32;
    // The step has to be set up before exec(), which does not return until the step has closed the
    // form. `b = button` makes a plain copy, as C++17 lambdas cannot capture a structured binding.
    WhenShown(&form, [&form, b = button] {
      EXPECT_EQ(form.windowTitle(), QStringLiteral("Вопрос"));
      EXPECT_FALSE(form.fr_YesNo->bb_yes->isHidden());
      EXPECT_EQ(form.fr_YesNo->bb_yes->text(), QStringLiteral("Ок"));
      EXPECT_EQ(form.fr_YesNo->bb_no->text(), QStringLiteral("Нет"));
      (b == 0 ? form.fr_YesNo->bb_yes : form.fr_YesNo->bb_no)->click();
    });
    EXPECT_EQ(form.exec(), result);
  }
  Tf_message other;
  other.kind = 0;
  WhenShown(&other, [&other] {
    EXPECT_EQ(other.windowTitle(), QString());
    EXPECT_TRUE(other.i_type->pixmap().isNull());
    EXPECT_TRUE(other.fr_YesNo->bb_yes->isHidden());
    EXPECT_EQ(other.fr_YesNo->bb_no->text(), QStringLiteral("Закрыть"));
    EXPECT_EQ(other.fr_YesNo->bb_no->width(), other.fr_YesNo->width() - 4);  // alone, it fills the strip
    // Escape ends the form with 2 (closed), which differs from the 7 that a click on bb_no gives,
    // even where bb_no is the only button.
    QTest::keyClick(&other, Qt::Key_Escape);
  });
  EXPECT_EQ(other.exec(), 2);
}

// Deliberate change: Ctrl+C copies the message even when the clipboard held no text.
TEST(MessageBox, CtrlCCopiesTheTextWhateverTheClipboardHeld) {
  // Emptied first, so the text found at the end can only come from Action_Copy.
  QApplication::clipboard()->clear();
  Tf_message form;
  form.kind = 16;
  form.l_text->setText(QStringLiteral("Ошибка записи"));
  WhenShown(&form, [&form] {
    form.Action_Copy->trigger();
    form.fr_YesNo->bb_no->click();
  });
  EXPECT_EQ(form.exec(), 7);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Ошибка записи"));
}

TEST(MessageBox, ShownThroughTheAnswererWhenOneIsInstalled) {
  Boxes boxes;
  EXPECT_EQ(show_message_dialog(QStringLiteral("Нет связи"), 16, 0, 7), 7);
  // ASSERT, because the lines below index the lists and must not run on empty ones.
  ASSERT_EQ(boxes.Texts.size(), 1);
  EXPECT_EQ(boxes.Kinds[0], TkvMessageKind::Error);
  EXPECT_EQ(boxes.Captions[0], QStringLiteral("Ошибка"));
  boxes.Answer = QMessageBox::Yes;
  // The default passed here is 7 and the answer Yes gives 6; the last call swaps them. A result
  // taken from the default instead of the answer would fail both.
  EXPECT_EQ(show_message_dialog(QStringLiteral("Продолжить?"), 32, 0, 7), 6);
  EXPECT_EQ(boxes.Kinds[1], TkvMessageKind::Question);
  EXPECT_EQ(boxes.Buttons[1], QMessageBox::Yes | QMessageBox::No);
  boxes.Answer = QMessageBox::No;
  EXPECT_EQ(show_message_dialog(QStringLiteral("Продолжить?"), 32, 0, 6), 7);
}

// With a count-down an answer that is no button lets it end with the default result
// (0: as closed); without one such an answer counts as closed.
TEST(MessageBox, AnswererThatPressesNoButtonLetsTheCountDownEnd) {
  Boxes boxes;
  boxes.Answer = QMessageBox::NoButton;
  struct Case {
    int kind, timeout, default_result, result;
  };
  // Traced: {32, 5, 6, 6} has a count-down, so its default 6 is the result; {32, 5, 0, 2} has one
  // without a default, so it ends as closed; {16, 0, 6, 2} has no count-down, so the default 6 is
  // ignored.
  for (const Case c : {Case{16, 5, 6, 6}, Case{32, 5, 6, 6}, Case{32, 5, 0, 2}, Case{16, 0, 6, 2}, Case{32, 0, 6, 2}})
    EXPECT_EQ(show_message_dialog(QStringLiteral("Нет связи"), c.kind, c.timeout, c.default_result), c.result)
        << c.kind << " " << c.timeout << " " << c.default_result;
  EXPECT_EQ(boxes.Texts.size(), 5);
}

// The message box that the older models raise, as a user sees it: owned by and centred on
// the main window (another window being the active one), the text, the kind's caption and
// buttons, and a count-down that ends with the caller's default.
class RealMessageBox : public ::testing::Test {
protected:
  void SetUp() override {
    // An empty answerer lets show_message_dialog raise a real Tf_message; the former one is kept
    // for TearDown.
    FOld = SetKvMessageAnswerer({});
    FMain.setObjectName(QStringLiteral("main"));
    // Placed well away from FOther: the centres lie near (550, 430) and (120, 70), so a box
    // centred on the wrong window cannot pass.
    FMain.setGeometry(100, 80, 900, 700);
    FMain.show();
    FOther.setGeometry(20, 20, 200, 100);
    FOther.show();
    FOther.activateWindow();
    // The active window is deliberately not the main one, so a box that merely took the active
    // window as its parent would be noticed.
    QApplication::setActiveWindow(&FOther);
  }
  void TearDown() override { SetKvMessageAnswerer(FOld); }

  // Runs `step` on the message box once it shows.
  void WhenBoxShown(std::function<void(Tf_message&)> step) {
    auto* poll = new QTimer(&FMain);
    poll->setInterval(5);
    // `step` is captured by value because this function returns long before the timer fires.
    QObject::connect(poll, &QTimer::timeout, &FMain, [poll, step] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<Tf_message*>(w);
        if (!box || !box->isVisible()) continue;
        // The timer is stopped before the step runs, so that events handled during the step cannot
        // start it a second time. deleteLater is used because the timer is still emitting its
        // signal here.
        poll->deleteLater();
        poll->stop();
        step(*box);
        return;
      }
    });
    poll->start();
  }

  QMainWindow FMain;
  QWidget FOther;
  TkvMessageAnswerer FOld;
};

TEST_F(RealMessageBox, OwnedByAndCentredOnTheMainWindowAndCountsDownToTheDefault) {
  QStringList titles;
  // Without this flag, a box that never appeared would skip the checks in the step unnoticed.
  bool seen = false;
  WhenBoxShown([&](Tf_message& box) {
    seen = true;
    EXPECT_EQ(box.parentWidget(), &FMain);
    EXPECT_LE((box.frameGeometry().center() - FMain.frameGeometry().center()).manhattanLength(), 4)
        << box.frameGeometry().center().x() << "," << box.frameGeometry().center().y();
    EXPECT_EQ(box.l_text->text(), QStringLiteral("Сервер не отвечает"));
    EXPECT_EQ(box.kind, 16);
    EXPECT_EQ(box.default_result, 6);
    EXPECT_FALSE(box.i_type->pixmap().isNull());
    EXPECT_TRUE(box.fr_YesNo->bb_yes->isHidden());
    EXPECT_EQ(box.fr_YesNo->bb_no->text(), QStringLiteral("Закрыть"));
    // The first title is already set when the step runs, so it is read directly; the signal then
    // brings only 2 and 1.
    titles.append(box.windowTitle());
    QObject::connect(&box, &QWidget::windowTitleChanged, [&](const QString& t) { titles.append(t); });
    // The timer may already be running; QTimer applies a new interval at once.
    box.Timer1->setInterval(10);  // seconds made short for the test
  });
  EXPECT_EQ(show_message_dialog(QStringLiteral("Сервер не отвечает"), 16, 3, 6), 6);
  EXPECT_TRUE(seen);
  EXPECT_EQ(titles, QStringList({QStringLiteral("Ошибка (таймаут - 3 cекунд)"), QStringLiteral("Ошибка (таймаут - 2 cекунд)"),
                                 QStringLiteral("Ошибка (таймаут - 1 cекунд)")}));
}

TEST_F(RealMessageBox, AnsweredBeforeTheCountDownEndsOrEndingAsClosed) {
  // a question answered by its buttons
  for (const auto& [yes, result] : {std::pair<bool, int>{true, 6}, {false, 7}}) {
    WhenBoxShown([y = yes](Tf_message& box) {
      // Sixty seconds leave ample time: the poll looks every 5 ms, so the click comes before the
      // first tick and the title still says 60.
      EXPECT_EQ(box.windowTitle(), QStringLiteral("Вопрос (таймаут - 60 cекунд)"));
      (y ? box.fr_YesNo->bb_yes : box.fr_YesNo->bb_no)->click();
    });
    EXPECT_EQ(show_message_dialog(QStringLiteral("Продолжить?"), 32, 60, 7), result);
  }
  // no default: the count-down ends as closed
  WhenBoxShown([](Tf_message& box) { box.Timer1->setInterval(10); });
  EXPECT_EQ(show_message_dialog(QStringLiteral("Готово"), 64, 1, 0), 2);
}

TEST(RangeDialog, ChecksBothNumbersAndTheirOrder) {
  Tf_range_select dialog;
  // The constructor publishes the dialog through the global pointer.
  EXPECT_EQ(f_range_select, &dialog);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор диапазона"));
  EXPECT_EQ(dialog.e_range_b->e_text->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog.e_range_e->check_kind, 14);
  Boxes boxes;
  QLineEdit* const start = dialog.e_range_b->e_text;
  QLineEdit* const end = dialog.e_range_e->e_text;
  // One press of bb_yes with the two texts it is given and what must follow. All steps run in a
  // single showing, so only the last may close the dialog.
  struct Step {
    QString b, e;
    int messages;  // boxes shown by this press
    bool closes;
    QLineEdit* focusedBefore;
    QLineEdit* focusedAfter;  // the refused edit takes the focus
  };
  // Traced: 5 to 2 are valid numbers in the wrong order, so the end is refused; -1 is refused at
  // the start edit; "x" is no number, so the end is refused again; 3 to 3 passes, as equal ends
  // are allowed.
  const QList<Step> steps = {{QStringLiteral("5"), QStringLiteral("2"), 1, false, end, end},
                             {QStringLiteral("-1"), QStringLiteral("2"), 1, false, end, start},
                             {QStringLiteral("3"), QStringLiteral("x"), 1, false, start, end},
                             {QStringLiteral("3"), QStringLiteral("3"), 0, true, start, start}};
  int at = 0;
  QStringList titles;
  WhenShown(&dialog, [&] {
    titles.append(dialog.windowTitle());
    for (const Step& s : steps) {
      const int before = boxes.Texts.size();
      start->setText(s.b);
      end->setText(s.e);
      s.focusedBefore->setFocus(Qt::OtherFocusReason);
      dialog.j_fr_bb_yes_no1->bb_yes->click();
      EXPECT_EQ(boxes.Texts.size() - before, s.messages) << at;
      EXPECT_EQ(dialog.isVisible(), !s.closes) << at;
      if (!s.closes) {
        EXPECT_EQ(dialog.focusWidget(), s.focusedAfter) << at;
      }
      ++at;
    }
  });
  EXPECT_EQ(dialog.execute(), 1);
  // execute() sets its own title in place of the one the constructor gave.
  EXPECT_EQ(titles, QStringList{QStringLiteral("Копировать/размножить")});
  ASSERT_EQ(boxes.Texts.size(), 3);
  EXPECT_EQ(boxes.Texts[0],
            QStringLiteral("Конечный номер диапазона должен быть больше либо равен начальному номеру диапазона."));
  EXPECT_EQ(boxes.Texts[1], QStringLiteral("В действие отказано! Поле 'Начальный номер диапазона' должно быть не "
                                           "отрицательным целым числом! Исправьте ошибку и повторите попытку. "));
  EXPECT_TRUE(boxes.Texts[2].contains(QStringLiteral("'Конечный номер диапазона' должно быть целым числом! ")));

  // The same dialog can be run again after closing; Escape gives 2 where acceptance gave 1.
  WhenShown(&dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.execute(), 2);
}

TEST(InputForm, StoresValueAndFlagOnlyWhenWritableAndValid) {
  Tf_input_query_cb form;
  EXPECT_EQ(f_input_query_cb, &form);
  QString value = QStringLiteral("прежнее");
  bool flag = false;
  // The form writes its results through these pointers, so both variables must exist while it
  // runs.
  form.value_place = &value;
  form.flag_place = &flag;
  form.e_value->check_kind = 11;
  Boxes boxes;
  WhenShown(&form, [&] {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите значение"));
    EXPECT_EQ(form.focusWidget(), form.e_value->e_text);
    form.e_value->e_text->setText(QStringLiteral("0"));
    // Focus is moved off the edit first, otherwise its return after the refusal would prove
    // nothing.
    form.cb->setFocus(Qt::OtherFocusReason);
    form.fr_YesNo->bb_yes->click();
    EXPECT_TRUE(form.isVisible());  // 0 is no positive number
    EXPECT_EQ(boxes.Texts.size(), 1);
    EXPECT_EQ(form.focusWidget(), form.e_value->e_text);  // the refused edit takes the focus
    form.e_value->e_text->setText(QStringLiteral("12"));
    QTest::keyClick(form.e_value->e_text, Qt::Key_Return);  // Enter stores the text
    EXPECT_EQ(value, QStringLiteral("12"));
    EXPECT_TRUE(form.isVisible());
    form.cb->setChecked(true);
    form.fr_YesNo->bb_yes->click();
  });
  EXPECT_EQ(form.exec(), 1);
  EXPECT_TRUE(flag);

  form.read_only = true;
  // Shown twice so that a suffix added to the title again at the second showing would fail the
  // check.
  for (int shown = 0; shown < 2; ++shown) {
    WhenShown(&form, [&] {
      EXPECT_EQ(form.windowTitle(), QStringLiteral("Введите значение (только просмотр)"));
      EXPECT_FALSE(form.fr_YesNo->bb_yes->isEnabled());
      EXPECT_TRUE(form.e_value->e_text->isReadOnly());
      EXPECT_FALSE(form.p_cb->isEnabled());
      form.fr_YesNo->bb_no->click();
    });
    EXPECT_EQ(form.exec(), 2);
  }
}

TEST(RangeDialog, AFixedSizeDialogTakesOnlyItsStoredPosition) {
  const QString cwd = QDir::currentPath();
  Tf_range_select saved;
  saved.move(40, 30);
  save_form_size(&saved);
  Tf_range_select restored;
  // Taken before loading, as the size the file must not change.
  const QSize designed = restored.size();
  restored.move(0, 0);
  QFile file(KvApplication()->DataFolder() + QStringLiteral("f_range_select_size"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // Both numbers are little-endian 32-bit: f4 01 00 00 is 0x01F4 = 500 and e8 03 00 00 is 0x03E8 =
  // 1000. Eight bytes replace eight, so the rest of the record keeps its place.
  bytes.replace(8, 8, QByteArray::fromHex("f4010000" "e8030000"));  // height 500, width 1000
  // readAll left the position at the end; without the seek the patched bytes would be appended,
  // not written over the old ones.
  file.seek(0);
  file.write(bytes);
  file.close();
  load_form_size(&restored);
  EXPECT_EQ(restored.pos(), QPoint(40, 30));
  EXPECT_EQ(restored.size(), designed);
  file.remove();
  FreeKvApplication();
  QDir::setCurrent(cwd);
}

}  // namespace legacy_dialogs_test
