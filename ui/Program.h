#pragma once

#include <functional>

// The program's life in its steps; main() runs them in this order around the
// message loop. The application object must exist first.
void SetUpUnits();   // globals of each unit, in dependency order
void CreateForms();  // MainForm, then JobForm and InfoForm, both hidden
void DestroyForms(); // InfoForm, JobForm, the main window's saving step, MainForm
void ReleaseUnits(); // globals in reverse order

// The whole run between the application object's creation and main()'s
// return: the steps above around the message loop, ended by the close box or
// by the desktop (ui/SessionEnd.h); whenShown runs once the main window is
// up. The exit status.
int RunProgram(const std::function<void()>& whenShown = {});
