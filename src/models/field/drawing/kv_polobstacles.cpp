/*
 * Gives the drawing two kinds of rows, walls and removed volumes, with a table for each. A table's
 * constructor sets its select and write statements; rows then come in through ReadFields and go
 * out through WriteFields under the same column names. A wall's FVertical flag decides three
 * things that must agree: the graphic's class, the area formula and the kind of 3D solid. A
 * removed volume takes its reading from the shared volume base and adds an overlap test against
 * other rows.
 */
#include "models/field/drawing/kv_polobstacles.h"

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_polsolid.h"

#include <cmath>

// Only the schema is filled in here; $VALUES$ stays in the write text for the later save. Insert
// and update share that text, so the server function it calls has to cope with both new and
// existing rows.
void KvPolSetTableSQL(TkvTable* table, const char* select, const char* write, const QString& schema) {
  TTableSQL* sql = table->GetSQL();
  sql->SetSelect(ReplaceSQLVariable(QString::fromUtf8(select), sqlvSchemeName, schema));
  const QString text = ReplaceSQLVariable(QString::fromUtf8(write), sqlvSchemeName, schema);
  sql->SetInsert(text);
  sql->SetUpdate(text);
}

// ---------------------------------------------------------------- TkvPolWall

TkvPolWall::TkvPolWall(TCollection* collection) : TkvPolDBGItem(collection) { SetState(isAutoID, true); }

// The flag has to change before the graphic is made again, because CreateGraphic picks the class
// from it. Without a current graphic there is nothing to replace, but the 3D data is still
// invalidated.
void TkvPolWall::SetVertical(bool vertical) {
  if (vertical == FVertical) return;
  FVertical = vertical;
  if (CurrentGraphic()) RecreateGraphic();
  Changed();
  InvalidateMap3D();
}

// Zero, negative and NaN heights become 1.0, so SetHeight(-2) stores 1.0.
void TkvPolWall::SetHeight(double height) {
  if (height == FHeight) return;
  FHeight = height > 0 ? height : 1.0;
  RefreshGraphic(true);
}

void TkvPolWall::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  // Goes through the setter, so rereading a row whose orientation changed also replaces its
  // graphic.
  SetVertical(dataSet->GetBool(QStringLiteral("is_vertical")));
  SetName(dataSet->GetString(QStringLiteral("name")));
  SetIntValue(dataSet->GetInt(QStringLiteral("i_id")));
  // as stored: only the editor's setter mends a height of 0 or less
  FHeight = dataSet->GetDouble(QStringLiteral("height"));
  SetBuild3DScript(dataSet->GetStringDef(QStringLiteral("build3dscript"), QString()));
}

void TkvPolWall::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetDouble(QStringLiteral("height"), FHeight);
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetBoolean(QStringLiteral("is_vertical"), FVertical);
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
  fields->SetText(QStringLiteral("build3dscript"), GetBuild3DScript());
}

TkvGraphicObject* TkvPolWall::CreateGraphic() {
  if (FVertical) return KvPolNewBoundGraphic<TkvPolVerticalWallGraphic, TkvPolWall>();
  return KvPolNewBoundGraphic<TkvPolHorisontalWallGraphic, TkvPolWall>();
}

// A vertical wall's area is its face, the length of its line times its height: length 4 and height
// 3 give 12. It is 0 while there is no graphic or no points. A horizontal one uses the base
// class's area.
double TkvPolWall::GetArea() {
  if (!FVertical) return TkvPolDBGItem::GetArea();
  TkvGraphicObject* graphic = GetGraphic();
  return graphic && graphic->HasPoints() ? graphic->GetPoints()->GetLength(false) * FHeight : 0.0;
}

TkvPolWallTable::TkvPolWallTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolWall>) {
  SetCaption(QStringLiteral("Преграда"));
  SetUniqueNameBase(Caption());
  KvPolSetTableSQL(this, "SELECT * FROM $SCHEME_NAME$.vw_kv_obstacles;",
                   "SELECT $SCHEME_NAME$.fn_kv_obstacles_c_iu($VALUES$);", schema);
  SetLinkNames(QStringLiteral("obstacles"), schema);
  NeedVertexLinks();
  NeedTriangleLinks();
  NeedFaceLinks();
}

// ---------------------------------------------------------------- TkvPolRemovedVolume

TkvPolRemovedVolume::TkvPolRemovedVolume(TCollection* collection) : TkvPolVolume(collection) {
  SetState(isAutoID, true);
}

// The shared reader is told which column holds the level; WriteFields must keep using the same
// name.
void TkvPolRemovedVolume::ReadFields(TkvDataSet* dataSet) { ReadVolumeFields(dataSet, QStringLiteral("level")); }

void TkvPolRemovedVolume::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("name"), GetName());
  fields->SetDouble(QStringLiteral("level"), GetLevel());
  fields->SetDouble(QStringLiteral("height"), GetHeight());
  fields->SetInteger(QStringLiteral("i_id"), GetIntValue());
  fields->SetText(QStringLiteral("build3dscript"), GetBuild3DScript());
}

TkvGraphicObject* TkvPolRemovedVolume::CreateGraphic() { return KvNewGraphic<TkvPolRemovedVolumeGraphic>(nullptr); }

// Returns 1 or 0, never the relation itself. A null row, the row itself and rows without points
// count as not overlapping.
int TkvPolRemovedVolume::Overlaps(TkvPolDBGItem* other) {
  if (!other || other == this) return 0;
  TkvGraphicObject* own = GetGraphic();
  TkvGraphicObject* theirs = other->GetGraphic();
  if (!own || !theirs || !own->HasPoints() || !theirs->HasPoints()) return 0;
  // Boxes that don't meet rule out an overlap, which saves the costlier outline comparison.
  if (!own->GetBounds().Intersects(theirs->GetBounds())) return 0;
  const int relation = own->GetPoints()->CompareOutline(theirs->GetPoints(), true, true);
  return relation == 1 || relation == 2 ? 1 : 0;
}

TkvPolRemovedVolumeTable::TkvPolRemovedVolumeTable(IkvPolMapHost* map, const QString& schema)
    : TkvPolMapTable(map, &kvMakeDBItem<TkvPolRemovedVolume>) {
  SetCaption(QStringLiteral("Удал. объем"));
  SetUniqueNameBase(Caption());
  KvPolSetTableSQL(this, "SELECT * FROM $SCHEME_NAME$.vw_kv_removed_volumes;",
                   "SELECT $SCHEME_NAME$.fn_kv_removed_volumes_iu($VALUES$);", schema);
  // no triangle or face links: the 3D build only cuts with it
  SetLinkNames(QStringLiteral("removed_volume"), schema);
  NeedVertexLinks();
}

// Both orientations pass the same outline and height; only Kind tells the builder how to read
// them. The height goes on as stored, so a loaded 0 arrives here as 0.
void TkvPolWall::DescribeSolid(TkvPolSolidObject* solid, TkvPolSolidShape& shape) {
  shape.Kind = FVertical ? TkvPolSolidShape::skWall : TkvPolSolidShape::skPolygon;
  shape.SetOutline(KvPolOutlineOf(this));
  shape.Height = FHeight;
  solid->SetBrushColour(0xC0C0C0, 70);
}
