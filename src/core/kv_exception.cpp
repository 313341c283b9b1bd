/*
 * Keeps an error's text, the stack of objects it passed through and the message in step.
 * SetMessageFor pushes onto the stack, and UpdateMessage derives the message from stack and text.
 */
#include "core/kv_exception.h"

#include <QStringList>

#include "core/kv_sharedtexts.h"

KvException::KvException(const QString& text) : Exception(text), FText(text) {}

KvException::~KvException() = default;

int KvException::StackCount() const { return FStack ? static_cast<int>(FStack->size()) : 0; }

const KvException::TStackObj& KvException::StackItem(int index) const {
  if (index < 0 || index >= StackCount()) throw KvExceptionInvalidIndex(index);
  return (*FStack)[static_cast<size_t>(index)];
}

void KvException::SetMessageFor(const void* object, const QString& className, const QString& text) {
  FText = text;
  // Only the top entry is compared: reporting twice from one object adds one name, while an object
  // found deeper down is pushed again.
  if (object && !(FStack && !FStack->empty() && FStack->back().Object == object)) {
    // A copy that still shares the stack keeps its own entries and its message in step:
    // the push goes to a private copy.
    if (!FStack)
      FStack = std::make_shared<std::vector<TStackObj>>();
    else if (FStack.use_count() > 1)
      FStack = std::make_shared<std::vector<TStackObj>>(*FStack);
    FStack->push_back(TStackObj{object, className});
  }
  UpdateMessage();
}

void KvException::UpdateMessage() {
  if (StackCount() == 0) {
    SetMessageText(FText);
    return;
  }
  QStringList names;
  names.reserve(StackCount());
  // Newest first: pushing an A and then a B gives "B->A: text".
  for (auto it = FStack->rbegin(); it != FStack->rend(); ++it) names.append(it->ClassName);
  SetMessageText(names.join(QStringLiteral("->")) + QStringLiteral(": ") + FText);
}

KvExceptionInvalidIndex::KvExceptionInvalidIndex(int index)
    : KvException(Format(kvsIndexOutOfBounds, {index})) {}
