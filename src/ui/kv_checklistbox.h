#pragma once
// The program's list of check boxes: word-wrapped items of variable height with a check
// picture left of each, a radio mode (at most one checked), a veto before a user's change
// and a notification after every change. And the frame that puts a "select all" box above it.

#include <QListWidget>
#include <QStyle>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QPainter;
class QTimer;
class TkvImageList;
class TkvCheckListBox;
class TFr_kv_ChekListBox;

enum TkvCheckMode { kvmCheckBox, kvmRadioButton };

using TkvOnCanCheck = std::function<void(TkvCheckListBox* sender, int itemIndex, bool& canCheck)>;
using TkvOnCheckClick = std::function<void(TkvCheckListBox* sender, int itemIndex, bool checked)>;
// Draws an item's text itself (defaultDraw = false) inside rect.
using TkvDrawCBItem = std::function<void(TkvCheckListBox* checkBox, QPainter* canvas, int index, QRect& rect,
                                         QStyle::State state, bool& defaultDraw)>;

class TkvCheckListBox : public QListWidget {
  Q_OBJECT
public:
  // Per-item values kept in the item itself, so they go wherever the item goes.
  static constexpr int StateRole = Qt::UserRole + 0x4B1;  // 0 unchecked, 1 checked
  static constexpr int DataRole = StateRole + 1;          // the caller's value of the item
  static constexpr int ValueTextRole = StateRole + 2;     // the value of a dynamic list entry

  static constexpr int CheckedImageIndex = 3;
  static constexpr int UncheckedImageIndex = 2;

  explicit TkvCheckListBox(QWidget* parent = nullptr);
  ~TkvCheckListBox() override;

  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  TkvImageList* Images() const { return FImages; }
  // Check width and height := the pictures' size (0 without); item height := picture height + 4.
  void SetImages(TkvImageList* images);
  TkvCheckMode CheckMode() const { return FCheckMode; }
  // Switching to radio mode unchecks every item.
  void SetCheckMode(TkvCheckMode mode);
  // The least height of an item.
  int ItemHeight() const { return FItemHeight; }

  // The width of the check column left of each item's text.
  int GetCheckWidth() const { return FCheckWidth + 4; }

  // Raise "List index out of bounds (n)" for an index outside the items.
  uint8_t GetState(int index) const;
  // Not asked of OnCanCheck; raises OnCheckClick when the state changes.
  void SetState(int index, uint8_t state);
  bool IsChecked(int index) const { return GetState(index) == 1; }
  void SetChecked(int index, bool checked) { SetState(index, checked ? 1 : 0); }
  void CheckAll(bool checked) { SetAllChecked(checked, -1); }
  // Every item but skip takes the state. Checking all in radio mode raises.
  void SetAllChecked(bool checked, int skip = -1);
  // What a click on the check or the space key does; nothing outside the items.
  void ToggleCheck(int index);
  // In radio mode the first checked item, else -1.
  int GetRadioIndex() const;
  void SetRadioIndex(int index);

  int AddValueItem(const QString& caption, const QString& valueText);
  QString GetValueText(int index) const;
  void SetValueText(int index, const QString& text);
  qintptr GetItemData(int index) const;
  void SetItemData(int index, qintptr value);

  int ItemIndex() const { return currentRow(); }
  void SetItemIndex(int index) { setCurrentRow(index); }

  // Measures every item again (after a change of width, font or texts).
  void RecalcItemHeights();
  // The height an item needs at the current width.
  int MeasureItem(int index) const;
  // The item's check column in viewport coordinates (empty outside the items).
  QRect CheckRect(int index) const;

  TkvOnCanCheck OnCanCheck;
  TkvOnCheckClick OnCheckClick;
  TkvDrawCBItem OnDrawItem;

protected:
  virtual void DoCanCheck(int index, bool& canCheck);
  virtual void DoCheckClick(int index, bool checked);

  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  friend class TkvCheckListBoxDelegate;
  QListWidgetItem* ItemOrRaise(int index) const;
  void StoreState(int index, uint8_t state);
  bool OnCheckColumn(const QPoint& pos, int& index) const;
  void PaintItem(QPainter* painter, const QStyleOptionViewItem& option, int index);

  bool FWordWrap = true;
  TkvImageList* FImages = nullptr;
  TkvCheckMode FCheckMode = kvmCheckBox;
  int FCheckWidth = 0;
  int FCheckHeight = 0;
  int FItemHeight = 0;
};

// The list inside TFr_kv_ChekListBox: a read-only frame vetoes changes, every change
// asks the frame to update its "select all" box.
class TkvFrameCheckListBox : public TkvCheckListBox {
  Q_OBJECT
public:
  explicit TkvFrameCheckListBox(TFr_kv_ChekListBox* frame);

protected:
  void DoCanCheck(int index, bool& canCheck) override;
  void DoCheckClick(int index, bool checked) override;

private:
  TFr_kv_ChekListBox* FFrame;
};

class TFr_kv_ChekListBox : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_ChekListBox(QWidget* parent = nullptr);
  ~TFr_kv_ChekListBox() override;

  QCheckBox* CheckAll = nullptr;  // "Выбрать/отменить всё": none, some (grayed) or all checked
  TkvFrameCheckListBox* ListBox = nullptr;
  // Milliseconds after the last change before CheckAll follows; 0 = at the next turn of the loop.
  int CheckAllDelay = 500;
  std::function<void(TFr_kv_ChekListBox* sender, Qt::CheckState state, bool& handled)> OnCheckAll;

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool CheckAllUpdatePending() const { return FCheckAllUpdatePending; }

  void CheckAllClick();
  void UpdateCheckAll();
  void RequestCheckAllUpdate();

private:
  bool FUpdatingCheckAll = false;
  bool FCheckAllUpdatePending = false;
  bool FReadOnly = false;
  QTimer* FCheckAllTimer = nullptr;
};
