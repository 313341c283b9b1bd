// The error dialog: text and list modes, "Перейти", "Продолжить", Esc, copying and the
// details view; the errors table frame.

#include "core/kv_errorlist.h"
#include "core/kv_sharedtexts.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_errorsview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_focus.h"
#include "ui/kv_fr_errorstable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace errordialog_test {

// Acts on the error dialog once its modal loop runs; the action must close it.
void WhenShown(std::function<void(TKv_ErrorDialog*)> act) {
  // The zero timer is queued before the caller opens the dialog, so it fires from inside the
  // dialog's own modal loop. act is copied because WhenShown returns before it runs. References
  // that act holds stay valid only if the caller opens the dialog in the same scope, as that call
  // blocks until the dialog closes.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves just this lambda: act is skipped and the test body goes on.
    ASSERT_NE(dialog, nullptr);
    act(dialog);
    // An action that leaves the dialog open, or stops early at a failed ASSERT, would keep the
    // modal loop running for good. Ending it here gives the caller the cancel result.
    if (dialog->isVisible()) dialog->done(TKv_ErrorDialog::mrCancel);
  });
}

// Tests address the two entries by position: 0 is the wall at level 4, 1 is the window at level 2.
// Each test gets a new fixture, so a change to an entry does not reach the next test.
class ErrorDialog : public ::testing::Test {
protected:
  void SetUp() override {
    FList.AddSectionError(QStringLiteral("Стена"), QStringLiteral("Толщина не задана"), nullptr, 4);
    FList.AddSectionError(QStringLiteral("Окно"), QStringLiteral("Высота мала"), nullptr, 2);
  }
  TkvErrorList FList;
};

TEST_F(ErrorDialog, NoListShowsNothingAndGivesZero) {
  TkvError* chosen = reinterpret_cast<TkvError*>(1);
  bool shown = false;
  QTimer probe;
  // The zero-interval timer also ticks in a modal loop, so even a dialog that opened and closed
  // again within the call would be noticed. Once set, shown stays true.
  QObject::connect(&probe, &QTimer::timeout, [&] { shown = shown || QApplication::activeModalWidget(); });
  probe.start(0);
  EXPECT_EQ(ShowErrorListDialog("c", "m", nullptr, chosen, true), 0);
  // With no dialog there is no event loop running, so the probe gets its turn here.
  QApplication::processEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(SelectErrorFromList("c", "m", nullptr), nullptr);
}

// Each way out of the list: the modal result and the chosen entry; "Продолжить" is
// there only when the caller allows it.
TEST_F(ErrorDialog, ListResultsFollowTheWayTheDialogWasClosed) {
  enum TWay { wGoTo, wContinue, wEsc, wClose, wDblClickSecond, wTitleBar, wEnterOnGoTo, wEnterOnContinue };
  // Result is the modal result: 1 for going to an entry, 6 for continuing, 2 for each way of
  // cancelling. An entry is chosen only along with 1.
  struct TCase {
    const char* Name;
    bool ContinueAllowed;
    TWay Way;
    int Result;
    int ChosenIndex;  // -1: none
  };
  const TCase cases[] = {
      {"go to the first", false, wGoTo, 1, 0},
      {"go to with continue offered", true, wGoTo, 1, 0},
      {"continue", true, wContinue, 6, -1},
      {"esc", true, wEsc, 2, -1},
      {"close button", false, wClose, 2, -1},
      {"double click a row", false, wDblClickSecond, 1, 1},
      {"title bar's close box", true, wTitleBar, 2, -1},
      {"enter on a focused go to", false, wEnterOnGoTo, 1, 0},
      {"enter on a focused continue", true, wEnterOnContinue, 6, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts as the opposite of what is expected, so the check below fails if the action never
    // ran. messageVisible starts as true for the same reason.
    bool continueVisible = !c.ContinueAllowed;
    QString caption, message;
    bool messageVisible = true;
    WhenShown([&](TKv_ErrorDialog* d) {
      continueVisible = d->BtnContinue->isVisible();
      caption = d->windowTitle();
      messageVisible = d->MessagePanel->isVisible();
      ASSERT_NE(d->ErrorsTable, nullptr);
      EXPECT_FALSE(d->TextPanel->isVisible());
      EXPECT_FALSE(d->ErrorsTable->BtnRefresh->isVisible());
      EXPECT_TRUE(d->BtnGpTo->isVisible());  // the first row is selected
      T_kv_ErrorsView* view = d->ErrorsTable->GetErrorsView();
      switch (c.Way) {
        case wGoTo: QTest::mouseClick(d->BtnGpTo, Qt::LeftButton); break;
        case wContinue: QTest::mouseClick(d->BtnContinue, Qt::LeftButton); break;
        case wEsc: QTest::keyClick(d, Qt::Key_Escape); break;
        case wClose: QTest::mouseClick(d->CloseBtn, Qt::LeftButton); break;
        // The row is selected first and the view's double click method is called directly, with no
        // mouse position involved. Row 1 differs from the row selected on opening, so ChosenIndex
        // 1 shows that the clicked row was taken.
        case wDblClickSecond: {
          TGridItem* row = view->Items()->GetItem(1);
          view->SetSelected(row);
          view->DoItemDblClick(row);
          break;
        }
        case wTitleBar: d->close(); break;
        case wEnterOnGoTo:
        case wEnterOnContinue: {
          QPushButton* button = c.Way == wEnterOnGoTo ? d->BtnGpTo : d->BtnContinue;
          // Return must press the button that holds the focus. In the continue case the go-to
          // button is visible as well, so result 6 rather than 1 shows that the focus decides.
          button->setFocus(Qt::TabFocusReason);
          QTest::keyClick(button, Qt::Key_Return);
          break;
        }
      }
    });
    // A non-null marker that is only compared, never dereferenced. In the cases with ChosenIndex
    // -1 it shows that the call itself writes nullptr.
    TkvError* chosen = reinterpret_cast<TkvError*>(1);
    // The empty caption makes the dialog use its default title, and the empty message hides the
    // message panel; both are checked below.
    EXPECT_EQ(ShowErrorListDialog(QString(), QString(), &FList, chosen, c.ContinueAllowed), c.Result);
    // Compares pointers: the chosen error is the list's own entry, not a copy.
    EXPECT_EQ(chosen, c.ChosenIndex < 0 ? nullptr : FList.GetItem(c.ChosenIndex));
    EXPECT_EQ(continueVisible, c.ContinueAllowed);
    EXPECT_EQ(caption, QStringLiteral("Список ошибок"));
    EXPECT_FALSE(messageVisible);
  }
}

TEST_F(ErrorDialog, MessageAndCaptionAreShownAndDoubleClickWithoutSelectionDoesNothing) {
  QString caption, message;
  bool messageVisible = false, goToVisible = true, stillOpen = false;
  WhenShown([&](TKv_ErrorDialog* d) {
    caption = d->windowTitle();
    message = d->MessageLabel->text();
    messageVisible = d->MessagePanel->isVisible();
    T_kv_ErrorsView* view = d->ErrorsTable->GetErrorsView();
    view->SetSelected(nullptr);
    // The handler is called by hand, so the test does not depend on SetSelected(nullptr) notifying
    // it. It is what hides the go-to button.
    if (view->OnSelected) view->OnSelected(view);
    goToVisible = d->BtnGpTo->isVisible();
    view->OnItemDblClick(view, nullptr);
    // Read before Esc is sent, as afterwards the dialog is closed either way.
    stillOpen = d->isVisible();
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(SelectErrorFromList("Проверка", "Исправьте ошибки", &FList), nullptr);
  EXPECT_EQ(caption, QStringLiteral("Проверка"));
  EXPECT_EQ(message, QStringLiteral("Исправьте ошибки"));
  EXPECT_TRUE(messageVisible);
  EXPECT_FALSE(goToVisible);
  EXPECT_TRUE(stillOpen);
}

// The chosen entry's control comes into view: its tab page becomes current and it
// takes the focus.
TEST_F(ErrorDialog, GoToFocusesTheChosenEntrysControl) {
  InstallKvFocusControl();
  QWidget form;
  auto* tabs = new QTabWidget(&form);
  tabs->addTab(new QLineEdit, "first");
  auto* page = new QWidget;
  // The target sits on the second page, hidden while the first is current, so focusing it requires
  // a switch of tabs.
  auto* target = new QLineEdit(page);
  tabs->addTab(page, "second");
  (new QVBoxLayout(&form))->addWidget(tabs);
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  TkvErrorList list;
  list.AddError("Нет значения", 3, target);
  // Both passes click the go-to button, so the flag alone makes the difference. In the false pass
  // the tab must stay at 0 and the target must not get the focus.
  for (bool goTo : {false, true}) {
    SCOPED_TRACE(goTo);
    tabs->setCurrentIndex(0);
    WhenShown([](TKv_ErrorDialog* d) { QTest::mouseClick(d->BtnGpTo, Qt::LeftButton); });
    ShowErrorListGoTo("c", QString(), &list, goTo);
    EXPECT_EQ(tabs->currentIndex(), goTo ? 1 : 0);
    QApplication::processEvents();
    EXPECT_EQ(form.focusWidget() == target, goTo);  // the window's focus, whether or not it is active yet
  }
}

TEST_F(ErrorDialog, CopyTakesTheWholeTextOrTheSelectedRowsCells) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  {
    // This dialog is never shown: the copy action works on the text alone.
    TKv_ErrorDialog dialog;
    dialog.SetText("строка 1\nстрока 2");
    // The marker tells a real copy from text left by an earlier step.
    clipboard->setText("old");
    dialog.ActCopyToClipboard->trigger();
    EXPECT_EQ(clipboard->text(), QStringLiteral("строка 1\nстрока 2"));
  }
  QString selectedCopy, unselectedCopy;
  WhenShown([&](TKv_ErrorDialog* d) {
    T_kv_ErrorsView* view = d->ErrorsTable->GetErrorsView();
    view->SetSelected(view->Items()->GetItem(1));
    clipboard->setText("old");
    // Copying is reached by the button here and by a direct call below. With no row selected the
    // call must leave the clipboard as it was.
    QTest::mouseClick(d->CopyToClipboard, Qt::LeftButton);
    selectedCopy = clipboard->text();
    view->SetSelected(nullptr);
    clipboard->setText("old");
    d->ActCopyToClipboardExecute();
    unselectedCopy = clipboard->text();
    d->ActCloseExecute();
  });
  TkvError* chosen = nullptr;
  EXPECT_EQ(ShowErrorListDialog("c", QString(), &FList, chosen, false), 2);
  // All three columns, in their order.
  EXPECT_EQ(selectedCopy, "[" + kvsErrColLevel + ": " + KvErrorLevelText(2) + "][" + kvsErrColSource + ": Окно][" +
                              kvsErrColText + ": Высота мала]");
  EXPECT_EQ(unselectedCopy, QStringLiteral("old"));
}

TEST_F(ErrorDialog, TextModesShowTheMessageUnderTheCaption) {
  struct TCase {
    const char* Name;
    // Wraps each entry point in a call without arguments, so one loop can check them all. The call
    // blocks until the action sends Esc.
    std::function<void()> Show;
    QString Caption;
    QString Text;
  };
  const TCase cases[] = {
      {"exception", [] { ShowExceptionErrors(Exception("Деление на ноль")); }, "Сообщение об ошибке",
       "Деление на ноль"},
      {"text", [] { ShowErrorList("Текст"); }, "Сообщение об ошибке", "Текст"},
      {"caption and text", [] { ShowErrorListCaption("Сохранение", "Не удалось"); }, "Сохранение", "Не удалось"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QString caption, text;
    bool goToVisible = true, textVisible = false;
    WhenShown([&](TKv_ErrorDialog* d) {
      caption = d->windowTitle();
      text = d->GetText();
      goToVisible = d->BtnGpTo->isVisible();
      textVisible = d->TextPanel->isVisible();
      QTest::keyClick(d, Qt::Key_Escape);
    });
    c.Show();
    EXPECT_EQ(caption, c.Caption);
    EXPECT_EQ(text, c.Text);
    EXPECT_FALSE(goToVisible);
    EXPECT_TRUE(textVisible);
  }
}

// "Ошибка:" red and bold, the text plain; the details part only with a second text.
TEST_F(ErrorDialog, DetailsShowTheTextsInTheirColours) {
  struct TCase {
    QString Second;
    QString Expected;
  };
  const TCase cases[] = {
      {QString(), "Ошибка:\nТолщина не задана"},
      {"Толщина стены должна быть больше 0", "Ошибка:\nТолщина не задана\n\n\nДетали:\nТолщина стены должна быть больше 0"},
  };
  // Both passes change this same entry: the first shows it without a second text, the second with
  // one.
  TkvError* error = FList.GetItem(0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Second.toStdString());
    error->SetSecondText(c.Second);
    QString caption, text;
    QColor first, plain, details;
    bool firstBold = false, plainBold = true;
    WhenShown([&](TKv_ErrorDialog* d) {
      caption = d->windowTitle();
      text = d->GetText();
      QTextCursor cursor(d->TextEdit()->document());
      // A cursor reports the format of the character before it, so position 1 reads the first
      // letter. Likewise "Толщина" begins at 8, which gives position 10 and reads the letter at 9.
      // This relies on offsets in GetText matching positions in the document.
      cursor.setPosition(1);
      first = cursor.charFormat().foreground().color();
      firstBold = cursor.charFormat().fontWeight() == QFont::Bold;
      const int body = text.indexOf("Толщина") + 2;
      cursor.setPosition(body);
      plain = cursor.charFormat().foreground().color();
      plainBold = cursor.charFormat().fontWeight() == QFont::Bold;
      const int detailsAt = text.indexOf("Детали:");
      // Without a second text the heading is not found and details keeps its invalid colour, which
      // is why blue is checked only when there is one.
      if (detailsAt >= 0) {
        cursor.setPosition(detailsAt + 1);
        details = cursor.charFormat().foreground().color();
      }
      d->ActCloseExecute();
    });
    ShowErrorDetails(error);
    EXPECT_EQ(caption, QStringLiteral("Стена"));
    EXPECT_EQ(text, c.Expected);
    EXPECT_EQ(first, QColor(Qt::red));
    EXPECT_TRUE(firstBold);
    EXPECT_NE(plain, QColor(Qt::red));
    EXPECT_FALSE(plainBold);
    if (!c.Second.isEmpty()) {
      EXPECT_EQ(details, QColor(Qt::blue));
    }
  }
}

TEST(ErrorsTable, LoadErrorsShowsTheViewOnlyWithRowsAndViewFollowsTheSelection) {
  TFr_kv_ErrorsTable frame;
  frame.resize(400, 300);
  // isVisible is true only inside a shown parent, so the view's visibility could not be tested on
  // a hidden frame.
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(frame.GetTitle(), QStringLiteral("Список ошибок"));
  T_kv_ErrorsView* view = frame.GetErrorsView();
  ASSERT_NE(view, nullptr);
  TkvErrorList empty, list;
  list.AddError("a", 1);
  list.AddError("b", 3);
  struct TCase {
    const TkvErrorList* List;
    int Rows;
  };
  // The order matters: an empty list and a null one must each clear what was loaded, and the last
  // load must fill the table again. It also leaves the rows in place for the selection checks that
  // follow.
  for (const TCase& c : {TCase{&list, 2}, TCase{&empty, 0}, TCase{nullptr, 0}, TCase{&list, 2}}) {
    frame.LoadErrors(c.List);
    EXPECT_EQ(view->Items()->Count(), c.Rows);
    EXPECT_EQ(view->isVisible(), c.Rows > 0);
    EXPECT_EQ(frame.ActView->isEnabled(), c.Rows > 0);
  }
  // Loading selects the first row by itself.
  EXPECT_EQ(frame.GetSelectedError(), list.GetItem(0));
  view->SetSelected(nullptr);
  if (view->OnSelected) view->OnSelected(view);
  EXPECT_EQ(frame.GetSelectedError(), nullptr);
  EXPECT_FALSE(frame.ActView->isEnabled());
  frame.SetShowErrorOnDblClick(true);
  EXPECT_TRUE(view->ShowErrorOnDblClick);
  frame.ClearTable();
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->Items()->Count(), 0);
}

// The validator's long texts in the list as the dialog opens: a cell the view cuts (past
// the view's right edge, or a source longer than its capped column) shows its whole text
// when the mouse rests on it; a cell shown whole has no tip.
TEST(ErrorDialogList, ACutCellShowsItsWholeTextAsItsTip) {
  const QString ventilation = QStringLiteral("Вытяжная вентиляция лестничной клетки 1");
  const QString longText = QStringLiteral("Недопустимое значение времени инерционности '%1' противодымной вентиляции.")
                               .arg(ventilation);
  const QString longSource =
      QStringLiteral("Вентиляция '%1' в помещении 'Лестничная клетка северного крыла'").arg(ventilation);
  TkvErrorList list;
  list.AddSectionError(QStringLiteral("Проём 'Проём 3'"), QStringLiteral("Время закрытия проёма равно нулю."), nullptr, 2);
  list.AddSectionError(longSource, longText, nullptr, 4);
  // The three cells without a tip come before the two with one, so a tip still standing from an
  // earlier cell cannot be taken for theirs.
  struct Case {
    int Row;
    int Column;  // of the grid's columns: level, source, text
    QString Tip;  // empty: none
  } cases[] = {
      {0, 1, QString()}, {0, 2, QString()}, {1, 0, QString()}, {1, 1, longSource}, {1, 2, longText},
  };
  QStringList tips;
  WhenShown([&](TKv_ErrorDialog* d) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    T_kv_ErrorsView* view = d->ErrorsTable->GetErrorsView();
    for (const Case& c : cases) {
      QToolTip::hideText();
      QApplication::processEvents();
      const QRect cell = view->visualRect(view->model()->index(c.Row, c.Column));
      // A long cell can run past the viewport, and its own centre may lie outside. For a cell from
      // 300 to 900 in a viewport 500 wide, the visible part is centred near 400, not 600.
      const QRect shown = cell.intersected(view->viewport()->rect());
      if (shown.isEmpty()) {
        // This text equals no expected tip, so a cell out of view fails the final comparison and
        // names its position.
        tips << QStringLiteral("row %1 column %2 out of sight").arg(c.Row).arg(c.Column);
        continue;
      }
      const QPoint at = shown.center();
      // The event is sent straight to the viewport, which avoids waiting for the hover delay and
      // moving the real mouse.
      QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
      QApplication::sendEvent(view->viewport(), &help);
      tips << (QToolTip::isVisible() ? QToolTip::text() : QString());
    }
    QToolTip::hideText();
  });
  TkvError* chosen = nullptr;
  ShowErrorListDialog(QStringLiteral("Ошибки данных расчёта"), QString(), &list, chosen, false);
  QStringList expected;
  for (const Case& c : cases) expected << c.Tip;
  // The lists are compared whole, so an action that never ran fails too, with no tips at all.
  EXPECT_EQ(tips, expected);
}

TEST(ErrorDialogScreenshot, ListWithMessageAndContinue) {
  TkvErrorList list;
  list.AddSectionError("Помещение 1", "Не задана площадь", nullptr, 4);
  list.AddSectionError("Помещение 2", "Высота больше обычной", nullptr, 2);
  list.AddSectionError("Расчёт", "Выполнен с допущениями", nullptr, 1);
  QImage shot;
  WhenShown([&](TKv_ErrorDialog* d) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    QApplication::processEvents();
    // Grabbed while the dialog is open; WhenShown closes it afterwards. If the action never ran,
    // shot stays null and the ASSERT below stops the test before the comparison.
    shot = d->grab().toImage();
  });
  TkvError* chosen = nullptr;
  ShowErrorListDialog("Проверка данных", "Продолжить сохранение несмотря на ошибки?", &list, chosen, true);
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QStringLiteral("error_dialog")));
}

}  // namespace errordialog_test
