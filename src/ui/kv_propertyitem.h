#pragma once
// One row of the property grid: a caption, the property it edits and the kind of
// editor it asks for. The row follows its property and forgets it when the property
// goes away. Row classes override CreateInplaceEditor to supply their in-place editor.

#include "core/kv_property.h"
#include "platform/collection.h"

#include <QString>

class QWidget;
class TkvInplacePropEdit;
class TkvPropertyItem;

// The rows of one grid; the owner component owns the rows' in-place editors.
class TkvPropertyItems : public TCollection {
public:
  explicit TkvPropertyItems(QWidget* owner) : FOwner(owner) {}
  QWidget* Owner() const { return FOwner; }
  TkvPropertyItem* Row(int index) const;

  // The row's property changed its value (or went away).
  virtual void RowChanged(TkvPropertyItem* item) {}

private:
  QWidget* FOwner;
};

class TkvPropertyItem : public TCollectionItem, public IkvPropNotify {
public:
  explicit TkvPropertyItem(TkvPropertyItems* owner);
  ~TkvPropertyItem() override;  // leaves its property

  // The owner component of the row (owner of its in-place editor); none without rows.
  QWidget* Owner() const;
  TkvProperty* Property() const { return FProperty; }
  void SetProperty(TkvProperty* property);
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& caption) { FCaption = caption; }
  const QString& EditorKind() const { return FEditorKind; }
  void SetEditorKind(const QString& kind) { FEditorKind = kind; }

  // The property's value as text; empty without a property.
  QString ValueText() const;

  // Makes the row's in-place editor; the base makes a text editor.
  virtual void CreateInplaceEditor(TkvInplacePropEdit*& editor);

  // IkvPropNotify
  void BindProperty(TkvProperty* property) override {}
  void UnbindProperty(TkvProperty* property) override;
  void PropertyNotify(TkvProperty* property, int kind) override;

private:
  TkvProperty* FProperty = nullptr;
  QString FCaption;
  QString FEditorKind;
};
