/*
 * Emits the operators that bracket a layer's children; reparenting is refused, though naming the
 * current parent again passes silently.
 */
#include "docs/pdf/kv_pdflayer.h"

#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

void TPDFLayer::WriteBegin(QIODevice* stream) { WriteOperator(stream, "/OC " + FKey + " BDC"); }

void TPDFLayer::WriteEnd(QIODevice* stream) { WriteOperator(stream, "EMC"); }

void TPDFLayer::SetParent(TPDFGraphic* container) {
  if (container != Parent()) throw Exception(QStringLiteral("Нельзя изменить владельца слоя"));
}
