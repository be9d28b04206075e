#pragma once

class QComboBox;

// The preset box mirrors Presets: item i is preset i.

// Refills the box's list with the names of Presets, in order. The box's text
// stays as it was, and no item is current, so that choosing any item counts.
void FillPresetCombo(QComboBox* box);

// Shows LastPreset in the box, or the first preset's name when no preset has
// that name, and gives LastPreset the spelling of the list. Loads nothing.
void SelectLastPreset(QComboBox* box);
