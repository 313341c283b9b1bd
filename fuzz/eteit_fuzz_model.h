#pragma once
// What the individual-flow targets share: a calculation to read into, the bytes an
// object writes, and a run that lets only the system's Exception through.

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>
#include <memory>

#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "platform/sysutils.h"

namespace kvfuzz {

using TEteItModelPtr = std::unique_ptr<TkvEteItModel>;

template <class F>
QByteArray EteItWritten(F write) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  write(&buffer);
  return buffer.data();
}

// Runs `read` over the bytes; false when it raised the system's Exception.
template <class F>
bool EteItRead(const QByteArray& bytes, F read) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  try {
    read(&buffer);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace kvfuzz
