#pragma once
// The field and FDS kinds through the working directory against the stand-in, registered by
// the program's own install function: a user of the test's own (and a colleague) with the
// folder and both kinds permitted, the calculation collection, the file list, the older
// units' database object for the shared-files view, the message boxes and questions
// answered and recorded, and the modal windows a user meets answered by a pilot.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

#include "calc/gui/kv_fr_combustibleinstanceedit.h"
#include "calc/gui/kv_fr_reportstableview.h"
#include "calc/kv_calccollection.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_calcthread.h"
#include "calc/kv_reportorders.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_http.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_fieldkinds.h"
#include "models/field/ui/kv_fr_polmapview2d.h"
#include "models/field/ui/kv_fr_polmodeledit.h"
#include "models/field/ui/kv_fr_polmodelparams.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_calckinds.h"
#include "shell/workdir/kv_test_explorer.h"
#include "shell/workdir/u_fr_files.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_download.h"
#include "support/kv_test_messages.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "../../kv_test_demo.h"
#include "../drawing/kv_politems_testutil.h"

namespace kvfieldworkdir {

// The demo's field calculations: the draft and the computed warehouse.
inline const char* const kDraftDemo = "df000000-0000-4000-8000-000000000006";
inline const char* const kDoneDemo = "df000000-0000-4000-8000-000000000008";

inline QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The modal windows of a save, a start, a drawing and an order, answered as a user answers
// them while it runs: the error dialog goes on with "Продолжить" when offered (else is
// closed), an object's dialog and an item dialog are confirmed. What they said is kept.
class TModalPilot {
public:
  TModalPilot() {
    FTimer.setInterval(15);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  // Called with each item dialog before it is confirmed.
  std::function<void(Tkv_DataBaseDialog*)> OnItemDialog;
  QStringList ErrorDialogs;
  int ContinueOffered = 0, ContinueRefused = 0, ObjectDialogs = 0, ItemDialogs = 0, ItemDialogsRefused = 0;

private:
  // Answered after the timer's slot returned: an answer may open the next window (the
  // timer fires again inside that window's loop only once its slot is done).
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->property("kvfwdAnswered").toBool()) return;
    modal->setProperty("kvfwdAnswered", true);
    QTimer::singleShot(0, modal, [this, modal] { Answer(modal); });
  }
  void Answer(QWidget* modal) {
    if (auto* errors = qobject_cast<TKv_ErrorDialog*>(modal)) {
      ErrorDialogs << errors->GetText();
      const bool offered = errors->BtnContinue->isVisible();
      ++(offered ? ContinueOffered : ContinueRefused);
      QTest::mouseClick(offered ? errors->BtnContinue : errors->CloseBtn, Qt::LeftButton);
    } else if (auto* form = qobject_cast<Tkv_ObjectEditForm*>(modal)) {
      ++ObjectDialogs;
      QTest::mouseClick(form->Buttons->BtnYes, Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal)) {
      ++ItemDialogs;
      if (OnItemDialog) OnItemDialog(dialog);
      dialog->ButtonsYesClick();
      // refused (its error told): closed, so that the test goes on to report it
      if (dialog->isVisible()) {
        ++ItemDialogsRefused;
        dialog->reject();
      }
    } else {
      modal->setProperty("kvfwdAnswered", false);  // someone else's (a download's)
    }
  }
  QTimer FTimer;
};

// The web stand-in as the program's server, downloads kept in a folder of their own and
// nothing opened; all put back when it goes.
class TWebServed {
public:
  explicit TWebServed(const kvtest::DbParams& params) : FStub(params) {
    if (!FStub.Start(&FError)) return;
    FServer = KvApplication()->ServerURL();
    KvApplication()->SetServerURL(FStub.BaseUrl());
    KvApplication()->SetDownloadMasterService(&FMaster);
    FOldCache = SetHttpDownloadCacheFolder(FCache.path() + QLatin1Char('/'));
    FOldOpen = SetHttpDownloadOpenFolder(FCache.path() + QStringLiteral("/open/"));
    FOldOpener = SetHttpDownloadOpener([](const QString&) { return true; });
    FStarted = true;
  }
  ~TWebServed() {
    if (!FStarted) return;
    SetHttpDownloadOpener(FOldOpener);
    SetHttpDownloadCacheFolder(FOldCache);
    SetHttpDownloadOpenFolder(FOldOpen);
    KvApplication()->SetDownloadMasterService(nullptr);
    KvApplication()->SetServerURL(FServer);
  }
  bool Started() const { return FStarted; }
  const QString& Error() const { return FError; }
  QString BaseUrl() const { return FStub.BaseUrl(); }

private:
  kvtest::WebStub FStub;
  TkvDownloadMaster FMaster;
  QTemporaryDir FCache;
  QString FError, FServer, FOldCache, FOldOpen;
  TkvFileOpener FOldOpener;
  bool FStarted = false;
};

class FieldWorkDir : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    InstallKvPolMapSettings();
    KvRegisterBitmapPicture();
  }

  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    GetOGLFontManager(true);
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
    FUser = NewId();
    FOther = NewId();
    Sql(QStringLiteral("INSERT INTO sh_admin.tbl_users (id, login, name) VALUES ('%1', 'fwd_%1', 'Инженер'), "
                       "('%2', 'fwd_%2', 'Коллега К. К.')")
            .arg(FUser, FOther));
    FUsersMade = true;
    Permit(FUser, {"TF_FOLDER", "TF_CALC_FIELD", "TF_CALC_FDS"});

    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-fieldworkdir-%1").arg(getpid()));
    FConnection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), FUser);
    FConnection->SetSessionUser(FUser);
    for (const auto& [code, text] : KvServerErrorTexts()) FConnection->AddErrorText(code, text);
    TkvApplication* app = KvApplication();
    FSavedUser = app->UserId();
    app->SetUserId(FUser);
    app->SetConnectionService(FConnection.get());
    app->SetConnected(true);
    FIni.emplace();
    // the load catalogue lives as long as the application: read on this test's handle
    TkvCombustibleSubstanceTable* catalogue = GetCombustibleSubstances(false);
    catalogue->Close();
    catalogue->SetConnection(FConnection.get());
    FCalcs = std::make_unique<TkvCalcCollection>();
    FCalcs->SetConnection(FConnection.get());
    app->SetCalculationsService(FCalcs.get());
    LoadAccess();
    FTable = std::make_unique<TkvDBFileTable>();
    app->SetFileTableService(FTable.get());
    if (!KvData()) FData = std::make_unique<TKvData>();

    // the shared-files view reads through the older units' database object
    FDb = std::make_unique<Tj_pg_db>();
    kvtest::PointAtTestServer(FDb.get(), FParams);
    kvtest::BindLegacyDb(FDb.get(), FUser);
    FSavedDb = std::exchange(pg_db, FDb.get());
    FSavedLegacyUser = std::exchange(id_user, FUser);
    FSavedIp = std::exchange(ip, QStringLiteral("127.0.0.1"));

    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FYes));
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      FQuestions << text;
      return FYes;
    });
    SetCalcErrorPresenter([this](const QString& caption, const QString& text) { FErrors << caption + ": " + text; });
    FInstalled = true;

    InstallKvFieldModelUi();
    FFolder = AddFolder(QStringLiteral("Склады"));
    // a catalogue load of the user's own (burning as a base material of his own): the fire
    // load a new calculation is given
    FMaterial = NewId();
    FLoad = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing_fds.tbl_base_mat_cs_c (id, name, a, mf) VALUES ('%1', 'Древесина %2', "
                       "0.85, 162.1)")
            .arg(FMaterial, FUser.left(8)));
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, psi_ud, dm, l_o2, "
                       "l_co, l_co2, l_hcl, id_base_mat_cs, t_st, description, id_user_owner) VALUES ('%1', 'Мебель %2', "
                       "13800000, 0.0108, 0.0145, 270, 1.03, 0.0022, 0.203, 0.014, '%3', 0, 'Жилые', '%4')")
            .arg(FLoad, FUser.left(8), FMaterial, FUser));
  }

  void TearDown() override {
    FFrame.reset();
    EXPECT_TRUE(Settle()) << "a calculation thread did not end";
    FDemo.reset();
    FCalcs.reset();
    FTable.reset();
    FAccess.reset();
    FData.reset();
    FIni.reset();
    if (FInstalled) {
      SetCalcErrorPresenter(nullptr);
      SetKvQuestionHandler(FOldQuestion);
      SetKvMessageAnswerer(FOldAnswerer);
      pg_db = FSavedDb;
      id_user = FSavedLegacyUser;
      ip = FSavedIp;
    }
    FDb.reset();
    if (TkvApplication* app = KvApplicationIfExists()) {
      TkvCombustibleSubstanceTable* catalogue = GetCombustibleSubstances(false);
      catalogue->Close();
      catalogue->SetConnection(nullptr);
      app->SetCalculationsService(nullptr);
      app->SetUserAccessService(nullptr);
      app->SetFileTableService(nullptr);
      app->SetConnectionService(nullptr);
      app->SetUserId(FSavedUser);
    }
    FConnection.reset();
    if (FConn && FUsersMade) {
      const QString users = QStringLiteral("('%1', '%2')").arg(FUser, FOther);
      Sql(QStringLiteral("DELETE FROM sh_web.tbl_reports WHERE id IN (SELECT r.id::text FROM "
                         "sh_systems.tbl_files_report_options_s r JOIN sh_computing.tbl_kv_files f ON f.id = r.id_file "
                         "WHERE f.id_user IN %1)")
              .arg(users));
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN %1 AND i_id_file_type <> 0").arg(users));
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN %1").arg(users));
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_sys_file_type_access WHERE id_user IN %1").arg(users));
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE id = '%1'").arg(FLoad));
      Sql(QStringLiteral("DELETE FROM sh_computing_fds.tbl_base_mat_cs_c WHERE id = '%1'").arg(FMaterial));
      Sql(QStringLiteral("DELETE FROM sh_admin.tbl_users WHERE id IN %1").arg(users));
    }
    kvtest::DbTest::TearDown();
  }

  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  QString Q(const QString& text) { return QString::fromStdString(Scalar(text.toStdString())); }

  void Permit(const QString& user, std::initializer_list<const char*> types) {
    for (const char* type : types)
      Sql(QStringLiteral("INSERT INTO sh_computing.tbl_sys_file_type_access (id_user, name_file_type) SELECT '%1', '%2' "
                         "WHERE NOT EXISTS (SELECT 1 FROM sh_computing.tbl_sys_file_type_access WHERE id_user = '%1' "
                         "AND name_file_type = '%2')")
              .arg(user, QLatin1String(type)));
  }
  // The user's rights read again from the server, as after his login.
  void LoadAccess() {
    KvApplication()->SetUserAccessService(nullptr);
    FAccess = std::make_unique<TkvUserAccess>();
    ASSERT_TRUE(FAccess->LoadFromServer(FConnection.get(), FUser));
    KvApplication()->SetUserAccessService(FAccess.get());
  }

  QString AddFolder(const QString& name, const QString& owner = QString()) {
    const QString id = NewId();
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type, time_change_calc) "
                       "VALUES ('%1', '%2', '%3', 0, localtimestamp)")
            .arg(id, owner.isEmpty() ? FUser : owner, name));
    return id;
  }

  // The demo's field calculations written by the demo scripts (the extra ones first) into
  // the tree of the owner (the user when none is given), who stands for the demo user;
  // false when a script failed.
  bool LoadDemo(const QString& owner = QString(), const QStringList& first = {}, const QStringList& then = {}) {
    FDemo.emplace(FConn, owner.isEmpty() ? FUser : owner);
    Sql(QStringLiteral("SET client_min_messages = warning"));
    // the loads of the older catalogue: the demo's fire load is one of them
    return FDemo->Load(first + QStringList{QStringLiteral("40_computing_files.sql"), QStringLiteral("50_legacy.sql"),
                                           QStringLiteral("89_field_calc.sql")} +
                       then);
  }
  QString DemoId(const char* demoId) const { return FDemo->Id(QString::fromLatin1(demoId)); }
  // The captions of the pages offered, in order; the errors page aside (it comes and goes
  // with the check's findings).
  static QString TabTexts(TFr_kv_PolModelEdit* editor) {
    QStringList texts;
    for (int i = 0; i < editor->Tabs->count(); ++i)
      if (editor->Tabs->isTabVisible(i) && editor->Tabs->widget(i) != editor->TabErrors) texts << editor->Tabs->tabText(i);
    return texts.join(QLatin1Char('|'));
  }
  // A page chosen by a click on its tab.
  static void ClickTab(TFr_kv_PolModelEdit* editor, QWidget* page) {
    QTabBar* bar = editor->Tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(editor->Tabs->indexOf(page)).center());
    QApplication::processEvents();
  }

  // Serves the calculations' hand-offs and the window's events until no calculation thread
  // runs and the condition holds. A save on a loaded machine can take a minute.
  static bool WaitFor(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      ServeMainThreadHandOffs();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (TCalcThread::RunningCount() == 0 && done()) return true;
      if (timer.elapsed() > timeoutMs) return false;
      QThread::msleep(2);
    }
  }
  static bool Settle(int timeoutMs = 30000) {
    return WaitFor([] { return true; }, timeoutMs);
  }

  // The working directory, shown, on the server tab with the tree loaded.
  void MakeFrame() {
    FFrame = std::make_unique<Tfr_files_>();
    FFrame->resize(1400, 900);
    FFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    FFrame->Tabs->setCurrentWidget(FFrame->TabDBFiles);
    FFrame->Reload();
  }
  // A fresh working directory and collection, as after the program's restart.
  void RemakeFrame() {
    FFrame.reset();
    ASSERT_TRUE(Settle());
    KvApplication()->SetCalculationsService(nullptr);
    FCalcs = std::make_unique<TkvCalcCollection>();
    FCalcs->SetConnection(FConnection.get());
    KvApplication()->SetCalculationsService(FCalcs.get());
    MakeFrame();
  }
  bool Select(const QString& id) {
    FFrame->SelectById(id);
    if (FFrame->SelectedId() != id) return false;
    return QTest::qWaitFor([this] { return !FFrame->TimerShowFile->isActive(); }, 3000);
  }
  // A new calculation of the kind made from the insert menu in the folder; null when none.
  TkvCalculation* NewFromMenu(int code, const QString& folder) {
    if (!Select(folder)) return nullptr;
    QAction* item = FFrame->InsertItem(code);
    if (!item || !item->isVisible()) return nullptr;
    item->trigger();
    TkvCalculation* made = FFrame->CurrentCalc;
    if (!made || !WaitFor([made] { return made->State() == csReady; })) return nullptr;
    return made;
  }
  // Opens the stored file as the user does (the open button when it is not shown yet); its
  // editor once loaded.
  template <class TEditor = TFr_kv_PolModelEdit>
  TEditor* Open(const QString& id) {
    if (!Select(id)) return nullptr;
    if (!FFrame->ShownControl) QTest::mouseClick(FFrame->BtnOpenCurrentFile, Qt::LeftButton);
    const bool done = WaitFor([this] {
      auto* editor = dynamic_cast<TEditor*>(FFrame->ShownControl);
      return editor && editor->GetCalculation() && editor->GetCalculation()->State() == csReady;
    });
    return done ? dynamic_cast<TEditor*>(FFrame->ShownControl) : nullptr;
  }
  static bool PageShown(TFr_kv_PolModelEdit* editor, QWidget* page) { return editor->IsPageVisible(page); }
  static QString Entries(TkvCalculation* calc) {
    QStringList out;
    for (int i = 0; i < calc->Errors()->Count(); ++i)
    {
      const TkvError* e = calc->Errors()->GetItem(i);
      QString control;
      for (QObject* o = e->Control(); o; o = o->parent())
        if (!o->objectName().isEmpty()) {
          control = o->objectName();
          break;
        }
      out << QString::number(e->Level()) + QLatin1Char(' ') + e->SectionText() + QStringLiteral(": ") + e->Text() +
                 QStringLiteral(" [") + control + QLatin1Char(']');
    }
    return out.join(QLatin1Char('\n'));
  }
  QString Said() const { return (FErrors + FInfos).join(QLatin1Char('\n')); }

  // A report ordered on the editor's "Отчёты" page (the order's dialog confirmed by the
  // pilot, its editor class kept); the stand-in's report step turns it READY and its document
  // downloads from the web stand-in.
  void OrderAndDownload(TFr_kv_PolModelEdit* editor, TWebServed& web) {
    const QString calcId = editor->GetCalculation()->ID();
    ASSERT_TRUE(PageShown(editor, editor->TabReports));
    editor->Tabs->setCurrentWidget(editor->TabReports);
    TkvTable* orders = editor->Reports->GetTable();
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([orders] { return orders->GetActive(); }, 5000));
    const int before = orders->GetCount();
    TModalPilot pilot;
    QString editorClass;
    pilot.OnItemDialog = [&](Tkv_DataBaseDialog* dialog) {
      if (dialog->Editor()) editorClass = QString::fromLatin1(dialog->Editor()->metaObject()->className());
    };
    ASSERT_TRUE(editor->Reports->ActAdd->isEnabled());
    editor->Reports->ActAdd->trigger();
    ASSERT_TRUE(WaitFor([&] { return pilot.ItemDialogs > 0 && !QApplication::activeModalWidget(); }, 10000));
    EXPECT_EQ(editorClass, QStringLiteral("TFr_kv_PolReportEdit"));
    ASSERT_EQ(pilot.ItemDialogsRefused, 0) << pilot.ErrorDialogs.join('\n').toStdString();
    ASSERT_TRUE(FErrors.isEmpty()) << Said().toStdString();
    const QString id = Q(QStringLiteral("SELECT id FROM sh_systems.tbl_files_report_options_s WHERE id_file = '%1' "
                                        "ORDER BY id DESC LIMIT 1")
                             .arg(calcId));
    ASSERT_FALSE(id.isEmpty()) << "no order of " << calcId.toStdString();
    TkvReport* report = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          editor->Reports->ActRefresh->trigger();
          report = dynamic_cast<TkvReport*>(orders->FindByID(id));
          return report && report->Status() == TkvReport::StatusReady;
        },
        10000));
    EXPECT_EQ(orders->GetCount(), before + 1);
    editor->Reports->LocateId(id);
    editor->Reports->UpdateActionState();
    ASSERT_TRUE(editor->Reports->ActDownloadReport->isEnabled());
    kvtest::TDownloadCatcher downloaded;
    EXPECT_TRUE(editor->Reports->ActDownloadReport->Execute());
    downloaded.Stop();
    EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);
    EXPECT_TRUE(downloaded.Url.startsWith(web.BaseUrl())) << downloaded.Url.toStdString();
    EXPECT_TRUE(downloaded.Url.contains(id)) << downloaded.Url.toStdString();
  }

  // The user's catalogue load chosen as the calculation's fire load, and the name typed.
  void NameAndLoad(TFr_kv_PolModelEdit* editor, const QString& name) {
    editor->Tabs->setCurrentWidget(editor->TabCalculation);
    editor->ParamsEdit->CalcName->SetText(name);
    TFr_kv_CombustibleInstanceEdit* load = editor->ParamsEdit->CombustibleEdit;
    ASSERT_NE(load, nullptr);
    load->CombustibleItems->SelectById(FLoad);
    if (!load->GetSelectedSubstance()) {
      // a catalogue read before the load was made: the user refreshes the list first
      if (load->CombustibleItems->BtnRefresh()->isVisible())
        QTest::mouseClick(load->CombustibleItems->BtnRefresh(), Qt::LeftButton);
      else
        load->CombustibleItems->BtnRefreshClick();
      load->CombustibleItems->SelectById(FLoad);
    }
    load->CombustibleItemsComboBoxChange();
    ASSERT_NE(load->GetSelectedSubstance(), nullptr);
  }

  // ---- the 2D editor driven by clicks at drawing coordinates
  static QPoint At(Tfr_kv_PolMapView2D* view, double x, double y) {
    const TPoint3 p(x, y, 0);
    QPoint window;
    view->GetScene()->SceneToScreen(&p, window);
    return window;
  }
  static void ShowArea(Tfr_kv_PolMapView2D* view, double x, double y, double side) {
    view->GetScene()->SetExtents2D(side, side);
    TkvPoint centre;
    centre.SetXYZ(x, y, 0);
    view->GetScene()->SetCenterPoint(&centre);
    QApplication::processEvents();
  }
  // A closed dialog leaves no window active under Xvfb (no window manager), and an
  // unfocused scene window takes a click as its focus only.
  static void FocusScene(Tfr_kv_PolMapView2D* view) {
    QWidget* window = view->GetSceneWindow();
    window->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->window()));
    window->setFocus();
    QApplication::processEvents();
  }
  static void ClickAt(Tfr_kv_PolMapView2D* view, double x, double y) {
    QWidget* window = view->GetSceneWindow();
    if (!window->hasFocus()) FocusScene(view);
    const QPoint at = At(view, x, y);
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  // The action run from its tool button, or from the drop-down of the button whose menu holds it.
  static bool RunFromToolBar(Tfr_kv_PolMapView2D* view, QAction* action) {
    for (QToolButton* button : view->DrawingToolBar->findChildren<QToolButton*>())
      if (button->defaultAction() == action && button->isVisible()) {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
        return true;
      }
    for (QToolButton* button : view->DrawingToolBar->findChildren<QToolButton*>()) {
      QMenu* menu = button->menu();
      if (!menu || !button->isVisible()) continue;
      QList<QMenu*> menus{menu};
      menus += menu->findChildren<QMenu*>();
      for (QMenu* inner : menus) {
        if (!inner->actions().contains(action)) continue;
        inner->popup(button->mapToGlobal(QPoint(0, button->height())));
        if (!QTest::qWaitForWindowExposed(inner)) return false;
        QTest::mouseClick(inner, Qt::LeftButton, {}, inner->actionGeometry(action).center());
        QApplication::processEvents();
        return true;
      }
    }
    return false;
  }
  // A shape drawn as the user draws it: the action, then the clicks; the pilot confirms the
  // object's dialog.
  static void Draw(Tfr_kv_PolMapView2D* view, QAction* action, std::initializer_list<std::pair<double, double>> clicks) {
    ASSERT_TRUE(RunFromToolBar(view, action)) << action->objectName().toStdString();
    for (const auto& [x, y] : clicks) ClickAt(view, x, y);
    QTest::qWait(100);
  }

  QString FUser, FOther, FFolder, FLoad, FMaterial;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvCalcCollection> FCalcs;
  std::unique_ptr<TkvUserAccess> FAccess;
  std::unique_ptr<TkvDBFileTable> FTable;
  std::unique_ptr<TKvData> FData;
  std::optional<kvtest::TFilesIniScope> FIni;
  std::unique_ptr<Tj_pg_db> FDb;
  std::unique_ptr<Tfr_files_> FFrame;
  std::optional<kvtest::TDemoData> FDemo;
  QStringList FErrors, FInfos, FQuestions;
  bool FYes = true;

private:
  bool FUsersMade = false;
  bool FInstalled = false;
  QString FSavedUser, FSavedLegacyUser, FSavedIp;
  Tj_pg_db* FSavedDb = nullptr;
  TkvMessageAnswerer FOldAnswerer;
  TkvQuestionHandler FOldQuestion;
};

}  // namespace kvfieldworkdir
