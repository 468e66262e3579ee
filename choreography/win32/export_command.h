// "Export Choreography...": the Direction window's scene written at its frame as a DXF,
// RIB, OBJ or QTM file, or its camera's way over the render range as a Kuper file.
#pragma once

// The save dialog (title "Export Choreography", the five file types, the folder last used
// for exports) from the scene's own name; the chosen type's extension replaces the typed
// one. 1 when a file was written; 0 when cancelled or after the failure's message.
int ExportChoreographyCommand(float frame);
