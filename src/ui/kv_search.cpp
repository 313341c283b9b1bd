/*
 * Searches a tree, a string list, a list box or a grid for the text typed into a small search bar.
 * The frame fills one TkvSearchData in PrepareSearch, and DoSearch passes it to the attached
 * handler and then to OnSearch, both of which can change it. Its State carries the position
 * between steps: 0 after a hit, 1 for the beginning, 2 for the end. Handlers remember their last
 * hit themselves, so ResetSearch clears both sides. Frame and handler point at each other;
 * Tfr_kv_Search::SetHandler sets up both directions.
 */
#include "ui/kv_search.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include "ui/kv_checklistbox.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

void TkvSearchData::Reset() {
  Backward = false;
  // With State 1 the next forward search counts as a full pass from the beginning, so a miss in
  // SearchNext ends without a question.
  State = 1;
  Found = false;
  FText.clear();
  RegionList.clear();
  RegionIndex = -1;
}

bool TkvSearchData::Matches(const QString& itemText) const {
  // An empty search text is a miss here, because QString::contains would find it in any item.
  if (FText.isEmpty() || itemText.isEmpty()) return false;
  // FText is kept lower-cased; comparing without a lower-cased copy of every item keeps a step over a
  // large tree short
  return itemText.contains(FText, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------

namespace kv_search_impl {

// Where a walk over count items starts (see the handlers' Search).
int StartIndex(const TkvSearchData& data, int lastFound, int count) {
  const int step = data.Backward ? -1 : 1;
  if (lastFound >= 0) {
    // After a hit the walk goes on beside it: a hit at 4 gives 5 forward and 3 backward. The
    // result may lie outside the items, which Walk treats as having reached that end.
    if (data.State == 0) return lastFound + step;
    if (data.State == 2) return count - 1;
    return 0;
  }
  // Without a last hit the direction alone decides, and State is not looked at.
  return data.Backward ? count - 1 : 0;
}

// Walks from the start by the step; the index found or -1, with the data's Found and State set.
template <class Match>
int Walk(TkvSearchData& data, int start, int count, Match match) {
  const int step = data.Backward ? -1 : 1;
  int i = start;
  for (; i >= 0 && i < count; i += step)
    if (match(i)) {
      data.Found = true;
      data.State = 0;
      return i;
    }
  data.Found = false;
  // The side on which the index left the range becomes the new State. With 5 items and a start of
  // 5, no item is tested and State becomes 2; a start of -1 gives 1.
  data.State = i < 0 ? 1 : 2;
  return -1;
}

}  // namespace kv_search_impl

TkvSeachHandler::TkvSeachHandler(QObject* owner) : QObject(owner) {}

TkvSeachHandler::~TkvSeachHandler() {
  // Set first so that SetSearchFrame skips ResetPosition: the derived part of the handler is
  // already destroyed here.
  FDestroying = true;
  SetSearchFrame(nullptr);
}

void TkvSeachHandler::SetSearchFrame(Tfr_kv_Search* frame) {
  if (FSearchFrame == frame) return;
  // The old frame's pointer is cleared directly, since its SetHandler would call back into this
  // method. The new frame's FHandler is not set here; that is the job of
  // Tfr_kv_Search::SetHandler.
  if (FSearchFrame && FSearchFrame->FHandler == this) FSearchFrame->FHandler = nullptr;
  FSearchFrame = frame;
  if (!FDestroying) ResetPosition();
}

// ---------------------------------------------------------------------------------------

TkvSeachHandlerTreeView::TkvSeachHandlerTreeView(QObject* owner) : TkvSeachHandler(owner) {}

void TkvSeachHandlerTreeView::SetTree(QTreeView* tree) {
  if (FTree == tree) return;
  FTree = tree;
  ResetPosition();
}

// Lists column 0 of the nodes below the tree's root index, collapsed branches included. The list
// is built anew at each call, so its cost grows with the whole tree.
QList<QModelIndex> TkvSeachHandlerTreeView::Nodes() const {
  QList<QModelIndex> nodes;
  if (!FTree || !FTree->model()) return nodes;
  const QAbstractItemModel* model = FTree->model();
  // depth first, parents before their children
  QList<QModelIndex> stack;
  const QModelIndex root = FTree->rootIndex();
  // Rows are pushed last to first because the stack is emptied from its end. Roots A (children A1,
  // A2) and B come out as A, A1, A2, B.
  for (int r = model->rowCount(root) - 1; r >= 0; --r) stack.append(model->index(r, 0, root));
  while (!stack.isEmpty()) {
    const QModelIndex node = stack.takeLast();
    nodes.append(node);
    for (int r = model->rowCount(node) - 1; r >= 0; --r) stack.append(model->index(r, 0, node));
  }
  return nodes;
}

int TkvSeachHandlerTreeView::IndexOfNode(const QModelIndex& node) const {
  if (!node.isValid()) return -1;
  // Nodes holds column 0 alone, so an index from another column is moved there before the lookup.
  const QModelIndex first = node.siblingAtColumn(0);
  return static_cast<int>(Nodes().indexOf(first));
}

bool TkvSeachHandlerTreeView::MatchItem(TkvSearchData& data, const QModelIndex& node) {
  return data.Matches(node.data(Qt::DisplayRole).toString());
}

void TkvSeachHandlerTreeView::Search(TkvSearchData& data) {
  const QList<QModelIndex> nodes = Nodes();
  // An empty tree leaves State as it was, and Found stays false from PrepareSearch.
  if (nodes.isEmpty()) return;
  const int count = static_cast<int>(nodes.size());
  // The persistent index follows its node when rows are inserted or removed around it. If the node
  // itself is gone, the result is -1 and the walk starts from an end.
  const int last = FLastFound.isValid() ? static_cast<int>(nodes.indexOf(QModelIndex(FLastFound))) : -1;
  const int start = kv_search_impl::StartIndex(data, last, count);
  // Cleared before the walk, so that after a miss the next step starts from an end again.
  FLastFound = QPersistentModelIndex();
  const int found = kv_search_impl::Walk(data, start, count, [&](int i) { return MatchItem(data, nodes[i]); });
  if (found < 0) return;
  const QModelIndex node = nodes[found];
  FLastFound = node;
  // When the hit is already current, the tree is neither told nor scrolled.
  if (FTree->currentIndex() != node) {
    FTree->setCurrentIndex(node);  // the tree reports the change itself
    FTree->scrollTo(node);
  }
}

// ---------------------------------------------------------------------------------------

TkvSeachHandlerStrings::TkvSeachHandlerStrings(QObject* owner) : TkvSeachHandler(owner) {}

void TkvSeachHandlerStrings::SetList(const QStringList* list) {
  // Compared by address: the same list with new contents keeps the old position unless
  // ResetPosition is called.
  if (FList == list) return;
  FList = list;
  ResetPosition();
}

bool TkvSeachHandlerStrings::MatchItem(TkvSearchData& data, int index) { return data.Matches(StringAt(index)); }

void TkvSeachHandlerStrings::SelectFound(TkvSearchData&, int) {}

void TkvSeachHandlerStrings::Search(TkvSearchData& data) {
  const int count = StringCount();
  if (count <= 0) return;
  // The list may have become shorter since the last hit; an index past its end counts as no hit.
  // Unlike the tree's persistent index, this number does not follow insertions.
  const int last = FLastFound < count ? FLastFound : -1;
  const int start = kv_search_impl::StartIndex(data, last, count);
  FLastFound = -1;
  const int found = kv_search_impl::Walk(data, start, count, [&](int i) { return MatchItem(data, i); });
  if (found < 0) return;
  // Stored before SelectFound, which can run owner code through the list's signals, so a position
  // reset made there is not overwritten.
  FLastFound = found;
  SelectFound(data, found);
}

// ---------------------------------------------------------------------------------------

TkvSeachHandlerCustomListBox::TkvSeachHandlerCustomListBox(QObject* owner) : TkvSeachHandlerStrings(owner) {}

TkvCheckListBox* TkvSeachHandlerCustomListBox::ListBox() const { return qobject_cast<TkvCheckListBox*>(FListBox.data()); }

void TkvSeachHandlerCustomListBox::SetListBox(TkvCheckListBox* listBox) {
  if (FListBox == listBox) return;
  FListBox = listBox;
  ResetPosition();
}

int TkvSeachHandlerCustomListBox::StringCount() const { return FListBox ? FListBox->count() : 0; }

// The list box is used without a check. Search relies on StringCount giving 0 for no list box and
// returns before asking for a text.
QString TkvSeachHandlerCustomListBox::StringAt(int index) const { return FListBox->item(index)->text(); }

void TkvSeachHandlerCustomListBox::SelectFound(TkvSearchData&, int index) {
  if (FListBox) FListBox->setCurrentRow(index);
}

TkvSeachHandlerListBox::TkvSeachHandlerListBox(QObject* owner) : TkvSeachHandlerStrings(owner) {}

QListWidget* TkvSeachHandlerListBox::ListBox() const { return FListBox.data(); }

void TkvSeachHandlerListBox::SetListBox(QListWidget* listBox) {
  if (FListBox == listBox) return;
  FListBox = listBox;
  ResetPosition();
}

int TkvSeachHandlerListBox::StringCount() const { return FListBox ? FListBox->count() : 0; }

// As in the check list handler, a missing list gives a count of 0 and Search never gets here.
QString TkvSeachHandlerListBox::StringAt(int index) const { return FListBox->item(index)->text(); }

void TkvSeachHandlerListBox::SelectFound(TkvSearchData&, int index) {
  if (!FListBox) return;
  FListBox->setCurrentRow(index);
  // Owners act on the list's click; a found item counts as one.
  Q_EMIT FListBox->itemClicked(FListBox->item(index));
}

// ---------------------------------------------------------------------------------------

TkvSeachHandlerGridView::TkvSeachHandlerGridView(QObject* owner) : TkvSeachHandler(owner) {}

void TkvSeachHandlerGridView::SetGrid(TkvGridView* grid) {
  if (FGrid == grid) return;
  FGrid = grid;
  ResetPosition();
}

void TkvSeachHandlerGridView::ResetPosition() { FState = TGridSearchState{-1, -1, 1}; }

void TkvSeachHandlerGridView::Search(TkvSearchData& data) {
  if (!FGrid) return;
  // The frame may have changed State since the last step, for example to start over, so it is
  // copied in before each call.
  FState.State = data.State;
  // On a miss data.State keeps its value. A SearchNext that began after a hit therefore still sees
  // State 0, asks whether to start over and sets State itself.
  if (FGrid->FindText(data.Text(), true, data.Backward ? 1 : 0, -1, &FState)) {
    data.Found = true;
    data.State = FState.State;
  }
}

// ---------------------------------------------------------------------------------------

Tfr_kv_Search::Tfr_kv_Search(QWidget* parent) : QWidget(parent) {
  setFixedHeight(KvScaled(25, this));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelMain = new QWidget(this);
  PanelMain->setObjectName(QStringLiteral("PanelMain"));
  outer->addWidget(PanelMain);
  auto* row = new QHBoxLayout(PanelMain);
  const int margin = KvScaled(1, this);
  row->setContentsMargins(margin, margin, margin, margin);
  row->setSpacing(KvScaled(2, this));

  BtnCancel = new QToolButton(PanelMain);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  BtnCancel->setAutoRaise(true);
  BtnCancel->setToolTip(QStringLiteral("Закрыть"));
  BtnCancel->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  row->addWidget(BtnCancel);

  LabelTitle = new QLabel(QStringLiteral("Найти: "), PanelMain);
  row->addWidget(LabelTitle);
  Edit = new QLineEdit(PanelMain);
  Edit->setObjectName(QStringLiteral("Edit"));
  Edit->setMaxLength(1000);
  row->addWidget(Edit, 1);

  PanelRegion = new QWidget(PanelMain);
  PanelRegion->setObjectName(QStringLiteral("PanelRegion"));
  auto* region = new QHBoxLayout(PanelRegion);
  region->setContentsMargins(0, 0, 0, 0);
  LabelRegion = new QLabel(QStringLiteral("Область: "), PanelRegion);
  region->addWidget(LabelRegion);
  Region = new QComboBox(PanelRegion);
  Region->setObjectName(QStringLiteral("Region"));
  Region->setEditable(false);
  Region->setMaxVisibleItems(20);
  Region->setToolTip(QStringLiteral("Область для поиска"));
  region->addWidget(Region);
  // Hidden until an owner needs it: PrepareSearch passes the regions on when this panel is not
  // hidden and the box has entries.
  PanelRegion->hide();
  row->addWidget(PanelRegion);

  BtnSearchToDown = new QToolButton(PanelMain);
  BtnSearchToDown->setObjectName(QStringLiteral("BtnSearchToDown"));
  BtnSearchToDown->setAutoRaise(true);
  BtnSearchToDown->setToolTip(QStringLiteral("Искать далее"));
  BtnSearchToDown->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  row->addWidget(BtnSearchToDown);
  BtnSearchToTop = new QToolButton(PanelMain);
  BtnSearchToTop->setObjectName(QStringLiteral("BtnSearchToTop"));
  BtnSearchToTop->setAutoRaise(true);
  BtnSearchToTop->setToolTip(QStringLiteral("Искать назад"));
  BtnSearchToTop->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  row->addWidget(BtnSearchToTop);

  FHintTimer = new QTimer(this);
  FHintTimer->setSingleShot(true);
  // Clears the remembered hint text when its display time is over.
  connect(FHintTimer, &QTimer::timeout, this, [this] { ShowSearchHint(QString()); });

  // The edit reports code-set texts too; the region box only the user's choice.
  connect(Edit, &QLineEdit::textChanged, this, [this] { EditChange(); });
  Edit->installEventFilter(this);
  connect(Region, &QComboBox::activated, this, [this] { RegionChange(); });
  connect(BtnCancel, &QToolButton::clicked, this, [this] { HideSearch(); });
  connect(BtnSearchToDown, &QToolButton::clicked, this, [this] { SearchNext(); });
  connect(BtnSearchToTop, &QToolButton::clicked, this, [this] { SearchPrevious(); });
}

Tfr_kv_Search::~Tfr_kv_Search() {
  // Keeps SetHandler from running ResetSearch, and PrepareSearch from starting a search, during
  // destruction.
  FDestroying = true;
  Edit->removeEventFilter(this);
  // Detaches the handler, which may outlive the frame and would otherwise keep a pointer to it.
  SetHandler(nullptr);
}

void Tfr_kv_Search::SetHandler(TkvSeachHandler* handler) {
  if (FHandler == handler) return;
  // The old handler clears FHandler from its side, so the new one is stored after this call. If
  // the new handler served another frame, its SetSearchFrame detaches it there.
  if (FHandler) FHandler->SetSearchFrame(nullptr);
  FHandler = handler;
  if (handler) handler->SetSearchFrame(this);
  if (!FDestroying) ResetSearch();
}

void Tfr_kv_Search::ShowSearch() {
  show();
  ShowSearchHint(QString());
  Edit->setFocus();
  Edit->selectAll();
}

void Tfr_kv_Search::HideSearch() {
  ShowSearchHint(QString());
  hide();
}

void Tfr_kv_Search::EditChange() {
  // Any change of text drops the position, so the search for the new text starts at the beginning,
  // and stops a delayed search. Clearing the field therefore leaves nothing pending.
  ResetSearch();
  if (Edit->text().isEmpty()) return;
  if (SearchDelay <= 0) {
    Search();
    return;
  }
  if (!FTimer) {
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { Search(); });
  }
  // Starting a running timer begins the delay again, so the search runs once typing has paused for
  // SearchDelay milliseconds.
  FTimer->start(SearchDelay);
}

void Tfr_kv_Search::ResetSearch() {
  if (FTimer) FTimer->stop();
  FSearchData.Reset();
  if (FHandler) FHandler->ResetPosition();
  // Called last, when the data and the handler's position are both back at the beginning.
  SearchReset();
}

bool Tfr_kv_Search::PrepareSearch() {
  if (FDestroying) return false;
  ShowSearchHint(QString());
  // Handlers may return without touching Found, for example on an empty list, so an old hit must
  // not remain here. State is kept, as it tells where to go on.
  FSearchData.Found = false;
  FSearchData.SetText(Edit->text());
  // isHidden reports the panel's own setting, so the test also works while the frame itself is not
  // on screen.
  if (!PanelRegion->isHidden() && Region->count() > 0) {
    FSearchData.RegionList.clear();
    for (int i = 0; i < Region->count(); ++i) FSearchData.RegionList << Region->itemText(i);
    FSearchData.RegionIndex = Region->currentIndex();
  } else {
    FSearchData.RegionList.clear();
    FSearchData.RegionIndex = -1;
  }
  if (FSearchData.Text().isEmpty()) {
    ShowSearchHint(QStringLiteral("Введите текст для поиска"));
    return false;
  }
  return true;
}

void Tfr_kv_Search::DoSearch() {
  // The handler goes first, so OnSearch sees its result and can replace it, or do the whole search
  // when there is no handler.
  if (FHandler) FHandler->Search(FSearchData);
  if (OnSearch) OnSearch(this, FSearchData);
}

void Tfr_kv_Search::ShowResultHint() {
  ShowSearchHint(FSearchData.Found ? QStringLiteral("Совпадение найдено") : QStringLiteral("Совпадение не найдено"));
}

// One pass without the question about starting over. State and direction stay as they are; after a
// text change they are State 1 and forward.
void Tfr_kv_Search::Search() {
  if (FTimer) FTimer->stop();
  if (!PrepareSearch()) return;
  DoSearch();
  ShowResultHint();
}

void Tfr_kv_Search::SearchNext() {
  // A search still waiting for the pause would run after this step and move on again.
  if (FTimer) FTimer->stop();
  if (!PrepareSearch()) return;
  // The last pass ran off the end, so this one starts at the top. As State 1 it covers all the
  // items, and a miss needs no question.
  if (FSearchData.State == 2) FSearchData.State = 1;
  FSearchData.Backward = false;
  for (;;) {
    // Kept because the search overwrites State. With 3 items and the last hit at 2, the walk
    // starts at 3, misses and sets State 2; after a yes, State 1 starts it at 0, and that pass is
    // final whether it hits or not.
    const int32_t state = FSearchData.State;
    DoSearch();
    if (FSearchData.Found || state == 1) {
      ShowResultHint();
      return;
    }
    // A refusal leaves without a result hint. If State is 2 by then, the next call starts from the
    // top.
    if (!QuestionYesNo(QStringLiteral("Продолжить поиск с начала?"))) return;
    FSearchData.State = 1;
  }
}

void Tfr_kv_Search::SearchPrevious() {
  // A search still waiting for the pause would run after this step and move on again.
  if (FTimer) FTimer->stop();
  if (!PrepareSearch()) return;
  // Mirror of SearchNext: at the beginning there is nothing before, so the walk starts at the last
  // item and its miss is final.
  if (FSearchData.State == 1) FSearchData.State = 2;
  FSearchData.Backward = true;
  for (;;) {
    const int32_t state = FSearchData.State;
    DoSearch();
    // The question is asked only after a miss that did not start from the end. Unlike in
    // SearchNext, a refusal here shows the result hint.
    if (FSearchData.Found || state == 2 || !QuestionYesNo(QStringLiteral("Продолжить поиск с конца?"))) {
      ShowResultHint();
      return;
    }
    FSearchData.State = 2;
  }
}

bool Tfr_kv_Search::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (FTimer) FTimer->stop();
      // After a hit Enter moves forward, even if the hit came from a backward search. A changed
      // text has reset Found, so Enter then searches at once instead of waiting for the delay.
      if (FSearchData.Found)
        SearchNext();
      else
        Search();
      // The key is consumed, so a surrounding dialog does not also press its default button.
      return true;
    }
    if (key == Qt::Key_Escape) {
      // Without a close button the bar stays open, but Escape is still consumed and does not reach
      // a parent.
      if (!BtnCancel->isHidden()) HideSearch();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void Tfr_kv_Search::ShowSearchHint(const QString& text) {
  const QString old = FHintText;
  FHintText = text;
  if (text.isEmpty()) {
    FHintTimer->stop();
    // The tooltip is shared by the application, so it is hidden only while it still shows this
    // frame's text.
    if (!old.isEmpty() && QToolTip::isVisible() && QToolTip::text() == old) QToolTip::hideText();
    return;
  }
  QToolTip::showText(Edit->mapToGlobal(QPoint(0, Edit->height())), text, Edit, QRect(), 1000);
  // Runs as long as the tooltip is shown, so FHintText is forgotten at about the time the hint
  // disappears.
  FHintTimer->start(1000);
}
