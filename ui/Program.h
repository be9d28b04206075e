#pragma once

#include <functional>

// The program's life in its steps; main() runs them in this order around the
// message loop. The application object must exist first.
void SetUpUnits();     // globals of each unit, in dependency order
void CreateForms();    // MainForm, then JobForm and InfoForm, both hidden
void CreateInfoForm(); // InfoForm, unless it is there; RunProgram makes it after the start
void DestroyForms();   // InfoForm, JobForm, the main window's saving step, MainForm
void ReleaseUnits();   // globals in reverse order

// The whole run between the application object's creation and main()'s
// return: the steps above around the message loop, ended by the close box or
// by the desktop (ui/SessionEnd.h). The exit status. Without firstBatch the
// main window shows at once; with it, firstBatch runs from the loop and the
// window shows for the first time when that batch has ended, so a window
// manager places it as at a plain start. (Hidden before it had been mapped,
// it could be withdrawn after the batch had shown it again.) Where windows
// are not hidden for a batch (Wayland), it shows at once all the same.
int RunProgram(const std::function<void()>& firstBatch = {});
