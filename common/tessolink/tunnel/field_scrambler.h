// The agent's in-memory scrambling of its two credential fields (user name, proxy logon). It keeps the
// texts out of plain sight in a memory dump; it is not encryption. Applied twice it gives back the input.
#pragma once

#include <cstddef>

namespace tessolink::tunnel {

inline constexpr size_t kScrambledFieldSize = 128;
// Bytes 0..126 are transformed; byte 127 is always 0.
inline constexpr size_t kScrambledSpan = kScrambledFieldSize - 1;

// The scrambled field can hold interior zeros, so it is handled by length, never as a C string.
void ScrambleField(char (&field)[kScrambledFieldSize]);

// Wipes the field and stores `text` (null: empty) cut to 127 bytes, scrambled.
void StoreScrambled(char (&field)[kScrambledFieldSize], const char* text);

// Unscrambles `field` into `plain` (the caller wipes `plain` after use).
void UnscrambleInto(const char (&field)[kScrambledFieldSize], char (&plain)[kScrambledFieldSize]);

}  // namespace tessolink::tunnel
