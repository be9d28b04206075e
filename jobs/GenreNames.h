#pragma once

// The ID3v1 genres: a name's position is its genre number. 0-79 are the
// standard's, 80-147 the common extensions.
constexpr int GenreCount = 148;
constexpr int GenreNameCapacity = 23;
extern const char* const GenreNames[GenreCount];
