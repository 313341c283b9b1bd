/*
 * Puts a choice of table row into a combo box, with a small tool bar beside it. The choice itself
 * is held by FLink: the selection getters read it, and a pick in the box reaches it through
 * ComboBoxChange. The link's callbacks in turn refresh the buttons and call CurrentItemChanged.
 * Layout runs in two steps, Realign first sizing the tool bar to its shown buttons and
 * ArrangeControls then giving the box the width left over.
 */
#include "ui/kv_fr_dbcombobox.h"

#include <QComboBox>
#include <QIcon>
#include <QToolButton>

#include <algorithm>

#include "core/gui/kv_data.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_dbcombobox_impl {

constexpr int kFrameWidth = 418;
constexpr int kPanelWidth = 72;
constexpr int kButtonSize = 22;
// the tool bar's margins inside its panel
constexpr int kBarLeft = 1;
constexpr int kBarTop = 1;
constexpr int kBarRight = 1;

constexpr int kImageDeselect = 13;
constexpr int kImageOpenTable = 1;
constexpr int kImageRefresh = 4;

QIcon ButtonIcon(int index) {
  TKvData* data = KvData();
  // Without the shared image data, or with an index past its end, the button just gets an empty
  // icon.
  if (!data || index >= data->Images16x16.Count()) return QIcon();
  QIcon icon = data->Images16x16.Icon(index);
  const QPixmap disabled = data->Images16x16_Disabled.Pixmap(index);
  if (!disabled.isNull()) icon.addPixmap(disabled, QIcon::Disabled);
  return icon;
}

}  // namespace kv_fr_dbcombobox_impl

TFr_kv_DBComboBox::TFr_kv_DBComboBox(QWidget* parent) : TFr_kv_ComboBox(parent) {
  namespace impl = kv_fr_dbcombobox_impl;
  setObjectName(QStringLiteral("Fr_kv_DBComboBox"));
  resize(KvScaled(impl::kFrameWidth, this), height());
  SetDropDownList(true);

  FToolBarPanel = new QWidget(this);
  FToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
  FToolBarPanel->resize(KvScaled(impl::kPanelWidth, this), KvScaled(impl::kButtonSize, this) + KvScaled(impl::kBarTop, this));
  FToolBar = new QWidget(FToolBarPanel);
  FToolBar->setObjectName(QStringLiteral("ToolBar"));
  FBtnDeselect = AddToolButton(QStringLiteral("BtnDeselect"), impl::kImageDeselect, &TFr_kv_DBComboBox::BtnDeselectClick);
  FBtnOpenTable =
      AddToolButton(QStringLiteral("BtnOpenTable"), impl::kImageOpenTable, &TFr_kv_DBComboBox::BtnOpenTableClick);
  // Created last of the three: the layout methods take a non-null FBtnRefresh as the sign that the
  // panel, the bar and all buttons exist. Calls that arrive earlier in construction must not touch
  // them.
  FBtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), impl::kImageRefresh, &TFr_kv_DBComboBox::BtnRefreshClick);

  // the link lives with the box; it keeps its own choice, whatever the table's current row
  FLink = new TkvDBLinkComboBox(ComboBox());
  FLink->SetFollowTable(false);
  FLink->OnUpdateState = [this](TkvDataLink*) { UpdateButtons(); };
  FLink->OnCurrentChanged = [this](TkvDataLink*) {
    if (FDestroying) return;
    UpdateButtons();
    CurrentItemChanged();
  };
  UpdateButtons();
  Realign();
}

TFr_kv_DBComboBox::~TFr_kv_DBComboBox() {
  FDestroying = true;
  // the box (and the link with it) goes after this part: nothing may call back in here
  FLink->OnUpdateState = nullptr;
  FLink->OnCurrentChanged = nullptr;
}

QToolButton* TFr_kv_DBComboBox::AddToolButton(const QString& name, int imageIndex,
                                              void (TFr_kv_DBComboBox::*onClick)()) {
  auto* button = new QToolButton(FToolBar);
  button->setObjectName(name);
  button->setAutoRaise(true);
  // A click leaves the keyboard focus where it was, so using the tool bar does not move it out of
  // the box.
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(KvScaled(kv_fr_dbcombobox_impl::kButtonSize, this), KvScaled(kv_fr_dbcombobox_impl::kButtonSize, this));
  button->setIcon(kv_fr_dbcombobox_impl::ButtonIcon(imageIndex));
  // The frame is the context object, so the connection ends with it. The lambda drops the checked
  // flag that clicked carries, as the handlers take no arguments.
  connect(button, &QToolButton::clicked, this, [this, onClick] { (this->*onClick)(); });
  return button;
}

TkvTable* TFr_kv_DBComboBox::GetTable() const { return FLink->Table(); }

void TFr_kv_DBComboBox::SetTable(TkvTable* table) {
  FLink->SetTable(table);
  UpdateButtons();
}

TkvDBItem* TFr_kv_DBComboBox::GetSelectedItem() const { return FLink->GetCurrent(); }

bool TFr_kv_DBComboBox::SelectItem(TkvDBItem* item) {
  // An inactive link refuses even a null item. With an active one, null skips the membership test
  // and clears the choice.
  if (!FLink->GetActive()) return false;
  if (item && FLink->IndexOfItem(item) < 0) return false;
  FLink->SetCurrent(item);
  return true;
}

QString TFr_kv_DBComboBox::GetSelectedId() const { return FLink->GetCurrentID(); }

void TFr_kv_DBComboBox::SelectById(const QString& id) { FLink->Locate(id); }

void TFr_kv_DBComboBox::SetTableActionsEnabled(bool value) {
  if (value == FTableActionsEnabled) return;
  FTableActionsEnabled = value;
  UpdateButtons();
}

void TFr_kv_DBComboBox::SetButtonsVisible(bool deselect, bool openTable, bool refresh) {
  bool changed = false;
  const auto apply = [&changed](QToolButton* button, bool visible) {
    // Unequal flags mean the button is already as wanted: a shown one has isHidden() false while
    // visible is true. isHidden() is used because isVisible() would also be false while the window
    // itself is not yet shown.
    if (button->isHidden() != visible) return;
    button->setVisible(visible);
    changed = true;
  };
  apply(FBtnDeselect, deselect);
  apply(FBtnOpenTable, openTable);
  apply(FBtnRefresh, refresh);
  // One layout pass serves all three buttons, and none runs when nothing changed.
  if (changed) Realign();
}

void TFr_kv_DBComboBox::UpdateButtons() {
  if (FDestroying) return;
  // Read-only blocks clearing and refreshing, but opening the table depends on
  // FTableActionsEnabled alone; the dialog is told about read-only when it is opened.
  const bool editable = FTableActionsEnabled && !GetReadOnly();
  FBtnOpenTable->setEnabled(FTableActionsEnabled);
  FBtnDeselect->setEnabled(editable && GetSelectedItem() != nullptr);
  FBtnRefresh->setEnabled(editable && GetTable() != nullptr);
}

void TFr_kv_DBComboBox::BtnDeselectClick() { FLink->SetCurrent(nullptr); }

void TFr_kv_DBComboBox::BtnRefreshClick() {
  if (TkvTable* table = GetTable()) table->Refresh();
}

void TFr_kv_DBComboBox::BtnOpenTableClick() {
  if (!FLink->GetActive()) return;
  if (!TableViewClass) throw Exception(QStringLiteral("Не указан класс просмотра таблицы TableViewClass."));
  TkvTable* table = GetTable();
  TkvDBItem* previous = GetSelectedItem();
  // The id is copied before the dialog runs, because the row behind the pointer may be gone
  // afterwards.
  const QString previousId = previous ? previous->GetID() : QString();
  // The table's own current row is moved to this frame's choice first, as the dialog works on the
  // table and its result is read back from table->Current().
  table->SetCurrent(previous);
  bool confirmed = false;
  try {
    confirmed = SelectFromTable(TableViewClass, table, GetReadOnly(), DialogYesCaption, DialogNoCaption);
  } catch (...) {
    // the dialog may have reloaded the table: the choice is found again by its id
    if (FLink->GetActive() && !previousId.isEmpty()) FLink->Locate(previousId);
    throw;
  }
  // Confirming without a current row counts as a cancel and falls through to restoring the earlier
  // choice.
  if (confirmed && table->Current()) {
    FLink->SetCurrent(table->Current());
    // Must follow SetCurrent: ComboBoxChange selects the link's row from the box's index, so
    // running it earlier would select the old row again.
    ComboBoxChange();
    if (FLink->OnChange) FLink->OnChange(ComboBox());
  } else if (FLink->GetActive()) {
    // a reload inside the dialog may have freed the old row: look it up by id
    FLink->Locate(previousId);
  }
}

void TFr_kv_DBComboBox::ComboBoxChange() {
  // The link is moved before the base handler runs, so code reached from there finds the new row
  // in GetSelectedItem.
  FLink->SelectIndex(GetItemIndex());
  TFr_kv_ComboBox::ComboBoxChange();
}

int TFr_kv_DBComboBox::ContentHeight() const {
  int h = ComboBox()->height();
  // The taller of box and buttons decides: at scale 1 a box of 20 beside buttons of 22 gives 22. A
  // hidden panel leaves the box's own height.
  if (!FToolBarPanel->isHidden()) h = std::max(h, KvScaled(kv_fr_dbcombobox_impl::kButtonSize, this));
  return h;
}

// the tool bar sits right against the box
int TFr_kv_DBComboBox::ControlsMinWidth() const { return FBtnRefresh ? RowMinWidth({FToolBarPanel}, 0) : 0; }

void TFr_kv_DBComboBox::ArrangeControls(TkvEditorArea& area) {
  namespace impl = kv_fr_dbcombobox_impl;
  if (!FBtnRefresh) {
    TFr_kv_ComboBox::ArrangeControls(area);
    return;
  }
  QComboBox* box = ComboBox();
  DetachAlign(box);
  DetachAlign(FToolBarPanel);
  int boxWidth = area.Width;
  if (!FToolBarPanel->isHidden()) {
    // The panel keeps its width and the box takes the rest, down to zero: with an area of 300 and
    // a panel of 68 the box gets 232 and the panel starts 232 from the left edge.
    boxWidth = std::max(0, area.Width - FToolBarPanel->width());
    FToolBarPanel->move(area.Left + boxWidth, area.Top);
  }
  area.Height = ContentHeight();
  // The box keeps its height and is centred in the row: a height of 20 in a row of 22 moves it
  // down by 1.
  box->setGeometry(area.Left, area.Top + (area.Height - box->height()) / 2, boxWidth, box->height());
  FToolBarPanel->resize(FToolBarPanel->width(), KvScaled(impl::kBarTop, this) + KvScaled(impl::kButtonSize, this));
}

void TFr_kv_DBComboBox::Realign() {
  namespace impl = kv_fr_dbcombobox_impl;
  // The panel's width has to be settled before the base call below, since ArrangeControls
  // subtracts it from the area.
  if (FBtnRefresh) {
    int x = 0;
    for (QToolButton* button : {FBtnDeselect, FBtnOpenTable, FBtnRefresh}) {
      // Hidden buttons take no room, so the shown ones close up from the left. At scale 1 three
      // buttons give x = 66 and a panel of 66 + 1 + 1 = 68; with one hidden it is 46.
      if (button->isHidden()) continue;
      button->move(x, 0);
      x += button->width();
    }
    FToolBar->setGeometry(KvScaled(impl::kBarLeft, this), KvScaled(impl::kBarTop, this), x, KvScaled(impl::kButtonSize, this));
    FToolBarPanel->resize(x + KvScaled(impl::kBarLeft, this) + KvScaled(impl::kBarRight, this), FToolBarPanel->height());
  }
  TFr_kv_ComboBox::Realign();
}

// Decided by the link's row, not by the text in the box.
bool TFr_kv_DBComboBox::IsEmpty() const { return GetSelectedItem() == nullptr; }

void TFr_kv_DBComboBox::SetReadOnly(bool value) {
  if (value == GetReadOnly()) return;
  TFr_kv_ComboBox::SetReadOnly(value);
  // Comes after the base call because UpdateButtons asks GetReadOnly for the new state.
  UpdateButtons();
}
