// The window layer's start-up as the program runs it: Qt's Russian texts on the standard
// boxes, one handler of the lower layers' questions, and the error dialog for every
// exception that escapes an event handler while the program goes on.

#include "app/startup/kv_appstartup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "core/gui/kv_appgui.h"
#include "core/kv_localip.h"
#include "core/kv_question.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"

namespace startup_test {

TkvQApplication& App() {
  auto* app = dynamic_cast<TkvQApplication*>(QCoreApplication::instance());
  EXPECT_NE(app, nullptr);
  return *app;
}

// The application object brings no question handler of its own: before the window
// layer's start-up nobody answers, so nothing is destroyed on a question nobody saw.
// (Runs first: each test of a ctest run is a process of its own.)
TEST(StartUp, TheApplicationObjectAsksNoQuestionsItself) {
  EXPECT_FALSE(static_cast<bool>(SetKvQuestionHandler(nullptr)));
  EXPECT_FALSE(KvAskYesNo("Удалить запись?", "Удаление"));
}

// The older units read the client address and the program version from their first
// form on, so the start-up fills both before any form exists; a second start-up changes
// nothing.
TEST(StartUp, FillsTheOlderUnitsAddressAndVersionBeforeAnyForm) {
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  InstallKvApplicationUi(App());
  EXPECT_EQ(ip, GetLocalIP());
  EXPECT_FALSE(ip.isEmpty());
  EXPECT_EQ(exe_version, get_version_info(QCoreApplication::applicationFilePath()));
  EXPECT_EQ(exe_version.split(QLatin1Char('.')).size(), 4) << exe_version.toStdString();
  const QString address = ip, version = exe_version;
  InstallKvApplicationUi(App());
  init_legacy_globals();
  EXPECT_EQ(ip, address);
  EXPECT_EQ(exe_version, version);
}

// A button text as shown, without its keyboard mark.
QString Shown(const QAbstractButton* button) { return button ? QString(button->text()).remove('&') : "(none)"; }

// The start-up step alone must bring the Russian texts: nothing here loads them itself.
TEST(StartUp, StandardBoxesShowQtsRussianButtons) {
  InstallKvApplicationUi(App());
  struct TCase {
    QMessageBox::StandardButton Button;
    QStringList Russian;  // what Qt's translation may give
  } cases[] = {
      {QMessageBox::Yes, {"Да"}},
      {QMessageBox::No, {"Нет"}},
      {QMessageBox::Ok, {"OK", "ОК"}},
      {QMessageBox::Cancel, {"Отмена"}},
  };
  const auto question = MakeKvMessageBox(TkvMessageKind::Question, "Продолжить поиск с начала?", "Поиск",
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel,
                                         QMessageBox::Yes);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Russian.first().toStdString());
    EXPECT_TRUE(c.Russian.contains(Shown(question->button(c.Button)))) << Shown(question->button(c.Button)).toStdString();
    // any standard button bar says the same
    QDialogButtonBox bar(QDialogButtonBox::StandardButtons(int(c.Button)));
    EXPECT_EQ(Shown(bar.button(QDialogButtonBox::StandardButton(int(c.Button)))),
              Shown(question->button(c.Button)));
  }
  EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Yes));
  EXPECT_EQ(question->icon(), QMessageBox::Question);
  const auto error = MakeKvMessageBox(TkvMessageKind::Error, "Нет данных для удаления", "Программа", QMessageBox::Ok);
  EXPECT_TRUE(QStringList({"OK", "ОК"}).contains(Shown(error->button(QMessageBox::Ok))));
  EXPECT_EQ(error->icon(), QMessageBox::Critical);
  // loaded once: asked again after the start-up it only reports the file was there
  EXPECT_TRUE(LoadKvQtTranslations()) << "qtbase_ru.qm is not installed (qt6-translations-l10n)";
}

// The questions of the layers without windows (a row's delete) take the program's one
// yes/no box: question icon, Yes and No, the caller's caption.
TEST(StartUp, TheLowerLayersQuestionsTakeTheProgramsYesNoBox) {
  InstallKvApplicationUi(App());
  struct TAsked {
    TkvMessageKind Kind;
    QString Caption;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::StandardButton Default;
  };
  QList<TAsked> asked;
  int answer = QMessageBox::Yes;
  const TkvMessageAnswerer old = SetKvMessageAnswerer(
      [&](TkvMessageKind kind, const QString&, const QString& caption, QMessageBox::StandardButtons buttons) {
        asked.append({kind, caption, buttons, KvAnsweredDefaultButton()});
        return answer;
      });
  EXPECT_TRUE(KvAskYesNo("Вы действительно хотите удалить элемент 'a'?", "Удаление элемента"));
  answer = QMessageBox::No;
  EXPECT_FALSE(KvAskYesNo("Вы действительно хотите удалить элемент 'b'?", "Удаление элемента"));
  SetKvMessageAnswerer(old);
  ASSERT_EQ(asked.size(), 2);
  for (const TAsked& a : asked) {
    EXPECT_EQ(a.Kind, TkvMessageKind::Question);
    EXPECT_EQ(a.Caption, "Удаление элемента");
    EXPECT_EQ(a.Buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(a.Default, QMessageBox::Yes) << "Enter answers Yes";
  }
  EXPECT_EQ(KvAnsweredDefaultButton(), QMessageBox::NoButton) << "only while a box is answered";
}

// What the error dialog showed, read when it comes up and closed by its button.
struct TErrorDialogSeen {
  bool Shown = false;
  QString Title, Text, Copy, Close;
};
void ReadErrorDialogWhenShown(TErrorDialogSeen& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.Shown = true;
    seen.Title = dialog->windowTitle();
    seen.Text = dialog->GetText();
    seen.Copy = dialog->CopyToClipboard->text();
    seen.Close = dialog->CloseBtn->text();
    QTest::mouseClick(dialog->CloseBtn, Qt::LeftButton);
  });
}

// An exception thrown from a button's slot reaches the error dialog with its message;
// the click returns and the program goes on, also for the next one.
TEST(StartUp, AnExceptionEscapingAButtonsSlotShowsTheErrorDialogAndTheProgramGoesOn) {
  InstallKvApplicationUi(App());
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
    QString Message;
  } cases[] = {
      {"the program's exception", [] { throw Exception("Расчёт не выполнен: нет данных"); },
       "Расчёт не выполнен: нет данных"},
      {"a standard exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
      // deliberate mend: an exception of no known kind says so instead of an empty dialog
      {"anything else", [] { throw 42; }, "Неизвестная ошибка"},
  };
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* button = new QPushButton("Рассчитать", &window);
  layout->addWidget(button);
  const TCase* current = nullptr;
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] {
    ++clicks;
    current->Throw();
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    current = &c;
    TErrorDialogSeen seen;
    ReadErrorDialogWhenShown(seen);
    const int before = clicks;
    // pressed from the keyboard: a mouse click's copy of its event, which Qt's own
    // handler makes and an exception skips the freeing of, would read as a leak
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, before + 1);
    EXPECT_TRUE(seen.Shown) << "no error dialog";
    EXPECT_EQ(seen.Title, "Сообщение об ошибке");
    EXPECT_EQ(seen.Text, c.Message);
    EXPECT_EQ(seen.Copy, "Копировать текст");
    EXPECT_EQ(seen.Close, "Закрыть");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // the event loop runs on
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    for (int i = 0; i < 200 && !ran; ++i) QTest::qWait(10);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(window.isVisible());
  }
}

// A failure while the program builds its forms reaches the same error dialog as one
// escaping an event handler, not a bare message box.
TEST(StartUp, AnExceptionWhileBuildingTheFormsShowsTheErrorDialog) {
  InstallKvApplicationUi(App());
  struct TCase {
    const char* Name;
    std::function<void()> Throw;
    QString Message;
  } cases[] = {
      {"the program's exception", [] { throw Exception("Нет связи с базой данных"); }, "Нет связи с базой данных"},
      {"a standard exception", [] { throw std::runtime_error("bad_alloc"); }, "bad_alloc"},
      // deliberate mend: an exception of no known kind says so instead of an empty dialog
      {"anything else", [] { throw 42; }, "Неизвестная ошибка"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TErrorDialogSeen seen;
    ReadErrorDialogWhenShown(seen);
    bool built = false;
    RunKvStartup(App(), [&] {
      built = true;
      c.Throw();
    });
    EXPECT_TRUE(built);
    EXPECT_TRUE(seen.Shown) << "no error dialog";
    EXPECT_EQ(seen.Title, "Сообщение об ошибке");
    EXPECT_EQ(seen.Text, c.Message);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace startup_test
