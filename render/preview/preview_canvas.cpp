/*
 * Keeps the preview's colour, depth and patch planes in step over one inclusive window rectangle.
 * SetRect has to succeed before anything is drawn; WriteCell then settles which piece is nearest
 * at a pixel, while colour is stored separately. For blended passes the finished pixels are added,
 * weighted, into a float plane, which ShowAccumulated writes back over the picture before CopyTo24
 * hands it out.
 */
#include "render/preview/preview_canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/util/memory_pool.h"

namespace {

// A picture larger than this many pixels is refused (a window never gets near it; the
// multiplication of two 16-bit sizes must not wrap).
constexpr long long kMaxPixels = 64ll * 1024 * 1024;

}  // namespace

bool PreviewCanvas::SetRect(int left, int top, int right, int bottom) {
    const long long w = static_cast<long long>(right) - left + 1, h = static_cast<long long>(bottom) - top + 1;
    if (w <= 0 || h <= 0 || w * h > kMaxPixels) {
        Release();
        return false;
    }
    // An unchanged size only moves the rectangle: the planes keep their old contents, so a fresh
    // picture needs Clear.
    if (w != width_ || h != height_) {
        // The old pictures go first, so that the new ones need no more memory than they take.
        Release();
        const std::size_t n = static_cast<std::size_t>(w * h);
        try {
            pixels_.assign(n, 0);
            depth_.assign(n, kPreviewEmptyDepth);
            patches_.assign(n, 0);
        } catch (...) {
            if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
            Release();  // a canvas with half its pictures would be read past their ends
            return false;
        }
        // Set only once all three planes exist, so a failed attempt leaves the size at 0 and the
        // next call allocates again.
        width_ = static_cast<int>(w);
        height_ = static_cast<int>(h);
    }
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    return true;
}

void PreviewCanvas::Release() {
    left_ = top_ = 0;
    // Right below left makes Inside false for every point, so reads and writes by coordinate never
    // touch the empty planes.
    right_ = bottom_ = -1;
    width_ = height_ = 0;
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity.
    Plane<std::uint32_t>().swap(pixels_);
    Plane<float>().swap(depth_);
    Plane<std::int32_t>().swap(patches_);
    Plane<float>().swap(accum_);
}

void PreviewCanvas::Clear() {
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    ClearDepth();
}

void PreviewCanvas::ClearDepth() {
    std::fill(depth_.begin(), depth_.end(), kPreviewEmptyDepth);
    std::fill(patches_.begin(), patches_.end(), 0);
}

int PreviewCanvas::WriteCell(int x, int y, float depth, int patch) {
    if (!Inside(x, y)) return 0;
    const std::size_t i = Index(x, y);
    // At equal depths the first piece stays; the negated test also turns away a NaN depth.
    if (!(depth > depth_[i])) return 0;
    depth_[i] = depth;
    patches_[i] = patch;
    return 1;
}

void PreviewCanvas::AccumulateFirst(float weight) {
    accum_.assign(pixels_.size() * 4, 0.0f);
    Accumulate(weight);
}

void PreviewCanvas::Accumulate(float weight) {
    if (accum_.size() != pixels_.size() * 4) accum_.assign(pixels_.size() * 4, 0.0f);
    float* a = accum_.data();
    for (std::uint32_t p : pixels_) {
        a[0] += (p & 0xFF) * weight;
        a[1] += ((p >> 8) & 0xFF) * weight;
        a[2] += ((p >> 16) & 0xFF) * weight;
        // Coverage blends like colour: a pixel drawn in one of four passes weighted 0.25 sums to
        // 63.75 and is shown as 64.
        a[3] += (p >> 24) * weight;
        a += 4;
    }
}

void PreviewCanvas::ShowAccumulated() {
    if (accum_.size() != pixels_.size() * 4) return;
    const float* a = accum_.data();
    for (std::uint32_t& p : pixels_) {
        std::uint32_t c[4];
        // The cap keeps a sum above 255 from spilling into the next channel's bits.
        for (int k = 0; k < 4; ++k) c[k] = static_cast<std::uint32_t>(std::min(a[k] + 0.5f, 255.0f));
        p = c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24);
        a += 4;
    }
}

void PreviewCanvas::FreeAccumulation() {
    Plane<float>().swap(accum_);
}

void PreviewCanvas::CopyTo24(std::uint8_t* bits, int stride, bool bottomUp, std::uint8_t* mask) const {
    for (int r = 0; r < height_; ++r) {
        // Bottom up with 480 rows, row 0 lands in row 479.
        const int out = bottomUp ? height_ - 1 - r : r;
        const std::uint32_t* src = pixels_.data() + static_cast<std::size_t>(r) * width_;
        std::uint8_t* row = bits + static_cast<std::size_t>(out) * stride;
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = src[x];
            row[3 * x] = static_cast<std::uint8_t>(p);
            row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
        }
        if (mask) {
            std::uint8_t* m = mask + static_cast<std::size_t>(out) * width_;
            for (int x = 0; x < width_; ++x) m[x] = static_cast<std::uint8_t>(src[x] >> 24);
        }
    }
}
