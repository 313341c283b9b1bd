#pragma once
// Makes the individual-flow model's catalogue reachable (the main menu's typical people
// projections view and the reload of its standard set by the update preparation) and
// registers the scheme panel's maker.

#include <QString>

// The frame-factory key (the menu row's class name).
inline const QString KvTypicalProjectionsFrameKey = QStringLiteral("TFr_kv_TypicalPeopleProjectionsTableView");

void InstallKvEteitUi();
