#pragma once
// A page control that never cuts a caption: where the room does not hold every tab, the
// tabs stand in more rows (tabs on top) or columns (tabs on the left), as a multi-line page
// control shows them, instead of scrolling one half out of sight.

#include <QList>
#include <QRect>
#include <QTabWidget>

class TkvWrapTabStrip;

class TkvWrapTabWidget : public QTabWidget {
  Q_OBJECT
public:
  // Tabs on top (North) or on the left (West).
  explicit TkvWrapTabWidget(QWidget* parent = nullptr, QTabWidget::TabPosition position = QTabWidget::West);

  // The strip that shows the tabs (the tab bar stays hidden).
  QWidget* TabStrip() const;
  // Where the strip shows tab `index` (strip coordinates); empty for a hidden tab.
  QRect StripTabRect(int index) const;
  // The columns (rows on top) the tabs take at the given height (width on top).
  int ColumnsAt(int room) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void tabInserted(int index) override;
  void tabRemoved(int index) override;
  // The pages' stack is placed by QTabWidget's own layout too, on paths that come through
  // no event of this widget: every move or resize of it is checked against the strip.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TkvWrapTabStrip;
  bool OnTop() const { return tabPosition() == QTabWidget::North; }
  // A tab's size on the strip: the caption along, a line across.
  QSize TabSize(int index) const;
  // The tabs' rectangles in lines for the given room along them; the strip's depth across
  // them through `depth`.
  QList<QRect> Arrange(int room, int* depth) const;
  void PlaceStrip();

  TkvWrapTabStrip* FStrip = nullptr;
  bool FPlacing = false;
  bool FPlaceAgain = false;  // asked while placing: placed once more at the end
  int FStripWidth = -1;
};
