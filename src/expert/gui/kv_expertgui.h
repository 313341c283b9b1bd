#pragma once
// Start-up registration of the expert system's user interface: the answer editors of the
// question view and the four expert-system kinds of the working directory. Call once,
// before the main window shows.

void InstallKvExpertSystemUi();
