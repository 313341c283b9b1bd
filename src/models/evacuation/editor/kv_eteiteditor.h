#pragma once
// Makes the individual-flow kind (8) reachable: the working directory, the shared-files view
// and the local explorer create its calculation and editor through the kind registry.

void InstallKvEteItModelUi();
