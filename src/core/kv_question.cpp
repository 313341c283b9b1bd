/*
 * Keeps one replaceable handler for the whole program and passes questions to it; the
 * function-local static is built on first use, whichever function comes first.
 */
#include "core/kv_question.h"

#include <utility>

namespace kv_question_impl {
TkvQuestionHandler& Handler() {
  static TkvQuestionHandler handler;
  return handler;
}
}  // namespace kv_question_impl

TkvQuestionHandler SetKvQuestionHandler(TkvQuestionHandler handler) {
  return std::exchange(kv_question_impl::Handler(), std::move(handler));
}

bool KvAskYesNo(const QString& text, const QString& caption) {
  const TkvQuestionHandler& handler = kv_question_impl::Handler();
  return handler ? handler(text, caption) : false;
}
