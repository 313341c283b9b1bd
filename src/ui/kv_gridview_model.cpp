/*
 * These classes let Qt's table view show a grid whose own coordinates include fixed rows and
 * columns. Model indexes start at zero after the fixed part, so each call to the grid adds
 * FixedRows or FixedCols first. The model holds two counts and reads texts on demand, while the
 * header and delegate prepare the painter and leave the drawing of content to the grid. All three
 * check FGrid before using it, because Detach sets it to null. The text measure works apart from
 * them, summing cached character widths and falling back to Qt's shaping where a sum could be
 * wrong.
 */
#include "ui/kv_gridview_model.h"

#include <QAbstractItemView>
#include <QHash>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "platform/sysutils.h"
#include "ui/kv_gridview.h"

// ---------------------------------------------------------------------------------
// TkvGridViewModel

TkvGridViewModel::TkvGridViewModel(TkvGridView* grid) : QAbstractTableModel(grid), FGrid(grid) {}

// A valid parent means a cell, and cells of a table have no children, so the answer is zero there.
int TkvGridViewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TkvGridViewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TkvGridViewModel::data(const QModelIndex& index, int role) const {
  if (!FGrid || !index.isValid()) return QVariant();
  // With one fixed row, model row 0 is grid row 1.
  const int row = index.row() + FGrid->FixedRows();
  const int col = index.column() + FGrid->FixedCols();
  // Edit text is asked for before the item and column checks and keeps its line breaks; just the
  // display text is flattened.
  if (role == Qt::EditRole) return FGrid->GetEditText(col, row);
  if (role != Qt::DisplayRole) return QVariant();
  TGridItem* item = FGrid->ItemAtRow(row);
  TGridColumn* column = FGrid->VisibleColumnAt(col);
  if (!item || !column || column->DataType() == cdtItemState) return QVariant();
  QString text = item->GetCellText(column->GetIndex());
  if (!FGrid->WordWrap()) {
    // The two-character breaks go first so that each becomes one blank: "a", CR, LF, "b" gives "a
    // b". Replacing single characters first would leave two blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1String("\n\r"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  }
  return text;
}

QVariant TkvGridViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (!FGrid || role != Qt::DisplayRole) return QVariant();
  if (orientation == Qt::Vertical) {
    // Row numbers are bounded by the item count, not by FRows, so a row without an item behind it
    // gets no number.
    if (section < 0 || section >= FGrid->Items()->Count()) return QVariant();
    return QString::number(section + 1);
  }
  TGridColumn* column = FGrid->VisibleColumnAt(section + FGrid->FixedCols());
  return column ? QVariant(column->Caption()) : QVariant();
}

Qt::ItemFlags TkvGridViewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Masking both options and comparing with goEditing demands that editing is on and row selection
  // is off.
  if (FGrid && (FGrid->Options() & (goEditing | goRowSelect)) == goEditing) result |= Qt::ItemIsEditable;
  return result;
}

// Both counts must be zero or more. Qt requires each count to change between its begin and end
// calls, with the range given in old positions for a removal: going from 5 rows to 3 removes rows
// 3 to 4, and going from 3 to 5 inserts the same range.
void TkvGridViewModel::SetCounts(int rows, int columns) {
  if (rows < FRows) {
    beginRemoveRows(QModelIndex(), rows, FRows - 1);
    FRows = rows;
    endRemoveRows();
  } else if (rows > FRows) {
    beginInsertRows(QModelIndex(), FRows, rows - 1);
    FRows = rows;
    endInsertRows();
  }
  if (columns < FColumns) {
    beginRemoveColumns(QModelIndex(), columns, FColumns - 1);
    FColumns = columns;
    endRemoveColumns();
  } else if (columns > FColumns) {
    beginInsertColumns(QModelIndex(), FColumns, columns - 1);
    FColumns = columns;
    endInsertColumns();
  }
  // Sent even when no count changed, since a caption can differ while the number of columns stays
  // the same.
  if (FColumns > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, FColumns - 1);
}

void TkvGridViewModel::RowsReordered() {
  // The current cell keeps its grid row: persistent indexes stay where they are.
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The two signals must stay paired. The hint tells views that just the order of rows is
  // affected, and FRows needs no update.
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---------------------------------------------------------------------------------
// TkvGridViewHeader

TkvGridViewHeader::TkvGridViewHeader(TkvGridView* grid) : QHeaderView(Qt::Horizontal, grid), FGrid(grid) {}

void TkvGridViewHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = rect;
  option.section = logicalIndex;
  // Text and sort arrow are blanked so that the style paints the background alone; otherwise they
  // would appear beneath the ones DrawHeaderCell draws.
  option.text.clear();
  option.sortIndicator = QStyleOptionHeader::None;
  // the style may leave its own clip behind: keep it away from the caption drawn below
  painter->save();
  style()->drawControl(QStyle::CE_Header, &option, painter, this);
  painter->restore();
  if (!FGrid) return;
  painter->save();
  FGrid->DrawHeaderCell(*painter, logicalIndex + FGrid->FixedCols(), rect);
  painter->restore();
}

void TkvGridViewHeader::mouseReleaseEvent(QMouseEvent* e) {
  // Stored before the base call, because that call emits the section click signals and their
  // handlers may ask for LastReleasePos.
  FLastRelease = e->position().toPoint();
  QHeaderView::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------------
// TkvGridViewDelegate

TkvGridViewDelegate::TkvGridViewDelegate(TkvGridView* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

void TkvGridViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  if (!FGrid) return;
  const int row = index.row() + FGrid->FixedRows();
  const int col = index.column() + FGrid->FixedCols();
  TGridDrawState state = 0;
  const bool currentRow = row == FGrid->Row();
  // With goRowSelect the whole current row is marked, otherwise just the cell at Col. The state
  // comes from the grid's own position, not from the view's selection flags in the option.
  if (currentRow && ((FGrid->Options() & goRowSelect) || col == FGrid->Col())) {
    state |= gdSelected | gdRowSelected;
    if (FGrid->hasFocus()) state |= gdFocused;
  }
  painter->save();
  painter->setFont(option.font);
  FGrid->DrawCell(*painter, col, row, option.rect, state);
  painter->restore();
}

void TkvGridViewDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  // An editor that is not a line edit is left to the base class, here and in setModelData.
  if (!edit || !FGrid) return QStyledItemDelegate::setEditorData(editor, index);
  edit->setText(FGrid->GetEditText(index.column() + FGrid->FixedCols(), index.row() + FGrid->FixedRows()));
}

void TkvGridViewDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* edit = qobject_cast<QLineEdit*>(editor);
  if (!edit || !FGrid) return QStyledItemDelegate::setModelData(editor, model, index);
  try {
    // The text goes straight to the grid and bypasses the model's setData; the model argument
    // serves the base class fallback alone.
    FGrid->SetEditText(index.column() + FGrid->FixedCols(), index.row() + FGrid->FixedRows(), edit->text());
  } catch (const Exception&) {
    // An owner's handler refused the text: the cell keeps its old one.
  }
}

bool TkvGridViewDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (FGrid && event && view && event->type() == QEvent::ToolTip) {
    const QString text = index.data(Qt::DisplayRole).toString();
    // The part of the cell inside the viewport. It is empty when the cell is scrolled out
    // completely, and then no text is shown here.
    const QRect shown = option.rect.intersected(view->viewport()->rect());
    if (!text.isEmpty() && !shown.isEmpty()) {
      // the room DrawCellText gives a text: 2 pixels each side
      bool cut;
      if (FGrid->WordWrap()) {
        // The wrapped height is measured at the cell's inner width, kept at 1 or more so that a
        // very narrow column still gives a usable rectangle.
        const int height = FGrid->fontMetrics()
                               .boundingRect(QRect(0, 0, std::max(option.rect.width() - 4, 1), 0), Qt::TextWordWrap, text)
                               .height();
        cut = shown != option.rect || height > option.rect.height();
      } else {
        // The rectangle the text would need in full, starting at the cell's corner. A text of 100
        // pixels needs 104, so a cell 90 wide counts as cut and a fully visible one 120 wide does
        // not.
        cut = !shown.contains(QRect(option.rect.topLeft(), QSize(FGrid->TextExtent(text) + 4, option.rect.height())));
      }
      if (cut) {
        QToolTip::showText(event->globalPos(), text, view->viewport(), shown);
        return true;
      }
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------------------------
// TkvGridTextMeasure

namespace kv_gridview_model_impl {
// The characters whose advances are cached: printable Latin-1, Cyrillic and a few
// typographic signs. Combining marks, controls and other scripts go to the shaper.
bool Cached(char16_t c) {
  if (c >= 0x20 && c <= 0x7E) return true;
  // 0xAD is the soft hyphen, which is normally invisible, so its width is left to the shaper.
  if (c >= 0xA0 && c <= 0xFF) return c != 0xAD;
  if (c >= 0x400 && c <= 0x45F) return true;
  switch (c) {
    case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D:
    case 0x201E: case 0x2022: case 0x2026: case 0x2116:
      return true;
    default:
      return false;
  }
}
// One past 0x2116, the highest character Cached accepts. Accepting a higher one needs a larger
// table, or Width will never look it up.
constexpr int SlotTableSize = 0x2117;
}  // namespace kv_gridview_model_impl

// Slots are numbered in character order. The 297 accepted characters give a pair table of 297 x
// 297 = 88,209 bytes, filled in only as pairs are met.
TkvGridTextMeasure::TkvGridTextMeasure(const QFont& font) : FFont(font), FMetrics(font), FMetricsF(font) {
  FSlotOf.assign(kv_gridview_model_impl::SlotTableSize, 0);
  for (int c = 0; c < kv_gridview_model_impl::SlotTableSize; ++c)
    if (kv_gridview_model_impl::Cached(static_cast<char16_t>(c))) {
      FCharOf.push_back(QChar(c));
      // Taken after the push, so the size is already slot + 1: the blank has slot 0 and is stored
      // as 1, leaving 0 for characters without a slot.
      FSlotOf[static_cast<size_t>(c)] = static_cast<uint16_t>(FCharOf.size());
    }
  FAdvance.assign(FCharOf.size(), -1);
  FPairs.assign(FCharOf.size() * FCharOf.size(), 0);
}

// The table holds weak pointers, so a measure lives as long as some caller keeps it, and an
// expired one is made anew. Kerning is part of the key because it changes which pairs are plain.
std::shared_ptr<TkvGridTextMeasure> TkvGridTextMeasure::ForFont(const QFont& font) {
  static QHash<QString, std::weak_ptr<TkvGridTextMeasure>> measures;
  const QString key = font.key() + (font.kerning() ? QStringLiteral("/k") : QStringLiteral("/n"));
  if (auto existing = measures.value(key).lock()) return existing;
  auto made = std::make_shared<TkvGridTextMeasure>(font);
  measures.insert(key, made);
  return made;
}

int32_t TkvGridTextMeasure::Advance(int slot) {
  int32_t& advance = FAdvance[static_cast<size_t>(slot)];
  // Widths are kept as whole 64ths so that sums and comparisons are exact integers: 7.25 pixels
  // become 464.
  if (advance < 0) advance = static_cast<int32_t>(qRound(FMetricsF.horizontalAdvance(QString(FCharOf[static_cast<size_t>(slot)])) * 64));
  return advance;
}

uint8_t TkvGridTextMeasure::PairState(int a, int b) {
  // Order matters, so "AV" and "VA" have separate entries.
  uint8_t& state = FPairs[static_cast<size_t>(a) * FCharOf.size() + static_cast<size_t>(b)];
  if (state == 0) {
    QString pair;
    pair += FCharOf[static_cast<size_t>(a)];
    pair += FCharOf[static_cast<size_t>(b)];
    const int32_t shaped = static_cast<int32_t>(qRound(FMetricsF.horizontalAdvance(pair) * 64));
    // If two characters of 448 each shape to 840 rather than 896, the pair is marked 2 and texts
    // containing it are measured by the shaper.
    state = shaped == Advance(a) + Advance(b) ? 1 : 2;
  }
  return state;
}

int TkvGridTextMeasure::Width(const QString& text) {
  const int length = static_cast<int>(text.size());
  if (length == 0) return 0;
  const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
  int64_t sum = 0;
  int previous = -1;
  for (int i = 0; i < length; ++i) {
    const char16_t c = p[i];
    // This check must precede the table lookup, which has no entry from here up. Surrogate halves
    // lie above the limit too, so such texts are shaped as a whole.
    if (c >= kv_gridview_model_impl::SlotTableSize) return SlowWidth(text);
    const int slot = FSlotOf[c] - 1;
    if (slot < 0) return SlowWidth(text);
    sum += Advance(slot);
    // One pair that is not plain discards the sum, since shaping may affect more than that pair.
    if (previous >= 0 && PairState(previous, slot) != 1) return SlowWidth(text);
    previous = slot;
  }
  // Adding half a pixel (32) rounds to nearest: 928, or 14.5 pixels, becomes 960 and then 15.
  return static_cast<int>((sum + 32) >> 6);
}
