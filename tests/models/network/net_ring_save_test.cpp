// A segment tree that does not build (a ring of id_parent texts, or a parent that names no
// segment) leaves every segment a root; the save of either network model must refuse it
// with the tree's own message instead of sending the ring flattened into roots.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <utility>

#include "models/kv_test_legacy_save.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_ring_save_test {

const QString kTreeError = QStringLiteral("Ошибка при построении дерева.");

template <class C>
void add(C& c, const char* id, const char* parent, const char* number) {
  auto s = std::make_unique<typename C::TPlot>();
  s->id = QString::fromUtf8(id);
  s->id_parent = QString::fromUtf8(parent);
  s->number = QString::fromUtf8(number);
  s->type_index = 0;
  s->people_count = 3;
  s->width = 2;
  s->length = 10;
  c.append_segment(std::move(s));
}

class NetRingSave : public kvtest::LegacySaveTest {
protected:
  NetRingSave() : LegacySaveTest(QStringLiteral("U-1")) {}

  template <class C>
  void check_model() {
    struct TRing {
      const char* name;
      const char* a_parent;
      const char* b_parent;
    } const rings[] = {
        {"A under B, B under A", "b", "a"},
        {"A its own parent", "a", ""},
        {"a parent that names no segment", "x", ""},
    };
    for (const TRing& t : rings) {
      SCOPED_TRACE(t.name);
      C c;
      c.mobility_source = [] { return TkvNetMobility{}; };
      c.id = QStringLiteral("C-1");
      c.people_projection = 0.125;
      add(c, "r", "", "1");
      add(c, "a", t.a_parent, "2");
      add(c, "b", t.b_parent, "3");
      ASSERT_FALSE(c.build_tree());
      QString refusal;
      EXPECT_TRUE(c.save_sql(&refusal).isEmpty());
      EXPECT_EQ(refusal, kTreeError);
      Boxes.clear();
      EXPECT_FALSE(c.save());  // no database object: a send would fail with another text
      EXPECT_EQ(Boxes, QStringList{kTreeError});

      // once the links build, the same calculation is sent again
      c.segment(1)->id_parent = QStringLiteral("r");
      c.segment(2)->id_parent = QStringLiteral("a");
      ASSERT_TRUE(c.build_tree());
      const QString sql = c.save_sql(&refusal);
      EXPECT_TRUE(sql.contains(QStringLiteral("'b','PTP_HORIZONTAL','3',3,0.125,2,10,'a'"))) << sql.toStdString();
    }
  }
};

TEST_F(NetRingSave, NetworkModel) { check_model<Raraduru_net_model_calc>(); }
TEST_F(NetRingSave, MultiStreamModel) { check_model<Raraduru_net_ms_model_calc>(); }

}  // namespace net_ring_save_test
