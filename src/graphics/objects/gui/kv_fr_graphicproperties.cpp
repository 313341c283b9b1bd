/*
 * Shows the properties shared by the selected graphic objects, or those of the map when nothing is
 * selected. Selection changes only update a list of weak references and ask for a rebuild, and
 * many requests end in one queued call. Rebuild collects and merges the property sets and then
 * fills either a flat list or a column of collapsible group panels. The editors point into the
 * property set, so they are cleared before the set is changed or destroyed.
 */
#include "graphics/objects/gui/kv_fr_graphicproperties.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_propmodel.h"
#include "ui/kv_propertylisteditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// --- TkvPropGroupPanel

TkvPropGroupPanel::TkvPropGroupPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FHeader = new QToolButton(this);
  FHeader->setObjectName(QStringLiteral("Header"));
  FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FHeader->setArrowType(Qt::DownArrow);
  FHeader->setCheckable(true);
  FHeader->setChecked(true);
  FHeader->setAutoRaise(true);
  FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont bold = FHeader->font();
  bold.setBold(true);
  FHeader->setFont(bold);
  layout->addWidget(FHeader);
  FBody = new QWidget(this);
  auto* body = new QHBoxLayout(FBody);
  body->setContentsMargins(LeftPadding, 0, 0, 2);
  FEditor = new TkvPropertyListEditor(FBody);
  FEditor->setObjectName(QStringLiteral("Editor"));
  // The grid is given the full height of its rows in SetGroup, so it does not scroll itself; the
  // surrounding TkvPropGroupEditor does.
  FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body->addWidget(FEditor);
  layout->addWidget(FBody);
  connect(FHeader, &QToolButton::toggled, this, [this](bool open) { SetCollapsed(!open); });
}

QString TkvPropGroupPanel::GetCaption() const { return FHeader->text(); }

// Asks whether the body is hidden within this panel, so an open panel in a window that is not
// shown does not count as collapsed.
bool TkvPropGroupPanel::IsCollapsed() const { return !FBody->isVisibleTo(this); }

// Works from code and from a click alike. Setting the header's check state calls back here through
// toggled, but Qt emits that signal only on a real change, so the calls end after one round.
void TkvPropGroupPanel::SetCollapsed(bool collapsed) {
  FHeader->setChecked(!collapsed);
  FHeader->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
  FBody->setVisible(!collapsed);
}

void TkvPropGroupPanel::SetGroup(TkvPropertyGroup* group) {
  FEditor->Clear();
  if (!group) {
    FEditor->hide();
    FEditor->setFixedHeight(0);
    return;
  }
  FHeader->setText(group->GetCaption());
  FEditor->SetGroup(group);
  // The height depends on the rows, so it is read after the group has been set.
  FEditor->setFixedHeight(FEditor->GetRowsHeight());
  FEditor->show();
}

// --- TkvPropGroupEditor

TkvPropGroupEditor::TkvPropGroupEditor(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FColumn = new QWidget();
  FColumnLayout = new QVBoxLayout(FColumn);
  FColumnLayout->setContentsMargins(0, 0, 0, 0);
  FColumnLayout->setSpacing(1);
  // The stretch stays the last item and pushes the panels to the top; AddPanel inserts in front of
  // it.
  FColumnLayout->addStretch();
  setWidget(FColumn);
}

TkvPropGroupPanel* TkvPropGroupEditor::AddPanel() {
  auto* panel = new TkvPropGroupPanel(FColumn);
  panel->Editor()->SetReadOnly(FReadOnly);
  // With two panels and the stretch the count is 3, so the new panel goes in at index 2, just
  // before the stretch.
  FColumnLayout->insertWidget(FColumnLayout->count() - 1, panel);
  FPanels.push_back(panel);
  return panel;
}

void TkvPropGroupEditor::ClearPanels() {
  // Deleting a widget also takes it out of its layout, so only the list of pointers is left to
  // clear.
  for (TkvPropGroupPanel* panel : FPanels) delete panel;
  FPanels.clear();
}

// Reuses the existing panels in order and creates or deletes only the difference. A reused panel
// keeps its collapsed state, since SetGroup does not touch it.
void TkvPropGroupEditor::Load(TkvPropertySet* set) {
  if (!set || set->GetGroupCount() == 0) {
    ClearPanels();
    return;
  }
  size_t used = 0;
  for (int i = 0; i < set->GetGroupCount(); ++i) {
    TkvPropertyGroup* group = set->GetGroupAt(i);
    // Empty groups take no panel, which is why panels are counted by used and not by i. Groups
    // with 3, 0 and 2 properties fill panels 0 and 1.
    if (!group || group->GetCount() == 0) continue;
    TkvPropGroupPanel* panel = used < FPanels.size() ? FPanels[used] : AddPanel();
    ++used;
    panel->SetGroup(group);
  }
  // Panels left from a longer set are removed from the end: with five panels and two used, the
  // last three go.
  while (FPanels.size() > used) {
    delete FPanels.back();
    FPanels.pop_back();
  }
  verticalScrollBar()->setValue(0);
}

void TkvPropGroupEditor::SetReadOnly(bool readOnly) {
  if (readOnly == FReadOnly) return;
  FReadOnly = readOnly;
  // Reaches the panels that exist now; later ones take the stored flag in AddPanel.
  for (TkvPropGroupPanel* panel : FPanels) panel->Editor()->SetReadOnly(readOnly);
}

// --- TFr_kv_GraphicProperties

TFr_kv_GraphicProperties::TFr_kv_GraphicProperties(QWidget* parent)
    : TFr_kv_GraphicSelectionClient(parent), FProperties(std::make_unique<TkvPropertySet>()) {
  setObjectName(QStringLiteral("GraphicProperties"));
  FLayout = new QVBoxLayout(this);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("TopPanel"));
  top->setFixedHeight(25);
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(4, 0, 4, 0);
  topLayout->addWidget(new QLabel(QStringLiteral("Выделено:"), top));
  CountLabel = new QLabel(QStringLiteral("0"), top);
  CountLabel->setObjectName(QStringLiteral("CountLabel"));
  topLayout->addWidget(CountLabel);
  topLayout->addStretch();
  FLayout->addWidget(top);
  NoDataLabel = new QLabel(QStringLiteral("Нет данных"), this);
  NoDataLabel->setObjectName(QStringLiteral("NoDataLabel"));
  NoDataLabel->setAlignment(Qt::AlignCenter);
  QPalette palette = NoDataLabel->palette();
  palette.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
  NoDataLabel->setPalette(palette);
  QFont bold = NoDataLabel->font();
  bold.setBold(true);
  NoDataLabel->setFont(bold);
  FLayout->addWidget(NoDataLabel, 1);
}

TFr_kv_GraphicProperties::~TFr_kv_GraphicProperties() {
  // Marked first, so that a SelectionReset or Rebuild called during destruction returns at once.
  MarkDestroying();
  // the grids let go of the properties before the set goes
  ClearEditors();
}

// Follows the weak references, so objects destroyed since they were selected are left out.
std::vector<TkvGraphicObject*> TFr_kv_GraphicProperties::GetObjects() const {
  std::vector<TkvGraphicObject*> list;
  for (const TEntry& entry : FObjects)
    if (TkvGraphicObject* object = entry.Ref.Get()) list.push_back(object);
  return list;
}

TkvMap* TFr_kv_GraphicProperties::GetMap() const { return static_cast<TkvMap*>(FMap.Get()); }

void TFr_kv_GraphicProperties::SetMap(TkvMap* map) {
  if (map == GetMap()) return;
  FMap = map;
  // The map's own properties are shown only when nothing is selected, so with a selection there is
  // nothing to rebuild.
  if (FObjects.empty()) RequestRebuild();
}

void TFr_kv_GraphicProperties::SetGroupByCategory(bool on) {
  if (on == FGroupByCategory) return;
  FGroupByCategory = on;
  RequestRebuild();
}

// The flag is stored as well, because either editor may not exist yet; ShowProperties applies it
// when it fills one.
void TFr_kv_GraphicProperties::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  if (FListEditor) FListEditor->SetReadOnly(readOnly);
  if (FGroupEditor) FGroupEditor->SetReadOnly(readOnly);
}

void TFr_kv_GraphicProperties::DoObjectSelected(TkvGraphicObject* object) {
  if (!object) return;
  // Entries are matched by stored address, so a second report of the same object adds nothing. The
  // weak reference is what gets followed to the object.
  if (std::any_of(FObjects.begin(), FObjects.end(), [&](const TEntry& e) { return e.Address == object; })) return;
  FObjects.push_back({object, TkvWeakRef<TkvGraphicObject>(object)});
  RequestRebuild();
}

void TFr_kv_GraphicProperties::DoObjectDeselected(TkvGraphicObject* object) {
  if (!object) return;
  const auto at = std::find_if(FObjects.begin(), FObjects.end(), [&](const TEntry& e) { return e.Address == object; });
  if (at == FObjects.end()) return;
  FObjects.erase(at);
  RequestRebuild();
}

// Lets go of the objects and their properties at once, editors first, and does not wait for the
// queued rebuild.
void TFr_kv_GraphicProperties::SelectionReset() {
  if (IsDestroying()) return;
  ClearEditors();
  FObjects.clear();
  FProperties->Clear();
  RequestRebuild();
}

void TFr_kv_GraphicProperties::ClearEditors() {
  if (FListEditor) FListEditor->Clear();
  if (FGroupEditor) FGroupEditor->ClearPanels();
}

// Requests are merged: selecting a hundred objects in one go sets the flag once and leads to a
// single rebuild.
void TFr_kv_GraphicProperties::RequestRebuild() {
  if (FRebuildPending) return;
  FRebuildPending = true;
  // before the frame is shown the request waits for its show
  if (isVisible()) PostRebuild();
}

void TFr_kv_GraphicProperties::PostRebuild() {
  // FPosted says a call is already in the event queue, while FRebuildPending says work is wanted.
  // They differ while the frame is hidden, when a request is pending but not posted.
  if (FPosted) return;
  FPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FPosted = false;
        // A direct Rebuild may have done the work since this call was queued; it clears the flag,
        // and the call then does nothing.
        if (!FRebuildPending) return;
        FRebuildPending = false;
        Rebuild();
      },
      Qt::QueuedConnection);
}

void TFr_kv_GraphicProperties::showEvent(QShowEvent* event) {
  TFr_kv_GraphicSelectionClient::showEvent(event);
  // Picks up a request made while the frame was not visible.
  if (FRebuildPending) PostRebuild();
}

void TFr_kv_GraphicProperties::CollectProperties() {
  // an object destroyed since it was listed is dropped here, untouched
  std::erase_if(FObjects, [](const TEntry& e) { return !e.Ref; });
  const std::vector<TkvGraphicObject*> objects = GetObjects();
  if (objects.empty()) {
    if (TkvMap* map = GetMap()) map->CreateProperties(FProperties.get());
    return;
  }
  objects.front()->CreateProperties(FProperties.get());
  TkvPropertySet other;
  // Narrows the first object's set by each further one: A, B, C merged with B, C, D leaves B and
  // C. The count test ends the loop once nothing common remains, because merging into an empty set
  // would bring properties back.
  for (size_t i = 1; i < objects.size() && FProperties->GetCount() > 0; ++i) {
    other.Clear();
    objects[i]->CreateProperties(&other);
    // Merge keeps everything when either side is empty: nothing is common then
    if (other.GetCount() == 0) {
      FProperties->Clear();
      break;
    }
    FProperties->Merge(&other);
  }
  // Groups are built after merging, so they are formed from the properties that remain.
  FProperties->BuildGroups();
}

void TFr_kv_GraphicProperties::Rebuild() {
  if (IsDestroying()) return;
  ++FRebuildCount;
  FRebuildPending = false;
  // The editors let go before the set is emptied, since they show its properties.
  ClearEditors();
  FProperties->Clear();
  try {
    CollectProperties();
  } catch (...) {
    // If collecting throws, the frame still shows a count and whatever the set holds, and the
    // exception then goes on to the caller.
    CountLabel->setText(QString::number(FObjects.size()));
    ShowProperties();
    throw;
  }
  // Read after collecting, which drops destroyed objects: with three listed and one gone, it shows
  // 2.
  CountLabel->setText(QString::number(FObjects.size()));
  ShowProperties();
}

void TFr_kv_GraphicProperties::ShowProperties() {
  if (FProperties->GetCount() == 0) {
    if (FListEditor) {
      FListEditor->Clear();
      FListEditor->hide();
    }
    if (FGroupEditor) {
      FGroupEditor->ClearPanels();
      FGroupEditor->hide();
    }
    NoDataLabel->show();
    return;
  }
  NoDataLabel->hide();
  // Without groups the flat list is used, even when grouping is switched on.
  if (FGroupByCategory && FProperties->GetGroupCount() > 0) {
    // At most one of the two editors exists after this. The pointer is set to null along with the
    // deletion, so the checks elsewhere stay valid.
    delete std::exchange(FListEditor, nullptr);
    if (!FGroupEditor) {
      FGroupEditor = new TkvPropGroupEditor(this);
      FGroupEditor->setObjectName(QStringLiteral("GroupEditor"));
      FLayout->addWidget(FGroupEditor, 1);
    }
    FGroupEditor->Load(FProperties.get());
    FGroupEditor->SetReadOnly(FReadOnly);
    FGroupEditor->show();
    return;
  }
  // Switching back to the flat list removes the group editor together with its panels.
  delete std::exchange(FGroupEditor, nullptr);
  if (!FListEditor) {
    FListEditor = new TkvPropertyListEditor(this);
    FListEditor->setObjectName(QStringLiteral("ListEditor"));
    FLayout->addWidget(FListEditor, 1);
  }
  FListEditor->Clear();
  FListEditor->SetPropertySet(FProperties.get());
  FListEditor->SetReadOnly(FReadOnly);
  FListEditor->show();
}
