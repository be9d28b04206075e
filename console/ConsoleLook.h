#pragma once

// Windows only. What Ferlo asks of each run's console once the encoder's
// console exists: what the start-up record asked for where the console did
// not take it (Windows does; Wine colours only the cells written and keeps
// its own 80 x 25 buffer), so the buffer's size and the fill colour over all
// of it; the program's icon in its title bar; and under Wine a place in the
// middle of the screen (Wine puts a console at 0,0, Windows places it).
#include "desktop/WindowsApi.h"

class QProcess;

// Dresses the console of process's next run as soon as it is there, after
// the start-up record the run is given.
void DressConsoleOnStart(QProcess* process, const STARTUPINFOW& record);

// One try for the running program pid: false while it has no console yet.
// Ferlo attaches to that console for the moment it takes, which a program
// with a console of its own cannot: it gives up (true) then. window gets
// the console's window, when it has one.
bool DressConsoleOf(DWORD pid, const STARTUPINFOW& record, HWND* window);

// Moves the window to the middle of its screen's work area, unless it is
// there. A console takes a new size a moment after it is asked to: under
// Wine it is centred again until it has settled.
void CentreOnScreen(HWND window);
