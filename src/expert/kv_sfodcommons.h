#pragma once
// The legislation library's data: its fixed id, the two server queries, the placing of
// the label-tree rows and the document rows with their read-only table.

#include <QString>

#include <vector>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

// The library's id: its interface on the server and the label of its whole list.
inline const QString kvSfodId = QStringLiteral("c13fa85c-8baa-432e-9bb6-3facc1d481a4");

inline const QString sqlSfodLabelTree = QStringLiteral("SELECT * FROM sh_sfod.fn_kv_label_tree_view_s('$SFOD_ID$');");
inline const QString sqlSfodDocuments = QStringLiteral(
    "SELECT * FROM sh_sfod.fn_kv_fod_by_label_s('c13fa85c-8baa-432e-9bb6-3facc1d481a4','$LABEL_ID$', TRUE);");

// The templates with the id in place of their quoted variable, as one SQL literal
// whatever the id holds.
QString MakeLabelTreeSQL(const QString& sfodId);
QString MakeFodByLabelSQL(const QString& labelId);

// One row of the label tree while it is built.
struct TkvNodeData {
  QString ParentId;
  QString LabelId;
  QString Name;
  int Node = -1;  // index into the placing order; -1 until placed
};

// The rows of one label-tree result and their placing.
class TkvTreeDataList {
public:
  void Add(const QString& parentId, const QString& labelId, const QString& name);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TkvNodeData& At(int index) const { return FItems[static_cast<size_t>(index)]; }
  // The node of the first row of that label, -1 when none is placed yet.
  int FindNode(const QString& labelId) const;

  // A placed row: its index in the list and the placed node it hangs under (-1: top).
  struct TPlacement {
    int Row;
    int ParentNode;
  };
  // Top-level rows first, in list order, then passes over the list until one places
  // nothing more: a row whose parent never appears, or that waits in a cycle, stays out.
  // Node n of the result is the n-th placement.
  std::vector<TPlacement> Place();

private:
  std::vector<TkvNodeData> FItems;
};

// One document of the library.
class TkvLowSfodListItem : public TkvDBItem {
public:
  explicit TkvLowSfodListItem(TCollection* collection = nullptr);
  QString id, Name, Description, filename_on_disc, sort;

  QString GetName() const override { return Name; }
  void ReadFields(TkvDataSet* dataSet) override;
  // Inside the base's update brackets: the five texts, then the change signal.
  void DoAssign(TkvDBItem* source) override;
};

// The documents of one label; read only (no write templates).
class TFr_kv_LowSfodTable : public TkvTableTyped<TkvLowSfodListItem> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_LowSfodTable(QObject* owner = nullptr);
};
