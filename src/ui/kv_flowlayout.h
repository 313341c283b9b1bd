#pragma once
// A layout that places its items left to right and wraps to a new row where the width
// ends, so a row of tool buttons never hides any of them; its height follows the width.

#include <QLayout>
#include <QList>
#include <QStyle>

// The size of the visible items side by side in one row, spacing between them, margins
// around: what a row of tool buttons asks for.
QSize KvOneRowSizeHint(const QList<QLayoutItem*>& items, int spacing, const QMargins& margins);

class TkvFlowLayout : public QLayout {
public:
  // Spacing below zero: the style's spacing between items.
  explicit TkvFlowLayout(QWidget* parent = nullptr, int hSpacing = -1, int vSpacing = -1);
  ~TkvFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  int HorizontalSpacing() const;
  int VerticalSpacing() const;
  // The rows the items take at the given outer width.
  int RowCount(int width) const;

private:
  // Lays the items out in rect (or only measures when apply is false); the height used.
  int DoLayout(const QRect& rect, bool apply, int* rows = nullptr) const;
  int StyleSpacing(QStyle::PixelMetric metric) const;

  QList<QLayoutItem*> FItems;
  int FHSpacing;
  int FVSpacing;
};
