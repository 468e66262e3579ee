#include "testing/journey/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

extern "C" {
#include <xdo.h>
}

// xdotool's library keeps the keyboard description it reads at connection (XkbGetMap) past
// xdo_free: not the journey's leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:XkbGetMap\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

namespace journey {

namespace {

// Xlib ends the process on an error unless told otherwise: a refused request fails the
// step that made it (the journey says which), not the test program.
int KeepGoing(Display*, XErrorEvent*) {
    return 0;
}

int LowBit(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

struct XDisplay::State {
    xdo_t* xdo = nullptr;
    std::string error;
};

XDisplay::XDisplay(const std::string& name) : state_(new State) {
    XSetErrorHandler(KeepGoing);
    state_->xdo = xdo_new(name.c_str());
    if (!state_->xdo) state_->error = "no connection to the X display " + name;
}

XDisplay::~XDisplay() {
    if (state_->xdo) xdo_free(state_->xdo);
}

bool XDisplay::Open(std::string* error) const {
    if (error) *error = state_->error;
    return state_->xdo != nullptr;
}

bool XDisplay::Chord(const std::string& chord, int delayMs) {
    if (!state_->xdo) return false;
    const int result = xdo_send_keysequence_window(state_->xdo, CURRENTWINDOW, chord.c_str(),
                                                   static_cast<useconds_t>(delayMs) * 1000);
    // The library may leave its last events in Xlib's buffer: they are sent, and taken by the
    // server, before the call returns (the journey then waits on the program for them).
    XSync(state_->xdo->xdpy, False);
    return result == XDO_SUCCESS;
}

bool XDisplay::Capture(Image* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!state_->xdo) return fail(state_->error);
    Display* display = state_->xdo->xdpy;
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes)) return fail("the root window has no attributes");
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return fail("the X server gave no image of the screen");
    const int bytes = image->bits_per_pixel / 8;
    if (image->bits_per_pixel != 32 && image->bits_per_pixel != 24) {
        XDestroyImage(image);
        return fail("the screen has " + std::to_string(image->bits_per_pixel) + " bits a pixel");
    }
    const unsigned long redMask = image->red_mask, greenMask = image->green_mask, blueMask = image->blue_mask;
    const int rs = LowBit(redMask), gs = LowBit(greenMask), bs = LowBit(blueMask);
    const bool msb = image->byte_order == MSBFirst;
    Image picture(image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                          static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line);
        for (int x = 0; x < image->width; ++x) {
            const unsigned char* p = row + static_cast<size_t>(x) * static_cast<size_t>(bytes);
            std::uint32_t v = 0;
            for (int i = 0; i < bytes; ++i)
                v |= msb ? static_cast<std::uint32_t>(p[i]) << (8 * (bytes - 1 - i))
                         : static_cast<std::uint32_t>(p[i]) << (8 * i);
            picture.Set(x, y,
                        Rgb{static_cast<std::uint8_t>((v & redMask) >> rs),
                            static_cast<std::uint8_t>((v & greenMask) >> gs),
                            static_cast<std::uint8_t>((v & blueMask) >> bs)});
        }
    }
    XDestroyImage(image);
    *out = std::move(picture);
    return true;
}

}  // namespace journey
