#pragma once
// Field-model calculations saved to and opened from their local file without a server:
// a model with its parameters' defaults, objects made by kind key, the names of a file's
// entries in their stored order, and a file written with entries the test chooses.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_xmlfields.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelfile.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polmap.h"
#include "../drawing/kv_politems_testutil.h"

namespace kvpolfiletest {

inline QString Num(double v) { return QString::number(v, 'g', 17); }
inline QString PointText(const TPoint3& p) { return Num(p.X) + "," + Num(p.Y) + "," + Num(p.Z); }
inline QString PointsText(TkvGraphicObject* graphic) {
  QStringList points;
  if (graphic && graphic->HasPoints())
    for (int i = 0; i < graphic->GetPoints()->GetCount(); ++i) points << PointText((*graphic->GetPoints())[i]->GetPoint());
  return points.join(";");
}
// The row's fields as it writes them for the server, "name=value" apart by spaces.
inline QString RowText(TkvDBItem* row) {
  TkvDBFields fields;
  row->WriteFields(&fields);
  QStringList texts;
  for (int f = 0; f < fields.Count(); ++f)
    texts << fields[f]->Name() + "=" + (fields[f]->IsNull() ? QStringLiteral("<NULL>") : fields[f]->AsString());
  return texts.join(" ");
}

// The entry names of a ZIP in the order of its central directory, as Python lists them.
inline QStringList ZipNames(const QString& path) {
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)"), path});
  EXPECT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// An object of the drawing made by its kind key, with its outline (and height, for a volume).
inline TkvPolDBGItem* AddPolRow(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline, double height = 0) {
  TkvCreateDesc desc;
  desc.ClassKey = QString::fromLatin1(key);
  TkvGraphicObject* graphic = map->CreateObject(desc);
  IkvDBGraphic* bound = KvDBGraphicOf(graphic);
  auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBItem()) : nullptr;
  EXPECT_NE(row, nullptr) << key;
  if (!row) return nullptr;
  row->SetOutline(outline, 1);
  if (auto* volume = dynamic_cast<TkvPolVolume*>(row); volume && height > 0) volume->SetHeight(height);
  return row;
}

// A calculation file of the model whose data entries the test writes.
class TCustomPolFile : public TkvPolModelFile {
public:
  TCustomPolFile(TkvPolModel* model, uint16_t major, uint16_t minor) : TkvPolModelFile(model) {
    Version().Set(major, minor);
  }
  std::function<void(TCustomPolFile*)> Write;
  // Changes the parameters' fields before they go into the Params node.
  std::function<void(TkvXMLFields*)> Params;
  void Add(const QString& name, const QByteArray& bytes) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    AddStream(&buffer, name);
  }

protected:
  void WriteData() override { Write(this); }
  void WriteParams(TkvXMLNode* node) override {
    TkvXMLFields fields;
    Model()->GetParams()->WriteFields(&fields, false);
    if (Params) Params(&fields);
    fields.WriteToNode(node);
  }
};

class PolFile : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    kvpoltest::EnsureFontManager();
    KvgRegisterEngineClasses();
  }

  static std::unique_ptr<TkvPolModel> NewModel() {
    auto model = std::make_unique<TkvPolModel>();
    model->GetParams()->ApplyDefaults();
    model->SetName(QStringLiteral("Файловый расчёт"));
    return model;
  }
  static TkvPolDBGItem* Add(TkvPolMap* map, const char* key, const std::vector<TPoint3>& outline, double height = 0) {
    return AddPolRow(map, key, outline, height);
  }
  static std::vector<TPoint3> Rect(double x1, double y1, double x2, double y2, double z) {
    return {{x1, y1, z}, {x2, y1, z}, {x2, y2, z}, {x1, y2, z}};
  }
  QString Path(const char* name = "calc.krrtef") const { return FDir.filePath(QString::fromLatin1(name)); }

  // Saved and opened again in a model of its own.
  std::unique_ptr<TkvPolModel> RoundTrip(TkvPolModel* model, const char* name = "calc.krrtef") {
    model->SaveToFile(Path(name), false);
    auto back = NewModel();
    back->LoadFromFile(Path(name));
    return back;
  }

  QTemporaryDir FDir;
};

}  // namespace kvpolfiletest
