#pragma once

// VGA palette control. The game calls three functions of it: FadeOut, FadeIn, and SetColor for
// the blackout between them (game/main_program.cpp). The rest is the unit's whole interface and
// stays although the game does not call it (the reads, the 16-colour map, WaitBlankStart; the
// fades use the block writes and the retrace wait inside), each part with its tests.
//
// The 256 colour registers one at a time or as runs timed to the start of a vertical retrace,
// the 16 colours of the 16-colour modes through the adapter's fixed map, and 64-step fades of a
// run to and from black. Everything goes through the colour-register ports and the input status
// register; the unit keeps no state and needs no initialisation.

#include <cstdint>

namespace palette {

// Colour k of the 16-colour modes is shown through register ColorMap16[k].
extern const std::uint8_t ColorMap16[16];
// The 16 standard colours, (red, green, blue) for colour 0 first.
extern const std::uint8_t DefaultColors16[48];

// Return at the start of the next vertical retrace (never inside the one already running), or
// at the start of the next interval in which the display is disabled.
void WaitRetraceStart();
void WaitBlankStart();

// One register, at once: no wait, the interrupt flag left alone.
void SetColor(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void GetColor(std::uint16_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// Registers start to start + count - 1 from or into `data` (3 * count bytes), at the start of a
// retrace, with interrupts disabled during the transfer and enabled afterwards.
void SetPaletteBlock(std::uint16_t start, std::uint16_t count, const std::uint8_t* data);
void GetPaletteBlock(std::uint16_t start, std::uint16_t count, std::uint8_t* data);

// The same through ColorMap16. A colour is taken modulo 16, and a run stops after colour 15.
void SetColor16(std::uint16_t colour, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void GetColor16(std::uint16_t colour, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);
void SetPaletteBlock16(std::uint16_t start, std::uint16_t count, const std::uint8_t* data);
void GetPaletteBlock16(std::uint16_t start, std::uint16_t count, std::uint8_t* data);
void SetDefaultColors16();

// 64 steps of one unit per component, one block write per step and `delay` further retrace
// waits after each. FadeOut starts from the registers' colours, FadeIn from black towards
// `target` (count triples, the first for register start).
void FadeOut(std::uint16_t start, std::uint16_t count, std::uint16_t delay);
void FadeIn(std::uint16_t start, std::uint16_t count, std::uint16_t delay,
            const std::uint8_t* target);

}  // namespace palette
