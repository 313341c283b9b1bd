#pragma once
// A fire-risk calculator inside a calculations-kind question on the stand-in: the
// calculator's DYNAMIC_FORM question asked first in the test's folder, the editor frame
// bound to a calculation, Save pressed as a user does, and the values stored for it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>

#include "es_editor_fixture.h"
#include "expert/gui/kv_answerviews.h"
#include "ui/kv_fr_tools.h"

namespace esfrtest {

// TCalc: the calculator's frame class; the derived fixture names its form class.
template <class TCalc>
class QuestionTest : public estest::EditorTest {
protected:
  QuestionTest() : EditorTest(true) {}
  virtual QString FormClass() const = 0;

  void SetUp() override {
    EditorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // the calculator is asked first in the test's folder
    const QString label = Q(QStringLiteral("SELECT id FROM sh_knowledge_base.tbl_sys_labels WHERE name = '%1'")
                                .arg(T("папка")));
    Question = Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_questions_c (alg_show, sort, question_type, "
                                "alg_answers) VALUES ('%1', 0.5, 'DYNAMIC_FORM', "
                                "'''<form class=\"%2\"/>''') RETURNING id")
                     .arg(T("риск"), FormClass()));
    Q(QStringLiteral("INSERT INTO sh_knowledge_base.tbl_sys_label_to_qu (id_label, id_object) VALUES ('%1', '%2') "
                     "RETURNING 1")
          .arg(label, Question));
  }
  void Bind(T_kv_ExpertSystem* calc) {
    EditorTest::Bind(calc, QSize(1200, 900));
    if (HasFatalFailure()) return;
    Frame->Tabs->setCurrentWidget(Frame->TabQuestionEdit);
  }
  TCalc* Calculator() const {
    auto* view = dynamic_cast<TAnswerDynamicForm*>(Frame->QuestionView->AnswerView());
    return view ? view->template findChild<TCalc*>() : nullptr;
  }
  // Save pressed; the error list a refused answer shows is closed and its caption kept.
  QString Save() {
    QString caption;
    QTimer::singleShot(0, [&caption] {
      if (QWidget* dialog = QApplication::activeModalWidget()) {
        caption = dialog->windowTitle();
        dialog->close();
      }
    });
    Frame->QuestionView->ActSave->trigger();
    return caption;
  }
  QString Stored(const QString& calc, const char16_t* id) {
    return Q(QStringLiteral("SELECT coalesce((SELECT value FROM sh_knowledge_base.tbl_values_by_id WHERE id_calc = '%1' "
                            "AND id_value = '%2'), '<none>')")
                 .arg(calc, QString::fromUtf16(id)));
  }

  QString Question;
};

}  // namespace esfrtest
