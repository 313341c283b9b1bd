#pragma once
// The system's own exception: besides its text it remembers the objects an error
// passed through, so the message can name the chain of classes involved.

#include <QString>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/sysutils.h"

class KvException : public Exception {
public:
  struct TStackObj {
    const void* Object = nullptr;  // not owned; only compared
    QString ClassName;             // taken when the object was pushed
  };

  explicit KvException(const QString& text);
  // Copies share the object stack (see SetMessage for how pushes keep copies apart).
  KvException(const KvException& other) = default;
  KvException& operator=(const KvException& other) = default;
  ~KvException() override;

  // Stores the text, pushes the object (unless it is already on top) and rebuilds the
  // message: "Top->...->Bottom: text".
  template <class T>
  void SetMessage(const T* object, const QString& text) {
    if (!object) {
      SetMessageFor(nullptr, QString(), text);
      return;
    }
    const void* address;
    if constexpr (std::is_polymorphic_v<T>)
      address = dynamic_cast<const void*>(object);  // same object seen through any base
    else
      address = object;
    SetMessageFor(address, ClassNameOf(object), text);
  }
  void SetMessage(std::nullptr_t, const QString& text) { SetMessageFor(nullptr, QString(), text); }

  const QString& Text() const { return FText; }
  int StackCount() const;
  // Index 0 is the bottom (the first object pushed).
  const TStackObj& StackItem(int index) const;

private:
  void SetMessageFor(const void* object, const QString& className, const QString& text);
  void UpdateMessage();

  QString FText;
  std::shared_ptr<std::vector<TStackObj>> FStack;
};

// Raised for an index outside a list.
class KvExceptionInvalidIndex : public KvException {
public:
  explicit KvExceptionInvalidIndex(int index);
};
