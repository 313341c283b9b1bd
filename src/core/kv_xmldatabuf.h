#pragma once
// Collects element text and decodes the entities "&amp;", "&lt;" and "&gt;" (any letter
// case). Any other entity, one longer than 10 characters with its "&" and ";", or a blank
// inside one raises "Ошибочный закодированный символ " followed by its characters.

#include <QString>

#include "core/kv_xmltoken.h"

// The character of the entity name ("amp", "lt", "gt" in any letter case), else 0.
char16_t KvXMLDecodeEntity(const char16_t* name, int length);

class TkvXMLDataBuf : public TkvXMLToken {
public:
  static constexpr int MaxEntityLength = 10;  // with "&" and ";"

  void Append(const char16_t* first, const char16_t* last) override;
  void Clear() override;
  // True while only TAB, LF, CR and blanks have arrived.
  bool IsEmpty() const override { return FAllBlank; }
  // Raises when an entity is still open.
  QString TakeText() override;

  const QString& LastEntity() const { return FLastEntity; }

private:
  [[noreturn]] void RaiseEntity(const QString& chars) const;
  QString EntityChars() const { return QString(reinterpret_cast<const QChar*>(FEntity), FEntityLength); }

  bool FAllBlank = true;
  bool FInEntity = false;
  char16_t FEntity[MaxEntityLength] = {};
  int FEntityLength = 0;
  QString FLastEntity;
};
