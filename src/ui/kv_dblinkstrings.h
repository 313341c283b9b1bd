#pragma once
// A data link that shows the rows of a table as a list of strings (a combo box's items,
// a list widget): one string per shown row, its text the row's display name. The link
// keeps one entry per shown row with the row's position in the list.

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

#include "db/kv_datalink.h"

class QComboBox;
class QListWidget;

// The list of strings a string link fills (not owned by the link). Update brackets nest;
// a descendant hears only of the outermost one.
class TkvStrings {
public:
  virtual ~TkvStrings() = default;

  virtual int Count() const = 0;
  virtual QString Get(int index) const = 0;
  virtual void Put(int index, const QString& text) = 0;
  // Appends a string with an object of its own; its position.
  virtual int AddObject(const QString& text, const QVariant& object) = 0;
  virtual QVariant GetObject(int index) const = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  int Add(const QString& text) { return AddObject(text, QVariant()); }
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

protected:
  virtual void SetUpdateState(bool updating) {}

private:
  int FUpdateCount = 0;
};

// The items of a combo box. Like a Windows combo box, adding to an empty list or deleting
// the shown string selects nothing (Qt would select a neighbour), and nothing here raises
// the box's `activated`.
class TkvComboBoxStrings : public TkvStrings {
public:
  explicit TkvComboBoxStrings(QComboBox* comboBox) : FComboBox(comboBox) {}
  QComboBox* ComboBox() const { return FComboBox; }

  int Count() const override;
  QString Get(int index) const override;
  void Put(int index, const QString& text) override;
  int AddObject(const QString& text, const QVariant& object) override;
  QVariant GetObject(int index) const override;
  void Delete(int index) override;
  void Clear() override;

protected:
  void SetUpdateState(bool updating) override;

private:
  QComboBox* FComboBox;
};

// The items of a list widget; the object is kept as the item's user data.
class TkvListWidgetStrings : public TkvStrings {
public:
  explicit TkvListWidgetStrings(QListWidget* list) : FList(list) {}
  QListWidget* List() const { return FList; }

  int Count() const override;
  QString Get(int index) const override;
  void Put(int index, const QString& text) override;
  int AddObject(const QString& text, const QVariant& object) override;
  QVariant GetObject(int index) const override;
  void Delete(int index) override;
  void Clear() override;

protected:
  void SetUpdateState(bool updating) override;

private:
  QListWidget* FList;
};

class TkvDBLinkStrings : public TkvDataLink {
public:
  // One shown row: its position in Strings and the row.
  struct TEntry {
    int Position;
    TkvDBItem* Item;
  };
  using TGetItemText = std::function<void(TkvDBLinkStrings* sender, TkvDBItem* item, QString& text)>;

  // Raises "Не указан набор строк." without strings.
  TkvDBLinkStrings(QObject* owner, TkvStrings* strings);
  ~TkvDBLinkStrings() override;

  TkvStrings* Strings() const { return FStrings; }
  const std::vector<TEntry>& Entries() const { return FEntries; }
  // -1 when the row is not shown.
  int IndexOfItem(const TkvDBItem* item) const;
  // None for a negative position, a position without a row, or while being destroyed.
  TkvDBItem* ItemAtIndex(int position) const;
  // The row at the position (none when there is none) becomes current; true for a row.
  bool SelectIndex(int position);
  // The display name, passed through OnGetItemText.
  QString ItemText(TkvDBItem* item);
  bool Destroying() const { return FDestroying; }

  TGetItemText OnGetItemText;

  void BeginFill() override;
  void EndFill() override;
  void Clear() override;
  void DataEvent(int kind, TkvDBItem* item, int index) override;

protected:
  // The descendant's destructor says it is going before it detaches.
  void SetDestroying() { FDestroying = true; }

private:
  void AddEntry(TkvDBItem* item);
  void DeleteEntry(TkvDBItem* item);
  void ChangeEntry(TkvDBItem* item);

  TkvStrings* FStrings;
  std::vector<TEntry> FEntries;
  bool FDestroying = false;
};
