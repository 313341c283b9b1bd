/*
 * Builds a bar of small glyph buttons from one table and keeps them in a fixed index order. That
 * order links the table, the named fields, FButtons, the layout calculation and the key lookup.
 * Hidden flags drive everything: arrange_buttons packs the buttons that are not hidden, and
 * dispatch_key clicks only such a button.
 */
#include "models/legacy/gui/u_fr_sb_control.h"

#include "models/legacy/u_j_layout.h"
#include "ui/kv_uiscale.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace u_fr_sb_control_impl {

// A small two-state glyph: Qt draws the disabled image from the normal one.
static QIcon Glyph(const QString& symbol, const QColor& colour) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QFont f = p.font();
  // The size counts UTF-16 units; longer texts are drawn smaller to fit the 16-pixel square.
  f.setPixelSize(symbol.size() > 1 ? 9 : 14);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(pm.rect(), Qt::AlignCenter, symbol);
  return QIcon(pm);
}

// One button's row in the table. The hint is read as UTF-8 and the name as Latin-1; visible is
// only the starting state, which the owning frame may change.
struct ButtonEntry {
  const char* name;
  const char* hint;
  const char16_t* glyph;
  QRgb colour;
  bool visible;
};

}  // namespace u_fr_sb_control_impl

Tj_fr_sb_control_::Tj_fr_sb_control_(QWidget* parent) : QWidget(parent) {
  using namespace u_fr_sb_control_impl;
  setObjectName(QStringLiteral("j_fr_sb_control"));
  setFixedHeight(KvScaled(25, this));
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setToolTip(QStringLiteral("Панель инструментов"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Panel1);
  static const ButtonEntry entries[15] = {
      {"sb_ok", "Выбрать (Enter)", u"✓", qRgb(0, 128, 0), false},
      {"sb_insert", "Добавить (Ctrl+N)", u"+", qRgb(0, 128, 0), true},
      {"sb_update", "Редактировать (Ctrl+E)", u"✎", qRgb(0, 0, 160), true},
      {"sb_copy", "Копировать в буфер (Ctrl+C)", u"⧉", qRgb(0, 0, 160), false},
      {"sb_cut", "Вырезать в буфер (Ctrl+X)", u"✂", qRgb(0, 0, 160), false},
      {"sb_paste", "Вставить из буфера (Ctrl+V)", u"⎗", qRgb(0, 0, 160), false},
      {"sb_delete", "Удалить (Ctrl+D)", u"✕", qRgb(192, 0, 0), true},
      {"sb_view", "Посмотреть (Ctrl+O)", u"◉", qRgb(0, 0, 160), false},
      {"sb_select", "Обновить (Ctrl+R)", u"↻", qRgb(0, 128, 0), true},
      {"sb_word", "Экспорт в MS Word (1)", u"W", qRgb(0, 64, 192), true},
      {"sb_excel", "Экспорт в MS Excel (2)", u"X", qRgb(0, 128, 64), true},
      {"sb_dop1", "", u"1", qRgb(64, 64, 64), false},
      {"sb_dop2", "", u"2", qRgb(64, 64, 64), false},
      {"sb_find", "Поиск (Ctrl+F)", u"⌕", qRgb(0, 0, 0), false},
      {"sb_exit", "Отмена", u"←", qRgb(192, 0, 0), false},
  };
  // Runs parallel to entries: the same index must mean the same button in both, or a field would
  // receive another button's glyph and hint.
  QToolButton** fields[15] = {&sb_ok,     &sb_insert, &sb_update, &sb_copy,   &sb_cut,
                              &sb_paste,  &sb_delete, &sb_view,   &sb_select, &sb_word,
                              &sb_excel,  &sb_dop1,   &sb_dop2,   &sb_find,   &sb_exit};
  for (int i = 0; i < 15; ++i) {
    auto* b = new QToolButton(Panel1);
    b->setObjectName(QString::fromLatin1(entries[i].name));
    b->setToolTip(QString::fromUtf8(entries[i].hint));
    b->setProperty("helpKeyword", QStringLiteral("Панель инструментов"));
    b->setIcon(Glyph(QString::fromUtf16(entries[i].glyph), QColor(entries[i].colour)));
    b->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for example in the table the bar serves.
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(0, KvScaled(2, this), KvScaled(22, this), KvScaled(21, this));
    b->setHidden(!entries[i].visible);
    *fields[i] = b;
    FButtons[i] = b;
  }
  // Disabled from the start, so their keys do nothing either until an owner enables them.
  sb_cut->setEnabled(false);
  sb_paste->setEnabled(false);
  // Has to follow the loop, because it reads every pointer in FButtons.
  arrange_buttons();
}

void Tj_fr_sb_control_::arrange_buttons() {
  std::array<bool, sb_count> visible{};
  // isVisible() would be false for every button while a parent is still hidden, and the bar would
  // then hide itself; isHidden() gives each button's own state.
  for (int i = 0; i < sb_count; ++i) visible[i] = !FButtons[i]->isHidden();
  const Tj_bar_layout l = arrange_bar_buttons(visible, KvUiScale(this));
  for (int i = 0; i < sb_count; ++i)
    if (l.left[i] >= 0) FButtons[i]->move(l.left[i], FButtons[i]->y());
  // Works both ways: a bar hidden earlier, even by its owner, is shown again once the layout has a
  // visible button.
  setHidden(!l.bar_visible);
}

void Tj_fr_sb_control_::dispatch_key(int key_code) {
  const int i = bar_button_of_key(key_code);
  // A negative index means the key belongs to no button.
  if (i < 0 || isHidden()) return;
  QToolButton* b = FButtons[i];
  // click() itself ignores visibility, so this test is what keeps a hidden button's key from
  // acting. Ctrl+N (14), for instance, does nothing while sb_insert is hidden.
  if (!b->isHidden() && b->isEnabled()) b->click();
}
