/*
 * Loads a site plan from the database and writes it back. The reader works in two stages: the Read
 * steps build objects, vertices, situations and pictures that belong to the reader alone, and
 * Apply then empties the plan and moves them in on the main thread. Rows find their object through
 * an index of ids that ReadObjects fills, so that step comes before the others that attach data to
 * objects. The writer settles ids first and then sends objects, pictures, legend, distances and
 * inclusions on the caller's query. Failures on both sides surface as exceptions, and a load that
 * fails before Apply has not altered the plan.
 */
#include "models/industrial/kv_indmapio.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <atomic>
#include <utility>

#include "core/kv_application.h"
#include "core/kv_guid.h"
#include "core/kv_mainthread.h"
#include "db/kv_connection.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_pqbinaryreader.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/industrial/kv_inddprob.h"
#include "models/industrial/kv_indcolumns.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indstatements.h"
#include "platform/sysutils.h"

const char* const kvIndErrReaderNoPlan = "Объекту чтения не передана карта.";
const char* const kvIndErrReadStep = "Не удалось прочитать данные карты: %s";

namespace kvindmapio {

const QString LegendS =
    QStringLiteral("SELECT legend FROM sh_computing_industrial_accident.tbl_calcs_c WHERE id='$CALC_ID$' AND oper_type!=3;");
const QString LegendU =
    QStringLiteral("UPDATE sh_computing_industrial_accident.tbl_calcs_c SET legend=$VALUES$ WHERE id='$CALC_ID$';");
const QString ObjectsS = QStringLiteral("SELECT * FROM sh_computing_industrial_accident.vw_objects_c;");
const QString PointsS = QStringLiteral("SELECT * FROM sh_computing_industrial_accident.vw_object_points_c;");

QString S(const char* text) { return QString::fromUtf8(text); }


// Objects are made on whichever thread runs Read, while the finished plan lives on the main
// thread. The tables are handed over before any row is loaded into them; inclusions exist for
// buildings alone.
void MoveTablesToMainThread(T_kv_IndastrialObject* object) {
  MoveToMainThread(object->Situations());
  if (auto* building = dynamic_cast<T_kv_Building*>(object)) MoveToMainThread(building->Inclusions());
}

}  // namespace kvindmapio

// The column list for the COPY. IndReadDamageProbabilities takes fields by position, so the order
// here must stay the two ids followed by FactorColumns in their own order.
QString IndDamageProbabilityNames() {
  QStringList names{QStringLiteral("id_object"), QStringLiteral("id_situation")};
  for (const char16_t* column : TkvDamageProbability::FactorColumns) names << QString::fromUtf16(column);
  return names.join(QLatin1Char(','));
}

// Groups the COPY's rows by situation id. The last object looked up is remembered, so find runs
// once per run of equal object ids: rows for A, A, B, A call it three times. Sorted rows make this
// cheap, but the result does not depend on sorting.
TIndDamageGroups IndReadDamageProbabilities(TpqBinaryReader& reader,
                                            const std::function<T_kv_IndastrialObject*(const QString&)>& find) {
  TIndDamageGroups groups;
  T_kv_IndastrialObject* current = nullptr;
  TGUID currentID;
  bool haveCurrent = false;
  constexpr int columns = 2 + TkvDamageProbability::FactorCount;
  while (reader.Next()) {
    const TpqFieldSet& fields = reader.Fields();
    // Fields are read by position below, so a row of another width would put values into the wrong
    // factors; it stops the load instead.
    if (fields.Count() != columns) throw Exception(Format(kvindmapio::S(kvIndErrReadStep), {QStringLiteral("COPY")}));
    TGUID objectID;
    if (!fields[0].AsGUID(objectID)) continue;
    // haveCurrent forces the lookup on the first row, whatever currentID holds by then.
    if (!haveCurrent || objectID != currentID) {
      current = find(GUIDToText(objectID));
      currentID = objectID;
      haveCurrent = true;
    }
    // A failed lookup is remembered as well: further rows of the same unknown object are skipped
    // without searching again.
    if (!current) continue;
    TGUID situationID;
    if (!fields[1].AsGUID(situationID)) continue;
    TkvDamageProbability entry;
    entry.Object = current;
    // Factor i comes from field 2 + i, after the two ids; NullValue is the fallback passed for a
    // field without a value.
    for (int i = 0; i < TkvDamageProbability::FactorCount; ++i)
      entry.Factor(i) = fields[2 + i].AsFloat(TkvDamageProbability::NullValue);
    // The key is the GUID's text form, and ReadDamageProbabilities matches it against
    // T_kv_Situation::GetID, so both must keep the same spelling.
    groups[GUIDToText(situationID)].push_back(entry);
  }
  // a cut stream must not pass for the whole table
  if (reader.HasError()) throw Exception(Format(kvindmapio::S(kvIndErrReadStep), {reader.LastError()}));
  return groups;
}

// ---------------------------------------------------------------- reader

struct TIndastrialMapReader::TIndex {
  QHash<QString, T_kv_IndastrialObject*> Objects;  // by id, first kept
};

// Frees objects the plan has not taken over, for example when a later read step raises, through
// the same Free that ReadObjects uses for a rejected object.
void TIndastrialMapReader::TObjectFree::operator()(T_kv_IndastrialObject* object) const {
  TkvGraphicObject::Free(object);
}

void TIndastrialMapReader::TImageFree::operator()(T_kv_MapImage* image) const { TkvGraphicObject::Free(image); }

// A null plan is refused here because Read and Apply use FPlan without checking it.
TIndastrialMapReader::TIndastrialMapReader(T_kv_IndastrialMap* plan) : FPlan(plan), FIndex(std::make_unique<TIndex>()) {
  if (!plan) throw Exception(kvindmapio::S(kvIndErrReaderNoPlan));
}

// Situation rows go with their objects.
TIndastrialMapReader::~TIndastrialMapReader() = default;

// Runs one read step. The step's name ends up in the message: "вершины" gives "Не удалось
// прочитать данные карты: вершины".
void TIndastrialMapReader::Open(TkvQuery* query, const QString& sql, const char* step) {
  query->Close();
  // a caller that routes errors elsewhere gets false: still no read may pass unnoticed
  if (!query->ExecSQL(sql)) throw Exception(Format(kvindmapio::S(kvIndErrReadStep), {kvindmapio::S(step)}));
}

// Null for an id that ReadObjects did not keep; the callers skip such rows rather than fail.
T_kv_IndastrialObject* TIndastrialMapReader::FindObject(const QString& id) const {
  return FIndex->Objects.value(id, nullptr);
}

// Read stays on the calling thread and Apply goes to the main one. An exception from Read leaves
// before Apply is queued, so the old plan remains.
void TIndastrialMapReader::Run(TkvQuery* query) {
  Read(query);
  RunInMainThread([this] { Apply(); });
}

// The order matters. Objects come first because later rows attach to them by id, substances
// precede their links, and situations precede their damage probabilities. The calculation id is
// checked before anything else because it is pasted into the SQL text of the steps.
void TIndastrialMapReader::Read(TkvQuery* query) {
  FCalcID = iasql::CheckedID(FPlan->GetCalcID());
  ReadObjects(query);
  ReadVertices(query);
  ReadSubstances(query);
  ReadSubstanceLinks(query);
  ReadEquipment(query);
  ReadSituations(query);
  ReadDamageProbabilities(query);
  ReadPictures(query);
  ReadFireRisks(query);
  ReadInclusions(query);
  ReadLegend(query);
  query->Close();
}

// The view's SELECT names no calculation; the id travels in the session setting var.id_calc, set
// in the same batch just ahead of it.
void TIndastrialMapReader::ReadObjects(TkvQuery* query) {
  const QString set = QStringLiteral("SET var.id_calc='") + FCalcID + QStringLiteral("';");
  Open(query, set + QStringLiteral("\r\n") + kvindmapio::ObjectsS + QStringLiteral("\r\n"), "объекты");
  for (; !query->Eof(); query->Next()) {
    TkvGraphicObject* made = FPlan->CreateObjectForTypeKey(query->GetString(QStringLiteral("object_type")));
    auto* object = dynamic_cast<T_kv_IndastrialObject*>(made);
    // An unknown type key gives null, and a graphic of another class fails the cast. Either way
    // the row is dropped, and later rows that refer to its id find no object.
    if (!object) {
      TkvGraphicObject::Free(made);
      continue;
    }
    // The list takes ownership before the row is loaded, so an exception from LoadFromDataSet
    // still frees the object.
    FObjects.emplace_back(object);
    kvindmapio::MoveTablesToMainThread(object);
    object->LoadFromDataSet(query);
  }
  // first match kept: a later row of the same id must not shadow the earlier one
  for (const auto& object : FObjects)
    if (!FIndex->Objects.contains(object->GetID())) FIndex->Objects.insert(object->GetID(), object.get());
}

// Vertices form a chain: each names its predecessor in IdParent, and the first has an empty
// parent. Rows may come in any order. For rows b (parent a), a (no parent), c (parent b), the walk
// looks up the empty parent, then a, then b, and adds a, b, c.
void TIndastrialMapReader::ReadVertices(TkvQuery* query) {
  const QString set = QStringLiteral("SET var.id_calc='") + FCalcID + QStringLiteral("';");
  Open(query, set + QStringLiteral("\r\n") + kvindmapio::PointsS + QStringLiteral("\r\n"), "вершины");
  // Owns the vertices until the step ends. byLink keeps plain pointers to them, which stay valid
  // when this vector grows because only the unique_ptrs move.
  std::vector<std::unique_ptr<T_kv_DataBasePoint>> vertices;
  // (object, parent) -> the vertices in row order, each taken once
  QHash<QString, std::vector<T_kv_DataBasePoint*>> byLink;
  const auto key = [](const QString& object, const QString& parent) { return object + QLatin1Char('/') + parent; };
  for (; !query->Eof(); query->Next()) {
    auto vertex = std::make_unique<T_kv_DataBasePoint>();
    vertex->LoadFromDataSet(query);
    byLink[key(vertex->IdObject, vertex->IdParent)].push_back(vertex.get());
    vertices.push_back(std::move(vertex));
  }
  // How many vertices of each link are used up. It is shared by all objects, so two objects with
  // the same id do not receive the same vertex twice.
  QHash<QString, size_t> taken;
  for (const auto& object : FObjects) {
    TkvStateGuard<TkvGraphicObject> loading(object.get(), gsLoading);
    const QString id = object->GetID();
    QString chain;
    for (;;) {
      const QString link = key(id, chain);
      const auto found = byLink.constFind(link);
      // No vertex names the last one as its parent, so the outline is complete. Vertices whose
      // parent is not reached this way are left out.
      if (found == byLink.constEnd()) break;
      size_t& next = taken[link];
      // Each vertex is handed out once, which also ends the walk when parents form a ring.
      if (next >= found->size()) break;
      T_kv_DataBasePoint* vertex = (*found)[next++];
      // The object gets a point of its own; the vertex read here is freed with the vector.
      vertex->AssignTo(object->GetPoints()->Add());
      chain = vertex->GetID();
    }
  }
}

// The object's own row already says which substance id is its primary and which its secondary, and
// the rows here are sorted by that. Rows matching neither id are ignored.
void TIndastrialMapReader::ReadSubstances(TkvQuery* query) {
  Open(query, iasql::FillID(iasql::CombustibleInstanceS, FCalcID), "вещества");
  for (; !query->Eof(); query->Next()) {
    T_kv_IndastrialObject* object = FindObject(query->GetString(QStringLiteral("id_object")));
    if (!object || !object->PrimarySubstance()) continue;
    const QString id = query->GetString(QStringLiteral("id"));
    if (id == object->IdPrimaryCombustible) {
      object->PrimarySubstance()->LoadFrom(query);
    } else if (!id.isEmpty() && id == object->IdSecondaryCombustible) {
      // Switched on before SecondarySubstance() is dereferenced, since that can be null for an
      // object without a secondary component.
      object->SetSecondaryComponent(true);
      object->SecondarySubstance()->LoadFrom(query);
    }
  }
}

// Has to follow ReadSubstances, because the index uses the ids of the substances loaded there. For
// a repeated id the first substance in object order gets the link.
void TIndastrialMapReader::ReadSubstanceLinks(TkvQuery* query) {
  QHash<QString, T_kv_CombustibleInstance*> substances;
  for (const auto& object : FObjects) {
    for (T_kv_CombustibleInstance* substance : {object->PrimarySubstance(), object->SecondarySubstance()}) {
      if (!substance) continue;
      const QString id = substance->GetID();
      if (!substances.contains(id)) substances.insert(id, substance);
    }
  }
  Open(query, iasql::FillID(iasql::CalcCsS, FCalcID), "связи веществ");
  for (; !query->Eof(); query->Next()) {
    if (T_kv_CombustibleInstance* substance = substances.value(query->GetString(QStringLiteral("id_cs")), nullptr))
      substance->SetLinkID(query->GetString(QStringLiteral("id")));
  }
}

// Works like ReadSubstances, with equipment ids in place of substance ids.
void TIndastrialMapReader::ReadEquipment(TkvQuery* query) {
  Open(query, iasql::FillID(iasql::EquipmentS, FCalcID), "оборудование");
  for (; !query->Eof(); query->Next()) {
    T_kv_IndastrialObject* object = FindObject(query->GetString(QStringLiteral("id_object")));
    if (!object || !object->PrimarySubstance()) continue;
    const QString id = query->GetString(QStringLiteral("id"));
    if (id == object->IdPrimaryEquipment && object->PrimaryParams()) {
      object->PrimaryParams()->LoadFrom(query);
    } else if (!id.isEmpty() && id == object->IdSecondaryEquipment) {
      // Repeated here because an object may have a secondary equipment row without a secondary
      // substance row having switched the component on.
      object->SetSecondaryComponent(true);
      object->SecondaryParams()->LoadFrom(query);
    }
  }
}

void TIndastrialMapReader::ReadSituations(TkvQuery* query) {
  Open(query, iasql::FillID(iasql::SituationsS, FCalcID), "аварийные ситуации");
  for (; !query->Eof(); query->Next()) {
    T_kv_IndastrialObject* object = FindObject(query->GetString(QStringLiteral("id_object")));
    if (!object || !object->Situations()) continue;
    auto* situation = static_cast<T_kv_Situation*>(object->Situations()->AddItem(false));
    situation->LoadFromDataSet(query);
    // A borrowed pointer: the object's table owns the situation. The list lets
    // ReadDamageProbabilities find situations by id without walking every object again.
    FSituations.push_back(situation);
  }
}

// Reads the factors as a binary COPY, straight from the connection's handle. All rows are consumed
// into groups before the query is closed and the situations are filled.
void TIndastrialMapReader::ReadDamageProbabilities(TkvQuery* query) {
  QString sql = ReplaceSQLVariable(iasql::DamageProbabilityCopy, QStringLiteral("$NAMES$"), IndDamageProbabilityNames());
  sql = iasql::FillID(sql, FCalcID);
  query->Close();
  // the COPY's rows follow on this handle: hold it until they are read
  TkvHandleGuard guard(query->Connection(), query->OwnerKey());
  Open(query, sql, "вероятности поражения");
  TpqBinaryReader reader;
  if (!reader.Start(guard.Conn(), query->Result()))
    throw Exception(Format(kvindmapio::S(kvIndErrReadStep), {reader.LastError()}));
  const TIndDamageGroups groups =
      IndReadDamageProbabilities(reader, [this](const QString& id) { return FindObject(id); });
  query->Close();
  QHash<QString, T_kv_Situation*> situations;
  for (T_kv_Situation* situation : FSituations) {
    const QString id = situation->GetID();
    if (!situations.contains(id)) situations.insert(id, situation);
  }
  // Groups whose situation was not loaded are dropped, and a situation without a group keeps its
  // probabilities as they were.
  for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
    T_kv_Situation* situation = situations.value(it.key(), nullptr);
    if (!situation) continue;
    const std::vector<TkvDamageProbability>& rows = it.value();
    situation->DamageProbabilities.SetLength(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) situation->DamageProbabilities[i] = rows[size_t(i)];
  }
}

// The reader owns the pictures until Apply, so a failed load of one frees those read before it.
void TIndastrialMapReader::ReadPictures(TkvQuery* query) {
  Open(query, iasql::FillID(iasql::CalcImgsS, FCalcID), "изображения");
  for (; !query->Eof(); query->Next()) {
    FPictures.emplace_back(KvNewGraphic<T_kv_MapImage>());
    T_kv_MapImage* picture = FPictures.back().get();
    picture->LoadFromDataSet(query);
    // A picture without a BinaryID is kept without bytes. One whose bytes cannot be loaded fails
    // the whole read, so the plan is not replaced by one that lacks a picture.
    if (!picture->BinaryID.isEmpty() && !picture->LoadFromDBDefault(query->Connection(), picture->BinaryID))
      throw Exception(Format(kvindmapio::S(kvIndErrReadStep), {QStringLiteral("изображение ") + picture->BinaryID}));
  }
}

void TIndastrialMapReader::ReadFireRisks(TkvQuery* query) {
  Open(query, iasql::FillID(iasql::FireRiskS, FCalcID), "пожарный риск");
  for (; !query->Eof(); query->Next()) {
    // The cast gives null both for an unknown id and for an object that is no building; such rows
    // are skipped.
    if (auto* building = dynamic_cast<T_kv_Building*>(FindObject(query->GetString(QStringLiteral("id_object")))))
      building->FireRisk()->LoadFromDataSet(query);
  }
}

// The direction counts: id_object1 is the building that holds the row and id_object2 the object it
// includes or excludes. Both must have been kept by ReadObjects.
void TIndastrialMapReader::ReadInclusions(TkvQuery* query) {
  Open(query, iasql::FillID(iasql::IncludingObjectsS, FCalcID), "включения объектов");
  for (; !query->Eof(); query->Next()) {
    T_kv_IndastrialObject* first = FindObject(query->GetString(QStringLiteral("id_object1")));
    T_kv_IndastrialObject* second = FindObject(query->GetString(QStringLiteral("id_object2")));
    if (!first || !second || first->GetTypeCode() != kvIndBuilding) continue;
    if (auto* building = dynamic_cast<T_kv_Building*>(first))
      building->Inclusions()->SetInclude(second, query->GetBool(QStringLiteral("include")));
  }
}

void TIndastrialMapReader::ReadLegend(TkvQuery* query) {
  Open(query, iasql::FillID(kvindmapio::LegendS, FCalcID), "легенда");
  // Without a row or the column FLegendText is left alone, and Apply passes it to the legend as it
  // stands.
  if (!query->Eof() && query->FieldExists(QStringLiteral("legend")))
    FLegendText = query->GetString(QStringLiteral("legend"));
}

// Replaces the plan's contents with what Read collected, inside one update of the plan.
void TIndastrialMapReader::Apply() {
  try {
    KvInUpdate(*FPlan, [&] {
      // Clear makes new layers and a new legend, so the background layer and the legend are
      // fetched from the plan after this point and must not be cached earlier.
      FPlan->Clear();
      // the last read first: the view gives the newest first, so layer order survives
      for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it) {
        T_kv_IndastrialObject* object = it->get();
        // The plan becomes owner before the unique_ptr lets go, so no moment passes without an
        // owner. SetParent comes last and, through the plan's insertion rule, puts the object into
        // its kind's layer. Rows read as A, B, C are inserted as C, B, A.
        object->SetOwner(FPlan);
        it->release();
        object->SetParent(FPlan);
      }
      FObjects.clear();
      for (auto& picture : FPictures) {
        T_kv_MapImage* image = picture.get();
        image->SetOwner(FPlan);
        picture.release();
        // Pictures are put into the background layer directly, in the order they were read.
        image->SetParent(FPlan->GetBackgroundLayer());
      }
      FPictures.clear();
      if (auto* legend = dynamic_cast<T_kv_Legend*>(FPlan->GetLegend())) legend->LoadState(FLegendText);
      // A null sender excludes nobody, so each object hears that loading is done, once objects,
      // pictures and legend are all in place.
      FPlan->NotifyObjects(nullptr, kvIndPlanLoaded);
    });
  } catch (...) {
    // a half-built plan must not stay to be saved over the stored one
    FSituations.clear();
    // A second failure while clearing is swallowed so that the rethrow below reports the original
    // one. Objects not yet moved are still in FObjects and go with the reader.
    try {
      FPlan->Clear();
    } catch (...) {
    }
    throw;
  }
}

// ---------------------------------------------------------------- writer

TIndastrialMapWriter::TIndastrialMapWriter(T_kv_IndastrialMap* plan) : FPlan(plan) {
  if (!plan) throw Exception(kvindmapio::S(kvIndErrReaderNoPlan));
}

// Builds the label from what the object has: name "Насос" with code "Н1" gives 'Насос (Н1)', and
// with either one missing the other stands alone.
QString TIndastrialMapWriter::ObjectSaveError(const T_kv_IndastrialObject* object, const QString& message) {
  const QString& name = object->GetName();
  const QString& code = object->GetCode();
  QString label = name.isEmpty() ? code : name;
  if (!name.isEmpty() && !code.isEmpty()) label = name + QStringLiteral(" (") + code + QLatin1Char(')');
  return QStringLiteral("Во время сохранения объекта '") + label + QStringLiteral("' произошла ошибка:\r\n") + message +
         QStringLiteral("\r\n");
}

// Can run more than once: a picture's id is made only when it is empty, so the second call from
// Run keeps the ids given before the save.
void TIndastrialMapWriter::Settle() {
  for (T_kv_IndastrialObject* object : FPlan->Objects()) object->SettleForSave();
  TkvLayer* background = FPlan->GetBackgroundLayer();
  if (!background) return;
  for (int i = 0; i < background->GetChildCount(); ++i)
    if (auto* picture = dynamic_cast<T_kv_MapImage*>(background->GetChild(i))) {
      if (picture->ID.isEmpty()) picture->ID = NewGUIDText();
      KvIndSettle(picture->CalcID, FPlan->GetCalcID());
    }
}

// A bad calculation id raises before anything is written. Objects go first, so that the distance
// request and the inclusion rows refer to objects already sent. Nothing is committed here; after
// an exception the earlier statements are the caller's to roll back.
void TIndastrialMapWriter::Run(TkvQuery* query) {
  iasql::CheckedID(FPlan->GetCalcID());
  Settle();
  SaveObjects(query);
  SavePictures(query);
  SaveLegend(query);
  RequestDistances(query);
  SaveInclusions(query);
}

namespace kvindmapio {

// Walks the plan depth first, so objects are saved layer by layer in child order, the order Apply
// restores by inserting in reverse. The walk does not descend into a site-plan object: its
// AppendSaveStatements answers for it.
void SaveBranch(TkvGraphicObject* branch, TkvQuery* query) {
  for (int i = 0; i < branch->GetChildCount(); ++i) {
    TkvGraphicObject* child = branch->GetChild(i);
    if (auto* object = dynamic_cast<T_kv_IndastrialObject*>(child)) {
      try {
        object->AppendSaveStatements(query);
        // A false result is turned into an exception inside the try, so that it gets the object's
        // label just like one thrown by the query.
        if (!query->Open()) throw Exception(Format(S(kvIndErrReadStep), {object->GetID()}));
      } catch (const std::exception& e) {
        throw Exception(TIndastrialMapWriter::ObjectSaveError(object, ExceptionMessage(e)));
      }
    } else if (child->GetChildCount() > 0) {
      SaveBranch(child, query);
    }
  }
}

// Statements whose failure a caller routing errors elsewhere would otherwise not see.
void Exec(TkvQuery* query, const QString& sql) {
  if (!query->ExecSQL(sql)) throw Exception(sql);
}

}  // namespace kvindmapio

void TIndastrialMapWriter::SaveObjects(TkvQuery* query) { kvindmapio::SaveBranch(FPlan, query); }

void TIndastrialMapWriter::SavePictures(TkvQuery* query) {
  TkvLayer* background = FPlan->GetBackgroundLayer();
  if (!background) return;
  for (int i = 0; i < background->GetChildCount(); ++i) {
    auto* picture = dynamic_cast<T_kv_MapImage*>(background->GetChild(i));
    if (!picture) continue;
    KvIndSettle(picture->CalcID, FPlan->GetCalcID());
    picture->SaveToDatabase(query);
  }
}

void TIndastrialMapWriter::SaveLegend(TkvQuery* query) {
  auto* legend = dynamic_cast<T_kv_Legend*>(FPlan->GetLegend());
  if (!legend) return;
  // The id is filled in before the legend's text. The other way round, a "$CALC_ID$" inside the
  // text would be replaced too.
  const QString sql = iasql::FillID(kvindmapio::LegendU, FPlan->GetCalcID());
  kvindmapio::Exec(query, ReplaceSQLVariable(sql, QStringLiteral("$VALUES$"), QuoteSQLString(legend->SaveState())));
}

// Runs after SaveObjects in the same save, so the statement meets the objects as just written.
void TIndastrialMapWriter::RequestDistances(TkvQuery* query) {
  TkvDBFields fields;
  SetOperatorFields(&fields);
  fields.SetUUID(QStringLiteral("tid"), QString());
  fields.SetUUID(QStringLiteral("id_calc"), iasql::CheckedID(FPlan->GetCalcID()));
  kvindmapio::Exec(query, iasql::FillValues(iasql::ObjectsDistancesU, &fields));
}

// Collects the statements of all buildings and runs them as one batch.
void TIndastrialMapWriter::SaveInclusions(TkvQuery* query) {
  // Drops the text left by the previous step, which would otherwise run again with the batch.
  query->SQL().clear();
  for (T_kv_IndastrialObject* object : FPlan->Objects())
    if (auto* building = dynamic_cast<T_kv_Building*>(object)) building->Inclusions()->AppendSaveStatements(query);
  // No building had anything to store, so there is nothing to run.
  if (query->SQL().isEmpty()) return;
  if (!query->Open()) throw Exception(query->SQL().join(QLatin1Char('\n')));
}
