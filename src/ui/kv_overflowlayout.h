#pragma once
// A tool bar's layout: one row of buttons and separators, as high as the tallest; what the
// width cannot show goes behind a "»" button at the row's end whose menu offers it, so a
// narrow window or a large font never hides a command nor takes the room of the view below.

#include <QLayout>
#include <QList>
#include <QStyle>

class QMenu;
class QToolButton;

class TkvOverflowLayout : public QLayout {
public:
  // Spacing below zero: the style's spacing between items.
  explicit TkvOverflowLayout(QWidget* parent, int spacing = -1);
  ~TkvOverflowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

  // Shown while some items lie past the row's end.
  QToolButton* OverflowButton() const { return FOverflow; }
  QMenu* OverflowMenu() const { return FMenu; }
  // The widgets past the row's end, in order (separators included).
  QList<QWidget*> OverflowedWidgets() const;
  // Fills the overflow menu with what lies past the row's end: a button's action, its
  // drop-down as a sub-menu, separators between groups.
  void FillOverflowMenu();

private:
  int Spacing() const;

  QList<QLayoutItem*> FItems;
  int FSpacing;
  QToolButton* FOverflow = nullptr;
  QMenu* FMenu = nullptr;
  int FFirstOverflowed = -1;  // the first item past the row's end; -1 while all fit
};
