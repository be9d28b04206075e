#pragma once

class QWidget;

// True on a Wayland compositor: no global window positions there, and a
// hidden window loses its place.
bool OnWayland();

// Keeps the window centred on its screen, frame included, at every showing.
// The frame's size is known only once the window manager has framed the
// window: until then the last known frame is assumed, and when the real one
// differs the window is centred again, once. Where windows have no global
// position (Wayland) nothing is moved: the compositor places them.
void KeepCentredOnScreen(QWidget* window);

// Hides a top-level window so that showing it again puts it back exactly
// where the user left it: a re-mapped window would otherwise be placed anew
// by the window manager.
void HideKeepingPlace(QWidget* window);
void ShowInPlace(QWidget* window);
