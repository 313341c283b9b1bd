#pragma once
// A catalogue row of the server tests: a material with a name and a heat value, read
// from and written to the columns "id", "name" and "heat".

#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_dbitem.h"

namespace kvtest {

class MaterialRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  int Heat = 0;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Name; }
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Name = dataSet->GetString(QStringLiteral("name"));
    Heat = dataSet->GetInt(QStringLiteral("heat")).Value();
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("name"), Name);
    fields->SetInteger(QStringLiteral("heat"), kvInt(Heat));
  }
  void DoAssign(TkvDBItem* source) override {
    Name = static_cast<MaterialRow*>(source)->Name;
    Heat = static_cast<MaterialRow*>(source)->Heat;
  }
};

inline MaterialRow* AsMaterial(TkvDBItem* item) { return static_cast<MaterialRow*>(item); }

}  // namespace kvtest
