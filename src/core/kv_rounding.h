#pragma once
// Rounding to decimals as the server's and the reports' figures expect it.

// The value rounded to that many decimals, ties to the even neighbour.
double KvRoundHalfEven(double value, int digits);
