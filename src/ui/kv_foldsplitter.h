#pragma once
// A splitter whose handle carries a small arrow button that folds the first pane down to
// one pixel and brings back the width it had (the working directory's and the shared-files
// view's "Скрыть" / "Показать").

#include <QSplitter>

#include <functional>

class TkvCaptionPanel;

class TkvFoldSplitter : public QSplitter {
  Q_OBJECT
public:
  explicit TkvFoldSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  bool Collapsed() const { return FCollapsed; }
  // The first pane's width before it was folded.
  int SavedWidth() const { return FSavedWidth; }
  // Folds or unfolds the first pane, as the button does.
  void Toggle();
  // Called after each fold or unfold.
  std::function<void()> OnToggled;

protected:
  QSplitterHandle* createHandle() override;

private:
  bool FCollapsed = false;
  int FSavedWidth = 0;
};

// The right pane of the file views: where a calculation's editor shows, "Выберите файл" in
// bold maroon while none does; an empty vertical layout without margins.
TkvCaptionPanel* MakeKvCalcPanel(QWidget* parent);
