#pragma once
// The program's end for the calculations' loads: from then on a load does not reach for
// the server, and a load that fails says nothing, since the window it was for has gone.

// False undoes it (tests).
void EndCalcLoads(bool ended = true);
bool CalcLoadsEnded();
