#pragma once

// The help tab's document: RTF in German, Windows-1252.
extern const char HelpText[];
