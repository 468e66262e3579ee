// Debian's ffmpeg, run by the tests to make movies as users' other programs make them and to
// decode them as ffmpeg decodes them: natively through the shell, under Wine as a Unix program
// Wine starts (it hands back no process to wait on, so the script leaves a mark as it ends and
// the test waits for that).
#pragma once

#include <string>
#include <vector>

namespace ffmpeg_movies {

// True where ffmpeg and ffprobe can be run.
bool Installed();
// The host's (Unix) name of a file a test names (under Wine a Windows name).
std::string HostPath(const std::string& path);
// The text in single quotes, for the shell.
std::string Quoted(const std::string& text);
// Runs a shell script on the host; its exit code, or -1 where it could not be run.
int RunHostScript(const std::string& script);

// Makes `movie` with ffmpeg: `arguments` are its inputs and options, the movie's host name is
// appended. True when ffmpeg wrote it.
bool Make(const std::string& arguments, const std::string& movie);

// ffmpeg's own decode of a movie's video stream, position by position: an empty chunk repeats
// the frame before it (ffmpeg decodes no frame for it, and shows the one before on), positions
// before the first frame decoded show it.
struct Decode {
    int width = 0, height = 0;
    int positions = 0;                // the stream's length, as its headers say
    int first = 0;                    // the first position held below
    std::vector<std::string> frames;  // from `first` on: rows of red, green, blue from the top
    const std::string& At(int position) const { return frames[static_cast<std::size_t>(position - first)]; }
};
// Decodes the positions from `first` on (the rest are left out: a long movie's frames do not all
// fit in memory). False where ffmpeg could not.
bool DecodeMovie(const std::string& movie, Decode* decode, int first = 0);

// The movie ffmpeg wrote made over as other writers lay a movie out, each empty where its layout
// is not ffmpeg's:
// - its index taken out (the main header no longer says it has one) and a JUNK chunk before
//   every chunk of its movie list, as capture programs pad frames to the disk's sectors: a movie
//   read by walking its list;
std::string WithoutIndexAndWithJunk(const std::string& movie);
// - JUNK after its main header and after each stream's list, as writers pad their headers;
std::string WithJunkAmongStreamHeaders(const std::string& movie);
// - its index listing each sound chunk after the frame that follows it in the file (each
//   stream's chunks still in their order);
std::string WithIndexOutOfOrder(const std::string& movie);
// - its index's places counted from the file's start instead of from its movie list.
std::string WithIndexFromFileStart(const std::string& movie);

// The movies of plain rows ffmpeg writes that a reader of users' movies must take: its default
// sound of every kind beside the picture (MP3, AAC, PCM, AC-3), the picture starting 0.2 s after
// the sound and the sound 0.2 s after the picture, frames made more a second (-r 30 from 25) and
// fewer, 8, 16, 24 and 32 bits, rows from the bottom, odd widths and heights, and movies made over
// as other writers lay them out.
struct PlainKind {
    const char* what;
    std::string arguments;  // ffmpeg's inputs and options
    bool empties;           // ffmpeg writes empty chunks in it (a frame that repeats the one before)
    std::string (*remake)(const std::string& movie) = nullptr;  // made over so after ffmpeg wrote it
};
std::vector<PlainKind> PlainKinds();
// Makes the movie of `kind` at `movie` and ffmpeg's decode of it (of the movie as ffmpeg wrote
// it, before it was made over). False where ffmpeg could not.
bool MakeKind(const PlainKind& kind, const std::string& movie, Decode* decode);

}  // namespace ffmpeg_movies
