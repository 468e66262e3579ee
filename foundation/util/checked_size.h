// Sizes, counts and offsets that come from a file, multiplied and added in 64-bit arithmetic
// the same way on every build. The 32-bit program's size_t wraps past 4 GB, where the 64-bit
// program's does not: a check written with size_t passes a crafted product there (1300 x
// 3303821 is 4 in 32 bits) and refuses it here, so the native tests never saw what the 32-bit
// program does. A CheckedSize holds its value in 64 bits and goes bad once any step passes
// what a 32-bit size_t holds, on every build alike; a reader refuses a bad one before it
// allocates, seeks or indexes with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The largest size, count or offset a reader takes from a file: what the 32-bit program's
// size_t holds.
constexpr std::uint64_t kMaxFileQuantity = 0xFFFFFFFFu;
// The most bytes one container of the 32-bit program holds: its vectors' and strings'
// max_size() stop at PTRDIFF_MAX, 2 GB, half of what its size_t holds, and past it reserve()
// and resize() throw std::length_error. The items a file counts for one container are held
// to this on every build, so the 64-bit program refuses what the 32-bit one cannot hold.
constexpr std::uint64_t kMaxContainerBytes = 0x7FFFFFFFu;

class CheckedSize {
public:
    constexpr CheckedSize() = default;
    // A negative value, or one past kMaxFileQuantity, is bad from the start.
    template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
    constexpr CheckedSize(T value) : CheckedSize(Made(!Negative(value), static_cast<std::uint64_t>(value))) {}

    // Both sides are at most 32 bits when good, so the exact result fits in 64 bits and is
    // then held to the same bound. A bad side makes a bad result.
    constexpr CheckedSize operator*(CheckedSize b) const { return Made(good_ && b.good_, value_ * b.value_); }
    constexpr CheckedSize operator+(CheckedSize b) const { return Made(good_ && b.good_, value_ + b.value_); }

    // True while every step stayed within kMaxFileQuantity.
    constexpr bool Good() const { return good_; }
    // Good and at most limit.
    constexpr bool Within(std::uint64_t limit) const { return good_ && value_ <= limit; }
    // Good and at most what one container of the 32-bit program holds (bytes).
    constexpr bool FitsContainer() const { return Within(kMaxContainerBytes); }
    // The value; meaningful only when Good.
    constexpr std::uint64_t Value() const { return value_; }
    // The value as a size_t, which holds it on every build when Good (0 when bad).
    constexpr std::size_t Size() const { return good_ ? static_cast<std::size_t>(value_) : 0; }

private:
    template <class T>
    static constexpr bool Negative(T value) {
        if constexpr (std::is_signed_v<T>)
            return value < 0;
        else
            return false;
    }
    static constexpr CheckedSize Made(bool good, std::uint64_t value) {
        CheckedSize c;
        c.good_ = good && value <= kMaxFileQuantity;
        c.value_ = c.good_ ? value : 0;
        return c;
    }
    std::uint64_t value_ = 0;
    bool good_ = true;
};
