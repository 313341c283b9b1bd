/*
 * Builds the label, edit and list controls of a dynamic form from XML elements and carries their
 * contents to and from TkvDynValue items. LoadDescription has to come first, since it sets the
 * limits and default of an edit or the entries of a list; a value loaded into a list without
 * entries finds nothing to check. The edit passes its text on as it stands, while the list turns
 * check marks into an array, or into one plain value in radio mode.
 */
#include "ui/kv_dynstdcontrols.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "core/kv_convert.h"
#include "core/kv_xmlnode.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_dynstdcontrols_impl {

// A control moved onto a shown parent shows with it unless it was hidden on purpose.
static void MoveToParent(QWidget* widget, QWidget* parent) {
  if (parent == widget->parentWidget()) return;
  // Read before setParent, which hides the widget itself. Both flags are needed, because a widget
  // that was never shown also carries the hidden one.
  const bool explicitlyHidden =
      widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
  widget->setParent(parent);
  // Under a parent that is not visible yet nothing is called here: Qt shows the child together
  // with the parent later.
  if (parent && !explicitlyHidden && parent->isVisible()) widget->show();
}

}  // namespace kv_dynstdcontrols_impl

// ---------------------------------------------------------------------------------
// TkvDynLabel

TkvDynLabel::TkvDynLabel(QWidget* parent) : QLabel(parent) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor(0, 128, 0));
  setPalette(palette);
  QFont font = this->font();
  font.setBold(true);
  setFont(font);
  setWordWrap(true);
  SetKvAlign(this, TkvAlign::alTop);
}

void TkvDynLabel::SetParent(QWidget* parent) { kv_dynstdcontrols_impl::MoveToParent(this, parent); }

void TkvDynLabel::LoadDescription(TkvXMLNode* description) {
  if (description) SetTitle(description->Text());
}

// ---------------------------------------------------------------------------------
// TkvDynEdit

TkvDynEdit::TkvDynEdit(QWidget* parent) : TFr_kv_CheckBoxedEdit(parent) {
  setObjectName(QString());
  // The box stays hidden until LoadDescription finds a default to offer in it.
  CheckBox()->hide();
  SetKvAlign(this, TkvAlign::alTop);
}

void TkvDynEdit::LoadDescription(TkvXMLNode* description) {
  if (!description) return;
  SetTitle(description->Text());
  const int kind = XMLAttrValueKind(description);
  SetValueKind(kind == 3 ? 0 : kind);  // the frame counts text as 0

  const TkvDynBounds bounds = XMLAttrBounds(description);
  // An empty bound leaves that side of the limits as it was, and kinds other than 1 and 2 take no
  // bounds. Inclusiveness is stored beside the number: Lower "5" with LowerInclusive false becomes
  // 5 with the flag off, not 6.
  if (kind == 1) {
    TIntLimits& limits = IntLimits();
    if (!bounds.Lower.isEmpty()) {
      limits.SetLower(StrToIntStrict(bounds.Lower));
      limits.LowerInclusive = bounds.LowerInclusive;
      limits.MessageText.clear();
    }
    if (!bounds.Upper.isEmpty()) {
      limits.SetUpper(StrToIntStrict(bounds.Upper));
      limits.UpperInclusive = bounds.UpperInclusive;
      limits.MessageText.clear();
    }
  } else if (kind == 2) {
    TDoubleLimits& limits = DoubleLimits();
    if (!bounds.Lower.isEmpty()) {
      limits.SetLower(TextToFloat(bounds.Lower));
      limits.LowerInclusive = bounds.LowerInclusive;
      limits.MessageText.clear();
    }
    if (!bounds.Upper.isEmpty()) {
      limits.SetUpper(TextToFloat(bounds.Upper));
      limits.UpperInclusive = bounds.UpperInclusive;
      limits.MessageText.clear();
    }
  }

  SetRequired(XMLAttrBool(description, QStringLiteral("notnull"), false));

  const QString defaultValue = XMLAttrText(description, QStringLiteral("default"));
  if (!defaultValue.isEmpty()) {
    QString caption = XMLAttrText(description, QStringLiteral("deftext"));
    // With default "0" and deftext "none" the box reads "none" while the edit receives "0";
    // without deftext both show "0".
    if (caption.isEmpty()) caption = defaultValue;
    SetDefaultValue(defaultValue);
    CheckBox()->setText(caption);
    // the description's width is in pixels of the reference font
    const int defWidth = XMLAttrInt(description, QStringLiteral("defwidth"), -1);
    // A missing defwidth arrives as -1 and keeps the present width.
    CheckBox()->resize(defWidth < 0 ? CheckBox()->width() : KvScaled(defWidth, this), CheckBox()->height());
    CheckBox()->setVisible(!DefaultText().isEmpty());
    SetText(defaultValue);
    UpdateCheckState();
  }
  Realign();
}

void TkvDynEdit::SaveValue(TkvDynValue* item) {
  if (item) item->SetValue(GetText());
}

void TkvDynEdit::LoadValue(TkvDynValue* item) {
  if (!item) return;
  SetText(item->Value());
  UpdateCheckState();
}

void TkvDynEdit::ResetValue() {
  SetText(DefaultText());
  UpdateCheckState();
}

// ---------------------------------------------------------------------------------
// TkvDynCheckListBox

TkvDynCheckListBox::TkvDynCheckListBox(QWidget* parent) : TkvCheckListBox(parent) {
  SetWordWrap(true);
  SetKvAlign(this, TkvAlign::alTop);
}

void TkvDynCheckListBox::SetParent(QWidget* parent) { kv_dynstdcontrols_impl::MoveToParent(this, parent); }

void TkvDynCheckListBox::LoadDescription(TkvXMLNode* description) {
  setUpdatesEnabled(false);
  clear();
  if (description) {
    const int count = description->GetChildCount();
    for (int i = 0; i < count; ++i) {
      const TkvXMLNode* child = description->GetChild(i);
      if (!XMLNodeNameIs(child, QStringLiteral("item"))) continue;
      AddValueItem(child->Text(), XMLAttrText(child, QStringLiteral("value")));
    }
  }
  setUpdatesEnabled(true);
  // sizeHint depends on the entries, so the layout has to ask for it again.
  updateGeometry();
}

void TkvDynCheckListBox::SaveValue(TkvDynValue* item) {
  if (!item) return;
  // Clear drops the name, which the container sets again
  const QString name = item->Name();
  item->Clear();
  item->SetName(name);
  const bool radio = CheckMode() == kvmRadioButton;
  // Set before looking at the entries, so a list with nothing checked still saves as an empty
  // array. A radio list with nothing checked leaves the item cleared except for its name.
  if (!radio) item->SetIsArray(true);
  const int entries = count();
  for (int i = 0; i < entries; ++i) {
    if (!IsChecked(i)) continue;
    QString text = GetValueText(i);
    if (text.isEmpty()) text = this->item(i)->text();
    if (radio) {
      item->SetValue(text);
      return;
    }
    item->AddSubItem()->SetValue(text);
  }
}

void TkvDynCheckListBox::CheckEntryFor(const QString& value) {
  const int entries = count();
  // Stops at the first match, so a duplicate further down stays unchecked.
  for (int i = 0; i < entries; ++i) {
    if (GetValueText(i).compare(value, Qt::CaseInsensitive) == 0 ||
        this->item(i)->text().compare(value, Qt::CaseInsensitive) == 0) {
      SetChecked(i, true);
      return;
    }
  }
}

void TkvDynCheckListBox::LoadValue(TkvDynValue* item) {
  if (!item) return;
  if (!item->IsArray()) {
    // Marks are added to those already set; ResetValue is what clears them.
    CheckEntryFor(item->Value());
    return;
  }
  const int subCount = item->SubCount();
  for (int i = 0; i < subCount; ++i) CheckEntryFor(item->SubItems()->GetItem(i)->Value());
}

void TkvDynCheckListBox::ResetValue() {
  const int entries = count();
  for (int i = 0; i < entries; ++i) SetChecked(i, false);
}

// Width comes from the base class, height from the entries: a frame width of 1 and three entries
// of 20 give 2 + 60 = 62. An empty list still gets room for one entry.
QSize TkvDynCheckListBox::sizeHint() const {
  QSize hint = TkvCheckListBox::sizeHint();
  int height = 2 * frameWidth();
  const int entries = count();
  for (int i = 0; i < entries; ++i) height += MeasureItem(i);
  hint.setHeight(qMax(height, 2 * frameWidth() + ItemHeight()));
  return hint;
}

// ---------------------------------------------------------------------------------
// TkvDynRadioListBox

TkvDynRadioListBox::TkvDynRadioListBox(QWidget* parent) : TkvDynCheckListBox(parent) {
  // SaveValue tests this mode to choose between one value and an array.
  SetCheckMode(kvmRadioButton);
}
