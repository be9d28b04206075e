#pragma once

// The Win32 API for the few places that call it: no min/max macros, and none
// of the printer API, whose AddJob macro would rename our own AddJob.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
