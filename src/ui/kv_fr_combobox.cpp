/*
 * Wraps a combo box, editable or list-only, as an editor row. LoadFromProperty fills the list and
 * the choice from the bound property. A pick or typed text arrives in ComboBoxChange, which writes
 * at once under DynamicEdit; otherwise the value waits for CommitValue, which ends in
 * SaveToProperty. The index handed to the property comes from GetItemIndex, so typed text equal to
 * an item counts as choosing that item.
 */
#include "ui/kv_fr_combobox.h"

#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace kv_fr_combobox_impl {

constexpr int kComboHeight = 21;
constexpr int kDropDownCount = 30;

}  // namespace kv_fr_combobox_impl

TFr_kv_ComboBox::TFr_kv_ComboBox(QWidget* parent)
    : TFr_kv_CustomEditor(parent), FComboBox(new QComboBox(this)), FItems(FComboBox) {
  FComboBox->setObjectName(QStringLiteral("ComboBox"));
  FComboBox->setFixedHeight(KvScaled(kv_fr_combobox_impl::kComboHeight, this));
  FComboBox->setMaxVisibleItems(kv_fr_combobox_impl::kDropDownCount);
  SetKvAlign(FComboBox, TkvAlign::alClient);
  SetKvAlignWithMargins(FComboBox, true, QMargins(2, 1, 2, 1));
  // a pick from the list or the keys; an index set by program raises nothing
  connect(FComboBox, &QComboBox::activated, this, [this] { ComboBoxChange(); });
  SetDropDownList(false);
  Realign();
}

bool TFr_kv_ComboBox::IsDropDownList() const { return !FComboBox->isEditable(); }

void TFr_kv_ComboBox::SetDropDownList(bool value) {
  // Qt makes a new line edit on each switch to editable, so typing is connected anew each time.
  // Returning early when the box is already editable prevents a second connection to the same
  // edit, which would run ComboBoxChange twice per keystroke.
  if (FComboBox->lineEdit() && value == IsDropDownList()) return;
  FComboBox->setEditable(!value);
  if (QLineEdit* edit = FComboBox->lineEdit()) {
    // Otherwise Qt would add the typed text to the list on Enter.
    FComboBox->setInsertPolicy(QComboBox::NoInsert);
    // typing changes the value as a pick does; text set by program does not
    connect(edit, &QLineEdit::textEdited, this, [this] { ComboBoxChange(); });
  }
}

int TFr_kv_ComboBox::GetItemIndex() const {
  const int index = FComboBox->currentIndex();
  if (!FComboBox->isEditable()) return index;
  // typed text leaves Qt's index behind; the choice is the item that shows the text
  const QString text = FComboBox->currentText();
  // Testing the current index first matters for duplicates: with items "a", "a" and index 1,
  // findText alone would answer 0.
  if (index >= 0 && FComboBox->itemText(index) == text) return index;
  return FComboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TFr_kv_ComboBox::SetItemIndex(int index) {
  // An index outside the list means no choice, and in an editable box that also empties the text.
  FComboBox->setCurrentIndex(index >= 0 && index < FComboBox->count() ? index : -1);
}

QString TFr_kv_ComboBox::GetText() const { return FComboBox->currentText(); }

void TFr_kv_ComboBox::SetText(const QString& text) {
  if (text == GetText()) return;
  if (FComboBox->isEditable()) {
    FComboBox->setEditText(text);
    return;
  }
  const int index = FComboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) FComboBox->setCurrentIndex(index);
}

QStringList TFr_kv_ComboBox::GetItemTexts() const {
  QStringList texts;
  texts.reserve(FComboBox->count());
  for (int i = 0; i < FComboBox->count(); ++i) texts.append(FComboBox->itemText(i));
  return texts;
}

void TFr_kv_ComboBox::SetItemTexts(const QStringList& texts, int count) {
  const int n = std::min(count, static_cast<int>(texts.size()));
  FItems.BeginUpdate();
  FItems.Clear();
  for (int i = 0; i < n; ++i) FItems.Add(texts[i]);
  FItems.EndUpdate();
}

QVariant TFr_kv_ComboBox::GetSelectedObject() const {
  // Asks GetItemIndex, not the combo box, so typed text that matches no item gives an invalid
  // object instead of that of the item picked before.
  const int index = GetItemIndex();
  return index >= 0 ? FComboBox->itemData(index) : QVariant();
}

void TFr_kv_ComboBox::SelectObject(const QVariant& object) {
  // The first match wins when several items store equal objects.
  for (int i = 0; i < FComboBox->count(); ++i) {
    if (FComboBox->itemData(i) == object) {
      FComboBox->setCurrentIndex(i);
      return;
    }
  }
  FComboBox->setCurrentIndex(-1);
}

void TFr_kv_ComboBox::ArrangeControls(TkvEditorArea& area) {
  DetachAlign(FComboBox);
  // A frame narrower than its title and padding gives a negative area width, hence the lower limit
  // of 0.
  FComboBox->setGeometry(area.Left, area.Top, std::max(0, area.Width), FComboBox->height());
  area.Height = FComboBox->height();
}

void TFr_kv_ComboBox::LoadFromProperty() {
  QStringList list;
  int index = -1;
  BoundProperty()->FillValueList(&list, index);
  // The items go in before the index, because SetItemIndex checks the index against the item
  // count.
  SetItemTexts(list);
  // clearing the list empties typed text as well
  SetItemIndex(index);
}

void TFr_kv_ComboBox::SaveToProperty() { BoundProperty()->SelectIndex(GetItemTexts(), GetItemIndex()); }

bool TFr_kv_ComboBox::IsEmpty() const { return GetText().isEmpty(); }

void TFr_kv_ComboBox::SetReadOnly(bool value) {
  TFr_kv_CustomEditor::SetReadOnly(value);
  FComboBox->setEnabled(!value);
}

void TFr_kv_ComboBox::ComboBoxChange() {
  // Changes made inside an update block, such as the one ReloadValue opens, are not written back
  // to the property.
  if (BoundProperty() && DynamicEdit() && !IsUpdating()) WriteValue();
}
