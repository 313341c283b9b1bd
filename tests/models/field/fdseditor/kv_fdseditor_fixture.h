/*
 * Builds an FDS calculation through the model's own save path, opens it by kind number and drives
 * the editor with mouse clicks. NewCalculation writes the rows and returns an id, Open turns that
 * id into a loaded and exposed window, and PopUp and Choose work its menus. SetUp changes state of
 * the whole process: the application's services, PATH, the message answerer and the registered
 * kinds. TearDown takes these back, after the calculation is freed and its threads have ended and
 * before the connection goes.
 */
#pragma once
// The FDS editor against the stand-in under Xvfb: the real kinds registered as the program
// registers them, a user of the test's own with both field types, an FDS calculation of his
// (a hall, a measurement section, the fire plane, a catalogue load) saved on the server and
// opened as the working directory opens it, the stand-in solver and viewer as the only
// programs on PATH, message boxes and questions recorded.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "calc/kv_calccollection.h"
#include "calc/kv_calcthread.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/fds/kv_fdscombustible.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsmodelparams.h"
#include "models/field/fds/kv_fdsprograms.h"
#include "models/field/graphic/kv_polmapsettingsmaker.h"
#include "models/field/ui/kv_fieldkinds.h"
#include "models/field/ui/kv_fr_fdsmodeledit.h"
#include "shell/plugin/kv_calckinds.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"
#include "support/kv_test_messages.h"
#include "ui/kv_msgbox.h"
#include "../drawing/kv_politems_testutil.h"

namespace kvfdseditortest {

inline QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The condition is tested before the clock, so one that already holds returns at once, and one
// that comes true during the last sleep still counts. Events are processed between tests, because
// a condition may depend on queued signals.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file that can't be opened and an empty file both give an empty array; a test that must tell
// them apart has to check existence itself.
inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. The assertion leaves just this function, so the caller runs on
// after a failed open unless it checks HasFatalFailure.
inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

class FdsEditorTest : public kvtest::DbTest {
protected:
  static void SetUpTestSuite() {
    KvInstallOGLGraphics();
    InstallKvPolMapSettings();
    KvRegisterBitmapPicture();
  }
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // asked for here before anything is built on it.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(CreateSharedGLContext(), nullptr) << "run under Xvfb with QT_QPA_PLATFORM=xcb";
    // the drawing's texts need the OpenGL font manager
    GetOGLFontManager(true);
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
    // When the data object already exists, FData stays null and TearDown leaves that object alone.
    if (!KvData()) FData = std::make_unique<TKvData>();
    // A fresh id for each test keeps its rows apart from others, and TearDown deletes by this id.
    FUser = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("fds editor tests"));
    FConnection->SetSessionUser(FUser, QString::fromStdString(kvtest::RecordSessionKey(FUser.toStdString())));
    TkvApplication* app = KvApplication();
    app->SetUserId(FUser);
    // The application gets plain pointers, here and for the two services below; the fixture keeps
    // ownership and must detach them before freeing.
    app->SetConnectionService(FConnection.get());
    app->SetConnected(true);
    FCalcs = std::make_unique<TkvCalcCollection>();
    FCalcs->SetConnection(FConnection.get());
    app->SetCalculationsService(FCalcs.get());
    FAccess = std::make_unique<TkvUserAccess>();
    for (const char* type : {"TF_FOLDER", "TF_CALC_FIELD", "TF_CALC_FDS"})
      FAccess->SetFileTypeByName(QString::fromLatin1(type));
    app->SetUserAccessService(FAccess.get());
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    // the questions of the layers without windows reach the answerer too
    InstallKvUiQuestions();
    InstallKvFieldModelUi();
    // the stand-in solver and viewer, and nothing else: no desktop terminal either
    FOldPath = qgetenv("PATH");
    FStandIn = kvtest::SourceDir() + QStringLiteral("/tests/models/field/fds/standin");
    qputenv("PATH", FStandIn.toLocal8Bit());
  }

  void TearDown() override {
    if (FConn) {
      if (FCalc) {
        FCalc->SetEditMode(false);
        TkvCalculation::Free(FCalc);
        FCalc = nullptr;
      }
      // Threads must have ended before the folders, services and connection they may use are
      // removed. A timeout is recorded as a failure, and the cleanup still goes on.
      EXPECT_TRUE(WaitServing([] { return TCalcThread::RunningCount() == 0; }, 30000));
      for (const QString& id : FFolders) QDir(KvFdsFolder(id, false)).removeRecursively();
      qputenv("PATH", FOldPath);
      SetKvMessageAnswerer(FOldAnswerer);
      UnregisterKvCalcKind(3);
      UnregisterKvCalcKind(15);
      if (KvApplicationIfExists()) {
        // Detached first, so the application holds no pointer to a service freed below.
        KvApplication()->SetCalculationsService(nullptr);
        KvApplication()->SetUserAccessService(nullptr);
        KvApplication()->SetConnectionService(nullptr);
        KvApplication()->SetUserId(QString());
      }
      // The collection was given the connection's plain pointer, so it goes before the connection.
      FCalcs.reset();
      FAccess.reset();
      FConnection.reset();
      // Runs through the base class's Scalar, as FConnection is already gone. The id is empty when
      // SetUp stopped before choosing a user.
      if (!FUser.isEmpty()) Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(FUser));
      if (KvApplicationIfExists()) FreeKvApplication();
      FData.reset();
    }
    DbTest::TearDown();
  }

  // The text is sent as it stands, so callers quote values themselves; ids from NewId hold just
  // hex digits and hyphens.
  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }
  QString Value(const QString& text) { return QString::fromStdString(Sql(text)); }

  // Creates the object by class key and returns its database item. A key that yields no such item
  // records a failure and gives null.
  static TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (row) row->SetOutline(outline, 1);
    return row;
  }

  // A new FDS calculation of the user on the server (a hall with a measurement section and
  // the fire plane; the load from the catalogue entry when one is given); its id. Started:
  // the stand-in leaves it at 7, stage 3, with the solver's input.
  QString NewCalculation(const QString& name, bool start, const QString& sourceId = QString()) {
    TkvFdsModel model;
    model.SetConnection(FConnection.get());
    model.SetID(NewId());
    model.SetVersion(1);
    model.SetDrawingScale(1.0);
    model.SetName(name);
    TkvPolModelParams* p = model.GetParams();
    p->ApplyDefaults();
    // Must follow ApplyDefaults, which would otherwise overwrite it.
    p->max_calc_time_second = 5;
    TkvCombustibleInstance* load = p->GetCombustible();
    load->SetID(NewId());
    load->SourceID = sourceId;
    load->SetName(QStringLiteral("Древесина"));
    double v = 10;
    // Each field gets its own value, from Q = 11.5 and LinSpeed = 13 up to LHcl = 22, so two
    // fields swapped in saving or loading show up.
    for (kvDouble* value : {&load->Q, &load->LinSpeed, &load->PsiUd, &load->Dm, &load->LO2, &load->LCo, &load->LCo2,
                            &load->LHcl})
      *value = (v += 1.5);
    TkvPolMap* map = model.GetMap();
    map->GetFloors()->AddItem();
    // The cast is unchecked: Add verifies only the common base, so the key and the type named here
    // must agree.
    auto* hall = static_cast<TkvPolRoom*>(Add(map, "PolRoom", kvpoltest::Rect(0, 0, 6, 5)));
    hall->SetHeight(3);
    hall->SetName(QStringLiteral("Зал"));
    auto* plot = static_cast<TkvPolPlot*>(Add(map, "PolPlot", kvpoltest::Rect(1, 1, 3, 3, 1.5)));
    plot->SetRoom(hall);
    plot->SetName(QStringLiteral("Участок 1"));
    TkvCreateDesc desc;
    desc.ClassKey = QStringLiteral("PolFirePlane");
    map->CreateObject(desc);
    TkvPolFirePlane* plane = map->GetFirePlane();
    // The point is the middle of the outline set next, x 4 to 5 and y 2 to 3, at the same height
    // 0.5.
    plane->FirePoint = TPoint3(4.5, 2.5, 0.5);
    plane->SetOutline(kvpoltest::Rect(4, 2, 5, 3, 0.5), 1);
    // Takes the flame height from the parameters, so the defaults must be in place by now.
    plane->SetRoom(hall, p->flame_height);
    model.PrepareSave();
    {
      TkvQuery query(nullptr, FConnection.get());
      model.SaveData(&query);
    }
    // Starting comes after saving, with a query of its own.
    if (start) {
      TkvQuery query(nullptr, FConnection.get());
      model.StartOnServer(&query);
    }
    // Noted even when not started; removing a folder that doesn't exist does no harm.
    FFolders << model.ID();
    return model.ID();
  }

  // The calculation opened as the working directory opens it, its editor shown.
  TFr_kv_FdsModelEdit* Open(const QString& id) {
    // The fixture owns the result through FCalc, and TearDown frees the one it points to, so a
    // test opens one calculation at a time.
    FCalc = MakeKvCalculation(15, FCalcs.get());
    if (!FCalc) {
      ADD_FAILURE() << "kind 15 is not registered";
      return nullptr;
    }
    TkvServerFileRef file;
    file.ID = id;
    OpenKvCalculationOf(FCalc, file, FConnection.get());
    // Loading has to finish before the editor is asked for; WaitLoaded has already recorded the
    // failure.
    if (!WaitLoaded()) return nullptr;
    auto* editor = dynamic_cast<TFr_kv_FdsModelEdit*>(FCalc->Control());
    if (!editor) {
      ADD_FAILURE() << "no FDS editor";
      return nullptr;
    }
    editor->resize(1000, 700);
    editor->show();
    // Gives null without recording a failure, so tests must check the returned pointer.
    if (!QTest::qWaitForWindowExposed(editor)) return nullptr;
    return editor;
  }
  // Both conditions are needed: a thread count of zero doesn't prove that loading succeeded, and a
  // ready state doesn't prove that the threads have ended.
  bool WaitLoaded() {
    const bool done = WaitServing(
        [this] { return TCalcThread::RunningCount() == 0 && FCalc->State() == csReady; }, 30000);
    EXPECT_TRUE(done) << "the calculation did not load";
    return done;
  }
  // Null before Open, or when the open calculation is of another type.
  TkvFdsModel* Model() const { return dynamic_cast<TkvFdsModel*>(FCalc); }

  // The menu of the button popped up as a user opens it.
  static QMenu* PopUp(QAbstractButton* button, QMenu* menu) {
    // The click is delivered synchronously, so the button must show its menu without blocking, or
    // the wait below would not be reached.
    QTest::mouseClick(button, Qt::LeftButton);
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 3000)) {
      ADD_FAILURE() << "the menu did not show";
      return nullptr;
    }
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    return menu;
  }
  // The item clicked in the button's menu.
  static void Choose(QAbstractButton* button, QMenu* menu, QAction* item) {
    if (!PopUp(button, menu)) return;
    // A hidden item has an empty rectangle in the menu, and the click would miss it.
    ASSERT_TRUE(item->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QApplication::processEvents();
  }
  void ChooseFds(TFr_kv_FdsModelEdit* editor, QAction* item) { Choose(editor->BtnFDSMenu, editor->FDSMenu, item); }

  QString Folder(const QString& id) const { return KvFdsFolder(id, false); }

  QString FUser;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvCalcCollection> FCalcs;
  std::unique_ptr<TkvUserAccess> FAccess;
  std::unique_ptr<TKvData> FData;
  TkvCalculation* FCalc = nullptr;
  TkvMessageAnswerer FOldAnswerer;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  QByteArray FOldPath;
  QString FStandIn;
  // Holds calculation ids, not paths; TearDown derives each folder from its id.
  QStringList FFolders;
};

}  // namespace kvfdseditortest
