#pragma once
// Knowledge-base editor tests against the stand-in: the expert system's answer views and
// the program's questions installed, message boxes answered and recorded, and a watcher
// that handles the modal dialogs a step opens (error dialogs are recorded and closed).

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/gui/kv_data.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/kb_fixture.h"
#include "support/kv_test_messages.h"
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
