/*
 * ReadChunk and ReadBytes share one flag, so whichever is called first takes the whole text and
 * both report the end from then on.
 */
#pragma once
// XML input from a text, handed out whole at once.

#include <QString>

#include "core/kv_xmlsource.h"

class TkvXMLSourceString : public TkvXMLSource {
public:
  TkvXMLSourceString(TkvCustomXMLReader* reader, const QString& text) : TkvXMLSource(reader), FText(text) {}

  // Does not reset FDone: the text can be read once per object.
  bool Open() override { return !FText.isEmpty(); }
  bool ReadChunk(QString& chunk) override {
    if (FDone) return false;
    FDone = true;
    chunk = FText;
    return true;
  }
  bool ReadBytes(QByteArray& bytes) override {
    if (FDone) return false;
    FDone = true;
    bytes = FText.toUtf8();
    return true;
  }

private:
  QString FText;
  bool FDone = false;
};
