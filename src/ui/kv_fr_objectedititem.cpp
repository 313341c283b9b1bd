/*
 * Edits one database row inside a scroll area. It maps the object steps of the base onto row
 * steps, so descendants override LoadFromItem and SaveToItem, while BeginSave and EndSave hold the
 * row's update bracket around the save. Wheel events on the viewport are taken over and scroll in
 * fixed steps.
 */
#include "ui/kv_fr_objectedititem.h"

#include "db/kv_dbitem.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/kv_uiscale.h"

TFr_kv_DataBaseItemEdit::TFr_kv_DataBaseItemEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent), FContainer(new QScrollArea(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FContainer);
  FContainer->setFrameShape(QFrame::NoFrame);
  FContainer->setWidgetResizable(true);
  auto* content = new QWidget;
  content->setLayout(new QVBoxLayout);
  content->layout()->setAlignment(Qt::AlignTop);
  FContainer->setWidget(content);
  FContainer->viewport()->installEventFilter(this);
  FContainer->verticalScrollBar()->setValue(0);
}

QWidget* TFr_kv_DataBaseItemEdit::ContainerWidget() const { return FContainer->widget(); }

// None when there is no object or it is of another class.
TkvDBItem* TFr_kv_DataBaseItemEdit::GetItem() const { return Object().As<TkvDBItem>(); }

void TFr_kv_DataBaseItemEdit::SetItem(TkvDBItem* item) { SetObject(static_cast<TCollectionItem*>(item)); }

void TFr_kv_DataBaseItemEdit::LoadFromObject() { LoadFromItem(); }

bool TFr_kv_DataBaseItemEdit::SaveToObject() { return SaveToItem(); }

void TFr_kv_DataBaseItemEdit::BeginSave() {
  TFr_kv_ObjectEdit::BeginSave();
  FSavingItem = GetItem();
  if (FSavingItem) FSavingItem->BeginUpdate();
}

void TFr_kv_DataBaseItemEdit::EndSave() {
  if (TkvDBItem* item = FSavingItem) {
    // Forgotten before EndUpdate runs, so a further EndSave set off by it cannot close the bracket
    // twice.
    FSavingItem = nullptr;
    item->EndUpdate();
  }
  TFr_kv_ObjectEdit::EndSave();
}

void TFr_kv_DataBaseItemEdit::ContainerMouseWheel(int wheelDelta) {
  QScrollBar* bar = FContainer->verticalScrollBar();
  // A notch of 120 moves 20 pixels: from 100, a delta of 240 leads to 60. The division is in whole
  // numbers, so a delta of 90 moves nothing; the bar itself keeps the value in its range.
  bar->setValue(bar->value() - (wheelDelta / 120) * 20);
}

bool TFr_kv_DataBaseItemEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FContainer->viewport() && event->type() == QEvent::Wheel) {
    ContainerMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
    event->accept();
    return true;
  }
  return TFr_kv_ObjectEdit::eventFilter(watched, event);
}

QVBoxLayout* TFr_kv_DataBaseItemEdit::ContainerRows() {
  // The cast relies on the QVBoxLayout set in the constructor; a descendant must not give the
  // content widget another kind of layout.
  auto* rows = static_cast<QVBoxLayout*>(ContainerWidget()->layout());
  // Lifts the top alignment set in the constructor, so the rows may spread over the full height.
  rows->setAlignment(Qt::Alignment());
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);
  return rows;
}
