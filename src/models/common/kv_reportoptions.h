#pragma once
// Report options of the older fire models as the small XML text the report server reads:
// "<model>", one element per option in the model's order, "</model>", no blanks. One
// engine for every model, driven by the model's element table. Texts have the XML
// specials escaped and are decoded on reading, so a title holding "</sectionTitle>"
// cannot rewrite other options. Rooms go out as ids and come back as the numbers of the
// rooms loaded now; reading never fails and stops silently at a value that does not
// convert.

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

// One room of the calculation, in the calculation's order.
struct TkvReportRoom {
  QString id;
  int32_t number = -1;
};

// What an options record takes from its calculation.
struct TkvReportContext {
  QString name;              // default section title
  int32_t max_seconds = -1;  // default last second, and its cap on reading
  std::vector<TkvReportRoom> rooms;
};

enum class TkvOptionKind : uint8_t { Flag, Int, Text, Choice, Rooms };
// Where an element's default comes from.
enum class TkvOptionDefault : uint8_t { Value, CalcName, MaxSeconds };

// A choice of rooms: none, automatic (tables only), all, or some kept in `keys` as
// "(number)," per room.
template <class R>
struct TkvRoomChoice {
  bool R::*shown = nullptr;
  bool R::*automatic = nullptr;  // null: no automatic choice
  bool R::*all = nullptr;
  QString R::*keys = nullptr;
};

template <class R>
struct TkvOptionElement {
  const char* tag = nullptr;
  TkvOptionKind kind = TkvOptionKind::Flag;
  bool R::*flag = nullptr;
  int32_t R::*number = nullptr;
  QString R::*text = nullptr;
  const TkvRoomChoice<R>* choice = nullptr;
  TkvOptionDefault from = TkvOptionDefault::Value;
  bool flag_default = false;
  int32_t number_default = 0;
  const char* text_default = "";
  int8_t flag_when_missing = -1;  // 0 / 1: what a missing or empty element gives; -1 the default
  bool capped = false;            // not above the calculation's max_seconds
};

template <class R>
TkvOptionElement<R> kv_option_flag(const char* tag, bool R::*member, bool value, int8_t when_missing = -1) {
  TkvOptionElement<R> e;
  e.tag = tag;
  e.kind = TkvOptionKind::Flag;
  e.flag = member;
  e.flag_default = value;
  e.flag_when_missing = when_missing;
  return e;
}
template <class R>
TkvOptionElement<R> kv_option_int(const char* tag, int32_t R::*member, int32_t value,
                                  TkvOptionDefault from = TkvOptionDefault::Value, bool capped = false) {
  TkvOptionElement<R> e;
  e.tag = tag;
  e.kind = TkvOptionKind::Int;
  e.number = member;
  e.number_default = value;
  e.from = from;
  e.capped = capped;
  return e;
}
template <class R>
TkvOptionElement<R> kv_option_text(const char* tag, QString R::*member, const char* value,
                                   TkvOptionDefault from = TkvOptionDefault::Value) {
  TkvOptionElement<R> e;
  e.tag = tag;
  e.kind = TkvOptionKind::Text;
  e.text = member;
  e.text_default = value;
  e.from = from;
  return e;
}
// The choice's element (NONE, AUTO, ALL, SOME); by default everything is shown, chosen
// automatically where that exists, all rooms.
template <class R>
TkvOptionElement<R> kv_option_choice(const char* tag, const TkvRoomChoice<R>* choice) {
  TkvOptionElement<R> e;
  e.tag = tag;
  e.kind = TkvOptionKind::Choice;
  e.choice = choice;
  return e;
}
// The chosen rooms' ids ("<_.id/>" each), written only for SOME, read after every choice.
template <class R>
TkvOptionElement<R> kv_option_rooms(const char* tag, const TkvRoomChoice<R>* choice) {
  TkvOptionElement<R> e;
  e.tag = tag;
  e.kind = TkvOptionKind::Rooms;
  e.choice = choice;
  return e;
}

// Pieces shared by every element table (kv_reportoptions.cpp).
namespace kv_report_xml {
// "&", "<" and ">" as entities.
QString escape(const QString& text);
// &amp; &lt; &gt; &quot; &apos; and numeric references back, in one pass; anything else
// stays as it is.
QString decode(const QString& text);
// "true"/"false" in any case, or a number (0 false); false when it is neither.
bool try_flag(const QString& text, bool& value);
bool try_int(const QString& text, int32_t& value);
// NONE / AUTO / ALL / SOME.
QString choice_text(bool shown, bool has_automatic, bool automatic, bool all);
// The choice's three flags from its text (exact upper case).
void read_choice(const QString& text, bool has_automatic, bool& shown, bool& automatic, bool& all);
// "<_.id/>" for each room whose "(number)," occurs in keys.
void append_room_ids(QString& out, const QString& keys, const std::vector<TkvReportRoom>& rooms);
// "(number)," for each room whose upper-cased id occurs in the upper-cased text.
QString room_keys(const QString& ids_text, const std::vector<TkvReportRoom>& rooms);
void append_element(QString& out, const char* tag, const QString& value);
}  // namespace kv_report_xml

template <class R>
class TkvReportOptionsXml {
public:
  using Element = TkvOptionElement<R>;
  TkvReportOptionsXml(std::initializer_list<Element> elements) : FElements(elements) {}
  TkvReportOptionsXml(const TkvReportOptionsXml&) = delete;
  TkvReportOptionsXml& operator=(const TkvReportOptionsXml&) = delete;

  const std::vector<Element>& elements() const { return FElements; }

  void set_defaults(R& r, const TkvReportContext& context) const {
    for (const Element& e : FElements) {
      switch (e.kind) {
        case TkvOptionKind::Flag: r.*e.flag = e.flag_default; break;
        case TkvOptionKind::Int:
          r.*e.number = e.from == TkvOptionDefault::MaxSeconds ? context.max_seconds : e.number_default;
          break;
        case TkvOptionKind::Text:
          r.*e.text = e.from == TkvOptionDefault::CalcName ? context.name : QString::fromUtf8(e.text_default);
          break;
        case TkvOptionKind::Choice:
          r.*e.choice->shown = true;
          if (e.choice->automatic) r.*e.choice->automatic = true;
          r.*e.choice->all = true;
          break;
        case TkvOptionKind::Rooms: (r.*e.choice->keys).clear(); break;
      }
    }
  }

  QString to_xml(const R& r, const TkvReportContext& context) const {
    using namespace kv_report_xml;
    QString out;
    out.reserve(1024);
    out += QLatin1String("<model>");
    for (const Element& e : FElements) {
      switch (e.kind) {
        case TkvOptionKind::Flag:
          append_element(out, e.tag, r.*e.flag ? QStringLiteral("true") : QStringLiteral("false"));
          break;
        case TkvOptionKind::Int: append_element(out, e.tag, QString::number(r.*e.number)); break;
        case TkvOptionKind::Text: append_element(out, e.tag, escape(r.*e.text)); break;
        case TkvOptionKind::Choice: append_element(out, e.tag, choice_text_of(r, *e.choice)); break;
        case TkvOptionKind::Rooms: {
          QString ids;
          if (choice_text_of(r, *e.choice) == QLatin1String("SOME")) append_room_ids(ids, r.*e.choice->keys, context.rooms);
          append_element(out, e.tag, ids);
          break;
        }
      }
    }
    out += QLatin1String("</model>");
    return out;
  }

  // Defaults first, then each element present; a missing or empty one keeps its default
  // (or its own missing value). A flag or number that does not convert ends the reading.
  void from_xml(const QString& xml, R& r, const TkvReportContext& context) const {
    using namespace kv_report_xml;
    set_defaults(r, context);
    std::vector<const Element*> rooms;
    for (const Element& e : FElements) {
      const QString value = tag_value(xml, e.tag);
      switch (e.kind) {
        case TkvOptionKind::Flag: {
          if (value.isEmpty()) {
            if (e.flag_when_missing >= 0) r.*e.flag = e.flag_when_missing != 0;
            break;
          }
          bool flag = false;
          if (!try_flag(value, flag)) return;
          r.*e.flag = flag;
          break;
        }
        case TkvOptionKind::Int: {
          if (value.isEmpty()) break;
          int32_t number = 0;
          if (!try_int(value, number)) return;
          if (e.capped && number > context.max_seconds) number = context.max_seconds;
          r.*e.number = number;
          break;
        }
        case TkvOptionKind::Text:
          if (!value.isEmpty()) r.*e.text = decode(value);
          break;
        case TkvOptionKind::Choice: {
          if (value.isEmpty()) break;
          const TkvRoomChoice<R>& c = *e.choice;
          bool automatic = c.automatic ? r.*c.automatic : false;
          read_choice(value, c.automatic != nullptr, r.*c.shown, automatic, r.*c.all);
          if (c.automatic) r.*c.automatic = automatic;
          break;
        }
        case TkvOptionKind::Rooms: rooms.push_back(&e); break;
      }
    }
    for (const Element* e : rooms) {
      if (r.*e->choice->all) continue;
      r.*e->choice->keys += room_keys(tag_value(xml, e->tag), context.rooms);
    }
  }

private:
  static QString tag_value(const QString& xml, const char* tag);
  static QString choice_text_of(const R& r, const TkvRoomChoice<R>& c) {
    return kv_report_xml::choice_text(r.*c.shown, c.automatic != nullptr, c.automatic ? r.*c.automatic : false,
                                      r.*c.all);
  }

  std::vector<Element> FElements;
};

QString kv_report_tag_value(const QString& xml, const char* tag);

template <class R>
QString TkvReportOptionsXml<R>::tag_value(const QString& xml, const char* tag) {
  return kv_report_tag_value(xml, tag);
}
