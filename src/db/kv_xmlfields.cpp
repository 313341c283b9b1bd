/*
 * Puts plain fields into XML, one element per field, either as children of a tree node or through
 * a streaming writer. A field is checked just before it is written.
 */
#include "db/kv_xmlfields.h"

#include "core/kv_xmlnode.h"
#include "core/kv_xmlwriter.h"

namespace kv_xmlfields_impl {
void CheckPlain(const TkvDBField* field) {
  if (field->TypeCode() == kvftTable || field->TypeCode() == kvftObject)
    throw KvExceptionUsupportDataType(field->TypeCode());
}
}  // namespace kv_xmlfields_impl

void TkvXMLFields::WriteToNode(TkvXMLNode* node) const {
  if (!node)
    return;
  for (int i = 0; i < Count(); ++i) {
    const TkvDBField* field = Fields(i);
    field->CheckRequired();
    kv_xmlfields_impl::CheckPlain(field);
    node->AddTextChild(field->Name(), field->AsString());
  }
}

void TkvXMLFields::WriteTo(TkvXMLWriter* writer, bool checkRequired, bool onlySet) const {
  for (int i = 0; i < Count(); ++i) {
    const TkvDBField* field = Fields(i);
    if (checkRequired)
      field->CheckRequired();
    // Tested before CheckPlain, so with onlySet a null table or object field is skipped instead of
    // raising.
    if (onlySet && field->IsNull())
      continue;
    kv_xmlfields_impl::CheckPlain(field);
    writer->StartElement(field->Name());
    if (!field->IsNull())
      writer->WriteText(field->AsString());
    writer->EndElement();
  }
}
