/*
 * Lays out a document's name above its description and fills both fields from the edited item.
 */
#include "expert/gui/kv_fr_lowsfodlistedit.h"

#include <QVBoxLayout>

#include "expert/kv_sfodcommons.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"

TFr_kv_LowSfodListEdit::TFr_kv_LowSfodListEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  // Clearing the layout's alignment lets it take the container's full width and height, which the
  // stretching memo below needs.
  rows->setAlignment(Qt::Alignment());
  NameEdit = new TFr_kv_Edit(content);
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Наименование:"));
  DescriptionMemo = new TFr_kv_MemoEdit(content);
  DescriptionMemo->setObjectName(QStringLiteral("DescriptionMemo"));
  DescriptionMemo->SetTitle(QStringLiteral("Описание:"));
  rows->addWidget(NameEdit);
  // Stretch 1 against the name's 0 gives the description the spare height when the window grows.
  rows->addWidget(DescriptionMemo, 1);
  setMinimumSize(400, 300);
  resize(500, 340);
}

void TFr_kv_LowSfodListEdit::LoadFromItem() {
  const TkvLowSfodListItem* item = Object().Checked<TkvLowSfodListItem>();
  NameEdit->SetText(item->Name);
  DescriptionMemo->SetText(item->Description);
}

void TFr_kv_LowSfodListEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }
