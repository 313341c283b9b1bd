#pragma once
// An XML writer with a field set of its own: fill Fields, then WriteRecord writes them
// as one element.

#include <memory>

#include "core/kv_xmlwriter.h"
#include "db/kv_xmlfields.h"

class TkvXMLDBWriter : public TkvXMLWriter {
  Q_OBJECT
public:
  explicit TkvXMLDBWriter(QObject* owner = nullptr);
  ~TkvXMLDBWriter() override;

  TkvXMLFields* Fields() const { return FFields.get(); }
  // <elementName> with one child element per field </elementName>.
  void WriteRecord(const QString& elementName, bool checkRequired, bool onlySet);

private:
  std::unique_ptr<TkvXMLFields> FFields;
};
