#pragma once
// The network editor benchmarks' calculations: 0.125 m2 a person, all of mobility group 1,
// the only group their catalogue has.

#include "calc/kv_cat_mobilitygroups.h"
#include "models/network/u_rudoded_net_model.h"

#include <memory>

namespace kvbench {

inline void SetBenchPeople(Raraduru_net_model_calc& calc) {
  calc.people_projection = 0.125;
  calc.id_mobility_group = 1;
  calc.mobility_source = [] {
    TkvNetMobility m;
    m.min_id = m.max_id = 1;
    auto g = std::make_shared<TkvMobilityGroup>();
    g->GroupID = 1;
    m.groups.push_back(g);
    return m;
  };
  calc.mobility = calc.mobility_source();
}

}  // namespace kvbench
