#pragma once

// The arithmetic of one fade step, apart from its block write, so that the benchmark times the
// very code the fades run. Internal to the palette unit.

#include <cstdint>

namespace palette {

// Each of the first `bytes` components that is not 0 falls by one.
void FadeOutStep(std::uint8_t* colours, std::uint16_t bytes);
// Each of the first `bytes` components whose target is above `step` rises by one.
void FadeInStep(std::uint8_t* colours, const std::uint8_t* target, std::uint16_t bytes,
                std::uint16_t step);

}  // namespace palette
