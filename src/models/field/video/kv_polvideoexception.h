#pragma once
// The result video's one exception: every message starts with "POL VIDEO: ", and each
// layer that wraps another's failure adds its own prefix in front.

#include <stdexcept>
#include <QString>

class PolVideoException : public std::runtime_error {
public:
  explicit PolVideoException(const QString& message);
  // The message without the prefix, as the caller handed it in.
  const QString& Message() const { return FMessage; }
  // The whole text, prefix included.
  QString Text() const;

private:
  QString FMessage;
};
