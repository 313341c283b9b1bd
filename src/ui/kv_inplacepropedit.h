#pragma once
// Base of the property grid's in-place editors: shows the value of its row's property,
// writes it back on commit and may carry a "..." button whose click goes to the row.

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;
class TkvPropertyItem;

class TkvInplacePropEdit : public QWidget {
  Q_OBJECT

public:
  using TButtonEvent = std::function<void(TkvInplacePropEdit* sender)>;

  explicit TkvInplacePropEdit(QWidget* owner = nullptr);

  TkvPropertyItem* Item() const { return FItem; }
  // Binds the editor to a row and loads its value.
  void SetItem(TkvPropertyItem* item);

  // Adds the "..." button once (right-aligned, 2-pixel margins); answers it.
  QToolButton* AddEllipsisButton();
  QToolButton* EllipsisButton() const { return FEllipsisButton; }
  const TButtonEvent& OnButtonClick() const { return FOnButtonClick; }
  void SetOnButtonClick(const TButtonEvent& handler) { FOnButtonClick = handler; }

  // Shows the property's current value.
  virtual void LoadValue() {}
  // Writes the edited value to the property; a refused value is reported and false
  // answered, the edit kept for correction.
  virtual bool CommitValue() { return true; }

Q_SIGNALS:
  void Committed();
  void Cancelled();

protected:
  QHBoxLayout* EditorLayout() const { return FLayout; }

private:
  TkvPropertyItem* FItem = nullptr;
  QHBoxLayout* FLayout;
  QToolButton* FEllipsisButton = nullptr;
  TButtonEvent FOnButtonClick;
};
