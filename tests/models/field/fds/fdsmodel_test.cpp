// The FDS calculation without a server: its kind, its parameters' lists for the server and
// the file (no heat flux, no t_st, the material after error_3d), the material's ranges, the
// fire plane's rectangle check, the input file and the calculation file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "core/kv_errorlist.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/fds/kv_fdscombustible.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsmodelparams.h"
#include "models/field/fds/kv_fdsvalidator.h"
#include "platform/sysutils.h"
#include "../drawing/kv_politems_testutil.h"

namespace fdsmodel_test {

const QString kNotRectangle = QStringLiteral("Плоскость пожара не прямоугольной формы");

QStringList Names(const TkvDBFields& fields) {
  QStringList names;
  for (int i = 0; i < fields.Count(); ++i) names << fields[i]->Name();
  return names;
}

// The field model's list with the FDS model's changes made by hand.
QStringList ExpectedNames(TkvPolModelParams* fieldParams, bool full) {
  TkvDBFields fields;
  fieldParams->WriteFields(&fields, full);
  QStringList names = Names(fields);
  for (const char* gone : {"is_linear_speed_crop2_10min", "t_st", "critical_q", "ef"}) names.removeAll(gone);
  names.insert(names.indexOf("error_3d") + 1, "name_base_mat_cs");
  names.insert(names.indexOf("error_3d") + 1, "a");
  names.insert(names.indexOf("error_3d") + 1, "mf");
  names.insert(names.indexOf("error_3d") + 1, "id_base_mat_cs");
  return names;
}

class FdsModel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
  }
  static std::unique_ptr<TkvFdsModel> NewModel() {
    auto model = std::make_unique<TkvFdsModel>();
    model->GetParams()->ApplyDefaults();
    model->SetName(QStringLiteral("Склад FDS"));
    return model;
  }
  static TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline) {
    TkvCreateDesc desc;
    desc.ClassKey = QString::fromLatin1(key);
    IkvDBGraphic* bound = KvDBGraphicOf(map->CreateObject(desc));
    auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
    EXPECT_NE(row, nullptr) << key;
    if (row) row->SetOutline(outline, 1);
    return row;
  }
  static void SetMaterial(TkvFdsModel* model) {
    TkvFdsCombustible* load = model->GetFdsParams()->GetFdsCombustible();
    load->SetBaseMaterialID(QStringLiteral("00000000-0000-4000-8000-0000000000b1"));
    load->Mf = 28.5;
    load->A = 0.75;
    load->MaterialName = QStringLiteral("Древесина 'сосна'");
  }
};

// Kind, file type, schema and the heat flux; the parameters and the load are the FDS ones,
// so the constructor's base parameters were replaced.
TEST_F(FdsModel, KindSchemaAndOwnParameters) {
  auto model = NewModel();
  TkvCalcTypeInfo info;
  model->GetFileType(info);
  EXPECT_EQ(info.Code, 15);
  EXPECT_EQ(info.Key, "TF_CALC_FDS");
  EXPECT_EQ(info.Name, "Vizedav-ОП (полевая модель FDS)");
  EXPECT_EQ(info.Extension, ".krrfds");
  EXPECT_EQ(model->GetSchemeName(), "sh_computing_fds");
  EXPECT_EQ(model->GetSchemaName(), "sh_computing_fds");
  EXPECT_EQ(model->CalcDataResTable(), "sh_computing_fds.tbl_sys_calc_data_res");
  EXPECT_FALSE(model->HasData());
  EXPECT_FALSE(model->HasHeatFlux());
  EXPECT_TRUE(model->CanExportToFds());
  ASSERT_NE(model->GetFdsParams(), nullptr);
  ASSERT_NE(model->GetFdsParams()->GetFdsCombustible(), nullptr);
  EXPECT_EQ(model->GetFdsParams()->GetModel(), model.get());
  EXPECT_FALSE(model->DataArchiveFlag());
  EXPECT_TRUE(model->FdsFileIn().isEmpty());
  // the field model keeps its own
  TkvPolModel field;
  EXPECT_TRUE(field.HasData());
  EXPECT_TRUE(field.HasHeatFlux());
  EXPECT_EQ(dynamic_cast<TkvFdsModelParams*>(field.GetParams()), nullptr);
}

// A and Mf: null at first, checked, 0 allowed, below 0 not; the material travels with Assign.
TEST_F(FdsModel, MaterialRangesAndAssign) {
  TkvFdsCombustible load;
  for (kvDouble* value : {&load.A, &load.Mf}) {
    EXPECT_TRUE(value->IsNull());
    EXPECT_TRUE(value->RangeCheck());
    ASSERT_NE(value->Limits(), nullptr);
    EXPECT_TRUE(value->Limits()->Contains(0));
    EXPECT_FALSE(value->Limits()->Contains(-0.001));
    EXPECT_FALSE(value->Limits()->HasUpper());
  }
  TkvFdsCombustible copy;
  load.A = 1.25;
  load.Mf = 44;
  load.MaterialName = QStringLiteral("ПВХ");
  copy.AssignItem(&load);
  EXPECT_EQ(copy.A.Value(), 1.25);
  EXPECT_EQ(copy.Mf.Value(), 44);
  EXPECT_EQ(copy.MaterialName, "ПВХ");
}

// Both forms: the field model's order less is_linear_speed_crop2_10min, t_st, critical_q and
// ef, the material's four after error_3d; the values are the model's.
TEST_F(FdsModel, WrittenFieldsLeaveOutHeatFluxAndAddTheMaterial) {
  auto model = NewModel();
  SetMaterial(model.get());
  TkvPolModel field;
  field.GetParams()->ApplyDefaults();
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "short");
    TkvDBFields fields;
    fields.SetText("left over", "x");
    model->GetParams()->WriteFields(&fields, full);
    EXPECT_EQ(Names(fields).join(","), ExpectedNames(field.GetParams(), full).join(","));
    EXPECT_EQ(fields.FieldByName("id_base_mat_cs")->AsString(), "00000000-0000-4000-8000-0000000000b1");
    EXPECT_EQ(fields.FieldByName("id_base_mat_cs")->TypeCode(), kvftUUID);
    EXPECT_EQ(fields.FieldByName("mf")->AsDouble().Value(), 28.5);
    EXPECT_EQ(fields.FieldByName("a")->AsDouble().Value(), 0.75);
    EXPECT_EQ(fields.FieldByName("name_base_mat_cs")->AsString(), "Древесина 'сосна'");
    EXPECT_EQ(fields.FieldByName("name")->AsString(), "Склад FDS");
    EXPECT_EQ(fields.FieldByName("max_calc_time_second")->TypeCode(), kvftBigInt);
    EXPECT_EQ(fields.FieldByName("max_calc_time_second")->AsInt64().Value(), 300);
    EXPECT_EQ(fields.FieldByName("error_3d")->TypeCode(), kvftBoolean);
  }
  // the full form's 47 values, as the schema's function takes them
  TkvDBFields full;
  model->GetParams()->WriteFields(&full, true);
  EXPECT_EQ(full.Count(), 47);
  EXPECT_EQ(full[full.Count() - 1]->Name(), "graphic_data");
}

// The calculation file keeps the material (the short form reads it back).
TEST_F(FdsModel, CalculationFileKeepsTheMaterial) {
  QTemporaryDir dir;
  auto model = NewModel();
  SetMaterial(model.get());
  model->GetParams()->critical_o2 = 0.2;
  model->GetMap()->GetFloors()->AddItem();
  const QString path = dir.filePath("calc.krrfds");
  model->SaveToFile(path, false);
  auto back = NewModel();
  back->LoadFromFile(path);
  TkvFdsCombustible* load = back->GetFdsParams()->GetFdsCombustible();
  EXPECT_EQ(load->GetBaseMaterialID(), "00000000-0000-4000-8000-0000000000b1");
  EXPECT_EQ(load->Mf.Value(), 28.5);
  EXPECT_EQ(load->A.Value(), 0.75);
  EXPECT_EQ(load->MaterialName, "Древесина 'сосна'");
  EXPECT_DOUBLE_EQ(back->GetParams()->critical_o2.Value(), 0.2);
}

TEST_F(FdsModel, ClearDataForgetsTheServersTexts) {
  auto model = NewModel();
  model->SetFdsFileIn("&HEAD CHID='x' /");
  model->SetDataName("sh_computing_fds.tbl_fds_calc_data");
  model->SetDataArchiveFlag(true);
  model->ClearData();
  EXPECT_TRUE(model->FdsFileIn().isEmpty());
  EXPECT_TRUE(model->DataName().isEmpty());
  EXPECT_FALSE(model->DataArchiveFlag());
  EXPECT_EQ(model->CalcDataResTable(), "sh_computing_fds.tbl_sys_calc_data_res");
}

// Four points with right angles at the first and the third, within 1e-06, flat.
TEST(FdsRectangle, IsRectangle) {
  struct Case {
    const char* Name;
    std::vector<TPoint3> Points;
    bool Rectangle;
  };
  const Case cases[] = {
      {"rectangle", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, true},
      {"skewed", {{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {0, 3, 0}}, false},
      {"five points at right angles", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, false},
      {"five points, the first four a rectangle", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 1.5, 0}}, false},
      {"three points", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, false},
      {"none", {}, false},
      {"turned square", {{0, 0, 0}, {1, 1, 0}, {0, 2, 0}, {-1, 1, 0}}, true},
      {"z ignored", {{0, 0, 0}, {4, 0, 5}, {4, 3, -2}, {0, 3, 9}}, true},
      {"off by the tolerance", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1e-06, 1, 0}}, true},
      {"off by more", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {3e-06, 1, 0}}, false},
      // right angles at the first and third corner only: a kite passes the check as written
      {"right at 0 and 2 only", {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {0, 1, 0}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(TkvFdsModelValidator::IsRectangle(c.Points), c.Rectangle) << c.Name;
}

// The validator warns (level 2) for a plane that is not a rectangle, once; a rectangle or no
// plane gives no such line.
TEST_F(FdsModel, ValidatorWarnsForANonRectangularFirePlane) {
  struct Case {
    const char* Name;
    std::vector<TPoint3> Plane;  // empty: none
    bool Warns;
  };
  const Case cases[] = {
      {"rectangle", {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, false},
      {"skewed", {{0, 0, 0}, {4, 0, 0}, {5, 3, 0}, {0, 3, 0}}, true},
      {"five points", {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}}, true},
      {"no plane", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto model = NewModel();
    TkvPolMap* map = model->GetMap();
    map->GetFloors()->AddItem();
    Add(map, "PolRoom", kvpoltest::Rect(-1, -1, 6, 5));
    if (!c.Plane.empty()) Add(map, "PolFirePlane", c.Plane);
    TkvFdsModelValidator validator;
    TkvErrorList errors;
    validator.Validate(model.get(), &errors);
    int found = 0;
    for (int i = 0; i < errors.Count(); ++i)
      if (errors[i]->Text() == kNotRectangle) {
        ++found;
        EXPECT_EQ(errors[i]->Level(), 2);
      }
    EXPECT_EQ(found, c.Warns ? 1 : 0);
  }
}

class FdsInput : public ::testing::Test {
protected:
  static QByteArray Read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
  }
  QTemporaryDir FDir;
};

// UTF-8 without a byte-order mark, replacing what was there (also a longer file) as a whole;
// nothing for an empty path or text; a text starting with a mark loses it.
TEST_F(FdsInput, WrittenAsUtf8WithoutMarkReplacingTheFile) {
  TkvFdsModel model;
  const QString path = FDir.filePath("calc.fds");
  model.SaveFdsInput(path);
  EXPECT_FALSE(QFileInfo::exists(path));
  model.SetFdsFileIn(QStringLiteral("&HEAD CHID='a', TITLE='Склад' /\n&TAIL /\n"));
  model.SaveFdsInput(QString());
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'x'));
  }
  model.SaveFdsInput(path);
  EXPECT_EQ(Read(path), QStringLiteral("&HEAD CHID='a', TITLE='Склад' /\n&TAIL /\n").toUtf8());
  model.SetFdsFileIn(QChar(0xFEFF) + QStringLiteral("&TAIL /"));
  model.SaveFdsInput(path);
  EXPECT_EQ(Read(path), QByteArray("&TAIL /"));
  // nothing but the file in the folder: no temporary file left behind
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{"calc.fds"});
}

// A folder that is not there: the system's reason raised with the path.
TEST_F(FdsInput, AFailedWriteRaisesWithThePath) {
  TkvFdsModel model;
  model.SetFdsFileIn(QStringLiteral("&TAIL /"));
  const QString path = FDir.filePath("missing/calc.fds");
  try {
    model.SaveFdsInput(path);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
  }
}

}  // namespace fdsmodel_test
