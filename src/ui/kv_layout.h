#pragma once
// Layout helpers for controls placed by position. A control's alignment (stuck to a
// side of its parent, or filling it), its anchors and its outer margins are kept on the
// widget itself (see SetKvAlign and friends); controls in a Qt box layout are handled
// through the layout where that makes sense.

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

enum class TkvAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TkvAnchor { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TkvAnchors = int;

void SetKvAlign(QWidget* control, TkvAlign align);
TkvAlign KvAlign(const QWidget* control);  // alNone unless set
void SetKvAnchors(QWidget* control, TkvAnchors anchors);
TkvAnchors KvAnchors(const QWidget* control);  // akLeft | akTop unless set
// Outer margins that count when the control aligns with margins.
void SetKvAlignWithMargins(QWidget* control, bool on, const QMargins& margins = QMargins(3, 3, 3, 3));
bool KvAlignWithMargins(const QWidget* control);
QMargins KvMargins(const QWidget* control);

// The client height at which the control's content fits; 0 for no control. A control
// with a layout: the layout's preferred height. Otherwise, over the shown children
// (not aligned left, right or client, not anchored to the bottom): the lowest bottom
// edge of the free children plus the height of the bottom-aligned block; with neither,
// the current height.
int GetNeededClientHeight(const QWidget* control);

// Gives the window the needed client height, then keeps it inside the work area of
// its screen (no taller than the work area, bottom moved up but never above its top).
void FitFormHeight(QWidget* form);

// Lays the shown controls of `list` out side by side in `area` in the order of their
// left edges: controls anchored right stretch and share what the others leave (at
// least gap + 1 each); every control but the last takes `gap` after it. Only lefts and
// the widths of stretching controls change.
void ArrangeInRow(const QRect& area, int gap, const QList<QWidget*>& list);

// The client rectangle less the contents margins and less the extent of every shown
// child aligned to a side.
QRect GetFreeClientRect(const QWidget* control);

// Show or hide a control; nothing when its visibility would not change. Shown above /
// below `other`: in a box layout the control moves next to `other` in the layout,
// otherwise its top is set so that side alignment puts it next to `other`.
void SetVisibleAbove(QWidget* control, QWidget* other, bool visible);
void SetVisibleBelow(QWidget* control, QWidget* other, bool visible);
