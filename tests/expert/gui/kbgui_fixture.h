#pragma once
// Knowledge-base editor tests against the stand-in: the expert system's answer views and
// the program's questions installed, message boxes answered and recorded, and a watcher
// that handles the modal dialogs a step opens (error dialogs are recorded and closed).

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "core/gui/kv_data.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/kb_fixture.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "support/kv_test_messages.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"

namespace kbguitest {

// Types the text as key presses (QTest's own key clicks take ASCII only); a line
// break is the Return key.
inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    const bool newline = ch == u'\n';
    const int key = newline ? int(Qt::Key_Return) : 0;
    const QString typed = newline ? QStringLiteral("\r") : QString(ch);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    QApplication::sendEvent(widget, &release);
  }
}

// A click on the row's last cell, as the user chooses a row (twice: a double click).
inline void ClickRow(TFr_kv_DataBaseTableView* view, TkvDBItem* item, bool twice = false) {
  int position = -1;
  ASSERT_NE(view->GetDataLink()->FindRow(item, position), nullptr);
  T_kv_DataBaseGrid* grid = view->GetGrid();
  const QRect cell = grid->visualRect(grid->model()->index(position, grid->model()->columnCount() - 1));
  ASSERT_FALSE(cell.isEmpty());
  if (twice)
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  else
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The main window with the expert system's menu (row 30) holding the items given, as the
// server gives them to the demo user.
struct TExpertMenuItem {
  int Id;
  QString Title;
  QString Key;
};
inline std::unique_ptr<Tf_kv_MainForm> MakeExpertMainForm(std::initializer_list<TExpertMenuItem> items) {
  auto form = std::make_unique<Tf_kv_MainForm>();
  const auto row = [](int id, int parent, const QString& title, const QString& key) {
    Raraduru_menu r;
    r.id = id;
    r.id_parent = parent;
    r.title = title;
    r.class_name = key;
    return r;
  };
  std::vector<Raraduru_menu> rows{
      row(30, -1, QStringLiteral("Экспертная система"), QStringLiteral("FF_EXPERT_SYSTEM"))};
  for (const TExpertMenuItem& item : items) rows.push_back(row(item.Id, 30, item.Title, item.Key));
  form->ClearMenuItems();
  form->Menus().SetRows(rows);
  form->BuildRowItems();
  return form;
}

// Runs the row's menu item; the window the main window's current tab then holds.
template <class Window>
Window* OpenMenuRow(Tf_kv_MainForm* form, int rowId) {
  Raraduru_menus& rows = form->Menus();
  const int index = rows.IndexOfId(rowId);
  EXPECT_GE(index, 0);
  if (index < 0 || !rows[index].item) return nullptr;
  rows[index].item->trigger();
  QApplication::processEvents();
  QWidget* tab = form->MainTabs->currentWidget();
  return tab ? tab->findChild<Window*>() : nullptr;
}

// While it lives, every modal dialog that comes up is handed to the handler once; error
// dialogs are recorded as "caption: text" and closed when the handler leaves them open.
class ModalWatcher {
public:
  explicit ModalWatcher(std::function<void(QWidget* modal)> handler = nullptr) : FHandler(std::move(handler)) {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  QStringList Errors;

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == FLast) return;
    FLast = modal;
    if (FHandler) FHandler(modal);
    if (auto* dialog = qobject_cast<TKv_ErrorDialog*>(modal); dialog && FLast == modal && dialog->isVisible()) {
      Errors << dialog->windowTitle() + QStringLiteral(": ") + dialog->GetText();
      dialog->close();
    }
  }
  std::function<void(QWidget*)> FHandler;
  QTimer FTimer;
  QPointer<QWidget> FLast;
};

class KbGuiTest : public kbtest::KbTest {
protected:
  void SetUp() override {
    kbtest::KbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallKvExpertSystemUi();
    InstallKvUiQuestions();
    // the pictures of the lists' actions and state columns
    FData = std::make_unique<TKvData>();
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(BoxErrors, BoxInfos, BoxQuestions, Yes));
    FAnswererSet = true;
  }
  void TearDown() override {
    if (FAnswererSet) SetKvMessageAnswerer(FOldAnswerer);
    FreeKnowledgeBase();
    FData.reset();
    // questions whose text does not start with the tag
    for (const QString& id : FQuestions)
      Q(QStringLiteral("DELETE FROM sh_knowledge_base.tbl_questions_c WHERE id = '%1' RETURNING 1").arg(id));
    kbtest::KbTest::TearDown();
  }
  QString Insert(const QString& sql) { return Q(sql + QStringLiteral(" RETURNING id")); }
  QString MakeVariable(const QString& name, const QString& type = QStringLiteral("INTEGER")) {
    return Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_environment_variables_c (name, data_type) "
                                 "VALUES ('%1', '%2')")
                      .arg(name, type));
  }
  // Removed after the test whatever its text.
  QString MakeQuestion(double sort, const QString& show, const QString& type, const QString& algIn = QString(),
                       const QString& answers = QString()) {
    FQuestions << Insert(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show, sort, alg_in, "
                                 "question_type, alg_answers) VALUES (%1, %2, '%3', '%4', '%5')")
                      .arg(QStringLiteral("$t$") + show + QStringLiteral("$t$"))
                      .arg(sort)
                      .arg(algIn, type, answers));
    return FQuestions.last();
  }

  QStringList BoxErrors, BoxInfos, BoxQuestions;
  bool Yes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
  bool FAnswererSet = false;
  QStringList FQuestions;
  std::unique_ptr<TKvData> FData;
};

}  // namespace kbguitest
