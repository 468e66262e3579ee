// The settings read at start-up.
#pragma once

// Reads the start-up settings in order: the temporary directory and error log (NETWORK),
// QUICKRENDER, the quick light, RENDER into the open choreography, SCULPTURE,
// GRAPHICSASSIST, then GLOBAL, the movie compressor options, the font and the custom
// colours.
void LoadSettings();

// Section GRAPHICSASSIST: the flag word from the stored choices, as far as the bound plug-in
// can serve them.
void LoadGraphicsAssistSettings();
