#pragma once

// What the decoder may do once its input and output are open. Hostile files
// meet a large C library in it: from then on it may only compute, read and
// write its open files, and take a bounded amount of memory.

#include <string>

// Confines this process for the rest of its life; false, with the reason,
// when it could not. Call with the input and output open, before any byte
// of the input is read.
bool ConfineProcess(std::string& error);

// For the test of the confinement: makes a call that the confinement
// forbids (opening a file). Returns only where that call is not refused.
void TryForbiddenCall();

// The most memory the decoder may take for its data.
constexpr unsigned long long DecoderMemoryLimit = 512ull * 1024 * 1024;
