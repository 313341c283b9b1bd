#pragma once
// The zone model's registration with the shell.

// Registers code 2 ("TF_CALC_OFP_ZONE"): the editor frame and the pool of open editors.
void RegisterZonModelKind();
