/*
 * Makes 64-bit identities that are meant not to repeat, and turns them into hexadecimal text and
 * back. NewUniqueIdentity asks the system's random source first, falls back to a mix of clock,
 * process and count when that fails, and draws again while the number is too small. The one piece
 * of shared state is an atomic count, so callers need no set-up or lock.
 */
#include "foundation/util/unique_identity.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include "foundation/util/windows_system.h"
// (After <windows.h>.)
#include <bcrypt.h>
#else
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Eight bytes from the system's random source; false where it gave none.
bool SystemRandom(std::uint64_t* value) {
#ifdef _WIN32
    // Without an algorithm handle the flag is required; status 0 is success.
    return BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(value), sizeof *value,
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
    unsigned char* bytes = reinterpret_cast<unsigned char*>(value);
    std::size_t got = 0;
    // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop resumes
    // at got.
    while (got < sizeof *value) {
        const ssize_t n = getrandom(bytes + got, sizeof *value - got, 0);
        if (n > 0) {
            got += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (got == sizeof *value) return true;
    // A kernel without the call: the device.
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Starts over, so bytes from a broken-off getrandom are overwritten.
    got = 0;
    while (got < sizeof *value) {
        const ssize_t n = read(fd, bytes + got, sizeof *value - got);
        if (n > 0) {
            got += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fd);
    return got == sizeof *value;
#endif
}

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t z) {
    // Each step can be undone (a shifted xor, an odd multiplier), so different inputs never give
    // the same output.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// No random source: the clock, the process, an address of this run and a count of the run.
std::uint64_t Fallback() {
    static std::atomic<std::uint64_t> count{0};
    const std::uint64_t now =
        std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const std::uint64_t process = GetCurrentProcessId();
#else
    const std::uint64_t process = std::uint64_t(getpid());
#endif
    const std::uint64_t place = std::uint64_t(reinterpret_cast<std::uintptr_t>(&count));
    // The count rises with each call, so two calls within one clock tick still give different
    // results.
    return Mix(now ^ Mix(process << 32 ^ place) ^ Mix(++count));
}

}  // namespace

std::uint64_t NewUniqueIdentity() {
    for (;;) {
        std::uint64_t value = 0;
        if (!SystemRandom(&value)) value = Fallback();
        // Below 2^32 lie the numbers earlier versions counted out (1, 2, ...).
        if (value >> 32) return value;
    }
}

std::string IdentityText(std::uint64_t identity) {
    char text[17];
    // Zero padding makes every text 16 digits, which with the NUL fill the 17 bytes: 2^32 gives
    // 0000000100000000.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(identity));
    return text;
}

bool ReadIdentityText(const char* text, std::size_t length, std::uint64_t* identity) {
    // Sixteen digits of four bits fill the value; a seventeenth would push the first one out.
    if (!text || length == 0 || length > 16) return false;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // "1f" goes from 0 to 1 to 1 * 16 + 15 = 31. A refused text leaves *identity untouched.
        value = value << 4 | std::uint64_t(digit);
    }
    *identity = value;
    return true;
}
