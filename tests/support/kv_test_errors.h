#pragma once
// The message of the system's exception an action raises.

#include <QString>

#include <functional>

#include "platform/sysutils.h"

namespace kvtest {

// The exception's message, or "<no error>" when the action raised none.
inline QString ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no error>");
}

}  // namespace kvtest
