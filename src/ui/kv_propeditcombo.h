#pragma once
// The in-place choice editor: a drop-down list the property fills (FillValueList); every
// choice is written at once (SelectIndex). The row draws into the list's entries and into
// the closed box's face (DrawListItem), as the colour row does with its swatches.

#include "ui/kv_inplacepropedit.h"
#include "ui/kv_propertyitem.h"

#include <QComboBox>
#include <QStringList>

class TkvPropEditCombo;

// The editor's drop-down. The mouse wheel never reaches the grid: over the closed box
// it changes nothing, over the dropped list it moves the highlighted entry by one per
// notch (towards the user is down).
class TkvPropComboBox : public QComboBox {
  Q_OBJECT

public:
  explicit TkvPropComboBox(TkvPropEditCombo* owner);
  TkvPropEditCombo* OwnerEditor() const { return FOwnerEditor; }
  // The height of every entry of the list.
  int ItemHeight() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void StepDropped(int angleDelta);

  TkvPropEditCombo* FOwnerEditor;
};

class TkvPropEditCombo : public TkvInplacePropEdit {
  Q_OBJECT

public:
  // The list is longer than this: it scrolls.
  static constexpr int MaxDropDownCount = 25;

  explicit TkvPropEditCombo(QWidget* owner = nullptr);

  TkvPropComboBox* ComboBox();
  // The list as the property filled it.
  const QStringList& Values() const { return FValues; }

  // The property's list; its current entry selected, none when the value is not listed.
  void LoadValue() override;
  // SelectIndex with the selected entry; nothing when it is the one loaded or saved last,
  // so that closing the editor does not write back a value changed meanwhile.
  void SaveValue() override;

  // Draws entry `index` (or the closed box's face with kvdsComboEdit) through the row;
  // drawDefault still true lets the box draw the entry's text into the rect.
  virtual void DrawListItem(QPainter& painter, int index, QRect& rect, bool& drawDefault, TkvDrawState state);

protected:
  virtual TkvPropComboBox* CreateComboBox();

private:
  TkvPropComboBox* FCombo = nullptr;
  QStringList FValues;
  int FSavedIndex = -1;
};
