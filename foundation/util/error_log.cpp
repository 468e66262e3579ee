#include "foundation/util/error_log.h"

#include <cstdio>

#include "foundation/util/file_io.h"

namespace {

String& TempDirectory() {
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

void SetLogClock(LogClock clock) { g_clock = clock ? clock : SystemClock; }

String FormatLogTime(const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[(t.tm_wday % 7 + 7) % 7],
                  kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
    return String(text);
}

void AppendLog(const String& text) {
    if (!g_logEnabled || LogFileName().Length() == 0) return;
    // Binary append, so the log has "\n" line ends on every host.
    std::FILE* log = FileOpenStream(LogFileName(), "ab");
    if (!log) return;
    std::fprintf(log, "%s     %s", text.Text(), FormatLogTime(g_clock()).Text());
    std::fclose(log);
}
