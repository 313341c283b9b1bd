#pragma once
// Input of the XML reader: hands out the text to read in pieces.

#include <QString>

class TkvCustomXMLReader;

class TkvXMLSource {
public:
  explicit TkvXMLSource(TkvCustomXMLReader* reader) : FReader(reader) {}
  virtual ~TkvXMLSource() = default;
  TkvXMLSource(const TkvXMLSource&) = delete;
  TkvXMLSource& operator=(const TkvXMLSource&) = delete;

  // The next piece of input; false at the end.
  virtual bool ReadChunk(QString& chunk) = 0;
  // Prepares the input; false when there is nothing to read.
  virtual bool Open() = 0;

  TkvCustomXMLReader* Reader() const { return FReader; }

private:
  TkvCustomXMLReader* FReader;
};
