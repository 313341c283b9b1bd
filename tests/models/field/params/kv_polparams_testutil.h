#pragma once
// The parameter editor's tests: the program's application with its main connection to the
// stand-in (online) or only the catalogue's cache files (offline), a catalogue with a solid
// and a liquid load of the test's own, a field model in memory with its drawing, and the
// editor bound to it as the model editor binds it.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "calc/kv_cat_combustiblesubstances.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/ui/kv_fr_polmodelcombustible.h"
#include "models/field/ui/kv_fr_polmodelparamsedit.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_messages.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_msgbox.h"
#include "../drawing/kv_politems_testutil.h"

namespace kvpolparamstest {

inline QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The application's main connection, made and owned as the program does it.
class TConnectionFactory : public TkvAppServiceFactory {
public:
  // The fixture fills the parameters in its SetUp, after this is made.
  explicit TConnectionFactory(const kvtest::DbParams* params) : FParams(params) {}
  void CreateConnection(TkvApplication& app) override {
    app.SetConnectionService(
        app.Adopt(kvtest::MakeTestConnection(*FParams, QStringLiteral("parameter editor tests")).release()));
  }

private:
  const kvtest::DbParams* FParams;
};

class PolParams : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FFolder.isValid());
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
    FUser = NewId();
    FTag = FUser.left(8);
    FSolid = NewId();
    FLiquid = NewId();
    Sql(QStringLiteral(
            "INSERT INTO sh_computing.tbl_combustible_substance_c (id, name, q, lin_speed, psi_ud, dm, l_o2, l_co, "
            "l_co2, l_hcl, id_base_mat_cs, t_st, description, id_user_owner) VALUES "
            "('%1', 'Мебель %3', 13800000, 0.0108, 0.0145, 270, 1.03, 0.0022, 0.203, 0.014, NULL, 0, 'Жилые', '%4'), "
            "('%2', 'Бензин %3', 43600000, -1, 0.059, 256, 3.35, 0.0311, 2.8, 0, NULL, 60, 'Жидкость', '%4')")
            .arg(FSolid, FLiquid, FTag, FUser));
    FSavedAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    StartApplication(true);
  }
  void TearDown() override {
    Frame.reset();
    Model.reset();
    SetKvMessageAnswerer(FSavedAnswerer);
    if (KvApplicationIfExists()) FreeKvApplication();
    SetKvApplicationServiceFactory(nullptr);
    if (FConn && !FUser.isEmpty()) {
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_combustible_substance_c WHERE name LIKE '%%1%'").arg(FTag));
      // calculations a test stored as the user
      Sql(QStringLiteral("DELETE FROM sh_computing_field.tbl_calcs_c WHERE id IN "
                         "(SELECT id FROM sh_computing.tbl_kv_files WHERE id_user = '%1')")
              .arg(FUser));
      Sql(QStringLiteral("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '%1'").arg(FUser));
    }
    DbTest::TearDown();
  }

  // A fresh application whose catalogue comes from the server (online) or from the cache
  // files the online one wrote (offline).
  void StartApplication(bool online) {
    Frame.reset();
    Model.reset();
    if (KvApplicationIfExists()) FreeKvApplication();
    SetKvApplicationServiceFactory(&FFactory);
    TkvApplication* app = KvApplication();
    app->SetUserId(FUser);
    if (online)
      app->SetConnected(true);
    else
      app->SetOffline(true);
    GetCombustibleSubstances(false)->SetCacheFolder(FFolder.path() + QLatin1Char('/'));
  }

  std::string Sql(const QString& text) { return Scalar(text.toStdString()); }

  // A model with the new calculation's defaults and the solid load chosen.
  void NewModel() {
    Model = std::make_unique<TkvPolModel>();
    Model->SetName(QStringLiteral("Склад ") + FTag);
    Model->SetState(csReady);
    TkvPolModelParams* params = Model->GetParams();
    params->ApplyDefaults();
    params->GetCombustible()->SourceID = FSolid;
    params->GetCombustible()->SetName(QStringLiteral("Мебель ") + FTag);
    params->GetCombustible()->PsiUd = 0.0145;
  }
  TkvPolModelParams* Params() const { return Model->GetParams(); }
  TkvPolMap* Map() const { return Model->GetMap(); }

  TkvPolDBGItem* Add(const char* key, const std::vector<TPoint3>& outline, double height = 3) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(Map()->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (!row) return nullptr;
    row->SetOutline(outline, 1);
    if (auto* volume = dynamic_cast<TkvPolVolume*>(row)) volume->SetHeight(height);
    return row;
  }
  static std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z = 0) {
    return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
  }

  // The editor as the model editor shows it: bound, then editable, then refreshed.
  TFr_kv_PolModelParamsEdit* Open(bool readOnly = false) {
    if (!Model) NewModel();
    Frame = std::make_unique<TFr_kv_PolModelParamsEdit>();
    Frame->resize(900, 760);
    Frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    Frame->SetModel(Model.get());
    Frame->SetReadOnly(readOnly);
    Frame->UpdateControls();
    QApplication::processEvents();
    return Frame.get();
  }
  TFr_kv_PolModelCombustibleEdit* Load() const {
    return dynamic_cast<TFr_kv_PolModelCombustibleEdit*>(Frame->CombustibleEdit);
  }
  void ShowTab(QWidget* tab) {
    Frame->Tabs->setCurrentWidget(tab);
    QApplication::processEvents();
  }

  // Clears the edit and types the text as a user does.
  static void Type(TFr_kv_Edit* edit, const QString& text) {
    QLineEdit* line = edit->Edit();
    line->setFocus(Qt::TabFocusReason);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
  }
  // The focus goes on to another edit.
  void Leave() {
    Frame->CalcName->Edit()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Row widgets of a tab, top to bottom, by object name (the closing stretch left out).
  static QStringList RowNames(QWidget* tab) {
    auto* box = tab->findChild<QScrollArea*>();
    QStringList names;
    QLayout* rows = box ? box->widget()->layout() : nullptr;
    for (int i = 0; rows && i < rows->count(); ++i)
      if (QWidget* w = rows->itemAt(i)->widget())
        if (!w->isHidden()) names << w->objectName();
    return names;
  }
  // The parameters row as the calculation file gets it, "name=value" apart by spaces.
  QString RowText() const {
    TkvDBFields fields;
    Params()->WriteFields(&fields, false);
    QStringList texts;
    for (int f = 0; f < fields.Count(); ++f)
      texts << fields[f]->Name() + "=" + (fields[f]->IsNull() ? QStringLiteral("<NULL>") : fields[f]->GetSQLValue());
    return texts.join(" ");
  }
  QString Field(const char* name) const {
    TkvDBFields fields;
    Params()->WriteFields(&fields, false);
    return fields.FieldByName(name)->IsNull() ? QStringLiteral("<NULL>") : fields.FieldByName(name)->GetSQLValue();
  }

  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  QString FUser, FTag, FSolid, FLiquid;
  std::unique_ptr<TkvPolModel> Model;
  std::unique_ptr<TFr_kv_PolModelParamsEdit> Frame;

private:
  QTemporaryDir FFolder;
  TConnectionFactory FFactory{&FParams};
  TkvMessageAnswerer FSavedAnswerer;
};

}  // namespace kvpolparamstest
