#pragma once
// A vertical list of collapsible categories of flat, full-width buttons (bold captions,
// a plus or minus sign before each category). One painted widget inside a scroll area,
// so thousands of buttons stay cheap. The owner may take the mouse and key events of the
// list first (a pick in progress); otherwise a click on a category folds it and a click
// on a button selects it and reports it.

#include <QColor>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class TkvButtonCategory;
class TkvCategoryButtonsCanvas;

class TkvCategoryButtonItem {
public:
  TkvButtonCategory* Category = nullptr;
  QString Caption;
  QString Hint;
  void* Data = nullptr;  // not owned
};

class TkvButtonCategory {
public:
  QString Caption;
  bool Collapsed = false;
  int Count() const { return static_cast<int>(Items.size()); }
  TkvCategoryButtonItem* Item(int index) const { return Items[static_cast<size_t>(index)].get(); }
  std::vector<std::unique_ptr<TkvCategoryButtonItem>> Items;
};

class TkvCategoryButtons : public QScrollArea {
  Q_OBJECT
public:
  static constexpr int ButtonHeight = 21;
  static QColor ButtonColor() { return QColor(255, 255, 255); }
  // 15132390 as a colour number of the original palette
  static QColor SelectedButtonColor() { return QColor(0xE6, 0xE6, 0xE6); }

  explicit TkvCategoryButtons(QWidget* parent = nullptr);
  ~TkvCategoryButtons() override;

  // The widget that paints the buttons and receives their mouse events.
  QWidget* Canvas() const;

  // Changes inside a bracket lay the list out once, at the end.
  void BeginUpdate();
  void EndUpdate();
  void Clear();
  TkvButtonCategory* AddCategory(const QString& caption);
  TkvCategoryButtonItem* AddItem(TkvButtonCategory* category, const QString& caption, const QString& hint, void* data);
  int CategoryCount() const { return static_cast<int>(FCategories.size()); }
  TkvButtonCategory* Category(int index) const { return FCategories[static_cast<size_t>(index)].get(); }
  TkvButtonCategory* FindCategory(const QString& caption) const;
  void SetCollapsed(TkvButtonCategory* category, bool collapsed);

  TkvCategoryButtonItem* SelectedItem() const { return FSelected; }
  void SetSelectedItem(TkvCategoryButtonItem* item);

  // Rectangles in canvas coordinates; empty for a button of a folded category.
  QRect CategoryRect(const TkvButtonCategory* category) const;
  QRect ItemRect(const TkvCategoryButtonItem* item) const;
  // What lies at a canvas point: a category or a button (or neither).
  void HitTest(const QPoint& point, TkvButtonCategory** category, TkvCategoryButtonItem** item) const;

  // A button was clicked (pressed and released on it).
  std::function<void(TkvCategoryButtonItem* item)> OnButtonClicked;
  // Seen first; true when the owner took the event.
  std::function<bool(const QPoint& globalPos)> OnMouseDown;
  std::function<bool(const QPoint& globalPos)> OnMouseMove;
  std::function<bool(QKeyEvent* event)> OnKeyDown;

private:
  friend class TkvCategoryButtonsCanvas;
  struct TRow {
    TkvButtonCategory* Category = nullptr;
    TkvCategoryButtonItem* Item = nullptr;  // none for a category row
  };
  void Relayout();
  const std::vector<TRow>& Rows() const { return FRows; }

  TkvCategoryButtonsCanvas* FCanvas = nullptr;
  std::vector<std::unique_ptr<TkvButtonCategory>> FCategories;
  std::vector<TRow> FRows;
  TkvCategoryButtonItem* FSelected = nullptr;
  int FUpdateCount = 0;
};
