#pragma once

class QString;

// The desktop ends programs too: a logout sends SIGTERM and asks through the
// session manager, a terminal sends SIGINT on Ctrl+C and SIGHUP when it goes,
// SIGQUIT on Ctrl+\. Each of these ends Ferlo as its close box does.

// From now on SIGTERM, SIGINT, SIGHUP and SIGQUIT end the program through
// EndProgram() (where the system has them), and the session manager's
// requests to save save the settings. The application object must exist.
void WatchSessionEnd();

// The close box's way out from wherever the program is: the running encoder
// is stopped, the open dialogs are cancelled, and once their event loops have
// returned, the main window is closed and the message loop ends.
void EndProgram();

// True from EndProgram() on: no main window to come back after the batch.
bool ProgramEnding();

// The application object is asked to quit (QEvent::Quit). Before the main
// window has closed, that is the session manager ending the program.
void QuitAsked();

// A write that the file system refused, shown in the error box; but where
// the desktop ends the program (a signal, or the session manager's save or
// end) nobody is there to click the box away, and it would hold up the
// logout: the text goes to standard error instead.
void ReportRefusedWrite(const QString& text);
