#pragma once
// Input of the XML reader: hands out the text to read in pieces.

#include <QByteArray>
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
  // The next piece of input as UTF-8, the form the reader scans; false at the end. The
  // bytes may be raw data that stays valid until the next call or the source's end. By
  // default the text of ReadChunk, converted.
  virtual bool ReadBytes(QByteArray& bytes) {
    QString chunk;
    if (!ReadChunk(chunk)) return false;
    bytes = chunk.toUtf8();
    return true;
  }

  // What keeps alive the bytes at data that ReadBytes handed out as raw data (a null array
  // when nothing the source can share does).
  virtual QByteArray Holder(const char* data) const {
    (void)data;
    return QByteArray();
  }

  TkvCustomXMLReader* Reader() const { return FReader; }

private:
  TkvCustomXMLReader* FReader;
};
