/*
 * Links the site plan's type codes to the frames that edit them and gives those frames their
 * shared helpers. One helper lines up the titles of a frame's rows; the others get from the edited
 * object to the plan graphic behind it, or to a class name for an error message. KvIndEditedAs in
 * the header joins the latter: it casts the graphic and hands a failed cast to the raising
 * function here.
 */
#include "models/industrial/gui/kv_indplaneditors.h"

#include "core/kv_classfactory.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "models/industrial/gui/kv_fr_indbuildingedit.h"
#include "models/industrial/gui/kv_fr_indequipmentkinds.h"
#include "models/industrial/gui/kv_fr_indplanlegendedit.h"
#include "models/industrial/gui/kv_fr_indplanpointedit.h"
#include "models/industrial/kv_indlegend.h"
#include "models/industrial/kv_indobject.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_objectedit.h"

#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

void KvRegisterIndustrialPlanEditors(T_kv_ClassFactory& factory) {
  factory.RegisterKey(&TFr_kv_BuildingEdit::staticMetaObject, kvIndBuilding);
  factory.RegisterKey(&Tf_ResidentialEdit::staticMetaObject, kvIndResidentialArea);
  factory.RegisterKey(&TFr_kv_PipelineEdit::staticMetaObject, kvIndPipeline);
  factory.RegisterKey(&TFr_kv_ReservoirEdit::staticMetaObject, kvIndReservoir);
  factory.RegisterKey(&TFr_kv_ContainerEdit::staticMetaObject, kvIndContainer);
  factory.RegisterKey(&TFr_kv_RiskPointEdit::staticMetaObject, kvIndRiskPoint);
  factory.RegisterKey(&TFr_kv_ValvesEdit::staticMetaObject, kvIndValves);
  factory.RegisterKey(&TFr_kv_ia_LegendEdit::staticMetaObject, kvIndLegendTypeCode);
}

void KvIndFitTitles(QWidget* container, int maxWidth) {
  QList<TFr_kv_CustomEditor*> rows;
  // The search goes through nested widgets too, so rows inside group boxes are aligned with the
  // outer ones.
  for (TFr_kv_CustomEditor* row : container->findChildren<TFr_kv_CustomEditor*>())
    if (!row->IsEmbedded()) rows << row;
  int width = 0;
  // Measured line by line, because a title broken by hand needs just its longest line: lines of
  // 120 and 80 pixels give 124, not 204. With a maxWidth of 100 the result is then cut to 100.
  for (TFr_kv_CustomEditor* row : rows)
    for (const QString& line : row->GetTitle().split(QRegularExpression(QStringLiteral("\\r?\\n"))))
      width = std::max(width, row->Title()->fontMetrics().horizontalAdvance(line.trimmed()) + 4);
  if (maxWidth > 0) width = std::min(width, maxWidth);
  for (TFr_kv_CustomEditor* row : rows) row->SetTitleWidth(width);
}

TkvGraphicObject* KvIndEditedGraphic(const TkvEditObject& object) {
  auto* target = object.As<TkvGraphicEditTarget>();
  return target ? target->Graphic() : nullptr;
}

QString KvIndEditedClassName(const TkvEditObject& object) {
  // The graphic goes first: for a plan object the edited object is the map view's wrapper, whose
  // own class name would tell the user nothing.
  if (TkvGraphicObject* graphic = KvIndEditedGraphic(object)) return graphic->ClassName();
  if (QObject* qobject = object.AsQObject()) return ClassNameOf(qobject);
  if (TCollectionItem* item = object.AsItem()) return ClassNameOf(item);
  return QString();
}

// Does not return, so the null return after the call in KvIndEditedAs is there just to complete
// the function.
void KvIndRaiseWrongClass(const TkvEditObject& object, const QString& wrongClassFormat) {
  throw Exception(Format(wrongClassFormat, {KvIndEditedClassName(object)}));
}
