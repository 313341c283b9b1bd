#pragma once
// The field model's two kinds for the working directory and the explorers: the field model
// (kind 3, also kept in ".krrtef" files) and the FDS model (kind 15, on the server only).
// The program calls it at start-up; tests call it to register the real kinds.

void InstallKvFieldModelUi();
