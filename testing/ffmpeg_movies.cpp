/*
 * Makes small movies with ffmpeg, decodes them to raw RGB frames, and rewrites the bytes of AVI
 * files into other chunk and index layouts. The tools run through RunHostScript, which hands a
 * shell script to the host and returns its exit code; paths go into scripts through HostPath and
 * Quoted. MakeKind joins the steps: it makes a movie, decodes it, and only then applies the kind's
 * rewriting. The rewriting functions work on the whole file as a string and return an empty one
 * when the chunks they need are not found.
 */
#include "testing/ffmpeg_movies.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "foundation/util/windows_system.h"
#include "testing/temp_dir.h"

namespace ffmpeg_movies {

// Inside single quotes the shell takes every character as it is except the quote itself, so a
// quote closes the string, adds an escaped one and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

#ifdef _WIN32

std::string HostPath(const std::string& path) {
    // Wine's own answer for a name of its drives (kernel32's wine_get_unix_file_name).
    using UnixName = char* (*)(const wchar_t*);
    static const UnixName unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    // Without Wine's function there is no host path, and RunHostScript then answers -1.
    if (!unixName) return std::string();
    // The length -1 counts the terminating null too, so the wide string handed to Wine is
    // terminated.
    const int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (units <= 0) return std::string();
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
    char* name = unixName(wide.c_str());
    if (!name) return std::string();
    std::string host = name;
    // The name was allocated on the process heap; it is freed once copied.
    HeapFree(GetProcessHeap(), 0, name);
    return host;
}

// The exit code comes back through a file: the shell writes it to the mark, which is polled here.
// The parentheses run the script in a subshell, so an exit inside it still lets the code be
// written. -1 means that the script could not be started or left no mark in time.
int RunHostScript(const std::string& script) {
    TempDir dir;
    const std::string file = dir.File("script.sh"), mark = dir.File("done"), hostMark = HostPath(mark);
    if (hostMark.empty()) return -1;
    // The exit code lands under its own name in one step, so a mark seen is a whole one.
    const std::string whole = "(\n" + script + "\n)\necho $? > " + Quoted(hostMark + ".part") + "\nmv " +
                              Quoted(hostMark + ".part") + " " + Quoted(hostMark) + "\n";
    if (!WriteFileBytes(file, whole)) return -1;
    std::string command = "/bin/sh \"" + HostPath(file) + "\"";
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process))
        return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine starts a Unix program on its own: nothing of it can be waited on but its mark. Long
    // enough for a movie past 1 GB on a machine whose every core is taken.
    for (int waited = 0; waited < 30 * 60 * 20; ++waited) {
        // An empty read means the mark is not there yet. A script that succeeds still writes "0",
        // so its mark is never empty.
        const std::string code = ReadFileBytes(mark);
        if (!code.empty()) return std::atoi(code.c_str());
        // 36000 rounds of 50 ms make at least 30 minutes before the wait is given up.
        Sleep(50);
    }
    return -1;
}

#else

std::string HostPath(const std::string& path) {
    return path;
}

int RunHostScript(const std::string& script) {
    const int status = std::system(("/bin/sh -c " + Quoted(script)).c_str());
    // The wait status holds the exit code in its second byte: a status of 256 is exit code 1.
    return status == -1 ? -1 : (status >> 8) & 0xFF;
}

#endif

// DecodeMovie needs both programs, Make only ffmpeg.
bool Installed() {
    return RunHostScript("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

// The arguments go into the script unquoted, so the shell splits them into words; a caller quotes
// what must stay whole. The -y lets ffmpeg replace a movie already at that path.
bool Make(const std::string& arguments, const std::string& movie) {
    return RunHostScript("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " " +
                         Quoted(HostPath(movie))) == 0;
}

// Fills frames with one picture for each position from `first` to the end, so frames[0] belongs to
// position `first`. ffprobe gives the size and the frame times, ffmpeg the pixels. A `first` at or
// past the last position leaves no frames and returns false.
bool DecodeMovie(const std::string& movie, Decode* decode, int first) {
    *decode = Decode();
    decode->first = first;
    TempDir dir;
    const std::string host = Quoted(HostPath(movie));
    const std::string size = dir.File("size.txt"), times = dir.File("times.txt"),
                      rows = dir.File("frames.rgb");
    // Each frame ffmpeg decodes with its time (in positions), as the stream has them: no frame
    // made up or dropped to keep a rate.
    if (RunHostScript(
            "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,nb_frames -of csv=p=0 " +
            host + " > " + Quoted(HostPath(size)) +
            " && ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 " + host + " > " +
            Quoted(HostPath(times))) != 0)
        return false;
    // The line reads like "33,24,25". A stream without a frame count prints no third number, and
    // the decode is refused.
    if (std::sscanf(ReadFileBytes(size).c_str(), "%d,%d,%d", &decode->width, &decode->height,
                    &decode->positions) != 3 ||
        decode->width <= 0 || decode->height <= 0 || decode->positions <= 0)
        return false;
    std::vector<int> pts;
    std::istringstream lines(ReadFileBytes(times));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) pts.push_back(std::atoi(line.c_str()));
    if (pts.empty()) return false;
    // Only the frames shown from `first` on are decoded: from the last at or before it.
    std::size_t from = 0;
    while (from + 1 < pts.size() && pts[from + 1] <= first) ++from;
    // The comma is escaped because a bare one would separate two filters. The filter's n counts
    // decoded frames from 0, as the indexes of pts do, and passthrough writes them one for one, so
    // the first frame in the file is pts[from].
    if (RunHostScript("ffmpeg -nostdin -v error -i " + host + " -map 0:v:0 -fps_mode passthrough -vf " +
                      Quoted("select=gte(n\\," + std::to_string(from) + ")") +
                      " -f rawvideo -pix_fmt rgb24 " + Quoted(HostPath(rows))) != 0)
        return false;
    // rgb24 rows have no padding: 33 by 24 pixels take 2376 bytes.
    const std::size_t bytes = static_cast<std::size_t>(decode->width) * decode->height * 3;
    std::FILE* f = std::fopen(rows.c_str(), "rb");
    if (!f) return false;
    std::string frame(bytes, '\0'), shown;
    std::size_t next = from;  // the next decoded frame
    bool good = true;
    for (int position = first; position < decode->positions && good; ++position) {
        // The frame shown at a position: the last decoded at or before it (the first before any).
        while (next < pts.size() && (pts[next] <= position || next == from)) {
            if (std::fread(&frame[0], 1, bytes, f) != bytes) {
                // The break leaves only the inner loop; `good` ends the outer one and makes the
                // result false.
                good = false;
                break;
            }
            shown = frame;
            ++next;
        }
        // A position without a frame of its own repeats the last one. With times 0, 1, 4 and
        // `first` 2, decoding starts at the frame of time 1, which fills positions 2 and 3;
        // position 4 reads the next.
        decode->frames.push_back(shown);
    }
    std::fclose(f);
    return good && !decode->frames.empty();
}

namespace {

// Reads a little-endian number, as RIFF stores its sizes. The bytes pass through unsigned char so
// that those from 0x80 up do not extend their sign. The caller sees to it that four bytes are
// there.
std::uint32_t Le(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// The reverse of Le. The list of characters keeps zero bytes: U32(6) is four characters long.
std::string U32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

}  // namespace

// Rebuilds the movie's chunk list with a JUNK chunk before each chunk and leaves out all that
// followed the list, the index included. The sizes and the header flag that depend on this are
// then written anew.
std::string WithoutIndexAndWithJunk(const std::string& movie) {
    const std::size_t movi = movie.find("movi");
    const std::size_t idx1 = movie.rfind("idx1");
    if (movi == std::string::npos || idx1 == std::string::npos || movi < 8) return std::string();
    // "LIST" and its size stand before "movi", and the size counts from "movi" on. With "movi" at
    // 220 and a size of 1000, the list starts at 212 and ends at 1220.
    const std::size_t listAt = movi - 8, listEnd = movi - 4 + 4 + Le(movie, movi - 4);
    std::string list = "movi";
    for (std::size_t at = movi + 4; at + 8 <= listEnd;) {
        const std::uint32_t size = Le(movie, at + 4);
        list += "JUNK" + U32(6) + std::string("padpad", 6);
        // A chunk is 8 bytes of header, its data, and a padding byte after an odd size: 5 bytes of
        // data take 14.
        list += movie.substr(at, 8 + size + (size & 1));
        at += 8 + size + (size & 1);
    }
    std::string out = movie.substr(0, listAt) + "LIST" + U32(static_cast<std::uint32_t>(list.size())) + list;
    // The RIFF size counts everything after the file's first 8 bytes, so it is set once the list
    // is in place.
    out.replace(4, 4, U32(static_cast<std::uint32_t>(out.size() - 8)));
    const std::size_t avih = out.find("avih");
    // The flags are the fourth number of the main header's data; bit 0x10 says the file has an
    // index, which is now gone.
    out.replace(avih + 8 + 12, 4, U32(Le(out, avih + 8 + 12) & ~0x10u));
    return out;
}

namespace {

// The place after the chunk at `at`.
std::size_t After(const std::string& b, std::size_t at) {
    const std::uint32_t size = Le(b, at + 4);
    return at + 8 + size + (size & 1);
}

// The index's entries, where the movie has one at its end.
bool IndexOf(const std::string& movie, std::size_t* at, std::size_t* count) {
    *at = movie.rfind("idx1");
    if (*at == std::string::npos || *at + 8 > movie.size()) return false;
    *count = Le(movie, *at + 4) / 16;
    // An index entry takes 16 bytes; an index that is empty or runs past the file's end is
    // refused.
    return *at + 8 + *count * 16 <= movie.size() && *count > 0;
}

}  // namespace

// Puts a JUNK chunk after the main header and after each stream's header list, inside the header
// list itself. The frames and the index are copied unchanged.
std::string WithJunkAmongStreamHeaders(const std::string& movie) {
    const std::size_t hdrl = movie.find("hdrl");
    if (hdrl == std::string::npos || hdrl < 8 || movie.compare(hdrl - 8, 4, "LIST") != 0)
        return std::string();
    const std::size_t listAt = hdrl - 8, listEnd = listAt + 8 + Le(movie, listAt + 4);
    if (listEnd > movie.size()) return std::string();
    const std::string junk = "JUNK" + U32(10) + std::string(10, '\0');
    std::string out = movie.substr(0, hdrl + 4);
    int added = 0;
    for (std::size_t at = hdrl + 4; at + 8 <= listEnd;) {
        // The last chunk's padding may reach past the list's end, so the copy stops there.
        const std::size_t next = std::min(After(movie, at), listEnd);
        out += movie.substr(at, next - at);
        if (movie.compare(at, 4, "avih") == 0 ||
            (movie.compare(at, 4, "LIST") == 0 && movie.compare(at + 8, 4, "strl") == 0)) {
            out += junk;
            ++added;
        }
        at = next;
    }
    // A main header and one stream already make 2; with fewer, the expected headers were not
    // found.
    if (added < 2) return std::string();
    out.replace(listAt + 4, 4, U32(static_cast<std::uint32_t>(out.size() - listAt - 8)));
    // Index offsets counted from "movi" stay right, since the list and its chunks move together.
    out += movie.substr(listEnd);
    out.replace(4, 4, U32(static_cast<std::uint32_t>(out.size() - 8)));
    return out;
}

// Swaps index entries where a sound chunk comes directly before a picture chunk; the chunks
// themselves stay where they are.
std::string WithIndexOutOfOrder(const std::string& movie) {
    std::size_t idx1 = 0, count = 0;
    if (!IndexOf(movie, &idx1, &count)) return std::string();
    std::string out = movie;
    int swapped = 0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        const std::size_t a = idx1 + 8 + 16 * k, b = a + 16;
        // A chunk's name is two digits of stream number and two letters of kind; the "d" alone
        // matches both "dc" and "db" pictures.
        if (out.compare(a + 2, 2, "wb") == 0 && out.compare(b + 2, 1, "d") == 0) {
            const std::string entry = out.substr(a, 16);
            out.replace(a, 16, out.substr(b, 16));
            out.replace(b, 16, entry);
            ++swapped;
            // Steps over the swapped pair; otherwise the same sound entry would be carried on past
            // each following picture.
            ++k;
        }
    }
    return swapped ? out : std::string();
}

// Expects offsets counted from "movi" and adds its place in the file: with "movi" at 220, the
// first chunk's offset 4 becomes 224. An empty string has no "movi" and comes back empty, so a
// failed WithIndexOutOfOrder carries through.
std::string WithIndexFromFileStart(const std::string& movie) {
    const std::size_t movi = movie.find("movi");
    std::size_t idx1 = 0, count = 0;
    if (movi == std::string::npos || !IndexOf(movie, &idx1, &count)) return std::string();
    std::string out = movie;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = idx1 + 8 + 16 * k + 8;
        out.replace(at, 4, U32(Le(out, at) + static_cast<std::uint32_t>(movi)));
    }
    return out;
}

std::vector<PlainKind> PlainKinds() {
    // The pictures and sound are generated by ffmpeg, so no input file is needed. At 24 bits a row
    // of 33 pixels is 99 bytes, which AVI pads to 100, so a reader has to skip the padding.
    const std::string picture = "-f lavfi -i testsrc=size=33x24:rate=25";
    const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=44100";
    const std::string rows = " -c:v rawvideo -pix_fmt ";
    return {
        {"24 bits, MP3 sound", picture + " " + sound + " -t 1" + rows + "bgr24", true},
        {"24 bits, AAC sound", picture + " " + sound + " -t 1" + rows + "bgr24 -c:a aac", true},
        {"24 bits, PCM sound", picture + " " + sound + " -t 1" + rows + "bgr24 -c:a pcm_s16le", false},
        {"the picture 0.2 s after the sound",
         "-itsoffset 0.2 " + picture + " " + sound + " -t 1" + rows + "bgr24", true},
        {"the sound 0.2 s after the picture, AC-3 sound",
         picture + " -itsoffset 0.2 " + sound + " -t 1" + rows + "bgr24 -c:a ac3", false},
        {"30 frames a second from 25", picture + " -t 1 -r 30" + rows + "bgr24", true},
        {"10 frames a second from 25, an odd width and height",
         "-f lavfi -i testsrc=size=31x17:rate=25 -t 1 -r 10" + rows + "bgr24", false},
        {"JUNK between frames, no index", picture + " " + sound + " -t 1" + rows + "bgr24", true,
         WithoutIndexAndWithJunk},
        {"JUNK among its stream headers", picture + " " + sound + " -t 0.4" + rows + "bgr24", true,
         WithJunkAmongStreamHeaders},
        {"its index out of the file's order, counted from the file's start",
         picture + " " + sound + " -t 0.4" + rows + "bgr24", true,
         [](const std::string& movie) { return WithIndexFromFileStart(WithIndexOutOfOrder(movie)); }},
        {"8 bits through colours", picture + " -t 0.4" + rows + "pal8", false},
        {"16 bits", picture + " -t 0.4" + rows + "rgb555le", false},
        {"32 bits", picture + " -t 0.4" + rows + "bgra", false},
        {"rows from the bottom", picture + " -t 0.4" + rows + "bgr24 -flipped_raw_rgb 1", false},
    };
}

// The decode is taken before the remake, so it describes the movie as ffmpeg wrote it, while the
// file left at `movie` has the new layout. A remake that comes back empty makes the whole call
// fail.
bool MakeKind(const PlainKind& kind, const std::string& movie, Decode* decode) {
    if (!Make(kind.arguments, movie) || !DecodeMovie(movie, decode)) return false;
    if (!kind.remake) return true;
    const std::string remade = kind.remake(ReadFileBytes(movie));
    return !remade.empty() && WriteFileBytes(movie, remade);
}

}  // namespace ffmpeg_movies
