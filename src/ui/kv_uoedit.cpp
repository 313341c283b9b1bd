/*
 * Picks an editor for a user option by its data type and moves the value between the two.
 * CreateUserOptionEditor makes the editor, UOEditOf gives its option interface, and LoadOption and
 * SaveOption then carry the value in and out. The text and number editors also use the option's
 * parameter text: TkvUOEditorParams::Read splits it and picks out notnull, min and max, and the
 * virtual ApplyParams turns them into the required mark and the limits. The yes/no and table
 * editors do not read it.
 */
#include "ui/kv_uoedit.h"
#include "core/kv_textutils.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_nullable.h"
#include "ui/data/kv_useroption.h"

namespace kv_uoedit_impl {
const QString kNo = QStringLiteral("Нет");
const QString kYes = QStringLiteral("Да");
constexpr int kSmallMin = -127;
constexpr int kSmallMax = 127;

// Zero is left out, because it ends the parsing in SplitDelimited instead of being skipped.
bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
}  // namespace kv_uoedit_impl

// ---------------------------------------------------------------- parameters

QStringList TkvUOEditorParams::SplitDelimited(const QString& text, QChar delimiter, QChar quote) {
  using kv_uoedit_impl::IsBlank;
  QStringList result;
  const int n = static_cast<int>(text.size());
  int p = 0;
  while (p < n && IsBlank(text[p])) ++p;
  // Each pass takes one entry and the delimiter after it, if there is one: a;;b gives a, an empty
  // entry and b, while "a b" gives two entries with no delimiter between them.
  while (p < n && text[p].unicode() != 0) {
    QString entry;
    if (text[p] == quote) {
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          // A doubled quote stands for one and does not close the entry: "a""b" becomes a"b.
          // Without a closing quote the entry runs to the end of the text.
          if (p + 1 < n && text[p + 1] == quote) {
            entry += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        entry += text[p++];
      }
    } else {
      const int start = p;
      while (p < n && !IsBlank(text[p]) && text[p].unicode() != 0 && text[p] != delimiter) ++p;
      entry = text.mid(start, p - start);
    }
    result << entry;
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      // The outer loop ends after a final delimiter, so the empty entry is added here: "a;" gives
      // two entries, but "a; " with a blank behind it gives just one.
      if (p + 1 >= n) result << QString();
      do {
        ++p;
      } while (p < n && IsBlank(text[p]));
    }
  }
  return result;
}

QString TkvUOEditorParams::ValueOf(const QStringList& entries, const QString& name) {
  return NameValueOf(entries, name);
}

TkvUOEditorParams TkvUOEditorParams::Read(const QString& text) {
  TkvUOEditorParams result;
  if (text.isEmpty()) return result;
  result.Params = std::make_unique<QStringList>(SplitDelimited(text));
  // A missing entry reads as empty and so gives false, as does any value other than TRUE, such as
  // 1.
  result.NotNull =
      QString::compare(ValueOf(*result.Params, QStringLiteral("notnull")), QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
  result.Min = ValueOf(*result.Params, QStringLiteral("min"));
  result.Max = ValueOf(*result.Params, QStringLiteral("max"));
  return result;
}

// ---------------------------------------------------------------- text, numbers

TkvUOEdit::TkvUOEdit(QWidget* parent) : TFr_kv_Edit(parent) {}

void TkvUOEdit::LoadOption(TkvUserOption* option) {
  SetText(option->Value());
  if (!option->ClassKv().isEmpty()) ApplyParams(TkvUOEditorParams::Read(option->ClassKv()));
}

void TkvUOEdit::SaveOption(TkvUserOption* option) { option->SetValue(GetText()); }

void TkvUOEdit::ApplyParams(const TkvUOEditorParams& params) { SetRequired(params.NotNull); }

TkvUOEditInt::TkvUOEditInt(QWidget* parent, bool smallRange) : TkvUOEdit(parent), FSmallRange(smallRange) {
  SetValueKind(1);
}

void TkvUOEditInt::ApplyParams(const TkvUOEditorParams& params) {
  TkvUOEdit::ApplyParams(params);
  // Both bounds are read before the limits are touched, so a bad max does not leave a new min
  // behind; the required mark is already set by then.
  const kvInt lower(params.Min);  // raises for a text that is no integer
  const kvInt upper(params.Max);
  std::optional<int> lo, hi;
  if (!lower.IsNull()) lo = lower.Value();
  if (!upper.IsNull()) hi = upper.Value();
  if (FSmallRange) {
    // A missing or wider bound is pulled in to the small range: min=-500 without a max gives
    // -127..127, and min=5;max=200 gives 5..127.
    if (!lo || *lo < kv_uoedit_impl::kSmallMin) lo = kv_uoedit_impl::kSmallMin;
    if (!hi || *hi > kv_uoedit_impl::kSmallMax) hi = kv_uoedit_impl::kSmallMax;
  }
  TIntLimits& limits = IntLimits();
  if (lo) {
    limits.SetLower(*lo);
    limits.LowerInclusive = true;
  }
  if (hi) {
    limits.SetUpper(*hi);
    limits.UpperInclusive = true;
  }
  if (lo || hi) limits.MessageText.clear();
}

TkvUOEditFloat::TkvUOEditFloat(QWidget* parent) : TkvUOEdit(parent) { SetValueKind(2); }

void TkvUOEditFloat::ApplyParams(const TkvUOEditorParams& params) {
  TkvUOEdit::ApplyParams(params);
  const kvDouble lower(params.Min);  // raises for a text that is no number ("NULL" too)
  const kvDouble upper(params.Max);
  TDoubleLimits& limits = DoubleLimits();
  if (!lower.IsNull()) {
    limits.SetLower(lower.Value());
    limits.LowerInclusive = true;
  }
  if (!upper.IsNull()) {
    limits.SetUpper(upper.Value());
    limits.UpperInclusive = true;
  }
  if (!lower.IsNull() || !upper.IsNull()) limits.MessageText.clear();
}

// ---------------------------------------------------------------- choices

TkvUOCheckBox::TkvUOCheckBox(QWidget* parent) : TFr_kv_ComboBox(parent) {
  SetDropDownList(true);
  // The order matters: LoadOption picks index 1 for true, and SaveOption takes an index above 0 as
  // true.
  SetItemTexts({kv_uoedit_impl::kNo, kv_uoedit_impl::kYes});
}

void TkvUOCheckBox::LoadOption(TkvUserOption* option) {
  BeginUpdate();
  SetItemIndex(option->GetBoolValue().Value() ? 1 : 0);
  EndUpdate();
}

void TkvUOCheckBox::SaveOption(TkvUserOption* option) { option->SetBoolValue(kvBool(GetItemIndex() > 0)); }

TkvUOTableComboBox::TkvUOTableComboBox(QWidget* parent) : TFr_kv_DBComboBox(parent) {
  ToolBarPanel()->hide();
  ComboBox()->setMaxVisibleItems(25);
}

void TkvUOTableComboBox::LoadOption(TkvUserOption* option) {
  TkvUOReferenceTable* table = option->GetReferenceTable();
  if (!table->GetActive()) {
    TkvCursorScope wait;
    table->SetConnection(UserOptionConnection(table->Connection()));
    table->Open(false);
  }
  BeginUpdate();
  try {
    SetTable(table);
    SelectById(option->Value());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvUOTableComboBox::SaveOption(TkvUserOption* option) {
  // Both branches write the id and the display text together, so the text of an earlier choice
  // does not stay beside a new or emptied id.
  if (TkvDBItem* item = GetSelectedItem()) {
    auto* value = CheckObjectClass<TkvUOValue>(static_cast<TCollectionItem*>(item));
    option->SetValue(value->GetID());
    option->SetDisplayValue(value->DisplayText());
  } else {
    option->SetValue(QString());
    option->SetDisplayValue(QString());
  }
}

// ---------------------------------------------------------------- factory

TFr_kv_CustomEditor* CreateUserOptionEditor(TkvUserOption* option) {
  if (!option) return nullptr;
  if (option->IsDataType(uoTypeText)) return new TkvUOEdit;
  if (option->IsDataType(uoTypeInteger) || option->IsDataType(uoTypeBigInt)) return new TkvUOEditInt(nullptr, false);
  if (option->IsDataType(uoTypeSmallInt)) return new TkvUOEditInt(nullptr, true);
  if (option->IsDataType(uoTypeFloat8)) return new TkvUOEditFloat;
  if (option->IsDataType(uoTypeBoolean)) return new TkvUOCheckBox;
  if (option->IsDataType(uoTypeClassID)) return new TkvUOTableComboBox;
  // A type that none of the tests matches still gets the plain text editor, so null comes back
  // only for a null option.
  return new TkvUOEdit;
}

// QWidget and IkvUOEdit are unrelated bases of the editors, so only a dynamic_cast can cross from
// one to the other.
IkvUOEdit* UOEditOf(QWidget* editor) { return dynamic_cast<IkvUOEdit*>(editor); }

TkvConnection* UserOptionConnection(TkvConnection* own) {
  if (own) return own;
  TkvApplication* app = KvApplicationIfExists();
  return app ? app->Connection() : nullptr;
}
