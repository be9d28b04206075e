#pragma once

class QWidget;

// True on a Wayland compositor: no global window positions there, and a
// hidden window loses its place.
bool OnWayland();

// Keeps the window centred on its screen, frame included, at every showing.
// Under a window manager the frame's size is known only once it has framed
// the window: until then the last known frame is assumed, and when the one
// the window system reports differs the window is centred again (it may
// report a passing one first, while the window manager is still framing the
// window). Where the window system
// draws the frame (Windows), it is known from the start. Where windows have
// no global position (Wayland) nothing is moved: the compositor places them.
void KeepCentredOnScreen(QWidget* window);

// Takes a top-level window out of the user's way so that bringing it back
// puts it exactly where the user left it: a re-mapped window would otherwise
// be placed anew by the window manager. Wayland gives no position to
// restore, and a hidden window's surface is gone with its place: there the
// window stays mapped, its controls, shortcuts and actions disabled and its
// input dropped, while the windows it is the parent of (the dialogs over
// it) stay usable. A window never shown is left
// as it is, and shows where the window manager puts a new window; that
// first showing waits (a moment at most) until the window is up.
void HideKeepingPlace(QWidget* window);
void ShowInPlace(QWidget* window);
// The window is held so, mapped, on Wayland.
bool WindowHeld(const QWidget* window);

// On Wayland, a maximize request (the title bar's button, which Qt's own
// title bar draws whatever the window's flags say, or the compositor's
// shortcut) leaves every window without a maximize button as it is. The
// compositor insists that a maximized window takes the size it was given,
// and ends the connection of one that does not: a fixed-size window takes it
// for a moment and returns to its size at once. Elsewhere nothing happens.
void KeepFixedSizesOnWayland();
