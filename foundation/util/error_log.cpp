/*
 * Keeps a temporary directory name and appends time-stamped lines to a log file. A line is written
 * only once logging is enabled and a log file name is set, in either order. The file is opened and
 * closed again for each line, so a changed name takes effect with the next one.
 */
#include "foundation/util/error_log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"

namespace {

String& TempDirectory() {
    // Never deleted, so the text can still be used while static objects are destroyed at exit.
    static String* directory = new String;
    return *directory;
}
String& LogFileName() {
    static String* name = new String;
    return *name;
}
bool g_logEnabled = false;

std::tm SystemClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime may return null; the zeroed fields then print as "Sun Jan  0 00:00:00 1900".
    if (std::tm* t = std::localtime(&now)) local = *t;
    return local;
}

LogClock g_clock = SystemClock;

}  // namespace

void SetTempDirectory(const String& directory) { TempDirectory() = directory; }
String GetTempDirectory() { return TempDirectory(); }
void ClearTempDirectory() { TempDirectory() = String(); }

void SetLogFileName(const String& path) { LogFileName() = path; }
String GetLogFileName() { return LogFileName(); }
void EnableLog() { g_logEnabled = true; }
void DisableLog() { g_logEnabled = false; }
bool IsLogEnabled() { return g_logEnabled; }

// g_clock is never null, so AppendLog calls it unchecked.
void SetLogClock(LogClock clock) { g_clock = clock ? clock : SystemClock; }

namespace {

// The ctime form, with its newline.
void PrintLogTime(char* out, std::size_t size, const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The double remainder keeps even a negative field inside its table: a tm_wday of -1 gives 6,
    // "Sat".
    std::snprintf(out, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[(t.tm_wday % 7 + 7) % 7],
                  kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

}  // namespace

String FormatLogTime(const std::tm& t) {
    char text[64];
    PrintLogTime(text, sizeof text, t);
    return String(text);
}

void AppendLog(const String& text) { AppendLog(text.Text()); }

void AppendLog(const char* text) {
    if (!g_logEnabled || LogFileName().Length() == 0) return;
    // A failure while writing the log (out of pool memory) must not log again.
    static bool writing = false;
    if (writing) return;
    // The destructor clears the flag on every way out, also when the file does not open.
    struct Writing {
        Writing() { writing = true; }
        ~Writing() { writing = false; }
    } scope;
    const char* name = LogFileName().Text();
    const char* colon = std::strchr(name, ':');
    std::FILE* log = nullptr;
    // "C:\ERROR.LOG" has its colon at 1 and is opened directly; "Temp:ERROR.LOG" has it at 4 and
    // needs resolving.
    if (colon && colon - name >= 2) {
        log = FileOpenStream(LogFileName(), "ab");  // a logical drive to resolve
    } else {
        // (Not a pool text: the log is written while the pools run out too.)
        std::string host(name);
#ifndef _WIN32
        for (char* c = &host[0]; *c; c = NextChar(c))
            if (*c == '\\') *c = '/';
#endif
        log = std::fopen(host.c_str(), "ab");  // binary: "\n" line ends on every host
    }
    if (!log) return;
    char time[64];
    PrintLogTime(time, sizeof time, g_clock());
    // The time brings its own newline, so the format has none.
    std::fprintf(log, "%s     %s", text ? text : "", time);
    std::fclose(log);
}
