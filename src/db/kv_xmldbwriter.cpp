/*
 * Writes records from a field set it owns, with no data set behind it; writing leaves the values
 * set.
 */
#include "db/kv_xmldbwriter.h"

TkvXMLDBWriter::TkvXMLDBWriter(QObject* owner) : TkvXMLWriter(owner), FFields(std::make_unique<TkvXMLFields>()) {}

TkvXMLDBWriter::~TkvXMLDBWriter() = default;

void TkvXMLDBWriter::WriteRecord(const QString& elementName, bool checkRequired, bool onlySet) {
  StartElement(elementName);
  FFields->WriteTo(this, checkRequired, onlySet);
  EndElement();
}
