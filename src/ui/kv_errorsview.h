#pragma once
// The grid that lists the entries of an error list: one row per entry with its level
// (picture and text), where it occurred and what it is. A double click may lead the
// user to the control the entry concerns.

#include "platform/kv_weakref.h"
#include "ui/kv_gridview.h"

#include <functional>

class TkvError;
class TkvErrorList;

// A row showing one entry. The row keeps what it draws (its texts and the level), so it
// may outlive the entry: the list is the caller's and may be cleared before the grid is
// filled again. The entry itself reads null once it is freed.
class TErrorItem : public TGridItem {
public:
  explicit TErrorItem(TCollection* collection = nullptr) : TGridItem(collection) {}
  TkvWeakRef<TkvError> Error;
  int Level = -1;  // none: no picture
};

class T_kv_ErrorsView : public TkvGridView {
  Q_OBJECT
public:
  using TErrorEvent = std::function<void(T_kv_ErrorsView* sender, TkvError* error)>;
  using TErrorsViewEvent = std::function<void(T_kv_ErrorsView* sender)>;

  // Widest a source column gets.
  static constexpr int MaxSourceWidth = 300;

  explicit T_kv_ErrorsView(QWidget* parent = nullptr);

  // Set by the owning frame: a double click shows the entry instead of the grid's own
  // handling.
  bool ShowErrorOnDblClick = false;
  // After an entry was shown by a double click.
  TErrorsViewEvent OnErrorShown;
  // Replaces focusing the entry's control.
  TErrorEvent OnShowError;

  // Clears the columns and adds level, (source,) text.
  void SetupColumns(bool withSource, int sourceWidth);
  // The widest source text plus 10 (10 when none has a source, or no list).
  int MeasureSourceWidth(const TkvErrorList* errors) const;
  // Fills the grid from the list in its order and selects the first row; a null or
  // empty list only clears the rows.
  void ShowErrors(const TkvErrorList* errors);
  TkvError* GetSelectedError() const;
  // The picture drawn left of a level text (from the shared window pictures); null
  // when there is none.
  static QPixmap LevelPicture(int level);

  void DoItemDblClick(TGridItem* item) override;

protected:
  TGridItemClass GetItemClass() const override { return GridItemClassOf<TErrorItem>(); }
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) override;

private:
  TGridColumn* FLevelColumn = nullptr;
};
