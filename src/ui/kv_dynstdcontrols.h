#pragma once
// The built-in kinds of dynamic control: "label" (a green bold caption line), "edit" (a
// titled edit for a text or number with optional range and default), "checklist" and
// "radiogroup" (lists of check boxes or radio buttons, one per "item" element).

#include <QLabel>
#include <QString>

#include "ui/kv_checklistbox.h"
#include "ui/kv_dyncontrol.h"
#include "ui/kv_fr_checkboxededit.h"

class TkvDynLabel : public QLabel, public IkvDynamicControl {
  Q_OBJECT

public:
  explicit TkvDynLabel(QWidget* parent = nullptr);

  QWidget* GetControl() override { return this; }
  QString GetTitle() const override { return text(); }
  void SetTitle(const QString& title) override { setText(title); }
  QString GetName() const override { return FName; }
  void SetName(const QString& name) override { FName = name; }
  QWidget* GetParentControl() const override { return parentWidget(); }
  void SetParent(QWidget* parent) override;
  // The element's text is the caption.
  void LoadDescription(TkvXMLNode* description) override;

private:
  QString FName;
};

class TkvDynEdit : public TFr_kv_CheckBoxedEdit, public IkvDynamicEdit {
  Q_OBJECT

public:
  explicit TkvDynEdit(QWidget* parent = nullptr);

  // The editor name, for both interfaces.
  QString GetName() const override { return TFr_kv_CheckBoxedEdit::GetName(); }
  void SetName(const QString& name) override { TFr_kv_CheckBoxedEdit::SetName(name); }
  // Title from the element's text; "type", "min"/"more", "max"/"less", "notnull",
  // "default", "deftext", "defwidth" from its attributes. A bound that is no number of
  // the kind raises the conversion message.
  void LoadDescription(TkvXMLNode* description) override;

  void SaveValue(TkvDynValue* item) override;
  void LoadValue(TkvDynValue* item) override;
  // The remembered default, or empty.
  void ResetValue() override;
};

class TkvDynCheckListBox : public TkvCheckListBox, public IkvDynamicControl, public IkvDynamicEdit {
  Q_OBJECT

public:
  explicit TkvDynCheckListBox(QWidget* parent = nullptr);

  QWidget* GetControl() override { return this; }
  // A list has no title.
  QString GetTitle() const override { return QString(); }
  void SetTitle(const QString&) override {}
  QString GetName() const override { return FName; }
  void SetName(const QString& name) override { FName = name; }
  QWidget* GetParentControl() const override { return parentWidget(); }
  void SetParent(QWidget* parent) override;
  // One entry per child element "item": its text the caption, "value" the value text.
  void LoadDescription(TkvXMLNode* description) override;

  // Check boxes: an array of the checked entries' texts (value text, else caption);
  // radio: the first checked entry's text as a plain value.
  void SaveValue(TkvDynValue* item) override;
  // Checks the entry each value names (value text first, then caption, ignoring case);
  // values naming no entry are ignored.
  void LoadValue(TkvDynValue* item) override;
  void ResetValue() override;

  // Keeps the height to the entries, so the list shows whole in a stack of controls.
  QSize sizeHint() const override;

private:
  void CheckEntryFor(const QString& value);

  QString FName;
};

class TkvDynRadioListBox : public TkvDynCheckListBox {
  Q_OBJECT

public:
  explicit TkvDynRadioListBox(QWidget* parent = nullptr);
};
