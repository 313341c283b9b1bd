/*
 * Shows the categories and their buttons as rows of one canvas widget and turns mouse, key and
 * tooltip events on it into folding, selection and callbacks. The list owns the categories, and
 * Relayout flattens them into FRows: a heading per category, followed by its buttons unless it is
 * folded. Painting, hit testing and the rectangle lookups all derive a row's position from its
 * index there, so every structural change must end in Relayout. Between BeginUpdate and EndUpdate
 * that rebuild waits, and FRows does not yet show what was added or folded.
 */
#include "expert/gui/kv_categorybuttons.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "ui/kv_uiscale.h"

class TkvCategoryButtonsCanvas : public QWidget {
public:
  explicit TkvCategoryButtonsCanvas(TkvCategoryButtons* owner) : QWidget(owner), FOwner(owner) {
    setObjectName(QStringLiteral("ButtonsCanvas"));
    // Without tracking, Qt sends moves only while a button is held, and OnMouseMove would miss the
    // rest.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
  }
  // Layout, painting and hit testing must all use this one height, or clicks would land on a
  // different row than the one drawn.
  int RowHeight() const { return KvScaled(TkvCategoryButtons::ButtonHeight, this); }

protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const int h = RowHeight();
    const auto& rows = FOwner->Rows();
    // Only rows touching the repaint area are drawn: with a height of 21, an area from y 50 to 99
    // gives rows 2 to 4. An empty list makes last -1, so the loop does not run.
    const int first = std::max(0, event->rect().top() / h);
    const int last = std::min(static_cast<int>(rows.size()) - 1, event->rect().bottom() / h);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const int pad = KvScaled(4, this);
    for (int i = first; i <= last; ++i) {
      const auto& row = rows[static_cast<size_t>(i)];
      const QRect r(0, i * h, width(), h);
      if (!row.Item) {
        painter.fillRect(r, palette().button());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.setPen(palette().color(QPalette::ButtonText));
        const QString sign = row.Category->Collapsed ? QStringLiteral("+") : QStringLiteral("−");
        // Measured from the plus sign in both states, so the caption does not shift when the
        // category folds.
        const int signWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("+")) + pad;
        painter.drawText(r.adjusted(pad, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, sign);
        painter.drawText(r.adjusted(pad + signWidth + pad, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(row.Category->Caption, Qt::ElideRight,
                                                          std::max(0, r.width() - 3 * pad - signWidth)));
      } else {
        const bool selected = row.Item == FOwner->SelectedItem();
        // The fill stops one pixel short, leaving the bottom line of the row to the separator.
        painter.fillRect(r.adjusted(0, 0, 0, -1), selected ? TkvCategoryButtons::SelectedButtonColor()
                                                           : TkvCategoryButtons::ButtonColor());
        painter.setPen(QColor(0xD0, 0xD0, 0xD0));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.setPen(Qt::black);
        const int indent = 3 * pad;
        painter.drawText(r.adjusted(indent, 0, -pad, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(row.Item->Caption, Qt::ElideRight,
                                                          std::max(0, r.width() - indent - pad)));
      }
    }
  }

  void mousePressEvent(QMouseEvent* event) override {
    FPressed = nullptr;
    // The owner is asked for any mouse button. When it takes the press, FPressed is already null,
    // so the matching release reports no click.
    if (FOwner->OnMouseDown && FOwner->OnMouseDown(event->globalPosition().toPoint())) return;
    if (event->button() != Qt::LeftButton) return;
    TkvButtonCategory* category = nullptr;
    TkvCategoryButtonItem* item = nullptr;
    FOwner->HitTest(event->position().toPoint(), &category, &item);
    // HitTest fills in the category for a button row too, so the item has to be tested first.
    if (item) {
      FPressed = item;
      FOwner->SetSelectedItem(item);
    } else if (category) {
      FOwner->SetCollapsed(category, !category->Collapsed);
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    TkvCategoryButtonItem* pressed = FPressed;
    // Cleared before the callback runs, so a handler that empties the list leaves no stale pointer
    // here.
    FPressed = nullptr;
    if (!pressed || event->button() != Qt::LeftButton) return;
    TkvButtonCategory* category = nullptr;
    TkvCategoryButtonItem* item = nullptr;
    FOwner->HitTest(event->position().toPoint(), &category, &item);
    // Releasing over another row, or outside the rows, cancels the click; the selection made on
    // the press stays.
    if (item == pressed && FOwner->OnButtonClicked) FOwner->OnButtonClicked(item);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (FOwner->OnMouseMove) FOwner->OnMouseMove(event->globalPosition().toPoint());
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (FOwner->OnKeyDown && FOwner->OnKeyDown(event)) return;
    QWidget::keyPressEvent(event);
  }

  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      TkvButtonCategory* category = nullptr;
      TkvCategoryButtonItem* item = nullptr;
      FOwner->HitTest(help->pos(), &category, &item);
      // Given the row's rectangle, Qt hides the hint once the mouse leaves that row.
      if (item && !item->Hint.isEmpty())
        QToolTip::showText(help->globalPos(), item->Hint, this, FOwner->ItemRect(item));
      else
        QToolTip::hideText();
      return true;
    }
    return QWidget::event(event);
  }

public:
  // A button that goes away must not stay pressed.
  void Forget() { FPressed = nullptr; }

private:
  TkvCategoryButtons* FOwner;
  TkvCategoryButtonItem* FPressed = nullptr;
};

TkvCategoryButtons::TkvCategoryButtons(QWidget* parent) : QScrollArea(parent) {
  setObjectName(QStringLiteral("Buttons"));
  // The canvas takes the viewport's width, while the minimum height set in Relayout is what makes
  // the list scroll.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FCanvas = new TkvCategoryButtonsCanvas(this);
  QPalette pal = FCanvas->palette();
  // The canvas fills its background with the Window colour, so the space below the last row
  // matches the buttons.
  pal.setColor(QPalette::Window, ButtonColor());
  FCanvas->setPalette(pal);
  setWidget(FCanvas);
  Relayout();
}

TkvCategoryButtons::~TkvCategoryButtons() = default;

QWidget* TkvCategoryButtons::Canvas() const { return FCanvas; }

void TkvCategoryButtons::BeginUpdate() { ++FUpdateCount; }

void TkvCategoryButtons::EndUpdate() {
  // Brackets nest, and only the outermost end lays out. An end without a begin is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Relayout();
}

void TkvCategoryButtons::Clear() {
  // The selection, the pressed button and the rows all point into the categories, so they are
  // dropped before the categories are destroyed. The rows are cleared here as well because
  // Relayout returns early inside an update bracket.
  FSelected = nullptr;
  FCanvas->Forget();
  FRows.clear();
  FCategories.clear();
  Relayout();
}

TkvButtonCategory* TkvCategoryButtons::AddCategory(const QString& caption) {
  FCategories.push_back(std::make_unique<TkvButtonCategory>());
  FCategories.back()->Caption = caption;
  Relayout();
  return FCategories.back().get();
}

// The category must not be null and takes ownership of the item. The returned pointer stays valid
// as more items are added, because the vector holds pointers. Outside a bracket each call rebuilds
// all rows, so long lists should be filled inside one.
TkvCategoryButtonItem* TkvCategoryButtons::AddItem(TkvButtonCategory* category, const QString& caption,
                                                   const QString& hint, void* data) {
  auto item = std::make_unique<TkvCategoryButtonItem>();
  item->Category = category;
  item->Caption = caption;
  item->Hint = hint;
  item->Data = data;
  category->Items.push_back(std::move(item));
  Relayout();
  return category->Items.back().get();
}

TkvButtonCategory* TkvCategoryButtons::FindCategory(const QString& caption) const {
  // The match is exact and case-sensitive; among equal captions the first one added wins.
  for (const auto& category : FCategories)
    if (category->Caption == caption) return category.get();
  return nullptr;
}

void TkvCategoryButtons::SetCollapsed(TkvButtonCategory* category, bool collapsed) {
  if (!category || category->Collapsed == collapsed) return;
  category->Collapsed = collapsed;
  Relayout();
}

// Null removes the selection. No callback is run, and folding the category leaves the selection as
// it is.
void TkvCategoryButtons::SetSelectedItem(TkvCategoryButtonItem* item) {
  if (item == FSelected) return;
  FSelected = item;
  FCanvas->update();
}

// For example, a folded category with three buttons followed by an open one with two gives four
// rows: heading, heading, button, button. At 21 pixels each the canvas is then at least 84 high.
void TkvCategoryButtons::Relayout() {
  if (FUpdateCount > 0) return;
  FRows.clear();
  for (const auto& category : FCategories) {
    FRows.push_back({category.get(), nullptr});
    if (!category->Collapsed)
      for (const auto& item : category->Items) FRows.push_back({category.get(), item.get()});
  }
  FCanvas->setMinimumHeight(static_cast<int>(FRows.size()) * FCanvas->RowHeight());
  FCanvas->update();
}

QRect TkvCategoryButtons::CategoryRect(const TkvButtonCategory* category) const {
  const int h = FCanvas->RowHeight();
  for (size_t i = 0; i < FRows.size(); ++i)
    if (!FRows[i].Item && FRows[i].Category == category) return QRect(0, static_cast<int>(i) * h, FCanvas->width(), h);
  return QRect();
}

QRect TkvCategoryButtons::ItemRect(const TkvCategoryButtonItem* item) const {
  const int h = FCanvas->RowHeight();
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Item == item) return QRect(0, static_cast<int>(i) * h, FCanvas->width(), h);
  return QRect();
}

void TkvCategoryButtons::HitTest(const QPoint& point, TkvButtonCategory** category,
                                 TkvCategoryButtonItem** item) const {
  *category = nullptr;
  *item = nullptr;
  // Negative y must be rejected before the division, since -5 / 21 truncates to 0 and would hit
  // the first row.
  if (point.y() < 0 || point.x() < 0 || point.x() >= FCanvas->width()) return;
  const size_t index = static_cast<size_t>(point.y() / FCanvas->RowHeight());
  if (index >= FRows.size()) return;
  *category = FRows[index].Category;
  *item = FRows[index].Item;
}
