#pragma once
// The zone model's room and opening forms, made once at start-up into the model dialogs'
// holder (which frees them): their texts survive between showings, which create mode uses.

void MakeZonModelDialogs();
