/*
 * Puts the prefix in front of the text for what() and keeps the bare message beside it.
 */
#include "models/field/video/kv_polvideoexception.h"

namespace {
const char* const kPolVideoPrefix = "POL VIDEO: ";
}

PolVideoException::PolVideoException(const QString& message)
    : std::runtime_error((QString::fromLatin1(kPolVideoPrefix) + message).toStdString()), FMessage(message) {}

QString PolVideoException::Text() const { return QString::fromUtf8(what()); }
