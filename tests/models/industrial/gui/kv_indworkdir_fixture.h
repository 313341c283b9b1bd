#pragma once
// The industrial editor through the shell's working directory: the kind installed and
// permitted, the demo's sites loadable into the test user's folder, a stored file opened as
// the user opens it; the user's calculations deleted at the end.

#include <QHash>
#include <QTest>

#include "calc/kv_calcthread.h"
#include "models/industrial/gui/kv_fr_indriskmodeledit.h"
#include "models/industrial/gui/kv_indgui_testutil.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "models/industrial/kv_indcalculation.h"
#include "shell/workdir/kv_test_workdir.h"

namespace kvindguitest {

class TIndWorkDirTest : public kvtest::WorkDirTest {
protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // the plan's labels take fonts, as at the program's start
    PrepareFonts();
    if (HasFatalFailure()) return;
    InstallKvIndustrialRiskUi();
    FAccess->SetFileTypeByName(QStringLiteral("TF_CALC_RISK_INDUSTRIAL"));
  }
  virtual void PrepareFonts() = 0;
  void TearDown() override {
    if (FConn) {
      FFrame.reset();
      WaitThreads();
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1' AND i_id_file_type = 7").arg(FUser));
    }
    WorkDirTest::TearDown();
  }
  // The demo's two sites written by the demo script into the user's folder "Склады", the
  // demo user being the test's and every site id a new one; the catalogue ids stay.
  bool LoadDemo() {
    const QString sql = IndustrialDemoSql(FUser, FSub, FDemoIds);
    if (sql.isEmpty()) return false;
    Sql(sql);
    return !HasFailure();
  }
  static bool Settled() { return TCalcThread::RunningCount() == 0; }
  // Opens the selected stored file as the user does, in the background; its editor.
  TFr_kv_IndastrialRiskModelEdit* Open(const QString& id, bool* sawLoading = nullptr) {
    Select(id);
    if (!QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000)) return nullptr;
    if (!FFrame->ShownControl) QTest::mouseClick(FFrame->BtnOpenCurrentFile, Qt::LeftButton);
    bool loading = false;
    const bool done = QTest::qWaitFor(
        [&] {
          auto* editor = qobject_cast<TFr_kv_IndastrialRiskModelEdit*>(FFrame->ShownControl);
          if (editor) loading = loading || editor->LoadingPanel() != nullptr;
          return Settled() && editor && editor->Calculation() && editor->Calculation()->State() == csReady;
        },
        20000);
    if (sawLoading) *sawLoading = loading;
    return done ? qobject_cast<TFr_kv_IndastrialRiskModelEdit*>(FFrame->ShownControl) : nullptr;
  }
  QHash<QString, QString> FDemoIds;
};

}  // namespace kvindguitest
