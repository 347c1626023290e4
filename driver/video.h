// Direct video output: the adapter and segment of the text screen, found once at start-up,
// and a writer that stores a text with one attribute straight into video memory, waiting
// for a display retrace on a CGA so that no snow shows.
#pragma once

#include "platform/base/short_string.h"

#include <cstdint>

// Segment of the text-mode video memory: B000h in mode 7, B800h in every other mode.
constexpr uint16_t MonoSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;

// Adapter classes DetectAdapter returns.
constexpr uint8_t MonoAdapter = 0;
constexpr uint8_t CgaAdapter = 1;
constexpr uint8_t EgaAdapter = 2;
constexpr uint8_t McgaAdapter = 3;
constexpr uint8_t VgaAdapter = 4;

extern uint16_t VideoSegment;
// True only on a CGA: every cell is then stored during a retrace.
extern bool AvoidSnow;

// Sets VideoSegment from the video mode and AvoidSnow from the adapter; run once at
// start-up, before the banner is drawn.
void InitVideo();

// The current video mode as the BIOS reports it (interrupt 10h, service 0Fh).
uint8_t GetVideoMode();

// The adapter class, 0 to 4, from the BIOS queries a VGA, an MCGA and an EGA answer.
// An EGA whose monochrome or colour setting does not match the current mode counts as
// what the mode suggests: a monochrome adapter in mode 7, a CGA otherwise.
uint8_t DetectAdapter();

// Stores the characters of Text with Attribute into consecutive cells from (Row, Column),
// both 1-based, 80 cells a row. Nothing is clipped: past column 80 the text goes on at the
// start of the next row. The cursor does not move.
void WriteAt(const String255 &Text, int Row, int Column, uint8_t Attribute);
