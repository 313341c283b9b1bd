#pragma once
// The field-model editor under Xvfb (xcb) against the stand-in: the real kinds installed as
// the program installs them, the demo's two field calculations written for the test's
// user ("Пожар на складе (черновик)" not started, "Склад" finished with its results), a
// calculation opened as the working directory opens one (its file entry's stamps, then a
// load in the background) with the editor the kind made for it, shown; message boxes
// answered and recorded.

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcstatus.h"
#include "calc/kv_calcthread.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "db/kv_useraccess.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_fieldkinds.h"
#include "models/field/ui/kv_fr_polmodeledit.h"
#include "models/field/ui/kv_fr_polmodelparams.h"
#include "models/field/ui/kv_fr_polreportedit.h"
#include "ui/kv_fr_textedit.h"
#include "shell/plugin/kv_calckinds.h"
#include "support/kv_test_messages.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"
#include "../../kv_test_demo.h"
#include "../calc/kv_polcalc_server_testutil.h"

namespace kvpoleditortest {

inline const QString kDemoDraft = QStringLiteral("df000000-0000-4000-8000-000000000006");
inline const QString kDemoStore = QStringLiteral("df000000-0000-4000-8000-000000000008");

class PolEditor : public kvpoltest::PolCalcServer {
protected:
  PolEditor() : PolCalcServer(std::vector<const char*>{}) {}

  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    InstallKvPolMapSettings();
    KvRegisterBitmapPicture();
  }

  void SetUp() override {
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    PolCalcServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!KvData()) FData = std::make_unique<TKvData>();
    TkvApplication* app = KvApplication();
    FOldLogin = app->Login();
    app->SetLogin(QStringLiteral("user_") + QString::fromStdString(FOwner).left(8));
    app->SetIsAdmin(false);
    FOldAccess = app->UserAccess();
    for (const char* type : {"TF_CALC_FIELD", "TF_CALC_FDS"}) FAccess.SetFileTypeByName(QString::fromLatin1(type));
    app->SetUserAccessService(&FAccess);
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return AnswerYes;
    });
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { Errors << caption + ": " + text; });
    TkvPolFreeVolume::SetErrorPresenter([this](const QString& text) { Errors << text; });
    GetCalcEventTypes()->SetConnection(FConnection.get());
    FCalcs = std::make_unique<TkvCalcCollection>();
    FCalcs->SetConnection(FConnection.get());
    InstallKvFieldModelUi();
    FDemo.emplace(FConn, QString::fromStdString(FOwner));
    ASSERT_TRUE(FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("89_field_calc.sql"),
                             QStringLiteral("90_field_results.sql")}));
  }

  void TearDown() override {
    if (FCalc) {
      FCalc->SetEditMode(false);
      TkvCalculation::Free(FCalc);
      FCalc = nullptr;
    }
    if (FCalcs) {
      EXPECT_TRUE(WaitThreads());
      FCalcs.reset();
      UnregisterKvCalcKind(3);
      UnregisterKvCalcKind(15);
      GetCalcEventTypes()->SetConnection(nullptr);
      TkvPolFreeVolume::SetErrorPresenter(nullptr);
      SetCalcErrorPresenter(nullptr);
      SetKvQuestionHandler(FOldQuestion);
      SetKvMessageAnswerer(FOldAnswerer);
      TkvApplication* app = KvApplication();
      app->SetUserAccessService(FOldAccess);
      app->SetLogin(FOldLogin);
      app->SetIsAdmin(false);
    }
    FDemo.reset();
    PolCalcServer::TearDown();
  }

  static bool WaitThreads(int ms = 30000) {
    return WaitServing([] { return TCalcThread::RunningCount() == 0; }, ms);
  }
  // Runs the event loop and the calculation threads' hand-offs until done.
  static bool WaitEvents(const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(
        [&done] {
          ServeMainThreadHandOffs();
          return done();
        },
        ms);
  }
  // Serves the calculation's hand-offs until its operation ended.
  bool Settle() {
    TkvCalculation* calc = FCalc;
    return WaitServing([calc] { return TCalcThread::RunningCount() == 0 && calc->State() == csReady; }, 30000);
  }
  QString Demo(const QString& id) { return FDemo->Id(id); }
  QString Value(const QString& sql) { return QString::fromStdString(Scalar(sql.toStdString())); }

  // The entry's stamps as the working directory hands them over.
  void TakeStamps() {
    const QString where = QStringLiteral(" FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(FCalc->ID());
    TCalcChangeDateTime stamps;
    stamps.Calc = Value(QStringLiteral("SELECT coalesce(time_change_calc::text, '')") + where);
    stamps.Results = Value(QStringLiteral("SELECT coalesce(time_change_res::text, '')") + where);
    stamps.Reports = Value(QStringLiteral("SELECT coalesce(time_change_report::text, '')") + where);
    stamps.SharedFiles = Value(QStringLiteral("SELECT coalesce(time_change_shared_files::text, '')") + where);
    stamps.VideoResults = Value(QStringLiteral("SELECT coalesce(time_change_video_res::text, '')") + where);
    FCalc->SetStamps(stamps);
  }

  // The server calculation of the kind with the kind's own editor, loaded and shown.
  TFr_kv_PolModelEdit* Open(const QString& id, int code = 3) {
    FCalc = MakeKvCalculation(code, FCalcs.get());
    if (!FCalc) return nullptr;
    FCalc->SetConnection(FConnection.get());
    FCalc->SetID(id);
    TakeStamps();
    auto* editor = dynamic_cast<TFr_kv_PolModelEdit*>(FCalc->Control());
    if (!editor) return nullptr;
    editor->resize(1100, 720);
    editor->show();
    if (!QTest::qWaitForWindowExposed(editor)) return nullptr;
    FCalc->Load(true);
    if (!Settle()) return nullptr;
    return editor;
  }
  // Loads the calculation again, as the working directory does after a change on the server.
  bool Reload() {
    TakeStamps();
    FCalc->Reload(true);
    return Settle();
  }
  TkvPolModel* Model() const { return dynamic_cast<TkvPolModel*>(FCalc); }
  static bool Shown(TFr_kv_PolModelEdit* editor, QWidget* page) { return editor->IsPageVisible(page); }
  // The captions of the pages offered, in their order.
  static QStringList Offered(TFr_kv_PolModelEdit* editor) {
    QStringList captions;
    for (int i = 0; i < editor->Tabs->count(); ++i)
      if (editor->Tabs->isTabVisible(i)) captions << editor->Tabs->tabText(i);
    return captions;
  }
  // The page chosen as the user does: a click on its tab.
  static void ClickTab(TFr_kv_PolModelEdit* editor, QWidget* page) {
    QTabBar* bar = editor->Tabs->tabBar();
    const int index = editor->Tabs->indexOf(page);
    ASSERT_TRUE(editor->Tabs->isTabVisible(index));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QApplication::processEvents();
    ASSERT_EQ(editor->Tabs->currentWidget(), page);
  }

  // Answers the error dialogs that come up while it lives: "Продолжить" when asked to go on
  // and it is offered, else the close button; keeps whether each offered it.
  class TErrorDialogClicker {
  public:
    explicit TErrorDialogClicker(bool goOn) : FGoOn(goOn) {
      FTimer.setInterval(20);
      QObject::connect(&FTimer, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<TKv_ErrorDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // the dialog offers "Продолжить" only when the operation may go on
        const bool offered = dialog->BtnContinue->isVisible() && dialog->BtnContinue->isEnabled();
        ContinueOffered << offered;
        QPushButton* button = FGoOn && offered ? dialog->BtnContinue : dialog->CloseBtn;
        QTest::mouseClick(button, Qt::LeftButton);
      });
      FTimer.start();
    }
    QList<bool> ContinueOffered;

  private:
    bool FGoOn;
    QTimer FTimer;
  };

  // Edit mode on the server, as the working directory's edit command begins it.
  bool BeginEdit() {
    FCalc->BeginEdit();
    return Settle() && FCalc->Editing();
  }
  // The save button clicked; true once the save ended.
  bool ClickSave(TFr_kv_PolModelEdit* editor) {
    QTest::mouseClick(editor->BtnSave, Qt::LeftButton);
    return Settle();
  }
  // The demo rows keep no report options: the report's required section title is typed in.
  static void TypeSectionTitle(TFr_kv_PolModelEdit* editor) {
    editor->ParamsEdit->ReportParams->SectionTitle->SetText(QStringLiteral("Склад"));
  }
  // The draft's findings of level 3 put right on the server: the openings open above the
  // initial temperature, the ventilation without a room gets the fire room.
  void MendDraft(const QString& id) {
    Scalar(QStringLiteral("UPDATE sh_computing_field.tbl_kv_embrasure SET opening_temperature = 350 WHERE id_calc = "
                          "'%1'; UPDATE sh_computing_field.tbl_kv_ventilation SET id_room = "
                          "'c1257679-00bf-48e2-ac12-1b64e8f54c0f' WHERE id_calc = '%1' AND id_room IS NULL")
               .arg(id)
               .toStdString());
  }
  QString ServerStatus() {
    return Value(QStringLiteral("SELECT coalesce(id_last_status, 0) FROM sh_computing.tbl_kv_files WHERE id = '%1'")
                     .arg(FCalc->ID()));
  }
  QString SavedVersion() {
    return Value(QStringLiteral("SELECT version FROM sh_computing.tbl_kv_files WHERE id = '%1'").arg(FCalc->ID()));
  }

  std::unique_ptr<TkvCalcCollection> FCalcs;
  TkvCalculation* FCalc = nullptr;
  std::optional<kvtest::TDemoData> FDemo;
  TkvUserAccess FAccess;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;

private:
  std::unique_ptr<TKvData> FData;
  TkvUserAccess* FOldAccess = nullptr;
  QString FOldLogin;
  TkvMessageAnswerer FOldAnswerer;
  TkvQuestionHandler FOldQuestion;
};

}  // namespace kvpoleditortest
