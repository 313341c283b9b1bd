/*
 * Builds the base editor for objects of the field drawing, plus its volume and wall variants, and
 * registers the editors by drawing class name. BeforeSetObject stores the object and copies it
 * into the preview, LoadFromItem fills the edits and SaveToItem writes them back. In between, the
 * typed values live in the edits alone. The two level edits and the volume height all end in the
 * virtual ZChanged, which moves the preview and is where a derived editor adds its own reaction to
 * a new level.
 */
#include "models/field/ui/kv_fr_polobjedit.h"

#include "ui/kv_uiscale.h"

#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "graphics/engine/kv_points.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_polkinds.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/ui/kv_fr_polobjembrasure.h"
#include "models/field/ui/kv_fr_polobjfire.h"
#include "models/field/ui/kv_fr_polobjplot.h"
#include "models/field/ui/kv_fr_polobjpreview.h"
#include "models/field/ui/kv_fr_polobjsensor.h"
#include "models/field/ui/kv_fr_polobjvent.h"
#include "models/field/ui/kv_poledithook.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_readonlylook.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace kv_fr_polobjedit_impl {

TFr_kv_Edit* NewNumberEdit(QWidget* parent, const QString& name, const QString& title) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(name);
  edit->SetTitle(title);
  edit->SetValueKind(2);
  return edit;
}

}  // namespace kv_fr_polobjedit_impl

// A null edit also gives null, so callers decide themselves what an absent number means; the save
// methods here store 0 for it.
kvDouble KvPolEditNumber(const TFr_kv_Edit* edit) {
  double value = 0;
  if (!edit || !TryTextToFloat(edit->GetText(), value)) return kvDouble();
  return kvDouble(value);
}

void KvPolShowMeasure(TFr_kv_Edit* edit, const kvDouble& value) {
  if (edit) edit->SetText(value.IsNull() ? QString() : FloatToShortText(value.Value()));
}

// ---------------------------------------------------------------- TFr_kv_PolObjectEdit

TFr_kv_PolObjectEdit::TFr_kv_PolObjectEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent), FPreview(KvNewGraphic<TkvPolGraphicCopy>(nullptr)) {
  QWidget* content = ContainerWidget();
  NameEdit = new TFr_kv_Edit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  ZOverLayer = kv_fr_polobjedit_impl::NewNumberEdit(content, QStringLiteral("ZOverLayer"), QStringLiteral("Z Layer:"));
  Z = kv_fr_polobjedit_impl::NewNumberEdit(content, QStringLiteral("Z"),
                                           QStringLiteral("Уровень относительно нулевой отметки, м:"));
  Square = kv_fr_polobjedit_impl::NewNumberEdit(content, QStringLiteral("Square"), QStringLiteral("Площадь, м²:"));
  HookEnterAndExit(Z, [this] { ZEditExit(); });
  HookEnterAndExit(ZOverLayer, [this] { ZOverLayerEditExit(); });
  SetRowOrder({NameEdit, ZOverLayer, Z, Square});
  Container()->setWidgetResizable(true);
  // the object dialog takes the frame at this size; taller content scrolls
  resize(KvScaled(460, this), KvScaled(400, this));
  // Virtual dispatch inside a constructor stops at this class, so a derived ReadOnlyChanged does
  // not run here. A derived constructor has to lock its own computed edits, as the volume editor
  // does with Volume.
  TFr_kv_PolObjectEdit::ReadOnlyChanged();
}

// A QPointer becomes null when its QObject is destroyed, so a hook that went earlier makes the
// delete a no-op. The order counts: hooks first, then the object is dropped, and the preview is
// freed last because the pickers may read it while an object is set.
TFr_kv_PolObjectEdit::~TFr_kv_PolObjectEdit() {
  // the edits outlive this part of the frame and lose the focus as they go
  for (const QPointer<QObject>& hook : FHooks) delete hook.data();
  // the pickers keep the preview's address but read it no more once the object is gone
  SetObject(TkvEditObject());
  TkvGraphicObject::Free(FPreview);
  FPreview = nullptr;
}

// The hooks are kept so that the destructor can remove them; their handlers capture this and must
// not run after it is gone.
void TFr_kv_PolObjectEdit::HookEnterAndExit(TFr_kv_Edit* edit, const std::function<void()>& run) {
  for (QObject* hook : KvPolHookEnterAndExit(edit, run)) FHooks.emplace_back(hook);
}

// May be called again: a derived constructor's call replaces the arrangement its base made.
// Deleting a layout item leaves the widget itself alive, so the old rows are only hidden and the
// listed ones shown again. The closing stretch takes the spare height and keeps the rows at the
// top.
void TFr_kv_PolObjectEdit::SetRowOrder(std::initializer_list<QWidget*> rows) {
  QVBoxLayout* layout = ContainerRows();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->hide();
    delete item;
  }
  for (QWidget* row : rows) {
    layout->addWidget(row);
    row->show();
  }
  layout->addStretch(1);
}

QLabel* TFr_kv_PolObjectEdit::NewCaption(const QString& name, const QString& text) {
  auto* label = new QLabel(text, ContainerWidget());
  label->setObjectName(name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

TkvPolMap* TFr_kv_PolObjectEdit::Drawing() const { return FPolObject ? FPolObject->GetPolMap() : nullptr; }

double TFr_kv_PolObjectEdit::FloorLevel() const {
  TkvPolMap* map = Drawing();
  return map ? map->GetCurrentLevel() : 0.0;
}

void TFr_kv_PolObjectEdit::BeforeSetObject(TkvEditObject& object) {
  TFr_kv_DataBaseItemEdit::BeforeSetObject(object);
  if (object.IsNull()) {
    FPolObject = nullptr;
    return;
  }
  // A failed cast raises before the assignment, so FPolObject and the preview keep their former
  // state.
  FPolObject = object.Checked<TkvPolDBGItem>();
  // The preview is a separate copy so that a typed level can move it while the object keeps its
  // own level until SaveToItem.
  FPreview->CopyFrom(FPolObject);
}

void TFr_kv_PolObjectEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // Square shows a computed area that SaveToItem does not read, so it is locked again after the
  // general pass, whatever ReadOnly() says.
  Square->SetReadOnly(true);
  KvShowReadOnlyEdits(this);
}

void TFr_kv_PolObjectEdit::LoadFromItem() {
  TkvPolDBGItem* object = FPolObject;
  if (!object) return;
  const double level = object->GetLevel();
  NameEdit->SetText(object->GetName());
  // The relative level is the absolute one minus the floor's: an object at 4.5 on a floor at 3
  // shows 1.5.
  ZOverLayer->SetDoubleValue(kvDouble(level - FloorLevel()));
  Z->SetDoubleValue(kvDouble(level));
  KvPolShowMeasure(Square, kvDouble(object->GetArea()));
  QString title = QStringLiteral("Уровень относительно текущего этажа, м:");
  TkvPolMap* map = Drawing();
  if (TkvPolLayer* floor = map ? map->GetCurrentFloor() : nullptr)
    title += QStringLiteral("\r\n(") + floor->GetName() + QStringLiteral("  [Z=") + FloatToText(floor->GetLevel()) +
             QStringLiteral("])");
  ZOverLayer->SetTitle(title);
  Z->SetRequired(true);
  ZOverLayer->SetRequired(true);
}

// Only the absolute level in Z is saved. ZOverLayer is not read, so its handler has to bring Z up
// to date first. The false returned without an object stops the volume editor's save too.
bool TFr_kv_PolObjectEdit::SaveToItem() {
  TkvPolDBGItem* object = FPolObject;
  if (!object) return false;
  object->SetName(NameEdit->GetText());
  const kvDouble level = KvPolEditNumber(Z);
  object->SetLevel(level.IsNull() ? 0.0 : level.Value());
  return true;
}

void TFr_kv_PolObjectEdit::ZEditExit() {
  // Skips changes made by loading or by the other edit's handler, and does nothing before an
  // object is set.
  if (Loading() || Z->IsUpdating() || !FPolObject) return;
  kvDouble value = Z->GetDouble();
  if (value.IsNull()) {
    // An empty entry falls back to the level stored in the object, not to the one typed before it.
    value = FPolObject->GetLevel();
    Z->SetValueText(value);
  }
  ZOverLayer->SetValueText(kvDouble(value.Value() - FloorLevel()));
  ZChanged();
}

// The mirror of ZEditExit: with the floor at 3, typing 1.5 here puts 4.5 into Z. An empty entry is
// refilled from the object's stored level minus the floor level.
void TFr_kv_PolObjectEdit::ZOverLayerEditExit() {
  if (Loading() || ZOverLayer->IsUpdating() || !FPolObject) return;
  kvDouble value = ZOverLayer->GetDouble();
  if (value.IsNull()) {
    value = FPolObject->GetLevel() - FloorLevel();
    ZOverLayer->SetValueText(value);
  }
  Z->SetValueText(kvDouble(value.Value() + FloorLevel()));
  ZChanged();
}

void TFr_kv_PolObjectEdit::SetZ(double level) {
  const kvDouble shown = KvPolEditNumber(Z);
  // Only exact equality returns early, which avoids a needless ZChanged and the room refresh that
  // derived editors hang on it.
  if (!shown.IsNull() && shown.Value() == level) return;
  Z->SetValueText(kvDouble(level));
  ZOverLayer->SetValueText(kvDouble(level - FloorLevel()));
  ZChanged();
}

// Takes x and y from the object's own graphic and replaces each z with the typed level. Without a
// graphic or points the result is an empty list, not null.
std::unique_ptr<TkvPoints> TFr_kv_PolObjectEdit::GetOutlineAtZ() const {
  auto points = std::make_unique<TkvPoints>();
  const kvDouble typed = KvPolEditNumber(Z);
  const double z = typed.IsNull() ? 0.0 : typed.Value();
  TkvGraphicObject* graphic = FPolObject ? FPolObject->GetGraphic() : nullptr;
  if (graphic && graphic->HasPoints())
    for (const TPoint3& p : graphic->GetPoints()->GetValues()) points->AddXYZ(p.X, p.Y, z);
  return points;
}

void TFr_kv_PolObjectEdit::ZChanged() {
  const kvDouble z = KvPolEditNumber(Z);
  // With no readable number the preview stays at its last level.
  if (!z.IsNull()) FPreview->SetLevel(z.Value());
}

// ---------------------------------------------------------------- TFr_kv_PolVolumeEdit

TFr_kv_PolVolumeEdit::TFr_kv_PolVolumeEdit(QWidget* parent) : TFr_kv_PolObjectEdit(parent) {
  QWidget* content = ContainerWidget();
  VolumeHeight =
      kv_fr_polobjedit_impl::NewNumberEdit(content, QStringLiteral("VolumeHeight"), QStringLiteral("Высота, м:"));
  Volume = kv_fr_polobjedit_impl::NewNumberEdit(content, QStringLiteral("Volume"), QStringLiteral("Объём, м³:"));
  // Volume does not exist yet when the base constructor makes its read-only pass, so it is locked
  // here.
  Volume->SetReadOnly(true);
  KvShowReadOnlyEdits(Volume);
  // after the edit's own change handling
  connect(VolumeHeight->Edit(), &QLineEdit::textChanged, this, [this] {
    // textChanged also fires for text set by code, so updates made by the edit itself are filtered
    // out.
    if (!VolumeHeight->IsUpdating()) VolumeHeightEditChange();
  });
  SetRowOrder({NameEdit, VolumeHeight, ZOverLayer, Z, Square, Volume});
}

void TFr_kv_PolVolumeEdit::ReadOnlyChanged() {
  TFr_kv_PolObjectEdit::ReadOnlyChanged();
  // The base pass locks only Square again, so Volume needs the same treatment.
  Volume->SetReadOnly(true);
  KvShowReadOnlyEdits(this);
}

void TFr_kv_PolVolumeEdit::LoadFromItem() {
  TFr_kv_PolObjectEdit::LoadFromItem();
  auto* volume = dynamic_cast<TkvPolVolume*>(PolObject());
  if (!volume) return;
  VolumeHeight->SetDoubleValue(kvDouble(volume->GetHeight()));
  KvPolShowMeasure(Volume, kvDouble(volume->GetVolume()));
  VolumeHeight->SetRequired(true);
  // VolumeHeightEditChange repeats these inclusive bounds, 0.25 to 100, as literals; change both
  // together.
  VolumeHeight->DoubleLimits().SetRange(0.25, true, 100, true);
}

bool TFr_kv_PolVolumeEdit::SaveToItem() {
  if (!TFr_kv_PolObjectEdit::SaveToItem()) return false;
  if (auto* volume = dynamic_cast<TkvPolVolume*>(PolObject())) {
    const kvDouble height = KvPolEditNumber(VolumeHeight);
    volume->SetHeight(height.IsNull() ? 0.0 : height.Value());
  }
  return true;
}

// Recomputes the volume from the object's area and the typed height: an area of 20 and a height of
// 2.5 show 50. A height of 0.2 is below the range and blanks the field instead. fabs keeps the
// figure positive even for a negative area.
void TFr_kv_PolVolumeEdit::VolumeHeightEditChange() {
  const kvDouble height = KvPolEditNumber(VolumeHeight);
  if (!height.IsNull() && height.Value() >= 0.25 && height.Value() <= 100 && PolObject())
    KvPolShowMeasure(Volume, kvDouble(std::fabs(PolObject()->GetArea() * height.Value())));
  else
    Volume->SetText(QString());
  // The level has not moved, but overrides of ZChanged may depend on the height as well, as the
  // opening editor's room search does.
  ZChanged();
}

// ---------------------------------------------------------------- TFr_kv_PolWallEdit

TFr_kv_PolWallEdit::TFr_kv_PolWallEdit(QWidget* parent) : TFr_kv_PolObjectEdit(parent) {
  WallHeight = kv_fr_polobjedit_impl::NewNumberEdit(ContainerWidget(), QStringLiteral("WallHeight"),
                                                    QStringLiteral("Высота, м:"));
  SetRowOrder({NameEdit, ZOverLayer, Z, Square, WallHeight});
}

void TFr_kv_PolWallEdit::LoadFromItem() {
  TFr_kv_PolObjectEdit::LoadFromItem();
  auto* wall = dynamic_cast<TkvPolWall*>(PolObject());
  if (!wall) return;
  WallHeight->SetDoubleValue(kvDouble(wall->GetHeight()));
  // Hidden for a wall that is not vertical, yet SaveToItem still reads this edit, so the loaded
  // height must stay in it.
  WallHeight->setVisible(wall->IsVertical());
  WallHeight->SetRequired(true);
  // Starts from fresh limits so that no earlier bound survives, then accepts only heights strictly
  // above 0.
  WallHeight->DoubleLimits() = TDoubleLimits();
  WallHeight->DoubleLimits().SetLower(0);
  WallHeight->DoubleLimits().LowerInclusive = false;
}

// Goes on even when the base save returns false; without an object the cast gives null and nothing
// is written.
bool TFr_kv_PolWallEdit::SaveToItem() {
  const bool result = TFr_kv_PolObjectEdit::SaveToItem();
  if (auto* wall = dynamic_cast<TkvPolWall*>(PolObject())) {
    const kvDouble height = KvPolEditNumber(WallHeight);
    wall->SetHeight(height.IsNull() ? 0.0 : height.Value());
  }
  return result;
}

// ---------------------------------------------------------------- registration

void RegisterKvPolObjectEditors(T_kv_ClassFactory& factory) {
  // The second argument is the drawing class, the first the editor's meta-object. Qt can construct
  // a class through its meta-object only when the constructor is Q_INVOKABLE, so a new editor
  // needs that mark too. Rooms and removed volumes share one editor.
  factory.RegisterClass(&TFr_kv_PolVolumeEdit::staticMetaObject, QStringLiteral("TkvPolRoom"));
  factory.RegisterClass(&TFr_kv_PolVolumeEdit::staticMetaObject, QStringLiteral("TkvPolRemovedVolume"));
  factory.RegisterClass(&TFr_kv_PolEmbrasureEdit::staticMetaObject, QStringLiteral("TkvPolEmbrasure"));
  factory.RegisterClass(&TFr_kv_PolPlotEdit::staticMetaObject, QStringLiteral("TkvPolPlot"));
  factory.RegisterClass(&TFr_kv_PolSensorEdit::staticMetaObject, QStringLiteral("TkvPolSensor"));
  factory.RegisterClass(&TFr_kv_PolVentilationEdit::staticMetaObject, QStringLiteral("TkvPolVentilation"));
  factory.RegisterClass(&TFr_kv_PolWallEdit::staticMetaObject, QStringLiteral("TkvPolWall"));
  factory.RegisterClass(&TFr_kv_PolFirePlaneEdit::staticMetaObject, QStringLiteral("TkvPolFirePlane"));
}
