/*
 * Offers a property's choices in a drop-down and writes the chosen one back. LoadValue fills the
 * list and remembers the loaded index; a pick by the user raises activated, which runs SaveValue,
 * and that writes only when the index has moved from the remembered one. The delegate and the
 * closed box paint alike: the style draws the frame or background without text, the editor's
 * DrawListItem lets the row draw and narrow the rect, and the entry's text goes into what is left.
 */
#include "ui/kv_propeditcombo.h"

#include "core/kv_property.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QWheelEvent>

namespace {

void DrawEntryText(QPainter& painter, const QRect& rect, const QString& text, const QWidget* widget) {
  painter.drawText(rect.adjusted(KvScaled(2, widget), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text);
}

// Entries of the list, drawn through the editor.
class TkvPropComboDelegate : public QStyledItemDelegate {
public:
  explicit TkvPropComboDelegate(TkvPropComboBox* combo) : QStyledItemDelegate(combo), FCombo(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Without text the style paints only the background and selection; the text follows below, in
    // the rect the row may have narrowed.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    (widget ? widget->style() : FCombo->style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const bool selected = opt.state & QStyle::State_Selected;
    TkvDrawState state = selected ? TkvDrawState(kvdsSelected) : 0;
    if (opt.state & QStyle::State_HasFocus) state |= kvdsFocused;
    QRect rect = opt.rect;
    bool drawDefault = true;
    painter->save();
    painter->setBrush(opt.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    FCombo->OwnerEditor()->DrawListItem(*painter, index.row(), rect, drawDefault, state);
    painter->restore();
    if (!drawDefault) return;
    painter->save();
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    DrawEntryText(*painter, rect, text, FCombo);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FCombo->ItemHeight()};
  }

private:
  TkvPropComboBox* FCombo;
};

}  // namespace

// --- TkvPropComboBox

TkvPropComboBox::TkvPropComboBox(TkvPropEditCombo* owner) : QComboBox(owner), FOwnerEditor(owner) {
  setObjectName(QStringLiteral("ComboBox"));
  setFrame(false);
  setItemDelegate(new TkvPropComboDelegate(this));
  // Wheel turns over the dropped list arrive at the view's viewport and not at the box, so
  // wheelEvent alone would miss them.
  view()->viewport()->installEventFilter(this);
}

int TkvPropComboBox::ItemHeight() const { return fontMetrics().height() + KvScaled(4, this); }

void TkvPropComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  opt.currentText.clear();
  opt.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, opt);
  const int index = currentIndex();
  if (index < 0) return;
  QRect rect = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
  bool drawDefault = true;
  painter.save();
  painter.setBrush(palette().brush(QPalette::Button));
  FOwnerEditor->DrawListItem(painter, index, rect, drawDefault, kvdsComboEdit);
  painter.restore();
  if (!drawDefault) return;
  painter.setPen(palette().color(QPalette::Text));
  DrawEntryText(painter, rect, itemText(index), this);
}

void TkvPropComboBox::wheelEvent(QWheelEvent* event) {
  // Accepted without calling the base class: the closed box keeps its choice and the event does
  // not travel on to the parent.
  event->accept();
  if (view()->isVisible()) StepDropped(event->angleDelta().y());
}

bool TkvPropComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view()->viewport() && event->type() == QEvent::Wheel) {
    StepDropped(static_cast<QWheelEvent*>(event)->angleDelta().y());
    event->accept();
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

void TkvPropComboBox::StepDropped(int angleDelta) {
  const int n = count();
  if (n == 0 || angleDelta == 0) return;
  // one entry per notch, at least one per turn of the wheel
  int steps = -angleDelta / 120;
  // A fine wheel may send less than a notch: 40 / 120 gives 0 and becomes one step up. Whole
  // notches divide evenly, so -240 gives 2 steps down.
  if (steps == 0) steps = angleDelta < 0 ? 1 : -1;
  const QModelIndex current = view()->currentIndex();
  // The highlight moves, not the box's choice. With nothing highlighted or chosen this is -1, and
  // one step down reaches entry 0.
  const int from = current.isValid() ? current.row() : currentIndex();
  const int to = qBound(0, from + steps, n - 1);
  view()->setCurrentIndex(model()->index(to, modelColumn(), rootModelIndex()));
}

// --- TkvPropEditCombo

TkvPropEditCombo::TkvPropEditCombo(QWidget* owner) : TkvInplacePropEdit(owner) {}

TkvPropComboBox* TkvPropEditCombo::ComboBox() {
  // Made on first use and not in the constructor, where the virtual CreateComboBox would not reach
  // a subclass's override.
  if (!FCombo) {
    FCombo = CreateComboBox();
    SetInnerControl(FCombo);
    connect(FCombo, &QComboBox::activated, this, [this] { RunShowingErrors([this] { SaveValue(); }); });
  }
  return FCombo;
}

TkvPropComboBox* TkvPropEditCombo::CreateComboBox() { return new TkvPropComboBox(this); }

void TkvPropEditCombo::LoadValue() {
  TkvPropComboBox* combo = ComboBox();
  // Refilling changes the current index several times; listeners of the box must not take that for
  // a choice.
  const QSignalBlocker block(combo);
  combo->clear();
  FValues.clear();
  int index = -1;
  if (TkvProperty* property = Property()) property->FillValueList(&FValues, index);
  combo->addItems(FValues);
  // An index outside the list counts as no choice. The box must then be set to -1 explicitly,
  // because adding entries to an empty box makes the first one current.
  FSavedIndex = index >= 0 && index < FValues.size() ? index : -1;
  combo->setCurrentIndex(FSavedIndex);
  combo->setMaxVisibleItems(qMin(static_cast<int>(FValues.size()), MaxDropDownCount));
  combo->setEnabled(Property() && !Property()->IsReadOnly());
}

void TkvPropEditCombo::SaveValue() {
  TkvProperty* property = Property();
  if (!property || property->IsReadOnly() || !FCombo || FCombo->currentIndex() == FSavedIndex) return;
  // Remembered before the write, so a write that throws is not tried again for the same entry when
  // the editor closes.
  FSavedIndex = FCombo->currentIndex();
  property->SelectIndex(FValues, FSavedIndex);
}

void TkvPropEditCombo::DrawListItem(QPainter& painter, int index, QRect& rect, bool& /*drawDefault*/,
                                    TkvDrawState state) {
  // drawDefault stays as it came, so the caller still draws the text; an override clears it to
  // paint the entry alone.
  if (Item()) Item()->DrawListItem(painter, FCombo, index, state, rect);
}
