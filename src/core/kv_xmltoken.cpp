/*
 * Appending makes room first, then copies the units behind those already held. Taking the text
 * resets only the length, so the storage serves the next token without a new allocation.
 */
#include "core/kv_xmltoken.h"

#include <algorithm>
#include <cstring>

void TkvXMLToken::Reserve(qsizetype need) {
  if (need <= FCapacity) return;
  qsizetype grown = FCapacity == 0 ? 512 : FCapacity + FCapacity / 4;
  qsizetype capacity = std::max(need, grown);
  // With capacity 512 and a need of 700, the larger of 700 and 640 rounds up to 1024.
  capacity = (capacity + 511) / 512 * 512;
  auto data = std::make_unique<char16_t[]>(size_t(capacity));
  if (FLength > 0) std::memcpy(data.get(), FData.get(), size_t(FLength) * sizeof(char16_t));
  FData = std::move(data);
  FCapacity = capacity;
}

void TkvXMLToken::AppendUnits(const char16_t* first, qsizetype count) {
  if (count <= 0) return;
  Reserve(FLength + count);
  std::memcpy(FData.get() + FLength, first, size_t(count) * sizeof(char16_t));
  FLength += count;
}

void TkvXMLToken::Append(const char16_t* first, const char16_t* last) { AppendUnits(first, last - first); }

QString TkvXMLToken::TakeText() {
  QString text(reinterpret_cast<const QChar*>(FData.get()), FLength);
  FLength = 0;
  return text;
}
