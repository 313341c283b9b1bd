#pragma once
// Labels: a tree of named tags the server keeps per user interface (a screen named by a
// GUID). The tree can put two entries of its own at its top: one for all objects and
// one for the objects without a label.

#include <QString>

#include <cstdint>

#include "db/kv_labeltreeitem.h"

class TkvDBLabel : public TkvDBTreeItem {
public:
  // Kinds of entries
  enum : uint8_t { lkLabel = 0, lkShowAll = 1, lkWithoutLabel = 2 };

  using TkvDBTreeItem::TkvDBTreeItem;

  bool Pseudo() const { return FPseudo; }
  uint8_t PseudoKind() const { return FPseudoKind; }
  // Columns "name", "id_label_to" (own id), "id_label_from" (parent id).
  void ReadFields(TkvDataSet* dataSet) override;

private:
  friend class TkvDBLabelTree;
  bool FPseudo = false;
  uint8_t FPseudoKind = lkLabel;
};

class TkvDBLabelTree : public TkvTreeTable {
public:
  explicit TkvDBLabelTree(QObject* owner = nullptr, uint32_t options = DefaultOptions);

  const QString& InterfaceID() const { return FInterfaceID; }
  void SetInterfaceID(const QString& id) { FInterfaceID = id; }
  bool ShowAll() const { return FShowAll; }
  void SetShowAll(bool value) { FShowAll = value; }
  bool ShowWithoutLabel() const { return FShowWithoutLabel; }
  void SetShowWithoutLabel(bool value) { FShowWithoutLabel = value; }
  TkvDBLabel* Label(int index) const { return static_cast<TkvDBLabel*>(GetItem(index)); }

  // Added to the rows directly, past the table's add checks and notifications.
  TkvDBLabel* AddPseudoLabel(const QString& name, uint8_t kind);
  virtual void AddPseudoLabels();

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  QString FInterfaceID;
  bool FShowAll = false;
  bool FShowWithoutLabel = false;
};
