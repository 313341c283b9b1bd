/*
 * Shows table rows as strings in a combo box or list widget. TkvStrings hides which widget is
 * behind, and TkvDBLinkStrings turns data events into calls on it while FEntries maps each shown
 * row to its position. Positions are stored rather than taken from the order in FEntries, because
 * the list may hold strings that belong to no row. Entries and strings must therefore change
 * together.
 */
#include "ui/kv_dblinkstrings.h"

#include <QComboBox>
#include <QListWidget>

#include <algorithm>

#include "db/kv_dbitem.h"
#include "platform/sysutils.h"

namespace kv_dblinkstrings_impl {
const QString NoStrings = QStringLiteral("Не указан набор строк.");
}  // namespace kv_dblinkstrings_impl

// ---------------------------------------------------------------- TkvStrings

void TkvStrings::BeginUpdate() {
  if (++FUpdateCount == 1)
    SetUpdateState(true);
}

void TkvStrings::EndUpdate() {
  // A surplus EndUpdate is ignored, so the count cannot go negative and swallow a later
  // BeginUpdate.
  if (FUpdateCount <= 0)
    return;
  if (--FUpdateCount == 0)
    SetUpdateState(false);
}

int TkvComboBoxStrings::Count() const {
  return FComboBox->count();
}

QString TkvComboBoxStrings::Get(int index) const {
  return FComboBox->itemText(index);
}

void TkvComboBoxStrings::Put(int index, const QString& text) {
  FComboBox->setItemText(index, text);
}

int TkvComboBoxStrings::AddObject(const QString& text, const QVariant& object) {
  const int shown = FComboBox->currentIndex();
  FComboBox->addItem(text, object);
  // Qt selects index 0 when an item joins an empty box; this puts the former -1 back.
  if (FComboBox->currentIndex() != shown)
    FComboBox->setCurrentIndex(shown);
  return FComboBox->count() - 1;
}

QVariant TkvComboBoxStrings::GetObject(int index) const {
  return FComboBox->itemData(index);
}

void TkvComboBoxStrings::Delete(int index) {
  const int shown = FComboBox->currentIndex();
  FComboBox->removeItem(index);
  // The shown string keeps its selection although its index moves: with 3 shown, deleting 1 leaves
  // 2 shown, while deleting 3 itself leaves -1.
  const int keep = shown == index ? -1 : shown > index ? shown - 1 : shown;
  if (FComboBox->currentIndex() != keep)
    FComboBox->setCurrentIndex(keep);
}

void TkvComboBoxStrings::Clear() {
  FComboBox->clear();
}

void TkvComboBoxStrings::SetUpdateState(bool updating) {
  FComboBox->setUpdatesEnabled(!updating);
}

int TkvListWidgetStrings::Count() const {
  return FList->count();
}

QString TkvListWidgetStrings::Get(int index) const {
  QListWidgetItem* item = FList->item(index);
  return item ? item->text() : QString();
}

void TkvListWidgetStrings::Put(int index, const QString& text) {
  if (QListWidgetItem* item = FList->item(index))
    item->setText(text);
}

int TkvListWidgetStrings::AddObject(const QString& text, const QVariant& object) {
  auto* item = new QListWidgetItem(text);
  item->setData(Qt::UserRole, object);
  FList->addItem(item);
  return FList->count() - 1;
}

QVariant TkvListWidgetStrings::GetObject(int index) const {
  QListWidgetItem* item = FList->item(index);
  return item ? item->data(Qt::UserRole) : QVariant();
}

void TkvListWidgetStrings::Delete(int index) {
  // takeItem hands the item over to the caller, so it must be freed here; for a bad index it
  // returns null, and deleting null does nothing.
  delete FList->takeItem(index);
}

void TkvListWidgetStrings::Clear() {
  FList->clear();
}

void TkvListWidgetStrings::SetUpdateState(bool updating) {
  FList->setUpdatesEnabled(!updating);
}

// ---------------------------------------------------------------- TkvDBLinkStrings

TkvDBLinkStrings::TkvDBLinkStrings(QObject* owner, TkvStrings* strings) : TkvDataLink(owner), FStrings(strings) {
  if (!strings)
    throw Exception(kv_dblinkstrings_impl::NoStrings);
}

TkvDBLinkStrings::~TkvDBLinkStrings() {
  // A descendant that owns the strings must detach in its own destructor, because its members are
  // already gone when this one runs.
  FDestroying = true;
  try {
    SetTable(nullptr);
  } catch (...) {
    // the table has dropped the link in any case
  }
}

int TkvDBLinkStrings::IndexOfItem(const TkvDBItem* item) const {
  if (!item)
    return -1;
  // The stored Position is returned, not the place in FEntries; with a pseudo item on top the
  // first entry has position 1.
  for (const TEntry& entry : FEntries)
    if (entry.Item == item)
      return entry.Position;
  return -1;
}

TkvDBItem* TkvDBLinkStrings::ItemAtIndex(int position) const {
  if (position < 0 || FDestroying)
    return nullptr;
  for (const TEntry& entry : FEntries)
    if (entry.Position == position)
      return entry.Item;
  return nullptr;
}

bool TkvDBLinkStrings::SelectIndex(int position) {
  TkvDBItem* item = ItemAtIndex(position);
  // A string without an entry, such as a pseudo item, gives a null item, so choosing it leaves the
  // table with no current row through this link.
  SetCurrent(item);
  return item != nullptr;
}

QString TkvDBLinkStrings::ItemText(TkvDBItem* item) {
  QString text = item->GetDisplayName();
  // The handler gets the text by reference and may replace it.
  if (OnGetItemText)
    OnGetItemText(this, item, text);
  return text;
}

void TkvDBLinkStrings::BeginFill() {
  // IsEnabled must answer the same here and in EndFill, or the strings' update bracket stays
  // unbalanced.
  if (IsEnabled())
    FStrings->BeginUpdate();
}

void TkvDBLinkStrings::EndFill() {
  if (IsEnabled())
    FStrings->EndUpdate();
}

void TkvDBLinkStrings::Clear() {
  if (IsEnabled())
    FStrings->Clear();
  // The entries go even when a disabled link leaves the strings alone.
  FEntries.clear();
  TkvDataLink::Clear();
}

void TkvDBLinkStrings::DataEvent(int kind, TkvDBItem* item, int index) {
  if (!item)
    return;
  switch (kind) {
    case lnkAdded:
      AddEntry(item);
      break;
    case lnkDeleted:
      DeleteEntry(item);
      break;
    case lnkChanged:
      ChangeEntry(item);
      break;
    default:
      break;
  }
}

void TkvDBLinkStrings::AddEntry(TkvDBItem* item) {
  // a row is shown once, whatever reaches the link twice
  if (IndexOfItem(item) >= 0)
    return;
  // The text is fetched before anything is recorded, so an exception from the handler leaves
  // entries and strings matching.
  const QString text = ItemText(item);
  // Count() before the append is the position the new string will get: 0 in an empty list, 1 after
  // a pseudo item.
  FEntries.push_back({FStrings->Count(), item});
  FStrings->Add(text);
}

void TkvDBLinkStrings::DeleteEntry(TkvDBItem* item) {
  const auto it = std::find_if(FEntries.begin(), FEntries.end(), [item](const TEntry& e) { return e.Item == item; });
  if (it == FEntries.end())
    return;
  const int position = it->Position;
  FEntries.erase(it);
  // Entries behind the gap move up by one: of positions 1, 2 and 3, deleting 2 turns 3 into 2. The
  // string goes last, when the entries already describe the new list.
  for (TEntry& entry : FEntries)
    if (entry.Position > position)
      --entry.Position;
  FStrings->Delete(position);
}

void TkvDBLinkStrings::ChangeEntry(TkvDBItem* item) {
  const int position = IndexOfItem(item);
  // a row the link did not show yet (a filter let it in now) is shown like an added one
  if (position < 0)
    AddEntry(item);
  else
    FStrings->Put(position, ItemText(item));
}
