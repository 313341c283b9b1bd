/*
 * Runs a list whose items carry their own check state and keeps a "select all" box in step with
 * it. Clicks and the space key pass through ToggleCheck, which asks permission; SetState and
 * SetAllChecked do not ask. These paths store the state and then call DoCheckClick, which the
 * frame's list extends to request an update of the box. In the other direction CheckAllClick
 * writes to the items, and FUpdatingCheckAll stops either direction from setting off the other.
 * The delegate sends painting and measuring back to the box, where both must agree on the text
 * width.
 */
#include "ui/kv_checklistbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/gui/kv_data.h"
#include "core/gui/kv_imagelist.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

// Paints and measures the items the way the box says.
class TkvCheckListBoxDelegate : public QStyledItemDelegate {
public:
  explicit TkvCheckListBoxDelegate(TkvCheckListBox* box) : QStyledItemDelegate(box), FBox(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FBox->PaintItem(painter, option, index.row());
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(FBox->viewport()->width(), FBox->MeasureItem(index.row()));
  }

private:
  TkvCheckListBox* FBox;
};

TkvCheckListBox::TkvCheckListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view does not take ownership of a delegate; the box, as its parent, frees it.
  setItemDelegate(new TkvCheckListBoxDelegate(this));
  // Until pictures are set the check is as large as a line of text.
  FItemHeight = fontMetrics().height() + 4;
  FCheckWidth = FCheckHeight = fontMetrics().height();
  // While KvData() is null the sizes taken from the font stand, and PaintItem draws the style's
  // mark.
  if (KvData()) SetImages(&KvData()->TreeViewStateImages);
}

TkvCheckListBox::~TkvCheckListBox() = default;

void TkvCheckListBox::SetWordWrap(bool value) {
  if (FWordWrap == value) return;
  FWordWrap = value;
  RecalcItemHeights();
}

void TkvCheckListBox::SetImages(TkvImageList* images) {
  FImages = images;
  // With a null list the check width becomes 0, so PaintItem draws no mark at all, though a column
  // of 4 pixels remains.
  FCheckWidth = images ? images->Size().width() : 0;
  FCheckHeight = images ? images->Size().height() : 0;
  FItemHeight = FCheckHeight + 4;
  RecalcItemHeights();
}

void TkvCheckListBox::SetCheckMode(TkvCheckMode mode) {
  if (FCheckMode == mode) return;
  FCheckMode = mode;
  // Unchecking is allowed in radio mode, and each item that loses its check is reported through
  // DoCheckClick.
  if (mode == kvmRadioButton) SetAllChecked(false, -1);
  viewport()->update();
}

QListWidgetItem* TkvCheckListBox::ItemOrRaise(int index) const {
  QListWidgetItem* it = index >= 0 && index < count() ? item(index) : nullptr;
  if (!it) throw Exception(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
  return it;
}

uint8_t TkvCheckListBox::GetState(int index) const {
  // An item whose state was never stored yields 0, which is unchecked.
  return static_cast<uint8_t>(ItemOrRaise(index)->data(StateRole).toUInt());
}

void TkvCheckListBox::StoreState(int index, uint8_t state) {
  // The item's change repaints it.
  ItemOrRaise(index)->setData(StateRole, static_cast<uint>(state));
}

void TkvCheckListBox::SetState(int index, uint8_t state) {
  if (GetState(index) == state) return;
  StoreState(index, state);
  // The others are cleared before this item is reported. With item 0 checked, SetState(2, 1)
  // stores item 2, clears and reports item 0, then reports item 2 as checked.
  if (FCheckMode == kvmRadioButton && state == 1) SetAllChecked(false, index);
  DoCheckClick(index, state == 1);
}

void TkvCheckListBox::SetAllChecked(bool checked, int skip) {
  // Only checking is refused: radio mode itself relies on the unchecking pass to clear the other
  // items.
  if (FCheckMode == kvmRadioButton && checked) throw Exception(QStringLiteral("Объект находится в режиме радио группы"));
  const uint8_t state = checked ? 1 : 0;
  for (int i = 0; i < count(); ++i) {
    if (i == skip || GetState(i) == state) continue;
    StoreState(i, state);
    // Reported one by one, so a handler called here still sees the old state of the items further
    // down.
    DoCheckClick(i, checked);
  }
}

void TkvCheckListBox::ToggleCheck(int index) {
  if (index < 0 || index >= count()) return;
  const bool wasChecked = GetState(index) == 1;
  // The user cannot switch a radio item off, only choose another one.
  if (FCheckMode == kvmRadioButton && wasChecked) return;
  bool canCheck = true;
  DoCanCheck(index, canCheck);
  if (!canCheck) return;
  StoreState(index, wasChecked ? 0 : 1);
  // In radio mode this point is reached for an item being checked, so clearing the rest leaves it
  // as the only one.
  if (FCheckMode == kvmRadioButton) SetAllChecked(false, index);
  DoCheckClick(index, !wasChecked);
}

int TkvCheckListBox::GetRadioIndex() const {
  if (FCheckMode != kvmRadioButton) return -1;
  for (int i = 0; i < count(); ++i)
    if (GetState(i) == 1) return i;
  return -1;
}

void TkvCheckListBox::SetRadioIndex(int index) {
  // Does nothing outside radio mode. In it an index outside the items raises, including the -1
  // that GetRadioIndex returns for no choice.
  if (FCheckMode == kvmRadioButton) SetChecked(index, true);
}

int TkvCheckListBox::AddValueItem(const QString& caption, const QString& valueText) {
  addItem(caption);
  // Takes the new item to be the last row, which holds while the list's own sorting is off.
  SetValueText(count() - 1, valueText);
  return count() - 1;
}

QString TkvCheckListBox::GetValueText(int index) const { return ItemOrRaise(index)->data(ValueTextRole).toString(); }

void TkvCheckListBox::SetValueText(int index, const QString& text) { ItemOrRaise(index)->setData(ValueTextRole, text); }

qintptr TkvCheckListBox::GetItemData(int index) const {
  return static_cast<qintptr>(ItemOrRaise(index)->data(DataRole).toLongLong());
}

void TkvCheckListBox::SetItemData(int index, qintptr value) {
  ItemOrRaise(index)->setData(DataRole, static_cast<qlonglong>(value));
}

void TkvCheckListBox::DoCanCheck(int index, bool& canCheck) {
  if (OnCanCheck) OnCanCheck(this, index, canCheck);
}

void TkvCheckListBox::DoCheckClick(int index, bool checked) {
  if (OnCheckClick) OnCheckClick(this, index, checked);
}

void TkvCheckListBox::RecalcItemHeights() {
  // A new layout asks the delegate for each size hint again, and that leads to MeasureItem.
  doItemsLayout();
  viewport()->update();
}

int TkvCheckListBox::MeasureItem(int index) const {
  const QListWidgetItem* it = item(index);
  if (!it) return FItemHeight;
  const QString text = it->text();
  int textHeight = fontMetrics().height();
  if (FWordWrap && !text.isEmpty()) {
    // Must equal the width PaintItem gives the text, or lines would wrap differently than
    // measured. With a viewport of 200 and pictures 16 wide the check column takes 20 and the
    // inset 2, leaving 178. The lower bound of 1 covers a viewport narrower than the column.
    const int width = qMax(1, viewport()->width() - GetCheckWidth() - 2);
    // The rectangle is made very tall so that only its width limits the text.
    textHeight = fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
  }
  // A wrapped text 36 high needs 40; a single short line falls back to the least height.
  return qMax(FItemHeight, textHeight + 4);
}

QRect TkvCheckListBox::CheckRect(int index) const {
  const QListWidgetItem* it = item(index);
  if (!it) return QRect();
  QRect r = visualItemRect(it);
  r.setWidth(GetCheckWidth());
  return r;
}

bool TkvCheckListBox::OnCheckColumn(const QPoint& pos, int& index) const {
  const QModelIndex mi = indexAt(pos);
  if (!mi.isValid()) return false;
  index = mi.row();
  // Measured from the item's left edge: a column 20 wide takes offsets 0 to 19, and a click
  // further right only selects.
  return pos.x() - visualRect(mi).left() < GetCheckWidth();
}

void TkvCheckListBox::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so the clicked row is already current when the check handlers run.
  QListWidget::mousePressEvent(event);
  int index = -1;
  if (event->button() == Qt::LeftButton && OnCheckColumn(event->position().toPoint(), index)) ToggleCheck(index);
}

void TkvCheckListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Without a current row this passes -1, which ToggleCheck ignores. The key is consumed either
    // way and the list's own handling of space is skipped.
    ToggleCheck(currentRow());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void TkvCheckListBox::wheelEvent(QWheelEvent* event) {
  if (count() > 0) {
    const int old = currentRow();
    // The wheel moves the current row instead of scrolling: one notch is 120, negative towards the
    // user, so -240 on row 4 gives row 6. With no current row the result is at least row 0. At
    // either end, or for less than a notch, the row stays and the base class gets the event.
    const int next = qBound(0, old + event->angleDelta().y() / -120, count() - 1);
    if (next != old) {
      setCurrentRow(next);
      event->accept();
      return;
    }
  }
  QListWidget::wheelEvent(event);
}

void TkvCheckListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // Item heights depend on the width only when the text wraps.
  if (FWordWrap && count() > 0) RecalcItemHeights();
}

void TkvCheckListBox::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // Without pictures the least height follows the font upwards but does not shrink again for a
    // smaller one.
    if (!FImages) FItemHeight = qMax(FItemHeight, fontMetrics().height() + 4);
    RecalcItemHeights();
  }
}

void TkvCheckListBox::PaintItem(QPainter* painter, const QStyleOptionViewItem& option, int index) {
  const QListWidgetItem* it = item(index);
  if (!it) return;
  const QRect r = option.rect;
  const QRect check(r.left(), r.top(), GetCheckWidth(), r.height());
  painter->save();
  painter->fillRect(check, palette().brush(QPalette::Base));
  const uint8_t state = static_cast<uint8_t>(it->data(StateRole).toUInt());
  // A state other than 0 and 1 has no picture and leaves the column blank.
  const int image = state == 1 ? CheckedImageIndex : state == 0 ? UncheckedImageIndex : -1;
  if (image >= 0 && FCheckWidth > 0) {
    const QPixmap pm = FImages ? FImages->Pixmap(image) : QPixmap();
    if (!pm.isNull()) {
      // QIcon derives the grayed picture for a disabled list, so no separate image is needed.
      const QPixmap shown = isEnabled() ? pm : QIcon(pm).pixmap(pm.size(), QIcon::Disabled);
      painter->drawPixmap(check.left() + 2, check.top() + 2, shown);
    } else {
      // No pictures loaded: the style's own check or radio mark.
      QStyleOptionButton mark;
      mark.initFrom(this);
      mark.rect = QRect(check.left() + 2, check.top() + 2, FCheckWidth, qMax(FCheckHeight, 1));
      mark.state |= state == 1 ? QStyle::State_On : QStyle::State_Off;
      style()->drawPrimitive(FCheckMode == kvmRadioButton ? QStyle::PE_IndicatorRadioButton
                                                          : QStyle::PE_IndicatorCheckBox,
                             &mark, painter, this);
    }
  }
  QRect itemRect = r;
  itemRect.setLeft(check.right() + 1);
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
  painter->fillRect(itemRect, palette().brush(group, selected ? QPalette::Highlight : QPalette::Base));
  QRect textRect = itemRect.adjusted(2, 2, 0, 0);
  bool defaultDraw = true;
  // The handler gets the rectangle by reference: it may draw the text itself, or just move the
  // rectangle and leave the default drawing on. The background is already filled, and the focus
  // frame still follows.
  if (OnDrawItem) OnDrawItem(this, painter, index, textRect, option.state, defaultDraw);
  if (defaultDraw) {
    painter->setPen(palette().color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(font());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | (FWordWrap ? Qt::TextWordWrap : 0), it->text());
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = itemRect;
    focus.backgroundColor = palette().color(group, selected ? QPalette::Highlight : QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
  }
  // Undoes the pen and font set here, and painter settings a handler changed, before the next item
  // is drawn.
  painter->restore();
}

// ---------------------------------------------------------------------------------------

TkvFrameCheckListBox::TkvFrameCheckListBox(TFr_kv_ChekListBox* frame) : TkvCheckListBox(frame), FFrame(frame) {}

void TkvFrameCheckListBox::DoCanCheck(int index, bool& canCheck) {
  TkvCheckListBox::DoCanCheck(index, canCheck);
  // Being read-only can only turn a yes into a no. States set from code do not pass here and still
  // change.
  if (canCheck) canCheck = !FFrame->ReadOnly();
}

void TkvFrameCheckListBox::DoCheckClick(int index, bool checked) {
  TkvCheckListBox::DoCheckClick(index, checked);
  FFrame->RequestCheckAllUpdate();
}

namespace kv_checklistbox_impl {

// A click on the grayed box checks everything, as on an unchecked one.
class TCheckAllBox : public QCheckBox {
public:
  using QCheckBox::QCheckBox;

protected:
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
};

}  // namespace kv_checklistbox_impl

TFr_kv_ChekListBox::TFr_kv_ChekListBox(QWidget* parent) : QWidget(parent) {
  resize(KvScaled(317, this), KvScaled(383, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(KvScaled(3, this));
  CheckAll = new kv_checklistbox_impl::TCheckAllBox(QStringLiteral("Выбрать/отменить всё"), this);
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  CheckAll->setContentsMargins(KvScaledMargins(3, 3, 3, 0, this));
  layout->addWidget(CheckAll);
  ListBox = new TkvFrameCheckListBox(this);
  ListBox->setObjectName(QStringLiteral("ListBox"));
  layout->addWidget(ListBox, 1);
  FCheckAllTimer = new QTimer(this);
  FCheckAllTimer->setSingleShot(true);
  connect(FCheckAllTimer, &QTimer::timeout, this, [this] { UpdateCheckAll(); });
  // Fired for code-set states too; the frame's own changes are guarded.
  connect(CheckAll, &QCheckBox::stateChanged, this, [this] { CheckAllClick(); });
}

TFr_kv_ChekListBox::~TFr_kv_ChekListBox() {
  // The list's last notifications must not reach a frame half torn down.
  FUpdatingCheckAll = true;
}

void TFr_kv_ChekListBox::SetReadOnly(bool value) {
  if (FReadOnly != value) FReadOnly = value;
  CheckAll->setEnabled(!FReadOnly);
}

void TFr_kv_ChekListBox::RequestCheckAllUpdate() {
  // Changes the frame makes itself are dropped here; otherwise checking everything would schedule
  // an update for its own work.
  if (FUpdatingCheckAll) return;
  if (CheckAllDelay > 0) {
    FCheckAllTimer->start(CheckAllDelay);  // a burst of changes updates once, after the last
  } else if (!FCheckAllUpdatePending) {
    // The pending flag keeps further calls from being queued while one is waiting.
    QMetaObject::invokeMethod(this, [this] { UpdateCheckAll(); }, Qt::QueuedConnection);
  }
  FCheckAllUpdatePending = true;
}

void TFr_kv_ChekListBox::UpdateCheckAll() {
  FCheckAllUpdatePending = false;
  if (CheckAll->isHidden() || FUpdatingCheckAll) return;
  bool anyChecked = false;
  bool anyUnchecked = false;
  // Stops as soon as both kinds are seen: for checked, unchecked, checked it ends after the second
  // item and the box turns gray. An empty list gives an unchecked box.
  for (int i = 0; i < ListBox->count() && !(anyChecked && anyUnchecked); ++i)
    (ListBox->IsChecked(i) ? anyChecked : anyUnchecked) = true;
  // Setting the box emits stateChanged, which leads to CheckAllClick. Without the guard a gray box
  // would count as not checked there and clear every item.
  FUpdatingCheckAll = true;
  CheckAll->setCheckState(!anyChecked ? Qt::Unchecked : anyUnchecked ? Qt::PartiallyChecked : Qt::Checked);
  FUpdatingCheckAll = false;
}

void TFr_kv_ChekListBox::CheckAllClick() {
  if (FUpdatingCheckAll) return;
  FCheckAllTimer->stop();
  FUpdatingCheckAll = true;
  try {
    bool handled = false;
    const Qt::CheckState state = CheckAll->checkState();
    if (OnCheckAll) OnCheckAll(this, state, handled);
    // Runs only if the handler did not take over; any state but checked unchecks all items.
    if (!handled) ListBox->CheckAll(state == Qt::Checked);
  } catch (const Exception& e) {
    // A radio list refuses to check all: say so and show the list's real state again.
    FUpdatingCheckAll = false;
    // Needs the flag lowered first, as it returns at once while the flag is set. The box is
    // corrected before the message is shown.
    UpdateCheckAll();
    ShowErrorMessage(e.Message());
    return;
  }
  FUpdatingCheckAll = false;
}
