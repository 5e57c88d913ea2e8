// The lists of RFC 1951, section 3.2.5, as the RFC prints them: the oracle that the inflater's tables (which
// compute them by their rule) are checked against, and what the tests' deflate writer encodes with. Indexed
// by symbol - 257 (lengths) and by symbol (distances); symbols 286, 287 and distance symbols 30, 31 have no
// value, and 99 extra bits here: they decode as invalid codes.
#pragma once
#include <cstdint>

inline const uint16_t LengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                        35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
inline const uint8_t LengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                        3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
inline const uint16_t DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25, 33,
                                          49,   65,   97,   129,  193,  257,   385,   513,   769, 1025, 1537,
                                          2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
inline const uint8_t DistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                          7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
