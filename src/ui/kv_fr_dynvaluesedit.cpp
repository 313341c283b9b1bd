#include "ui/kv_fr_dynvaluesedit.h"

#include "platform/sysutils.h"
#include "ui/kv_dyncontrol.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_uiscale.h"

#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

namespace kv_fr_dynvaluesedit_impl {

// The object's control interface, or the framework's message naming its class.
static IkvDynamicControl* ControlOf(const TkvEditObject& object) {
  if (QObject* o = object.AsQObject()) return GetDynamicControlIntf(o);
  TCollectionItem* item = object.AsItem();
  if (auto* control = dynamic_cast<IkvDynamicControl*>(item)) return control;
  throw Exception(QStringLiteral("Класс ") + ClassNameOf(item) +
                  QStringLiteral(" не поддерживает интерфейс динамического элемента управления."));
}

// The widgets a dynamic control puts into its window control: its own, or those of its
// children, nested containers included.
static void CollectWidgets(QObject* object, IkvDynamicControl* control, std::vector<QWidget*>& widgets) {
  if (auto* container = qobject_cast<TkvDynamicControl*>(object)) {
    for (int i = 0; i < container->ChildCount(); ++i) {
      QObject* child = container->GetChildObject(i);
      CollectWidgets(child, dynamic_cast<IkvDynamicControl*>(child), widgets);
    }
    return;
  }
  if (control)
    if (QWidget* widget = control->GetControl()) widgets.push_back(widget);
}

static bool HiddenOnPurpose(const QWidget* widget) {
  return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

}  // namespace kv_fr_dynvaluesedit_impl

TFr_kv_DynValuesEdit::TFr_kv_DynValuesEdit(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_DynValuesEdit"));
  resize(KvScaled(618, this), KvScaled(555, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Container = new QScrollArea(this);
  Container->setObjectName(QStringLiteral("Container"));
  Container->setWidgetResizable(true);
  Container->setFrameShape(QFrame::NoFrame);
  layout->addWidget(Container);
  FPanel = new QWidget();
  FPanel->setObjectName(QStringLiteral("ContainerPanel"));
  Container->setWidget(FPanel);
}

TFr_kv_DynValuesEdit::~TFr_kv_DynValuesEdit() { SetObject(nullptr); }

void TFr_kv_DynValuesEdit::SetObject(const TkvEditObject& object) {
  using namespace kv_fr_dynvaluesedit_impl;
  if (object == Object()) return;
  // Checked before anything changes, so a wrong object leaves the frame as it was.
  if (object) ControlOf(object);
  if (IkvDynamicControl* old = DynamicControl()) {
    FDynamicControl = nullptr;
    FDynamicObject = nullptr;
    old->SetParent(nullptr);
  }
  TFr_kv_ObjectEdit::SetObject(object);
  if (!Object()) return;
  IkvDynamicControl* control = ControlOf(Object());
  std::vector<QWidget*> widgets;
  CollectWidgets(Object().AsQObject(), control, widgets);
  std::vector<bool> hidden;
  hidden.reserve(widgets.size());
  for (QWidget* widget : widgets) hidden.push_back(HiddenOnPurpose(widget));
  control->SetParent(FPanel);
  FDynamicControl = control;
  FDynamicObject = Object().AsQObject();
  // Qt hides a widget whose parent changes: the controls are shown again here, or a
  // second dialog over the same controls would come up empty.
  for (size_t i = 0; i < widgets.size(); ++i)
    if (!hidden[i] && widgets[i]->parentWidget() == FPanel) widgets[i]->show();
  if (QLayout* layout = FPanel->layout()) layout->activate();
  // Always: the controls may come from a read-only dialog shown before.
  ReadOnlyChanged();
}

IkvDynamicControl* TFr_kv_DynValuesEdit::DynamicControl() const {
  // A control freed while shown is not touched again.
  if (FDynamicControl && Object().AsQObject() && !FDynamicObject) return nullptr;
  return FDynamicControl;
}

void TFr_kv_DynValuesEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(Container, ReadOnly(), true); }
