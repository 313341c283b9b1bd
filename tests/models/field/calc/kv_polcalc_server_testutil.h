#pragma once
// A field-model calculation of its own on the stand-in with the program's user set to its
// owner, models on the owner's handle and the drawing's objects made by kind key.

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/objects/kv_dbgraphicintf.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polmap.h"
#include "../drawing/kv_politems_testutil.h"
#include "../drawing/kv_polserver_testutil.h"

namespace kvpoltest {

// The positions in the log of the first statements holding each mark, -1 for none.
inline std::vector<int> FirstPositions(const QStringList& log, const std::vector<QString>& marks) {
  std::vector<int> at;
  for (const QString& mark : marks) {
    int found = -1;
    for (int i = 0; i < log.size() && found < 0; ++i)
      if (log[i].contains(mark)) found = i;
    at.push_back(found);
  }
  return at;
}

inline QString Num(double v) { return QString::number(v, 'g', 17); }
inline QString PointText(const TPoint3& p) { return Num(p.X) + "," + Num(p.Y) + "," + Num(p.Z); }
inline QString PointsText(TkvGraphicObject* graphic) {
  QStringList points;
  if (graphic && graphic->HasPoints())
    for (int i = 0; i < graphic->GetPoints()->GetCount(); ++i) points << PointText((*graphic->GetPoints())[i]->GetPoint());
  return points.join(";");
}
// The row's fields as it writes them, "name=value" apart by spaces.
inline QString RowText(TkvDBItem* row) {
  TkvDBFields fields;
  row->WriteFields(&fields);
  QStringList texts;
  for (int f = 0; f < fields.Count(); ++f)
    texts << fields[f]->Name() + "=" + (fields[f]->IsNull() ? QStringLiteral("<NULL>") : fields[f]->AsString());
  return texts.join(" ");
}

class PolCalcServer : public PolCalcFileServer {
protected:
  using PolCalcFileServer::PolCalcFileServer;

  void SetUp() override {
    PolCalcFileServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    EnsureFontManager();
    KvgRegisterEngineClasses();
    KvApplication()->SetUserId(QString::fromStdString(FOwner));
  }
  void TearDown() override {
    if (KvApplicationIfExists()) KvApplication()->SetUserId(QString());
    PolCalcFileServer::TearDown();
  }

  // The parameters row is not stored yet: what it would give is set by hand. On the
  // fixture's handle unless another is given.
  std::unique_ptr<TkvPolModel> NewModel(TkvConnection* connection = nullptr) {
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(connection ? connection : FConnection.get());
    model->SetID(QString::fromStdString(FCalc));
    model->SetVersion(1);
    model->SetDrawingScale(1.0);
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
  // The save as the calculation runs it, but on this thread: the pre-save step (after2D
  // sees the drawing once collected), then the save's transaction on the model's handle.
  static void Save(TkvPolModel* model, const std::function<void(TkvPolMap*)>& after2D = {}) {
    model->PrepareSave();
    if (after2D) after2D(model->GetMap());
    TkvQuery query(nullptr, model->Connection());
    model->SaveData(&query);
  }
};

}  // namespace kvpoltest
