#pragma once
// A file stream on a temporary file that deletes its file when destroyed.

#include <QFile>
#include <QString>

#include <memory>

class TkvTempFileStream : public QFile {
  Q_OBJECT
public:
  // A new unique empty file in the system's temporary folder, opened read-write.
  // Raises Exception when no name can be made or the file cannot be opened.
  TkvTempFileStream();
  // Opens (creating or truncating) the given file read-write; raises Exception on failure.
  explicit TkvTempFileStream(const QString& fileName);
  // Closes the file and deletes it if it still exists.
  ~TkvTempFileStream() override;

  static std::unique_ptr<TkvTempFileStream> Create() { return std::make_unique<TkvTempFileStream>(); }
  static std::unique_ptr<TkvTempFileStream> CreateWithName(const QString& fileName) {
    return std::make_unique<TkvTempFileStream>(fileName);
  }

private:
  void OpenOrRaise(const QString& fileName, bool removeOnFailure);
};
