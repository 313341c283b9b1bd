#pragma once
// The titled combo box: a plain list of choices, filled by its owner or, when a property
// is bound, by the property's own value list. The user's choice reaches the property
// only on commit (CommitValue), or at once with DynamicEdit on; an index or a text set
// by program raises nothing.
//
// The box takes typed text by default (SetDropDownList(true) allows only the items).

#include "ui/kv_dblinkstrings.h"
#include "ui/kv_fr_customeditor.h"

#include <QStringList>
#include <QVariant>

class QComboBox;

class TFr_kv_ComboBox : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_ComboBox(QWidget* parent = nullptr);

  QComboBox* ComboBox() const { return FComboBox; }

  // Only the items can be chosen (no typed text).
  bool IsDropDownList() const;
  void SetDropDownList(bool value);

  // The chosen item; with typed text, the item showing exactly that text (-1 for none).
  int GetItemIndex() const;
  void SetItemIndex(int index);
  QString GetText() const;
  // Nothing when equal to the current text. A drop-down list selects the item with that
  // text (nothing when there is none); otherwise the text is put into the edit.
  void SetText(const QString& text);
  // The items, each with an object of its own (the item's data).
  TkvStrings& GetItems() { return FItems; }
  QStringList GetItemTexts() const;
  // Clears the items, then adds the first count texts (none for count <= 0).
  void SetItemTexts(const QStringList& texts, int count);
  void SetItemTexts(const QStringList& texts) { SetItemTexts(texts, static_cast<int>(texts.size())); }
  // The object stored with the chosen item; invalid when nothing is chosen.
  QVariant GetSelectedObject() const;
  // Chooses the item that stores the object; no choice when none does.
  void SelectObject(const QVariant& object);

  // TFr_kv_CustomEditor.
  void ArrangeControls(TkvEditorArea& area) override;
  void LoadFromProperty() override;
  void SaveToProperty() override;
  bool IsEmpty() const override;
  void SetReadOnly(bool value) override;

protected:
  // The user changed the choice or the text: written at once with DynamicEdit on.
  virtual void ComboBoxChange();

private:
  QComboBox* FComboBox = nullptr;
  TkvComboBoxStrings FItems;
};
