#pragma once
// A string link over a combo box's items, owned by the combo box. A pseudo item may stand
// for "no row" at the top of the list. The box's change event (OnChange) is raised when
// the user picks an item (`activated`) and when the link moves the box to a new current
// row; setting the index by code raises nothing else.

#include <QString>
#include <QVariant>

#include <functional>

#include "ui/kv_dblinkstrings.h"

class QComboBox;

class TkvDBLinkComboBox : public TkvDBLinkStrings {
public:
  explicit TkvDBLinkComboBox(QComboBox* comboBox);
  ~TkvDBLinkComboBox() override;

  QComboBox* ComboBox() const { return FComboBox; }
  const QString& EmptyCaption() const { return FEmptyCaption; }
  const QVariant& EmptyValue() const { return FEmptyValue; }
  int EmptyIndex() const { return FEmptyIndex; }
  bool EmptyVisible() const { return FEmptyVisible; }
  // Stores the pseudo item; an active link is refreshed.
  void SetEmptyItem(const QString& caption, const QVariant& value, bool visible);

  // The box's change event.
  std::function<void(QComboBox* sender)> OnChange;

  bool IsEnabled() override { return true; }
  void Clear() override;
  void DataEvent(int kind, TkvDBItem* item, int index) override;

private:
  // The box's own destructor has run (it frees its children, this link among them).
  bool ComboBoxDestroying() const;
  void DoChange();

  QComboBox* FComboBox;
  QObject* FComboObject;
  TkvComboBoxStrings FItems;
  QString FEmptyCaption;
  QVariant FEmptyValue;
  int FEmptyIndex = -1;
  bool FEmptyVisible = false;
};
