// Side-by-side scenes for the ray tracer, POV-Ray and Tachyon. "make" writes one scene's
// geometry (random spheres or bicubic patches, fixed seed) as a plain geometry file, as a
// POV-Ray scene and, for spheres, as a Tachyon scene with the same camera, light and
// materials; "render" reads the geometry file,
// builds the render scene, ray traces a 640 x 480 frame (one sample a pixel, one point
// light with shadows) and writes it as a PPM picture, printing the CPU seconds of the build
// and of the render.
//
//   kx_render_compare make spheres|patches COUNT SEED NAME   -> NAME.geo, NAME.pov [, NAME.dat]
//   kx_render_compare render NAME.geo OUT.ppm [THREADS [WIDTH HEIGHT]]
//                                        -> "build S render S rays N wall S output S" (CPU
//                                           seconds of the file read and scene build, the
//                                           trace with the picture's rows written as they
//                                           come, and the picture's closing; wall: the
//                                           trace's own, in seconds)
// With THREADS the frame is traced by that many threads; WIDTH x HEIGHT keeps the field of
// view of the 640 x 480 frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "render/pinhole_camera.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"
#include "render/shading.h"
#include "render/tests/render_fixtures.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kFocal = 640;
const Vec3 kLight(400, 500, 300);
constexpr float kAmbient = 0.1f;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// strtof's float of a decimal number, sooner for the plain numbers the geometry file holds:
// at most 15 digits and a power of ten up to 22, where the digits and the power are exact
// doubles and one multiplication or division rounds to the nearest double. Rounding that
// to float gives strtof's float unless the double lies exactly halfway between two floats
// (only then can rounding twice differ from rounding once); that and everything else
// (signs without digits, hexadecimal, infinities, long digit strings) is strtof's.
float ReadFloat(const char* at, char** end) {
    static const double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = at;
    while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::uint64_t m = 0;
    int digits = 0, significant = 0, power = 0;
    bool point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            ++digits;
            if (m != 0 || *p != '0') ++significant;
            m = m * 10 + static_cast<std::uint64_t>(*p - '0');
            if (point) --power;
            if (significant > 15) return std::strtof(at, end);
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || *p == 'x' || *p == 'X') return std::strtof(at, end);
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool down = *q == '-';
        if (*q == '-' || *q == '+') ++q;
        if (!(*q >= '0' && *q <= '9')) return std::strtof(at, end);
        int e = 0;
        for (; *q >= '0' && *q <= '9'; ++q)
            if (e < 1000) e = e * 10 + (*q - '0');
        power += down ? -e : e;
        p = q;
    }
    if (power < -22 || power > 22) return std::strtof(at, end);
    double d = static_cast<double>(m);
    d = power < 0 ? d / kTens[-power] : d * kTens[power];
    float f = static_cast<float>(d);
    if (static_cast<double>(f) != d) {
        float other = std::nextafter(f, static_cast<double>(f) < d ? INFINITY : -INFINITY);
        if ((static_cast<double>(f) + static_cast<double>(other)) / 2 == d) return std::strtof(at, end);
    }
    *end = const_cast<char*>(p);
    return negative ? -f : f;
}

struct Sphere {
    float x, y, z, r, red, green, blue;
};

// Random spheres in a box in front of the eye, their radius shrinking with their number
// so that the picture stays about as full; one sphere sits in the middle of the view.
std::vector<Sphere> MakeSpheres(int n, std::uint32_t seed) {
    std::vector<Sphere> out;
    TestRandom rnd{seed};
    if (n == 1) {
        out.push_back({0, 0, -400, 120, 0.9f, 0.5f, 0.3f});
        return out;
    }
    float r = 0.45f * std::cbrt(400.0f * 300.0f * 300.0f / n);
    for (int i = 0; i < n; ++i) {
        Sphere s;
        s.x = rnd.Next() * 400 - 200;
        s.y = rnd.Next() * 300 - 150;
        s.z = -300 - rnd.Next() * 300;
        s.r = r * (0.5f + rnd.Next());
        s.red = 0.3f + 0.7f * rnd.Next();
        s.green = 0.3f + 0.7f * rnd.Next();
        s.blue = 0.3f + 0.7f * rnd.Next();
        out.push_back(s);
    }
    return out;
}

// A domed square patch turned into a random plane: corners and the eight side tangents.
struct PatchGeometry {
    float corners[4][3];
    float tangents[8][3];
    float red, green, blue;
};

std::vector<PatchGeometry> MakePatches(int n, std::uint32_t seed) {
    std::vector<PatchGeometry> out;
    TestRandom rnd{seed};
    for (int i = 0; i < n; ++i) {
        Vec3 centre(rnd.Next() * 400 - 200, rnd.Next() * 300 - 150, -300 - rnd.Next() * 300);
        float size = 12 + rnd.Next() * 16, h = (rnd.Next() - 0.5f) * size;
        // An orthonormal frame facing the eye, tilted at random.
        Vec3 n3(rnd.Next() - 0.5f, rnd.Next() - 0.5f, 1.5f);
        n3.Normalize();
        Vec3 a = CrossProduct(Vec3(0, 1, 0), n3);
        a.Normalize();
        Vec3 b = CrossProduct(n3, a);
        PatchFixture f = PatchFixture::Dome(Vec3(), size, h);
        PatchGeometry g;
        auto place = [&](const float* p, bool point, float* outp) {
            Vec3 q = a * p[0] + b * p[1] + n3 * p[2];
            if (point) q = q + centre - (a + b) * (size / 2);
            outp[0] = q.x, outp[1] = q.y, outp[2] = q.z;
        };
        for (int k = 0; k < 4; ++k) place(f.corners[k], true, g.corners[k]);
        for (int k = 0; k < 8; ++k) place(f.tangents[k], false, g.tangents[k]);
        g.red = 0.3f + 0.7f * rnd.Next();
        g.green = 0.3f + 0.7f * rnd.Next();
        g.blue = 0.3f + 0.7f * rnd.Next();
        out.push_back(g);
    }
    return out;
}

void WritePovHeader(FILE* f) {
    std::fprintf(f,
                 "#version 3.7;\n"
                 "global_settings { assumed_gamma 1.0 ambient_light rgb <1,1,1> }\n"
                 "background { rgb <0,0,0> }\n"
                 // The program's sample (x, y) aims at (x, y, -focal); POV-Ray aims through pixel
                 // centres, half a pixel off: the direction takes the half pixel back.
                 "camera { perspective location <0,0,0> right <%d,0,0> up <0,%d,0> "
                 "direction <-0.5,-0.5,%g> }\n"
                 "light_source { <%g,%g,%g> color rgb <1,1,1> }\n"
                 "#declare F = finish { ambient %g diffuse 1 specular 0 phong 0 };\n",
                 kWidth, kHeight, -kFocal, kLight.x, kLight.y, kLight.z, kAmbient);
}

// Tachyon's camera with zoom 1 spans the image's height at a distance of one height: the
// zoom of the program's focal length is the width over the height. Tachyon's world is
// left-handed (x runs to the left when the eye looks down -z), so the Tachyon scene is
// written mirrored in x, light and spheres alike. Its pixel grid lies one pixel right of and
// below the program's samples (measured on the silhouette of one sphere): the view turns by
// a pixel to aim where they aim, which is exact at the centre and a quarter of a pixel off at
// the sides.
constexpr float kTachyonTurnX = 1.0f, kTachyonTurnY = -1.0f;
void WriteTachyonHeader(FILE* f, int width, int height) {
    std::fprintf(f,
                 "BEGIN_SCENE\n"
                 "RESOLUTION %d %d\n"
                 "CAMERA\n"
                 "  ZOOM %.9g\n"
                 "  ASPECTRATIO 1.0\n"
                 "  ANTIALIASING 0\n"
                 "  RAYDEPTH 8\n"
                 "  CENTER 0 0 0\n"
                 "  VIEWDIR %.9g %.9g -1\n"
                 "  UPDIR 0 1 0\n"
                 "END_CAMERA\n"
                 "BACKGROUND 0 0 0\n"
                 "LIGHT CENTER %g %g %g RAD 0 COLOR 1 1 1\n",
                 width, height, static_cast<double>(kWidth) / kHeight, kTachyonTurnX / kFocal,
                 kTachyonTurnY / kFocal, -kLight.x, kLight.y, kLight.z);
}

// One Hermite side as Bezier points.
void Bezier(const Vec3& p0, const Vec3& t0, const Vec3& t1, const Vec3& p1, Vec3 out[4]) {
    out[0] = p0;
    out[1] = p0 + t0 * (1.0f / 3);
    out[2] = p1 - t1 * (1.0f / 3);
    out[3] = p1;
}

int Make(const char* kind, int n, std::uint32_t seed, const std::string& name) {
    FILE* geo = std::fopen((name + ".geo").c_str(), "wb");
    FILE* pov = std::fopen((name + ".pov").c_str(), "wb");
    if (!geo || !pov) return 1;
    WritePovHeader(pov);
    if (std::strcmp(kind, "spheres") == 0) {
        FILE* dat = std::fopen((name + ".dat").c_str(), "wb");
        if (!dat) return 1;
        WriteTachyonHeader(dat, kWidth, kHeight);
        auto spheres = MakeSpheres(n, seed);
        std::fprintf(geo, "spheres %d\n", n);
        for (const Sphere& s : spheres) {
            std::fprintf(geo, "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", s.x, s.y, s.z, s.r, s.red, s.green, s.blue);
            std::fprintf(pov, "sphere{<%.9g,%.9g,%.9g>,%.9g pigment{rgb<%.9g,%.9g,%.9g>} finish{F}}\n", s.x, s.y,
                         s.z, s.r, s.red, s.green, s.blue);
            std::fprintf(dat,
                         "SPHERE CENTER %.9g %.9g %.9g RAD %.9g\n"
                         "  TEXTURE AMBIENT %g DIFFUSE 1 SPECULAR 0 OPACITY 1 COLOR %.9g %.9g %.9g TEXFUNC 0\n",
                         -s.x, s.y, s.z, s.r, kAmbient, s.red, s.green, s.blue);
        }
        std::fprintf(dat, "END_SCENE\n");
        std::fclose(dat);
    } else {
        auto patches = MakePatches(n, seed);
        std::fprintf(geo, "patches %d\n", n);
        for (const PatchGeometry& g : patches) {
            for (const auto& c : g.corners) std::fprintf(geo, "%.9g %.9g %.9g ", c[0], c[1], c[2]);
            for (const auto& t : g.tangents) std::fprintf(geo, "%.9g %.9g %.9g ", t[0], t[1], t[2]);
            std::fprintf(geo, "%.9g %.9g %.9g\n", g.red, g.green, g.blue);
            // The surface is Hermite across v between sides 1 and 3, with cross tangents
            // blended linearly between sides 4 and 2: in Bezier form its rows are side 1,
            // side 1 plus a third of the bottom cross tangent, side 3 minus a third of the top
            // one, and side 3.
            auto V = [](const float* p) { return Vec3(p[0], p[1], p[2]); };
            Vec3 bottom[4], top[4], vb[4], vt[4];
            Bezier(V(g.corners[0]), V(g.tangents[0]), V(g.tangents[4]), V(g.corners[1]), bottom);
            Bezier(V(g.corners[3]), V(g.tangents[2]), V(g.tangents[6]), V(g.corners[2]), top);
            for (int i = 0; i < 4; ++i) {
                float s = i / 3.0f;
                vb[i] = V(g.tangents[3]) + (V(g.tangents[1]) - V(g.tangents[3])) * s;
                vt[i] = V(g.tangents[7]) + (V(g.tangents[5]) - V(g.tangents[7])) * s;
            }
            std::fprintf(pov, "bicubic_patch{type 1 flatness 0.01 u_steps 4 v_steps 4\n");
            for (int row = 0; row < 4; ++row) {
                for (int i = 0; i < 4; ++i) {
                    Vec3 p = row == 0   ? bottom[i]
                             : row == 1 ? bottom[i] + vb[i] * (1.0f / 3)
                             : row == 2 ? top[i] - vt[i] * (1.0f / 3)
                                        : top[i];
                    std::fprintf(pov, "%s<%.9g,%.9g,%.9g>", row + i ? "," : "", p.x, p.y, p.z);
                }
                std::fprintf(pov, "\n");
            }
            std::fprintf(pov, "pigment{rgb<%.9g,%.9g,%.9g>} finish{F}}\n", g.red, g.green, g.blue);
        }
    }
    std::fclose(geo);
    std::fclose(pov);
    return 0;
}

// Writes the finished rows into the PPM picture as they come (the frame's rows come in
// order, top to bottom), so the whole picture is never held in memory.
class PictureSink final : public RenderSink {
public:
    PictureSink(FILE* f, int w, int h) : file(f), width(w), height(h), row(static_cast<std::size_t>(w) * 3) {
        std::fprintf(file, "P6\n%d %d\n255\n", w, h);
        start = std::ftell(file);
    }
    FILE* file;
    int width, height;
    long start = 0;
    int nextRow = 0;  // the row the file's position is at
    std::vector<std::uint8_t> row;
    void PutRenderPixel(const Vec3& c, int x, int y) override { PutRenderRow(&c, x, y, 1); }
    void PutRenderRow(const Vec3* c, int x, int y, int count) override {
        int col = x + width / 2, r = height / 2 - 1 - y;
        // Blue, green, red in; red, green, blue out; clamped and truncated as the frame's bytes.
        std::uint8_t* p = row.data();
        for (int i = 0; i < count; ++i, p += 3) {
            p[0] = static_cast<std::uint8_t>(std::clamp(c[i].z, 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(c[i].y, 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::clamp(c[i].x, 0.0f, 255.0f));
        }
        if (r != nextRow || col != 0 || count != width)
            std::fseek(file, start + (static_cast<long>(r) * width + col) * 3, SEEK_SET);
        std::fwrite(row.data(), 1, static_cast<std::size_t>(count) * 3, file);
        nextRow = col + count == width ? r + 1 : -1;
    }
};

int Render(const char* geoName, const char* outName, int threads, int width, int height) {
    double start = CpuSeconds();
    // A line at a time (one sphere or patch a line), its numbers read as strtof reads them:
    // the file's text is never all in memory.
    std::unique_ptr<FILE, int (*)(FILE*)> geo(std::fopen(geoName, "rb"), std::fclose);
    if (!geo) return 1;
    char line[4096];
    char kind[16] = {};
    int n = 0;
    if (!std::fgets(line, sizeof line, geo.get()) || std::sscanf(line, "%15s %d", kind, &n) != 2 || n < 0) return 1;
    TestScene scene;
    std::vector<std::unique_ptr<PatchFixture>> patches;
    std::vector<std::unique_ptr<float[]>> colours;
    constexpr int kPatchesPerSegment = 250;
    SceneSegment* seg = nullptr;
    for (int i = 0; i < n; ++i) {
        if (!std::fgets(line, sizeof line, geo.get())) return 1;
        const char* at = line;
        float v[43];
        int count = std::strcmp(kind, "spheres") == 0 ? 7 : 39;
        for (int k = 0; k < count; ++k) {
            char* end;
            v[k] = ReadFloat(at, &end);
            if (end == at) return 1;
            at = end;
        }
        if (count == 7) {
            seg = scene.AddSphere(Vec3(v[0], v[1], v[2]), v[3]);
        } else {
            auto f = std::make_unique<PatchFixture>();
            std::memcpy(f->corners, v, sizeof f->corners);
            std::memcpy(f->tangents, v + 12, sizeof f->tangents);
            f->Bind();
            if (i % kPatchesPerSegment == 0) seg = scene.AddPatches({});
            seg->patches.push_back(&f->patch);
            // Each patch shows its own plain colour.
            colours.push_back(std::make_unique<float[]>(3));
            std::copy(v + 36, v + 39, colours.back().get());
            f->patch.flags |= PATCH_PLAIN_COLOR;
            f->patch.color = colours.back().get();
            patches.push_back(std::move(f));
            continue;
        }
        seg->material.red = v[4];
        seg->material.green = v[5];
        seg->material.blue = v[6];
    }
    geo.reset();
    if (BuildRenderScene(scene.figure, nullptr, nullptr) != 0) return 1;
    double built = CpuSeconds();
    RenderContext rc;
    Light bulb;
    bulb.type = kLightBulb;
    bulb.position = kLight;
    bulb.intensity = 1e12f;  // no fall-off, as POV-Ray's point light
    bulb.colour = Vec3(1, 1, 1);
    rc.lights = &bulb;
    rc.ambient = kAmbient;
    rc.renderFlags = kRenderShadows;
    PinholeCamera camera(&rc, Vec3(), kFocal * width / kWidth);
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(outName, "wb"), std::fclose);
    if (!out) return 1;
    PictureSink sink(out.get(), width, height);
    ScanSetup s;
    s.x0 = -width / 2, s.x1 = width / 2 - 1, s.y0 = -height / 2, s.y1 = height / 2 - 1;
    s.tracer = &camera;
    s.sink = &sink;
    s.threads = threads;
    timespec wallStart{}, wallEnd{};
    clock_gettime(CLOCK_MONOTONIC, &wallStart);
    if (ScanPlain(s) != 0) return 1;
    clock_gettime(CLOCK_MONOTONIC, &wallEnd);
    ResetRenderScene();
    double rendered = CpuSeconds();
    if (std::fclose(out.release()) != 0) return 1;
    double written = CpuSeconds();
    std::printf("build %.3f render %.3f rays %lld wall %.3f output %.3f\n", built - start, rendered - built,
                rc.raysTraced, (wallEnd.tv_sec - wallStart.tv_sec) + (wallEnd.tv_nsec - wallStart.tv_nsec) * 1e-9,
                written - rendered);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "make") == 0)
        return Make(argv[2], std::atoi(argv[3]), static_cast<std::uint32_t>(std::atoi(argv[4])), argv[5]);
    if ((argc == 4 || argc == 5 || argc == 7) && std::strcmp(argv[1], "render") == 0)
        return Render(argv[2], argv[3], argc >= 5 ? std::max(1, std::atoi(argv[4])) : 1,
                      argc == 7 ? std::max(2, std::atoi(argv[5])) : kWidth,
                      argc == 7 ? std::max(2, std::atoi(argv[6])) : kHeight);
    std::fprintf(stderr,
                 "usage: kx_render_compare make spheres|patches COUNT SEED NAME\n"
                 "       kx_render_compare render NAME.geo OUT.ppm\n");
    return 2;
}
