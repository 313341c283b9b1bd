#pragma once
// XML input from a stream (not owned): everything from its current position to its end,
// read and decoded at once. The encoding comes from a byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE), else the reader's default encoding applies; it is handed to the reader.

#include <QIODevice>

#include "core/kv_xmlsource.h"

class TkvXMLStream : public TkvXMLSource {
public:
  // Longest input read (bytes); a longer one is refused before anything is allocated.
  static constexpr qint64 MaxInputBytes = qint64(1) << 30;

  TkvXMLStream(TkvCustomXMLReader* reader, QIODevice* stream) : TkvXMLSource(reader), FStream(stream) {}

  // "Не установлен поток данных" without a stream; false when no bytes remain.
  bool Open() override;
  bool ReadChunk(QString& chunk) override;

private:
  QIODevice* FStream;
  qint64 FRemaining = 0;
  bool FDone = false;
};
