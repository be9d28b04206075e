#pragma once

// The ID3v1 genres: a name's position is its genre number. 0-79 are the
// standard's, 80-147 the common extensions.
constexpr int GenreCount = 148;
constexpr int GenreNameCapacity = 23;
extern const char* const GenreNames[GenreCount];

class QString;
// The genre number of a name, compared without regard to case; -1 if the
// name is not in the table.
int GenreOfName(const QString& name);
