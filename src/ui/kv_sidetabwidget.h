#pragma once
// A page control with its tabs on the left that never cuts a caption: where the height
// does not hold every tab, the tabs stand in more columns (as a multi-line page control
// shows them) instead of scrolling one half out of sight.

#include <QList>
#include <QRect>
#include <QTabWidget>

class TkvSideTabStrip;

class TkvSideTabWidget : public QTabWidget {
  Q_OBJECT
public:
  explicit TkvSideTabWidget(QWidget* parent = nullptr);

  // The strip that shows the tabs (the tab bar stays hidden).
  QWidget* TabStrip() const;
  // Where the strip shows tab `index` (strip coordinates); empty for a hidden tab.
  QRect StripTabRect(int index) const;
  // The columns the tabs take at the given height.
  int ColumnsAt(int height) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void tabInserted(int index) override;
  void tabRemoved(int index) override;

private:
  friend class TkvSideTabStrip;
  // A tab's size on the strip: the caption along, a line across.
  QSize TabSize(int index) const;
  // The tabs' rectangles in columns for the given height; the strip's width through `width`.
  QList<QRect> Arrange(int height, int* width) const;
  void PlaceStrip();

  TkvSideTabStrip* FStrip = nullptr;
  bool FPlacing = false;
  int FStripWidth = -1;
};
