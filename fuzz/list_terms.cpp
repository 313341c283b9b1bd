// List text: tokenizer, tree building from list text and the item text, and the
// round trip of the list text, which must rebuild an equal tree.

#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/data/kv_prologparser.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace list_terms_fuzz {

class CountingParser : public TkvPrologParser {
public:
  long long count = 0;

protected:
  void OnToken(int kind, const QString& token) override {
    if (kind < tkEnd || kind > tkQuoted || Depth() < 0) std::abort();
    ++count;
  }
};

static bool SameTree(const TkvDynArray& a, const TkvDynArray& b) {
  std::vector<std::pair<const TkvDynArray*, const TkvDynArray*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->Count() != y->Count()) return false;
    for (int i = 0; i < x->Count(); ++i) {
      const TkvDynValue* p = x->GetItem(i);
      const TkvDynValue* q = y->GetItem(i);
      if (p->IsArray() != q->IsArray() || p->Value() != q->Value() || p->Name() != q->Name()) return false;
      if (p->IsArray()) pending.emplace_back(p->SubItems(), q->SubItems());
    }
  }
  return true;
}

}  // namespace list_terms_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  try {
    list_terms_fuzz::CountingParser parser;
    parser.Parse(text);
  } catch (const Exception&) {
  }

  TkvDynArray array;
  try {
    array.FromText(text);
  } catch (const Exception&) {
    // the items read before the fault stay and must survive the round trip too
  }

  try {
    TkvDynValue item;
    item.SetText(text);
    TkvDynValue copy;
    copy.Assign(&item);
    (void)copy.GetText();
  } catch (const Exception&) {
  }

  const QString listText = array.ToText();
  TkvDynArray again;
  try {
    again.FromText(listText);
  } catch (const Exception&) {
    std::abort();  // our own list text must always parse
  }
  if (!list_terms_fuzz::SameTree(array, again)) std::abort();
  if (again.ToText() != listText) std::abort();

  (void)array.GetNameValueText();
  array.SetSkipEmpty(true);
  (void)array.GetNameValueText();
  TkvDynArray lines;
  lines.SetNameValueText(text);
  (void)lines.GetNameValueText();
  return 0;
}
