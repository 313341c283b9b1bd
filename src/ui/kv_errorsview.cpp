#include "ui/kv_errorsview.h"

#include "core/gui/kv_data.h"
#include "core/kv_classfactory.h"
#include "core/kv_errorlist.h"
#include "core/kv_sharedtexts.h"
#include "ui/kv_uiscale.h"

#include <QPainter>

namespace kv_errorsview_impl {

// Room for the level picture at the left of the level cells.
int PictureRoom() { return 16 + 2 * TkvGridView::ImageSpacing; }

// The level cells hold one of a few texts behind a picture: they ask for the room of
// the widest of them (the grid then takes that instead of measuring every row).
class TErrorLevelColumn : public TGridColumn {
public:
  using TGridColumn::TGridColumn;
  void MeasureCell(QRect& rect) override {
    if (!Grid()) return;
    int widest = 0;
    for (int level = 0; level <= 4; ++level) widest = qMax(widest, Grid()->TextExtent(KvErrorLevelText(level)));
    rect.setWidth(qMax(rect.width(), widest + PictureRoom()));
  }
};

}  // namespace kv_errorsview_impl

T_kv_ErrorsView::T_kv_ErrorsView(QWidget* parent) : TkvGridView(parent) {
  SetItemClass(GridItemClassOf<TErrorItem>());
  SetupColumns(false, 0);
}

void T_kv_ErrorsView::SetupColumns(bool withSource, int sourceWidth) {
  TGridColumns* columns = Columns();
  columns->BeginUpdate();
  columns->Clear();
  FLevelColumn = new kv_errorsview_impl::TErrorLevelColumn(columns);
  FLevelColumn->SetCaption(kvsErrColLevel);
  FLevelColumn->SetAutoSize(casBoth);
  if (withSource) {
    TGridColumn* source = columns->AddCaption(kvsErrColSource);
    source->SetAutoSize(casNone);
    source->SetWidth(qMin(sourceWidth, KvScaled(MaxSourceWidth, this)));
  }
  columns->AddCaption(kvsErrColText)->SetAutoSize(casBoth);
  columns->EndUpdate();
}

int T_kv_ErrorsView::MeasureSourceWidth(const TkvErrorList* errors) const {
  int widest = 0;
  if (errors)
    for (int i = 0; i < errors->Count(); ++i) {
      const QString& source = errors->GetItem(i)->SectionText();
      if (!source.isEmpty()) widest = qMax(widest, MeasureText(source, WordWrap()).width());
    }
  return widest + 10;
}

void T_kv_ErrorsView::ShowErrors(const TkvErrorList* errors) {
  Clear();
  if (!errors || errors->Count() == 0) return;
  bool withSource = false;
  for (int i = 0; i < errors->Count() && !withSource; ++i)
    withSource = !errors->GetItem(i)->SectionText().isEmpty();
  SetupColumns(withSource, withSource ? MeasureSourceWidth(errors) : 0);
  TGridItems* items = Items();
  items->BeginUpdate();
  for (int i = 0; i < errors->Count(); ++i) {
    TkvError* error = errors->GetItem(i);
    auto* item = static_cast<TErrorItem*>(items->Add());
    item->Error = error;
    item->Level = error->Level();
    TGridItemStrings* cells = item->SubItems();
    cells->BeginUpdate();
    cells->Add(KvErrorLevelText(error->Level()));
    if (withSource) cells->Add(error->SectionText());
    cells->Add(error->Text());
    cells->EndUpdate();
  }
  items->EndUpdate();
  SetSelected(nullptr);
  SetSelected(items->GetItem(0));
}

TkvError* T_kv_ErrorsView::GetSelectedError() const {
  auto* item = dynamic_cast<TErrorItem*>(Selected());
  return item ? item->Error.Get() : nullptr;
}

QPixmap T_kv_ErrorsView::LevelPicture(int level) {
  TKvData* data = KvData();
  if (!data) return QPixmap();
  return data->WindowImages16x16.Pixmap(TKvData::LevelImageIndex(level));
}

void T_kv_ErrorsView::DoItemDblClick(TGridItem* item) {
  if (!ShowErrorOnDblClick) {
    TkvGridView::DoItemDblClick(item);
    return;
  }
  if (!item) return;  // a double click below the last row
  TkvError* error = CheckObjectClass<TErrorItem>(item)->Error.Get();
  if (!error) return;  // freed since the grid was filled
  if (OnShowError)
    OnShowError(this, error);
  else
    error->GoToControl();
  if (OnErrorShown) OnErrorShown(this);
}

void T_kv_ErrorsView::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) {
  auto* item = row >= FixedRows() && FLevelColumn && VisibleColumnAt(col) == FLevelColumn
                   ? dynamic_cast<TErrorItem*>(ItemAtRow(row))
                   : nullptr;
  const QPixmap picture = item ? LevelPicture(item->Level) : QPixmap();
  const int room = kv_errorsview_impl::PictureRoom();
  if (picture.isNull() || rect.width() <= room) {
    TkvGridView::DrawCell(painter, col, row, rect, state);
    return;
  }
  const QRect strip(rect.left(), rect.top(), room, rect.height());
  // The strip gets the cell's own background: the cell is drawn from far left of it
  // to past its right edge, so its text ends before the strip and only the fill shows.
  const int far = 10000;
  painter.save();
  painter.setClipRect(strip, Qt::IntersectClip);
  TkvGridView::DrawCell(painter, col, row, QRect(strip.left() - far, rect.top(), far + 2 * room, rect.height()), state);
  painter.restore();
  TkvGridView::DrawCell(painter, col, row, rect.adjusted(room, 0, 0, 0), state);
  const int top = qMax(rect.top(), rect.top() + (rect.height() - picture.height()) / 2);
  painter.drawPixmap(rect.left() + TkvGridView::ImageSpacing, top, picture);
}
