#pragma once
// The individual-flow kind in the working directory against the stand-in: the kind
// installed as the program installs it, the user's right to it, the demo calculations of
// ./run.sh written for the test's user (his atrium in "Торговый центр", the colleague's
// computed cinema shared with him), and helpers that open a calculation as a user does.

#include <QAction>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <optional>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcthread.h"
#include "core/kv_mainthread.h"
#include "models/evacuation/editor/kv_eteiteditor.h"
#include "models/evacuation/editor/kv_fr_eteitmodeledit.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/kv_test_demo.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_workdir.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"

namespace kvtest {

inline const QString kDemoAtrium = QStringLiteral("df000000-0000-4000-8000-000000000004");
inline const QString kDemoCinema = QStringLiteral("df000000-0000-4000-8000-000000000007");
inline const QString kDemoCentre = QStringLiteral("df000000-0000-4000-8000-000000000002");

class EteItEditorTest : public WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_ETE_IT"));
    InstallKvEteItModelUi();
    // the questions of the layers without windows reach the recording answerer too
    InstallKvUiQuestions();
    FDemo.emplace(FConn, FUser);
    ASSERT_TRUE(FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("52_mobility_groups.sql"),
                             QStringLiteral("69_dev_viewers.sql"), QStringLiteral("88_eteit_projections.sql"),
                             QStringLiteral("86_eteit_model.sql")}));
  }
  void TearDown() override {
    if (FConn) {
      FFrame.reset();
      WaitThreads();
      UnregisterKvCalcKind(TkvEteItModel::KindCode);
      FDemo.reset();
    }
    WorkDirTest::TearDown();
  }

  static bool WaitCalcThreads(int ms = 30000) {
    return WaitServing([] { return TCalcThread::RunningCount() == 0; }, ms);
  }

  // Opens a server file of the working directory as the user does (select, then the
  // information panel's open button) and answers its editor once loaded.
  TFr_kv_EteIt_ModelEdit* OpenInWorkDir(const QString& id) {
    FFrame->SelectById(id);
    if (FFrame->SelectedId() != id) {
      ADD_FAILURE() << "not in the tree: " << id.toStdString();
      return nullptr;
    }
    if (!QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000)) return nullptr;
    if (!FFrame->ShownControl && FFrame->BtnOpenCurrentFile->isVisible())
      QTest::mouseClick(FFrame->BtnOpenCurrentFile, Qt::LeftButton);
    if (!WaitCalcThreads()) return nullptr;
    if (!QTest::qWaitFor([this] { return FFrame->ShownControl != nullptr; }, 5000)) return nullptr;
    auto* editor = dynamic_cast<TFr_kv_EteIt_ModelEdit*>(FFrame->ShownControl);
    if (!editor || !editor->GetModel()) return editor;
    TkvEteItModel* calc = editor->GetModel();
    if (!WaitServing([calc] { return calc->State() == csReady; }, 30000)) return nullptr;
    return editor;
  }

  // Opens a calculation as above and puts it into edit mode through the working directory's
  // action; none when either step does not come through.
  TFr_kv_EteIt_ModelEdit* OpenForEditing(const QString& id) {
    TFr_kv_EteIt_ModelEdit* editor = OpenInWorkDir(id);
    if (!editor || !editor->GetModel()) return nullptr;
    TkvEteItModel* calc = editor->GetModel();
    FFrame->ActDBFileEdit->trigger();
    if (!WaitCalcThreads()) return nullptr;
    if (!WaitServing([calc] { return calc->Editing() && calc->State() == csReady; }, 20000)) return nullptr;
    return editor;
  }

  QString Value(const QString& sql) { return QString::fromStdString(Sql(sql)); }

  // The user's own calculation with the inputs of the colleague's cinema (three plots in a
  // row, a thousand people, one door), in "Торговый центр"; its id.
  QString CinemaCopy() {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, "
                       "time_change_calc) VALUES ('%1', '%2', '%3', 'Кинотеатр, копия', 8, localtimestamp)")
            .arg(id, FDemo->Id(kDemoCentre), FUser));
    Sql(QStringLiteral("SELECT sh_computing_ete_it.fn_calc_copy_inputs('%1', '%2')").arg(FDemo->Id(kDemoCinema), id));
    return id;
  }

  // Answers the error dialogs that come up while it lives by clicking a button of each
  // ("Продолжить" when enabled, else close), with the highest level of each list seen.
  class TErrorDialogClicker {
  public:
    explicit TErrorDialogClicker(bool goOn) : FGoOn(goOn) {
      FTimer.setInterval(50);
      QObject::connect(&FTimer, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        ++Shown;
        QPushButton* button = FGoOn && dialog->BtnContinue->isEnabled() ? dialog->BtnContinue : dialog->CloseBtn;
        QTest::mouseClick(button, Qt::LeftButton);
      });
      FTimer.start();
    }
    int Shown = 0;

  private:
    bool FGoOn;
    QTimer FTimer;
  };

  std::optional<TDemoData> FDemo;
};

}  // namespace kvtest
