#pragma once
// Makes the industrial-risk model reachable: its calculation kind with the editor, the
// site plan's classes, and the literature and measures catalogues of the main menu.

// Frame-factory keys of the two catalogues (the menu rows' class names).
#include <QString>

inline const QString KvIndLiteratureFrameKey = QStringLiteral("FF_INDUSTRIAL_ACCIDENT_LITERATURE");
inline const QString KvIndActivityFrameKey = QStringLiteral("FF_INDUSTRIAL_ACCIDENT_ACTIVITY");

void InstallKvIndustrialRiskUi();
