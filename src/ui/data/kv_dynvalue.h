#pragma once
// Small trees of named text values: an item holds a name and a value or a nested
// list. Two text forms: the braced list text {"a",{"b","c"}} and name=value lines.

#include "platform/collection.h"

#include <QString>

class TkvDynArray;
class kvInt;
class kvDouble;

class TkvDynValue : public TCollectionItem {
public:
  explicit TkvDynValue(TCollection* collection = nullptr);
  ~TkvDynValue() override;

  // Frees the nested list and empties value and name.
  virtual void Clear();

  bool IsArray() const { return FArray != nullptr; }
  int SubCount() const;
  // true creates an empty nested list when there is none; false frees it.
  void SetIsArray(bool value);
  // Makes the item an array and appends an empty item to it.
  TkvDynValue* AddSubItem();
  // Deep copy; a null source clears the item.
  void Assign(const TkvDynValue* source);

  // The nested list as list text, or the value quoted with ' (singleQuote) or ".
  QString ItemText(bool singleQuote) const;
  QString GetText() const { return ItemText(true); }
  // Trims; a text that is exactly one single-quoted value (as GetText writes it) sets the
  // value whole, unless it is empty or a quoted list text. Otherwise removes an outer
  // '...' quoting and parses the list text into this item, which is not cleared first.
  // An unmatched "}" raises Exception.
  void SetText(const QString& text);

  const QString& Value() const { return FValue; }
  void SetValue(const QString& value) { FValue = value; }
  const QString& Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }
  // The nested list; null for a plain value.
  TkvDynArray* SubItems() const { return FArray; }

private:
  // Frees a nested list without recursing, so deep trees cannot exhaust the stack.
  static void FreeTree(TkvDynArray* list);
  // True when this item lies inside the nested lists of `item`.
  bool IsInside(const TkvDynValue* item) const;

  TkvDynArray* FArray = nullptr;
  QString FValue;
  QString FName;
};

class TkvDynArray : public TTypedCollection<TkvDynValue> {
public:
  TkvDynArray() = default;
  ~TkvDynArray() override = default;

  bool SkipEmpty() const { return FSkipEmpty; }
  void SetSkipEmpty(bool value) { FSkipEmpty = value; }

  TkvDynValue* AddItem() { return Add(); }
  // Null (nothing added) for an empty value while SkipEmpty is set.
  TkvDynValue* AddValue(const QString& value, const QString& name = QString());
  // Never skipped.
  TkvDynValue* AddArray(const QString& name = QString());
  TkvDynValue* AddBool(bool value, const QString& name = QString());
  // Null for a null value while SkipEmpty is set; a null value is written empty.
  TkvDynValue* AddInt(const kvInt& value, const QString& name = QString());
  // Null for a null value while SkipEmpty is set; otherwise the stored number is
  // written, even for a null value.
  TkvDynValue* AddDouble(const kvDouble& value, const QString& name = QString());

  // "{" items joined by "," "}"; values in double quotes, nested lists as their text;
  // names are not written.
  QString WriteText() const;
  QString ToText() const { return WriteText(); }
  // Trims, removes an outer '...' quoting and appends the parsed items; the outer
  // braces stand for this list. An unmatched "}" raises Exception.
  void FromText(const QString& text);

  // One line "name=value" (or the bare value) per item, each ending with CR LF.
  QString GetNameValueText() const;
  // Clears, then one item per non-empty line; the first "=" splits name and value.
  void SetNameValueText(const QString& text);

  // First item whose name equals `name` ignoring case.
  QString ValueByName(const QString& name, const QString& defaultValue) const;
  QString ValueByName(const QString& name) const { return ValueByName(name, QString()); }
  bool BoolByName(const QString& name, bool defaultValue) const;
  int IntByName(const QString& name, int defaultValue) const;

private:
  friend class TkvDynValue;
  TkvDynValue* FOwnerItem = nullptr;  // the item whose nested list this is
  bool FSkipEmpty = false;
};
