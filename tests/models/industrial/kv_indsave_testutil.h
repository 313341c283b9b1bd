/*
 * Fills a plan with one sample of each kind and flattens a plan into an ordered list of strings,
 * so that its whole saved state can be compared as text. FillEveryKind puts objects, a picture and
 * legend settings on the plan it is given, and the plan owns what is made. Dump then walks layers
 * and their direct children in order, so the order of insertion shows in the result. Dump is not
 * read-only: it writes ids into pictures and fire risks before asking for their statements.
 * TFailingPoint supplies the opposite case, a load that breaks off with an exception.
 */
#pragma once
// A site plan of every kind for the server tests, everything a plan writes, in plan order,
// as the program's own texts (the picture's bytes in hex), and a kind whose load fails.

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "kv_indkinds_testutil.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indfirerisk.h"
#include "models/industrial/kv_indinclusions.h"
#include "models/industrial/kv_indkinds.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indsubstance.h"
#include "platform/sysutils.h"

namespace kvindsavetest {

// A risk point that fails once the plan announces its load.
class TFailingPoint : public T_kv_RiskPoint {
public:
  using T_kv_RiskPoint::T_kv_RiskPoint;
  // The base handles the notice first, so the point has already taken in the load when the
  // exception leaves. Other kinds of notice pass through without a throw.
  void ObjectNotify(T_kv_IndastrialObject* sender, int kind) override {
    T_kv_RiskPoint::ObjectNotify(sender, kind);
    if (kind == kvIndPlanLoaded) throw Exception(QStringLiteral("точка не принята"));
  }
};

// Everything the plan would write, in plan order, as the program's own texts.
inline QStringList Dump(T_kv_IndastrialMap* plan) {
  QStringList out;
  const QString calc = plan->GetCalcID();
  for (int l = 0; l < plan->GetChildCount(); ++l) {
    TkvGraphicObject* layer = plan->GetChild(l);
    for (int c = 0; c < layer->GetChildCount(); ++c) {
      TkvGraphicObject* child = layer->GetChild(c);
      // Pictures have texts of their own and skip the object part below through the continue.
      if (auto* picture = dynamic_cast<T_kv_MapImage*>(child)) {
        picture->CalcID = calc;
        QByteArray bytes;
        // readAll starts at the current position, hence the seek to 0. Without a stream the bytes
        // stay empty and an empty hex text is still added, which keeps the entries of later
        // objects in step.
        if (QIODevice* data = picture->GetDataStream()) {
          data->seek(0);
          bytes = data->readAll();
        }
        out << picture->GetSaveStatement() << QString::fromLatin1(bytes.toHex());
        continue;
      }
      auto* object = dynamic_cast<T_kv_IndastrialObject*>(child);
      if (!object) continue;
      out << layer->GetName() + QStringLiteral(": ") + object->GetTypeKey();
      // A fresh field set for each object, so that no column of the previous one carries over.
      TkvDBFields fields;
      object->FillDBFields(&fields);
      out << fields.GetValuesText();
      for (int i = 0; i < object->GetPointCount(); ++i) {
        // The cast is unchecked: it relies on the vertices of an industrial object being database
        // points. A pipeline end at (-20, -50, 1.5) gives "v", its two ids, then "-20 -50 1.5".
        auto* point = static_cast<T_kv_DataBasePoint*>(object->GetPoints()->GetItem(i));
        out << QStringLiteral("v %1 %2 %3 %4 %5")
                   .arg(point->GetID(), point->IdParent)
                   .arg(point->GetX())
                   .arg(point->GetY())
                   .arg(point->GetZ());
      }
      // Either substance may be null and is then left out. The same holds for the parameters and
      // the situations table below.
      for (T_kv_CombustibleInstance* s : {object->PrimarySubstance(), object->SecondarySubstance()})
        if (s) out << s->GetSaveStatement() << s->GetLinkStatement(calc) << s->LinkID();
      for (T_kv_EquipmentParams* p : {object->PrimaryParams(), object->SecondaryParams()})
        if (p) out << p->GetSaveStatement();
      if (T_kv_SituationsTable* table = object->Situations())
        for (int i = 0; i < table->GetCount(); ++i) out << table->GetSituation(i)->GetSaveStatement(object->GetID());
      if (auto* building = dynamic_cast<T_kv_Building*>(object)) {
        // The fire risk gets its building's id just before its statement is built, since the
        // statement is taken from the risk alone.
        building->FireRisk()->IdObject = building->GetID();
        out << building->FireRisk()->GetSaveStatement();
        T_kv_IncludingBuildingTable* table = building->Inclusions();
        for (int i = 0; i < table->GetCount(); ++i)
          out << QStringLiteral("in %1 %2").arg(table->GetIncluding(i)->Object()->GetID()).arg(table->GetIncluding(i)->Include());
      }
    }
  }
  // The legend comes last, and only if the plan has one of this class; otherwise the list simply
  // ends with the objects.
  if (auto* legend = dynamic_cast<T_kv_Legend*>(plan->GetLegend())) out << legend->SaveState();
  return out;
}

// Every kind: a building holding a risk point (included) and valves (switched off), a
// residential area, a pipeline, a reservoir with two situations, a two-phase container;
// a picture and a legend switched to every kind.
inline void FillEveryKind(T_kv_IndastrialMap* plan) {
  using kvindkindstest::PlaceOn;
  auto* building = KvNewGraphic<T_kv_Building>(plan);
  // The 40 by 30 outline is complete before the building joins the plan. The risk point at (10,
  // 10) and the valves at (20, 20) fall inside it, while the other objects lie outside.
  for (const TPoint3& p : {TPoint3{0, 0, 0}, TPoint3{40, 0, 0}, TPoint3{40, 30, 0}, TPoint3{0, 30, 0}})
    building->GetPoints()->AddPoint(p);
  building->SetParent(plan);
  // The apostrophe is deliberate test data: it is the character that SQL text literals have to
  // escape.
  building->SetName(QStringLiteral("Цех O'Neil"));
  building->SetCode(QStringLiteral("П1"));
  building->FireRisk()->PersonCount = 12;
  building->FireRisk()->ProbBuilding = 0.04;
  building->FireRisk()->TimeToEvacuate = 3.5;
  building->FireRisk()->HasSps = true;
  auto* area = KvNewGraphic<T_kv_ResidentialArea>(plan);
  for (const TPoint3& p : {TPoint3{100, 0, 0}, TPoint3{150, 0, 0}, TPoint3{150, 40, 0}}) area->GetPoints()->AddPoint(p);
  area->SetParent(plan);
  area->Population = 250.0;
  auto* pipeline = KvNewGraphic<T_kv_Pipeline>(plan);
  for (const TPoint3& p : {TPoint3{-50, -50, 0}, TPoint3{-20, -50, 1.5}}) pipeline->GetPoints()->AddPoint(p);
  pipeline->PrimarySubstance()->IdCsType = kvCsGas;
  pipeline->SetParent(plan);
  auto* reservoir = PlaceOn<T_kv_Reservoir>(plan, 80, 80, kvCsLiquid);
  reservoir->GasContents = 45.0;
  for (int i = 0; i < 2; ++i) {
    auto* situation = static_cast<T_kv_Situation*>(reservoir->Situations()->AddItem(false));
    // The two rows differ in type, frequency and switch: the first is a complete destruction at
    // 1e-5, switched on, the second a surface fire at 2e-5, switched off.
    situation->SetType(i ? T_kv_Situation::TypeSurfaceFire : T_kv_Situation::TypeCompleteDestruction);
    situation->Frequency = 1e-5 * (i + 1);
    situation->IsOn = i == 0;
    situation->Multiplier = 0.5;
  }
  auto* container = PlaceOn<T_kv_Container>(plan, 120, 90, kvCsTwoPhase);
  container->SetSecondaryComponent(true);
  container->LiquidContents = 30.0;
  auto* point = PlaceOn<T_kv_RiskPoint>(plan, 10, 10);
  auto* valves = PlaceOn<T_kv_Valves>(plan, 20, 20);
  // The row is looked up by the object it stands for. If the building has no row for the valves,
  // nothing is switched off and no error is raised.
  if (T_kv_IncludingObject* row = building->Inclusions()->FindItem(valves)) row->SetInclude(false);
  (void)point;

  auto* picture = KvNewGraphic<T_kv_MapImage>(plan);
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QBuffer source;
  source.open(QIODevice::WriteOnly);
  image.save(&source, "PNG");
  // A buffer opened for writing only cannot be read, so it is closed and reopened, which also puts
  // the position back to the start of the PNG.
  source.close();
  source.open(QIODevice::ReadOnly);
  picture->ImportFromStream(&source, false);
  picture->SetWidth(300);
  picture->SetHeight(200);
  picture->NeedPosition()->SetXYZ(5, 7, 0);
  // The picture goes to the background layer, whereas the objects above are given the plan itself
  // as parent.
  picture->SetParent(plan->GetBackgroundLayer());
  if (auto* legend = dynamic_cast<T_kv_Legend*>(plan->GetLegend())) legend->SetMode(1);
}


}  // namespace kvindsavetest
