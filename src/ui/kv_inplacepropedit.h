#pragma once
// Base of the property list editor's in-place editors: a panel over the value cell of the
// current row holding one inner control, and a "..." button on demand. Up and Down in the
// inner control go to the grid, which moves to the neighbouring row.

#include <QFrame>

#include <functional>

class QKeyEvent;
class QToolButton;
class TkvProperty;
class TkvPropertyItem;
class TkvPropertyListEditor;

class TkvInplacePropEdit : public QFrame {
  Q_OBJECT

public:
  using TButtonEvent = std::function<void(TkvInplacePropEdit* sender)>;

  explicit TkvInplacePropEdit(QWidget* owner = nullptr);

  TkvPropertyListEditor* Grid() const { return FGrid; }
  void SetGrid(TkvPropertyListEditor* grid) { FGrid = grid; }
  TkvPropertyItem* Item() const { return FItem; }
  void SetItem(TkvPropertyItem* item) { FItem = item; }
  TkvProperty* Property() const { return FProperty; }
  void SetProperty(TkvProperty* property) { FProperty = property; }

  // Adds the "..." button once: right-aligned, 2-pixel margins; a click runs
  // OnButtonClick, then LoadValue, and whatever either raises is swallowed.
  QToolButton* AddButton();
  QToolButton* Button() const { return FButton; }
  TButtonEvent OnButtonClick;

  // Places the editor over `rect` of the grid's cells; an empty rect hides it.
  void ShowAt(const QRect& rect);
  // Hides it; the focus goes back to the grid when it was inside.
  void HideEditor();

  // The key pressed in the inner control; true when it was taken (Up and Down go to
  // the grid).
  virtual bool EditKeyDown(QObject* sender, QKeyEvent* event);
  // Lays the inner control out in the panel.
  virtual void AdjustEditRect();
  // Shows the property's value; writes the edited value to the property (a refused
  // value raises).
  virtual void LoadValue() = 0;
  virtual void SaveValue() = 0;
  virtual void FocusEditor();

protected:
  // The control that fills the panel left of the button; its keys go to EditKeyDown.
  void SetInnerControl(QWidget* control);
  QWidget* InnerControl() const { return FInner; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void ButtonClick();

  TkvPropertyListEditor* FGrid = nullptr;
  TkvPropertyItem* FItem = nullptr;
  TkvProperty* FProperty = nullptr;
  QWidget* FInner = nullptr;
  QToolButton* FButton = nullptr;
};
