// The threads this process runs, for the tests that check work went to the kept render
// threads: counted in its task folder on Linux, -1 elsewhere.
#pragma once

#if defined(__linux__)
#include <dirent.h>
#endif

namespace preview_test {

inline int ThreadsOfProcess() {
    int n = -1;
#if defined(__linux__)
    if (DIR* d = opendir("/proc/self/task")) {
        n = 0;
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
#endif
    return n;
}

}  // namespace preview_test
