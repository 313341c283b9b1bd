#pragma once
// The Yes/No button bar of the dialogs; the buttons share the bar's width.

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

// Spreads the visible controls over the width: equal widths, the gap between them and
// the margin at both ends, all at the given top.
void SpreadControls(int width, const std::vector<QWidget*>& controls, int gap, int margin, int top);

class TFr_kv_ButtonsYesNo : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_ButtonsYesNo(QWidget* parent = nullptr);

  QWidget* Panel = nullptr;
  QPushButton* BtnYes = nullptr;
  QPushButton* BtnNo = nullptr;

  virtual void ArrangeButtons();

protected:
  void resizeEvent(QResizeEvent* e) override;
};

// A dialog's whole layout: its content goes above, the bar "Buttons" stays at the
// bottom; Yes and No call the handlers.
TFr_kv_ButtonsYesNo* AddDialogButtonBar(QWidget* dialog, std::function<void()> onYes, std::function<void()> onNo);

class TFr_kv_ButtonsYesNo2 : public TFr_kv_ButtonsYesNo {
  Q_OBJECT
public:
  explicit TFr_kv_ButtonsYesNo2(QWidget* parent = nullptr);
  QPushButton* BtnYes2 = nullptr;
  void ArrangeButtons() override;
};
