#pragma once
// The legacy button bar: fifteen small buttons with keyboard keys; the frames that
// contain it wire the buttons and call arrange_buttons after changing their visibility.

#include <QWidget>

#include <array>

class QToolButton;

class Tj_fr_sb_control_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_sb_control_(QWidget* parent = nullptr);

  QWidget* Panel1 = nullptr;
  QToolButton* sb_ok = nullptr;
  QToolButton* sb_insert = nullptr;
  QToolButton* sb_update = nullptr;
  QToolButton* sb_copy = nullptr;
  QToolButton* sb_cut = nullptr;
  QToolButton* sb_paste = nullptr;
  QToolButton* sb_delete = nullptr;
  QToolButton* sb_view = nullptr;
  QToolButton* sb_select = nullptr;
  QToolButton* sb_word = nullptr;
  QToolButton* sb_excel = nullptr;
  QToolButton* sb_dop1 = nullptr;
  QToolButton* sb_dop2 = nullptr;
  QToolButton* sb_find = nullptr;
  QToolButton* sb_exit = nullptr;

  // The buttons in layout order (sb_ok first).
  const std::array<QToolButton*, 15>& buttons() const { return FButtons; }
  // Lays the visible buttons out left to right; the bar hides itself when none is visible.
  void arrange_buttons();
  // Clicks the button of a key code (Enter 13, Ctrl+N 14, … '1', '2') when the bar and
  // the button are visible and the button is enabled. The key is not consumed.
  void dispatch_key(int key_code);

private:
  std::array<QToolButton*, 15> FButtons{};
};
