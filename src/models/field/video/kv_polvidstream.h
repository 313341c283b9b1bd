#pragma once
// The byte stream the video codec writes to and reads from, and its adapter over a Qt
// device (a file, a save file or a buffer).

#include <cstdint>

class QIODevice;

class TkvPolVidStream {
public:
  enum { soBeginning = 0, soEnd = 1 };

  virtual ~TkvPolVidStream();
  // bytes taken; fewer than count is a short write
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // bytes read; fewer than count at the end of the data
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t GetPosition() = 0;
  virtual void SetPosition(int64_t position) = 0;
  // origin soBeginning or soEnd; the new position
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t GetSize() = 0;
};

class TkvPolVidStreamAdapter : public TkvPolVidStream {
public:
  // raises "Не установлен поток данных." without a device; the device stays the caller's
  explicit TkvPolVidStreamAdapter(QIODevice* device);

  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;

private:
  QIODevice* FDevice;
};
