// Export output files: every export is written to a scratch file beside its target and
// moved over the target only when every write succeeded, so a failed export never costs
// the user the file that was there before. Also the frame naming shared by the exports.
#pragma once

#include "foundation/util/file_io.h"
#include "foundation/util/text_string.h"

class ExportFile : public ReplacingFile {
public:
    // Makes the target's folders and opens the scratch file ("wb"). False when either
    // fails (nothing is then open and the target is untouched).
    bool Open(const String& target) { return CreateDirectoryPath(target) && ReplacingFile::Open(target); }
};

// The output name of one frame of an export: name without its extension; for a frame
// other than 0 the file-name part loses its trailing digits and gets the frame number,
// cut so that name part and number keep to 8 characters; then extension (with its dot).
// Frame 0 keeps the name whole, whatever its length.
String ExportFrameName(const String& name, int frame, const char* extension);

// True when the file name of the path (not its folders) holds "ghost", found on whole
// characters: a ghost's QTM and CTM exports keep their header lines alone.
bool IsGhostExportName(const char* path);

// Shows message textId (an OK box with the program's caption) for a failed export.
void ReportExportFailure(int textId);
// After the files of an export (its output and maps) failed to take their names together:
// message textId with the file that could not be replaced and why. Nothing for a commit that
// failed in a writing (its writer has told it) or that joined a save standing around it
// (the save tells it).
void ReportExportFilesNotPlaced(int textId, const ReplaceTogether& together);

// String-table messages of the exports.
constexpr int kTroubleSavingDxfId = 60;
constexpr int kTroubleSavingRibId = 501;
constexpr int kTroubleSavingQtmId = 566;
constexpr int kTroubleSavingObjId = 502;
constexpr int kTroubleSavingMotionId = 582;
