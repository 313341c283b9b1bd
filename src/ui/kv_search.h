#pragma once
// The one-line search bar of tables, lists and trees. The bar knows nothing of the control it
// searches: a search handler walks the control, and OnSearch lets owners search their own way.

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "ui/kv_gridview.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class QToolButton;
class QTreeView;
class TkvCheckListBox;
class Tfr_kv_Search;

// The state of a search, shared by the bar and its handler.
class TkvSearchData {
public:
  bool Backward = false;
  // 0 = the last search stopped on a match and the next continues from it;
  // 1 = start at the first item; 2 = start at the last item.
  int32_t State = 1;
  bool Found = false;
  // The region box's items (empty when the bar shows none) and the chosen one.
  QStringList RegionList;
  int RegionIndex = -1;

  void Reset();
  // Kept in lower case.
  void SetText(const QString& text) { FText = text.toLower(); }
  const QString& Text() const { return FText; }
  // The item text holds the search text, letter case ignored; empty texts never match.
  bool Matches(const QString& itemText) const;

private:
  QString FText;
};

class TkvSeachHandler : public QObject {
  Q_OBJECT
public:
  explicit TkvSeachHandler(QObject* owner = nullptr);
  ~TkvSeachHandler() override;

  Tfr_kv_Search* SearchFrame() const { return FSearchFrame; }
  // The old bar forgets the handler; the position is forgotten.
  void SetSearchFrame(Tfr_kv_Search* frame);

  virtual void Search(TkvSearchData& data) = 0;
  // Forgets the last match.
  virtual void ResetPosition() {}

private:
  Tfr_kv_Search* FSearchFrame = nullptr;
  bool FDestroying = false;
};

// The nodes of a tree in item order (every node, expanded or not, depth first).
class TkvSeachHandlerTreeView : public TkvSeachHandler {
  Q_OBJECT
public:
  explicit TkvSeachHandlerTreeView(QObject* owner = nullptr);

  QTreeView* Tree() const { return FTree; }
  void SetTree(QTreeView* tree);
  // Index among all nodes of the tree, -1 when absent.
  int IndexOfNode(const QModelIndex& node) const;
  QModelIndex LastFound() const { return FLastFound; }

  void Search(TkvSearchData& data) override;
  void ResetPosition() override { FLastFound = QPersistentModelIndex(); }

protected:
  virtual bool MatchItem(TkvSearchData& data, const QModelIndex& node);

private:
  QList<QModelIndex> Nodes() const;

  QPointer<QTreeView> FTree;
  QPersistentModelIndex FLastFound;
};

// The lines of a string list; descendants give other lists of texts.
class TkvSeachHandlerStrings : public TkvSeachHandler {
  Q_OBJECT
public:
  explicit TkvSeachHandlerStrings(QObject* owner = nullptr);

  const QStringList* List() const { return FList; }
  void SetList(const QStringList* list);
  int LastFound() const { return FLastFound; }

  void Search(TkvSearchData& data) override;
  void ResetPosition() override { FLastFound = -1; }

protected:
  virtual int StringCount() const { return FList ? static_cast<int>(FList->size()) : 0; }
  virtual QString StringAt(int index) const { return FList->at(index); }
  virtual bool MatchItem(TkvSearchData& data, int index);
  // Shows the match; nothing here.
  virtual void SelectFound(TkvSearchData& data, int index);

private:
  const QStringList* FList = nullptr;
  int FLastFound = -1;
};

// The items of a check list box; a match becomes the current item.
class TkvSeachHandlerCustomListBox : public TkvSeachHandlerStrings {
  Q_OBJECT
public:
  explicit TkvSeachHandlerCustomListBox(QObject* owner = nullptr);
  TkvCheckListBox* ListBox() const;
  void SetListBox(TkvCheckListBox* listBox);

protected:
  int StringCount() const override;
  QString StringAt(int index) const override;
  void SelectFound(TkvSearchData& data, int index) override;

private:
  QPointer<QListWidget> FListBox;
};

// The items of a list; a match becomes the current item and is reported as clicked.
class TkvSeachHandlerListBox : public TkvSeachHandlerStrings {
  Q_OBJECT
public:
  explicit TkvSeachHandlerListBox(QObject* owner = nullptr);
  QListWidget* ListBox() const;
  void SetListBox(QListWidget* listBox);

protected:
  int StringCount() const override;
  QString StringAt(int index) const override;
  void SelectFound(TkvSearchData& data, int index) override;

private:
  QPointer<QListWidget> FListBox;
};

// The cells of a grid, through the grid's own search (it selects the match itself).
class TkvSeachHandlerGridView : public TkvSeachHandler {
  Q_OBJECT
public:
  explicit TkvSeachHandlerGridView(QObject* owner = nullptr);
  TkvGridView* Grid() const { return FGrid; }
  void SetGrid(TkvGridView* grid);
  const TGridSearchState& GridSearchState() const { return FState; }

  void Search(TkvSearchData& data) override;
  void ResetPosition() override;

private:
  QPointer<TkvGridView> FGrid;
  TGridSearchState FState{-1, -1, 1};
};

class Tfr_kv_Search : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_kv_Search(QWidget* parent = nullptr);
  ~Tfr_kv_Search() override;

  QWidget* PanelMain = nullptr;
  QToolButton* BtnCancel = nullptr;
  QLabel* LabelTitle = nullptr;
  QLineEdit* Edit = nullptr;
  QWidget* PanelRegion = nullptr;
  QLabel* LabelRegion = nullptr;
  QComboBox* Region = nullptr;
  QToolButton* BtnSearchToDown = nullptr;
  QToolButton* BtnSearchToTop = nullptr;

  // Milliseconds after the last keystroke before the search runs; 0 or less = at once.
  int SearchDelay = 500;
  // Raised after the handler's search; an owner without a handler sets Found and State itself.
  std::function<void(Tfr_kv_Search* sender, TkvSearchData& data)> OnSearch;

  TkvSearchData& SearchData() { return FSearchData; }
  TkvSeachHandler* Handler() const { return FHandler; }
  void SetHandler(TkvSeachHandler* handler);

  void ShowSearch();
  void HideSearch();
  void Search();
  void SearchNext();
  void SearchPrevious();
  void ResetSearch();

  // The hint shown under the edit now (empty when none).
  const QString& HintText() const { return FHintText; }

protected:
  virtual void SearchReset() {}
  virtual void DoSearch();
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TkvSeachHandler;

  void EditChange();
  void RegionChange() { Search(); }
  bool PrepareSearch();
  void ShowResultHint();
  void ShowSearchHint(const QString& text);

  QTimer* FTimer = nullptr;
  TkvSearchData FSearchData;
  TkvSeachHandler* FHandler = nullptr;
  QTimer* FHintTimer = nullptr;
  QString FHintText;
  bool FDestroying = false;
};
