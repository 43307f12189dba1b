#pragma once

#include <cstdint>

class TFormPrincipal;

// The weekday mask of the boxes, bits 0 to 6 Monday to Sunday and bit 7 "Todos los dias".
// Reads the eight boxes into a mask, then ticks the box of every bit set in `maskToSet` (none
// is ever unticked). Returns the mask as read before any box was ticked.
std::uint8_t daysMask(TFormPrincipal& form, std::uint8_t maskToSet);
