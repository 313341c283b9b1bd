#pragma once
// The dynamic property holding a widget's help topic, which the help key reads.

inline constexpr char kv_help_property[] = "kvHelpContext";
