#pragma once
// The pieces the grid view shows its collections through: the table model over the
// grid's own rows and columns, the header and cell painters, and the one-line text
// measure with its per-character cache.

#include <QFont>
#include <QFontMetrics>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>

#include <cstdint>
#include <memory>
#include <vector>

class TkvGridView;

// The model only mirrors the counts the grid's layout pass set; cell texts are read
// from the grid's rows when asked, so a text change needs a repaint, not a signal.
class TkvGridViewModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TkvGridViewModel(TkvGridView* grid);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // One insert or remove per changed count, never one per row.
  void SetCounts(int rows, int columns);
  // The rows were reordered in place.
  void RowsReordered();
  void Detach() { FGrid = nullptr; }

private:
  TkvGridView* FGrid;
  int FRows = 0;
  int FColumns = 0;
};

// The header row: background by the style, image, caption and sort arrow by the grid.
class TkvGridViewHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit TkvGridViewHeader(TkvGridView* grid);
  void Detach() { FGrid = nullptr; }
  QPoint LastReleasePos() const { return FLastRelease; }

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mouseReleaseEvent(QMouseEvent* e) override;

private:
  TkvGridView* FGrid;
  QPoint FLastRelease;
};

class TkvGridViewDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TkvGridViewDelegate(TkvGridView* grid);
  void Detach() { FGrid = nullptr; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  // A cell whose text the view does not show whole (a narrow column, the view's edge)
  // shows the whole text as its tool tip.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

private:
  TkvGridView* FGrid;
};

// Exact one-line text advance (what QFontMetrics::horizontalAdvance gives), fast for
// the common Latin and Cyrillic texts: it sums cached character advances where every
// adjacent pair was found to shape as the sum of its two characters (no kerning, no
// ligature), and asks the shaper for anything else.
class TkvGridTextMeasure {
public:
  explicit TkvGridTextMeasure(const QFont& font);
  int Width(const QString& text);
  // One shared measure per font (main thread only).
  static std::shared_ptr<TkvGridTextMeasure> ForFont(const QFont& font);

private:
  int SlowWidth(const QString& text) const { return FMetrics.horizontalAdvance(text); }
  int32_t Advance(int slot);
  uint8_t PairState(int a, int b);

  QFont FFont;
  QFontMetrics FMetrics;
  QFontMetricsF FMetricsF;
  std::vector<uint16_t> FSlotOf;  // character -> slot + 1, 0 = not cached
  std::vector<QChar> FCharOf;     // slot -> character
  std::vector<int32_t> FAdvance;  // slot -> advance in 1/64 pixel, -1 = not yet asked
  std::vector<uint8_t> FPairs;    // slot pair -> 0 unknown, 1 plain, 2 shaped
};
