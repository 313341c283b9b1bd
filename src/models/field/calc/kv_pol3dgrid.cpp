/*
 * Holds the time ranges of a calculation's grid and the rectangles and line segments drawn for the
 * current one. Load reads only the ranges; the geometry of a range is read when it first becomes
 * current, through CurrentChanged, EnsureLoaded and LoadRange, and is kept until Clear. The grid
 * owns the points and records, while a range lists plain pointers to its records and these point
 * to their points. Teardown therefore runs from ranges to records to points. Both loading steps
 * need a model; drawing uses only what is in memory.
 */
#include "models/field/calc/kv_pol3dgrid.h"

#include "core/kv_convert.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_connection.h"
#include "db/kv_dbcollection.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "graphics/engine/kv_primitives.h"
#include "graphics/engine/kv_scene.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polresultpart.h"
#include "models/field/primitives/kv_polconsts.h"

#include <algorithm>
#include <cmath>

namespace kv_pol3dgrid_impl {

const QString sGridNoModel = QStringLiteral("Сетка не привязана к расчёту");

// The ranges view has no filter in this text; it relies on the session variable set just before
// it, so the two statements must be sent together.
const QString sqlGridRanges =
    QStringLiteral("SET var.id_calc ='$CALC_ID$';SELECT * FROM $SCHEME_NAME$.vw_kv_sys_grid_c;");
const QString sqlGridCalcId = QStringLiteral("SET var.id_calc = '$CALC_ID$';");
// The id goes in as one literal and the midpoint as a plain number.
const QString sqlGridRects = QStringLiteral(
    "SELECT * FROM $SCHEME_NAME$.tbl_sys_grid_rectangle_c WHERE id_calc = '$CALC_ID$' AND t_in < %1 AND t_out > %1;");
// The range is asked for by its midpoint, with strict bounds on both sides. For the range 2 to 5
// the midpoint is 3.5: a record from 2 to 5 matches, while its neighbour from 5 to 8 does not.
// Asking at a border would miss records that start or end there.
const QString sqlGridLines = QStringLiteral(
    "SELECT * FROM $SCHEME_NAME$.tbl_sys_grid_line_segment_c WHERE id_calc = '$CALC_ID$' AND t_in < %1 AND t_out > "
    "%1;");

// A missing number reads as 0, both for times and for coordinates.
double GridReadDouble(TkvDataSet* dataSet, const QString& name) {
  const kvDouble value = dataSet->GetDouble(name);
  return value.IsNull() ? 0.0 : value.Value();
}

quint8 GridTruncatedAlpha(double alpha) {
  // Written as a negation so that NaN ends here too; converting it to an integer below would be
  // undefined.
  if (!(alpha > 0)) return 0;
  // Cuts the fraction off instead of rounding and caps the value before the narrowing cast: 66.6
  // gives 66, and 300 gives 255 where a bare cast could not hold it.
  return quint8(std::min(std::trunc(alpha), 255.0));
}

}  // namespace kv_pol3dgrid_impl

// ---- TkvPol3dGridRange

TkvPol3dGridRange::TkvPol3dGridRange(TCollection* collection) : TkvDBItem(collection) {}

QString TkvPol3dGridRange::GetDisplayName() const {
  return QStringLiteral("От ") + FloatToText(TIn) + QStringLiteral(" c до ") + FloatToText(TOut) +
         QStringLiteral(" c");
}

TkvPol3dGrid* TkvPol3dGridRange::GetGrid() const {
  auto* table = dynamic_cast<TkvPol3dGridRangeTable*>(GetTable());
  return table ? table->GetGrid() : nullptr;
}

// Reads the geometry once per range. A range that is in no grid table has nothing to read and
// counts as loaded.
void TkvPol3dGridRange::EnsureLoaded() {
  if (Loaded) return;
  if (TkvPol3dGrid* grid = GetGrid()) grid->LoadRange(this);
  // Set only after the read, so a read that throws leaves the range unloaded and the next call
  // tries again.
  Loaded = true;
}

void TkvPol3dGridRange::LoadFromDataSet(TkvDataSet* dataSet) {
  using namespace kv_pol3dgrid_impl;
  // The id is optional in the result set; without the field the item keeps the one it has.
  if (dataSet->FieldExists(QStringLiteral("id"))) SetID(dataSet->GetString(QStringLiteral("id")));
  // Both borders are rounded to three decimals, and the midpoint that selects the geometry is
  // computed from these rounded values.
  TIn = KvRoundHalfEven(GridReadDouble(dataSet, QStringLiteral("t_in")), 3);
  TOut = KvRoundHalfEven(GridReadDouble(dataSet, QStringLiteral("t_out")), 3);
}

// ---- TkvPol3dGridRangeTable

TkvPol3dGridRangeTable::TkvPol3dGridRangeTable(TkvPol3dGrid* grid)
    : TkvTable(nullptr, 1u << toNoModDate, &kvMakeDBItem<TkvPol3dGridRange>), FGrid(grid) {
  SetReadOnly(true);
}

void TkvPol3dGridRangeTable::CurrentChanged() {
  TkvTable::CurrentChanged();
  // a closing table belongs to the grid's clear; its owner redraws
  if (HasState(tsClosing)) return;
  // The geometry is read before the redraw is asked for, so that the drawing finds it.
  if (TkvPol3dGridRange* range = CurrentRange()) range->EnsureLoaded();
  if (FGrid && FGrid->GetFreeVolume()) FGrid->GetFreeVolume()->Invalidate();
}

// ---- TkvPol3dGrid

TkvPol3dGrid::TkvPol3dGrid(const QString& schemaName, TkvPolFreeVolume* freeVolume)
    : FSchemaName(schemaName),
      FFreeVolume(freeVolume),
      FPoints(std::make_unique<TkvPoints>()),
      FRanges(std::make_unique<TkvPol3dGridRangeTable>(this)) {
  FRanges->AfterConstruction();
}

TkvPol3dGrid::~TkvPol3dGrid() {
  // the ranges refer to the records: they go first
  FRanges.reset();
  FRects.clear();
  FLines.clear();
}

// The ranges close first because their lists point into the records, and the points go last
// because the records point into them. No redraw is asked for here.
void TkvPol3dGrid::Clear() {
  FLoaded = false;
  FRanges->Close();
  FRects.clear();
  FLines.clear();
  FPoints->Clear();
}

// A model with status 0 is not asked for ranges, and neither is a grid that already holds some.
bool TkvPol3dGrid::NeedsLoad() const { return !FLoaded && FModel && FModel->StatusValue() != 0; }

bool TkvPol3dGrid::IsEmpty() const { return FRanges->GetCount() == 0; }

void TkvPol3dGrid::CheckModel() const {
  if (!FModel) throw Exception(kv_pol3dgrid_impl::sGridNoModel);
}

QString TkvPol3dGrid::CalcID() const { return FModel ? FModel->ID() : QString(); }

QString TkvPol3dGrid::RangesSQL() const {
  using namespace kv_pol3dgrid_impl;
  return ReplaceSQLVariable(ReplaceSQLID(sqlGridRanges, sqlvCalcID, CalcID()), sqlvSchemeName, FSchemaName);
}

QString TkvPol3dGrid::RectsSQL(double middle) const {
  using namespace kv_pol3dgrid_impl;
  // The midpoint goes in before the id and the schema, so a percent marker inside those could not
  // be mistaken for the placeholder. Both places of %1 are filled by the one call.
  return ReplaceSQLVariable(ReplaceSQLID(sqlGridRects.arg(FloatToText(middle)), sqlvCalcID, CalcID()),
                            sqlvSchemeName, FSchemaName);
}

QString TkvPol3dGrid::LinesSQL(double middle) const {
  using namespace kv_pol3dgrid_impl;
  return ReplaceSQLVariable(ReplaceSQLID(sqlGridLines.arg(FloatToText(middle)), sqlvCalcID, CalcID()),
                            sqlvSchemeName, FSchemaName);
}

// Returns true only when this call has read ranges. False means that there was nothing to do or
// that the server had none.
bool TkvPol3dGrid::Load() {
  using namespace kv_pol3dgrid_impl;
  CheckModel();
  if (!NeedsLoad()) return false;
  Clear();
  try {
    TkvConnection* connection = FModel->Connection();
    FRanges->GetSQL()->SetSelect(RangesSQL());
    FRanges->SetConnection(connection);
    FRanges->CheckConnection();
    const TkvDBCluster* key = FModel->Cluster();
    if (!connection->Connect(false, 0, true, key)) throw Exception(kvsServerConnectFailed.trimmed());
    try {
      FRanges->Open(false);
    } catch (...) {
      // The connection is released under the same key it was taken with, on this path as on the
      // normal one, before the error goes on.
      connection->Disconnect(key);
      throw;
    }
    connection->Disconnect(key);
  } catch (const std::exception& e) {
    const QString message = ExceptionMessage(e);
    // Drops whatever was read before the failure. The caller gets a new exception that carries
    // only the text of the first.
    Clear();
    throw Exception(message);
  }
  // FLoaded stays false here, so a later Load asks the server again.
  if (FRanges->GetCount() == 0) return false;
  FLoaded = true;
  return true;
}

// Appends to the range without checking whether it was read before; EnsureLoaded is what prevents
// a second read, which would double the records.
void TkvPol3dGrid::LoadRange(TkvPol3dGridRange* range) {
  using namespace kv_pol3dgrid_impl;
  CheckModel();
  const double middle = (range->TIn + range->TOut) / 2;
  const QString prelude = ReplaceSQLID(sqlGridCalcId, sqlvCalcID, CalcID());
  TkvQuery query(nullptr, FModel->Connection());
  query.SetOwnerKey(FModel->Cluster());
  // a read that fails midway takes back what it added: the next try reads the range whole
  const size_t rects = FRects.size(), lines = FLines.size();
  try {
    query.ExecSQL(prelude + RectsSQL(middle));
    ReadRects(&query, range);
    query.ExecSQL(prelude + LinesSQL(middle));
    ReadLines(&query, range);
  } catch (...) {
    // The range's pointers go before the records they point to. If FRects held 40 records and the
    // read failed after 15 more, it is cut from 55 back to 40; the range's own lists began empty
    // and are simply cleared.
    range->Rects.clear();
    range->Lines.clear();
    FRects.resize(rects);
    FLines.resize(lines);
    throw;
  }
}

void TkvPol3dGrid::ReadRects(TkvQuery* query, TkvPol3dGridRange* range) {
  using namespace kv_pol3dgrid_impl;
  if (!query->Active()) return;
  static const QString names[12] = {"x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3", "x4", "y4", "z4"};
  const QString tpName = QStringLiteral("tp");
  // Remembers the last type looked up, including one without a description, so a run of rows of
  // one type needs a single lookup. The flag is needed because 0 is itself an accepted type.
  bool looked = false;
  int32_t lookedType = 0;
  const TkvPolTriangleTypeInfo* description = nullptr;
  for (; !query->Eof(); query->Next()) {
    const kvInt tp = query->GetInt(tpName);
    // Rows without a type or with a negative one are skipped; the loop header still moves the
    // query on.
    if (tp.IsNull() || tp.Value() < 0) continue;
    if (!looked || lookedType != tp.Value()) {
      description = GetTriangleTypeInfo(tp.Value(), false);
      looked = true;
      lookedType = tp.Value();
    }
    if (!description) continue;
    double v[12];
    for (int i = 0; i < 12; ++i) v[i] = GridReadDouble(query, names[i]);
    auto rect = std::make_unique<TkvPolGridRect>();
    // Corner c takes three values from 3 * c on: corner 2 gets v[6] to v[8], which are x3, y3 and
    // z3.
    for (int c = 0; c < 4; ++c) rect->Corners[c] = FPoints->AddXYZ(v[3 * c], v[3 * c + 1], v[3 * c + 2]);
    rect->Type = tp.Value();
    rect->Description = description;
    // The plain pointer must be taken before the move, which leaves rect empty.
    range->Rects.push_back(rect.get());
    FRects.push_back(std::move(rect));
  }
}

// Lines carry no type, so unlike the rectangles each row is kept.
void TkvPol3dGrid::ReadLines(TkvQuery* query, TkvPol3dGridRange* range) {
  using namespace kv_pol3dgrid_impl;
  if (!query->Active()) return;
  static const QString names[6] = {"x1", "y1", "z1", "x2", "y2", "z2"};
  for (; !query->Eof(); query->Next()) {
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = GridReadDouble(query, names[i]);
    auto line = std::make_unique<TkvPolGridLine>();
    line->Ends[0] = FPoints->AddXYZ(v[0], v[1], v[2]);
    line->Ends[1] = FPoints->AddXYZ(v[3], v[4], v[5]);
    range->Lines.push_back(line.get());
    FLines.push_back(std::move(line));
  }
}

void TkvPol3dGrid::Draw(TkvScene* scene, double opacityFactor) {
  using namespace kv_pol3dgrid_impl;
  // Without the depth test the grid shows over what is already drawn, even where it lies behind
  // it.
  scene->SetDepthTest(false);
  scene->SetPolygonFill(true);
  if (TkvPol3dGridRange* range = FRanges->CurrentRange()) {
    if (!range->Rects.empty()) {
      scene->SetBlending(true);
      scene->BeginPrimitive(kvpTriangles);
      for (const TkvPolGridRect* rect : range->Rects) {
        const TkvPolTriangleTypeInfo* d = rect->Description;
        if (!d || (FHideType1 && rect->Type == pttSurface)) continue;
        // The opacity factor acts only on types marked as scaled: an alpha of 200 with a factor of
        // 0.333 becomes 66, while other types keep their own alpha.
        const quint8 alpha = d->Scaled ? GridTruncatedAlpha(d->Alpha * opacityFactor) : d->Alpha;
        scene->SetBrushColorAlpha(quint32(d->Color), alpha);
        // Two triangles, 0-1-2 and 3-1-2, share the edge from corner 1 to corner 2. Corners 0 and
        // 3 must therefore lie opposite each other, as in (0,0), (1,0), (0,1), (1,1), and not
        // follow the outline.
        for (int c : {0, 1, 2, 3, 1, 2}) scene->Vertex3DV(rect->Corners[c]->GetValuePtr());
      }
      scene->EndPrimitive();
      scene->Finish();
    }
    if (!range->Lines.empty()) {
      scene->SetPenColorAlpha(0xFFFFFF, 200);
      scene->BeginPrimitive(kvpLines);
      for (const TkvPolGridLine* line : range->Lines)
        for (const TkvPoint* end : line->Ends) scene->Vertex3DV(end->GetValuePtr());
      scene->EndPrimitive();
    }
  }
  // Reset even when there is no current range, since the depth test was switched off before that
  // check.
  scene->SetDepthTest(true);
  scene->SetBlending(false);
}
