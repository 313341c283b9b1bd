#pragma once
// The option groups of the options editor: the labels of the user-options screen, the
// links of those labels to options, and an option table of its own.

#include <QString>

#include <memory>

#include "db/kv_labeltree.h"

class TkvDBLabelLinkTable;
class TkvUserOptionTable;

// The user-options screen.
inline const QString uoInterfaceID = QStringLiteral("43e4b511-7915-4f76-97f0-6aa3eb9d9092");

class TkvUserOptionsTree : public TkvDBLabelTree {
public:
  explicit TkvUserOptionsTree(QObject* owner = nullptr, uint32_t options = DefaultOptions);
  ~TkvUserOptionsTree() override;

  TkvUserOptionTable* OptionTable() const { return FOptionTable.get(); }
  TkvDBLabelLinkTable* LabelLinks() const { return FLabelLinks.get(); }

protected:
  // The labels, then the label links read anew through the tree's connection.
  void LoadFromQuery(TkvQuery* query) override;

private:
  std::unique_ptr<TkvUserOptionTable> FOptionTable;
  std::unique_ptr<TkvDBLabelLinkTable> FLabelLinks;
};
