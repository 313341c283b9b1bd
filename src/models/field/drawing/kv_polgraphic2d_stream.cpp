// The record of a plan graphic in the engine container and the drawing's clipboard. Any
// program may put data on the clipboard: every count is checked against the bytes left
// before anything is read, and a damaged record raises, so that the paste takes nothing.

#include "models/field/drawing/kv_polgraphic2d.h"

#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmldbwriter.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_politems.h"

#include <QBuffer>

#include "platform/sysutils.h"

namespace {

const QString ItemElement = QStringLiteral("Item");

QString ItemText(TkvDBItem* row) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TkvXMLDBWriter writer;
  writer.BeginDocument(&buffer);
  row->WriteFields(writer.Fields());
  writer.WriteRecord(ItemElement, false, false);
  writer.EndDocument();
  return QString::fromUtf8(buffer.data());
}

// A text that does not parse, or has another root, leaves the row as it is.
void ReadItemText(TkvDBItem* row, const QString& text) {
  TkvXMLDocument document;
  try {
    if (!document.LoadFromString(text)) return;
  } catch (const Exception&) {
    return;
  }
  TkvXMLNode* root = document.Root();
  if (!root || root->Name() != ItemElement) return;
  TkvXMLDataSet data;
  data.OpenNodeAsObject(root);
  row->LoadFromXML(&data);
}

// Points of the kinds' extra geometry: all or none, never a part.
bool HasExtraPoints(TkvgObjectEntry* record, int count) {
  const qint64 left = record->Writer->BytesLeft();
  if (left == 0) return false;
  record->Writer->CheckCount(count, 3 * qint64(sizeof(double)));
  return true;
}

}  // namespace

void TkvPolGraphic2D::WriteData(TkvgObjectEntry* record) {
  WritePoints(record, HasPoints() ? GetPoints() : nullptr);
  if (TkvDBGItem* row = GetDBGItem()) record->Writer->WriteString(ItemText(row), true);
  WriteExtra(record);
}

void TkvPolGraphic2D::ReadData(TkvgObjectEntry* record) {
  TkvPoints points(GetPointClass());
  ReadPoints(record, &points);
  TkvgStreamHelper& r = *record->Writer;
  QString text;
  if (r.BytesLeft() > 0) text = r.ReadString();
  // The row first (its fields decide whether there is a door to take the points), then the
  // points, which a row's reader may have set from its own vertices.
  if (TkvDBGItem* row = GetDBGItem()) {
    ReadItemText(row, text);
    if (HasState(gsPasting)) {
      row->ClearID();
      row->SetState(TkvDBItem::isNew, true);
      if (auto* own = dynamic_cast<TkvPolDBGItem*>(row)) own->AssignUniqueName();
    }
  }
  SetPoints(&points);
  ReadExtra(record);
}

void TkvPolEmbrasureGraphic::WriteExtra(TkvgObjectEntry* record) {
  TkvGraphicObject* door = Door();
  if (!door || door->GetPointCount() < 2) return;
  record->Writer->WritePoint3(door->GetPoint(0)->GetPoint());
  record->Writer->WritePoint3(door->GetPoint(1)->GetPoint());
}

void TkvPolEmbrasureGraphic::ReadExtra(TkvgObjectEntry* record) {
  if (!HasExtraPoints(record, 2)) return;
  const TPoint3 begin = record->Writer->ReadPoint3();
  const TPoint3 end = record->Writer->ReadPoint3();
  TkvGraphicObject* door = Door();
  if (!door) return;
  TkvPoints* points = door->GetPoints();
  KvInUpdate(*points, [&] {
    points->Clear();
    points->AddXYZ(begin.X, begin.Y, begin.Z);
    points->AddXYZ(end.X, end.Y, end.Z);
  });
}

void TkvPolFirePlaneGraphic::WriteExtra(TkvgObjectEntry* record) {
  if (auto* plane = dynamic_cast<TkvPolFirePlane*>(GetDBGItem())) record->Writer->WritePoint3(plane->FirePoint);
}

void TkvPolFirePlaneGraphic::ReadExtra(TkvgObjectEntry* record) {
  if (!HasExtraPoints(record, 1)) return;
  const TPoint3 point = record->Writer->ReadPoint3();
  if (auto* plane = dynamic_cast<TkvPolFirePlane*>(GetDBGItem())) plane->FirePoint = point;
}
