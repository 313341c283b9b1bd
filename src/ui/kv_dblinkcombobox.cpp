/*
 * Ties a combo box's items and shown index to a table's rows and its current row. The text work is
 * left to TkvDBLinkStrings; this class corrects the shown index around it and adds the pseudo item
 * in Clear, ahead of the rows. Clear and DataEvent do nothing once the box is being destroyed.
 */
#include "ui/kv_dblinkcombobox.h"

#include <QComboBox>

#include "db/kv_dbitem.h"
#include "platform/sysutils.h"

namespace kv_dblinkcombobox_impl {
// The items are the box's: no box, no strings.
QComboBox* CheckedBox(QComboBox* comboBox) {
  if (!comboBox)
    throw Exception(QStringLiteral("Не указан набор строк."));
  return comboBox;
}
}  // namespace kv_dblinkcombobox_impl

// The base receives the address of FItems before that member is built, so its constructor may
// store the pointer but not call through it.
TkvDBLinkComboBox::TkvDBLinkComboBox(QComboBox* comboBox)
    : TkvDBLinkStrings(kv_dblinkcombobox_impl::CheckedBox(comboBox), &FItems),
      FComboBox(comboBox),
      FComboObject(comboBox),
      FItems(comboBox) {
  QObject::connect(comboBox, &QComboBox::activated, this, [this](int) { DoChange(); });
}

TkvDBLinkComboBox::~TkvDBLinkComboBox() {
  // Must come before SetTable, so that ItemAtIndex gives no rows during the detaching; FItems is
  // still alive here.
  SetDestroying();
  try {
    SetTable(nullptr);
  } catch (...) {
    // the table has dropped the link in any case
  }
}

bool TkvDBLinkComboBox::ComboBoxDestroying() const {
  // while the box frees its children its own class part is gone already
  return !FComboObject->metaObject()->inherits(&QComboBox::staticMetaObject);
}

void TkvDBLinkComboBox::DoChange() {
  if (OnChange)
    OnChange(FComboBox);
}

void TkvDBLinkComboBox::SetEmptyItem(const QString& caption, const QVariant& value, bool visible) {
  FEmptyCaption = caption;
  FEmptyValue = value;
  FEmptyVisible = visible;
  if (GetActive())
    Refresh();
}

void TkvDBLinkComboBox::Clear() {
  if (ComboBoxDestroying())
    return;
  TkvDBLinkStrings::Clear();
  // The list is empty at this point, so the pseudo item gets index 0 and the first row then gets
  // position 1.
  if (FEmptyVisible && GetActive())
    FEmptyIndex = FItems.AddObject(FEmptyCaption, FEmptyValue);
  else
    FEmptyIndex = -1;
  FComboBox->setCurrentIndex(FEmptyIndex);
}

void TkvDBLinkComboBox::DataEvent(int kind, TkvDBItem* item, int index) {
  if (ComboBoxDestroying())
    return;
  switch (kind) {
    case lnkEntered: {
      const int position = item ? IndexOfItem(item) : FEmptyIndex;
      // An unchanged index raises no OnChange, which keeps a pick the box already shows from being
      // reported again.
      if (position != FComboBox->currentIndex()) {
        FComboBox->setCurrentIndex(position);
        DoChange();
      }
      break;
    }
    case lnkChanged: {
      const int shown = FComboBox->currentIndex();
      TkvDBLinkStrings::DataEvent(kind, item, index);
      FComboBox->setCurrentIndex(shown);
      break;
    }
    case lnkAdded:
      TkvDBLinkStrings::DataEvent(kind, item, index);
      // A current row may be entered before its string exists; it is selected now, without
      // OnChange.
      if (item && item == GetCurrent())
        FComboBox->setCurrentIndex(IndexOfItem(item));
      break;
    default:
      TkvDBLinkStrings::DataEvent(kind, item, index);
  }
}
