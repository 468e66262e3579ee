// The program in Japanese and in English, as a user starts it: the File menu and the Global
// Preferences dialog open with the texts of the locale. In Japanese, the glyphs on the
// screen are compared with the same strings drawn by ImageMagick in the IPA Gothic fonts,
// pixel row by pixel row: a prefix without a Japanese font draws empty boxes instead. Then the
// lamp's shade in a Sculpture window with its Tools and Info panels, and Render Settings, on
// the run command's screen: the panels' captions, the Info panel's numbers, the top bar's
// lists and the size presets in the locale's words (their screenshots show them whole).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "testing/journey/journey.h"

namespace {

using journey::Image;
using journey::Rect;

// Ink of a picture: true where a pixel is dark.
struct Mask {
    int width = 0, height = 0;
    std::vector<char> ink;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x]; }
};

bool Dark(journey::Rgb c) {
    return c.r * 30 + c.g * 59 + c.b * 11 < 128 * 100;
}

Mask MaskOf(const Image& shot, const Rect& area) {
    Mask m{area.Width(), area.Height(), {}};
    m.ink.resize(static_cast<size_t>(m.width * m.height));
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) m.ink[y * m.width + x] = Dark(shot.At(area.left + x, area.top + y));
    return m;
}

// The inked part of a mask.
Mask Trimmed(const Mask& m) {
    int left = m.width, right = -1, top = m.height, bottom = -1;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.At(x, y)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    Mask out{std::max(0, right - left + 1), std::max(0, bottom - top + 1), {}};
    out.ink.resize(static_cast<size_t>(out.width * out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.ink[y * out.width + x] = m.At(left + x, top + y);
    return out;
}

// The text as ImageMagick draws it, black on white without smoothing, `pixels` high.
Mask Drawn(const std::string& text, const std::string& font, int pixels) {
    const journey::CommandResult r = journey::RunCommand(
        {"convert", "-background", "white", "-fill", "black", "-font", font, "-density", "72", "-pointsize",
         std::to_string(pixels), "+antialias", "label:" + text, "-depth", "8", "pgm:-"},
        {}, 20000);
    Mask m;
    std::istringstream in(r.output);
    std::string magic;
    int maxValue = 0;
    if (!r.finished || r.exitCode != 0 || !(in >> magic >> m.width >> m.height >> maxValue) || magic != "P5")
        return Mask{};
    in.get();
    m.ink.resize(static_cast<size_t>(m.width * m.height));
    for (char& v : m.ink) v = static_cast<unsigned char>(in.get()) < 128;
    return Trimmed(m);
}

// The best overlap (shared ink over all ink) of the drawn text laid anywhere on the area.
double Overlap(const Mask& area, const Mask& text) {
    double best = 0;
    for (int dy = 0; dy + text.height <= area.height; ++dy)
        for (int dx = 0; dx + text.width <= area.width; ++dx) {
            int both = 0, either = 0;
            for (int y = 0; y < text.height; ++y)
                for (int x = 0; x < text.width; ++x) {
                    const bool a = area.At(dx + x, dy + y), t = text.ink[y * text.width + x];
                    both += a && t;
                    either += a || t;
                }
            if (either) best = std::max(best, double(both) / either);
        }
    return best;
}

// The best overlap over the sizes a menu or dialog font may have.
double BestOverlap(const Mask& area, const std::string& text, const std::string& font) {
    double best = 0;
    for (int pixels = 9; pixels <= 16; ++pixels)
        best = std::max(best, Overlap(area, Drawn(text, font, pixels)));
    return best;
}

const char kGothic[] = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

// The Japanese glyphs at a place on the screen are the text's, and not empty boxes.
void ExpectGlyphs(const Image& shot, const Rect& where, const std::string& text) {
    SCOPED_TRACE(text);
    const Mask area = MaskOf(shot, where);
    const double glyphs = BestOverlap(area, text, kGothic);
    EXPECT_GT(glyphs, 0.9);
    // As many empty boxes match poorly: the comparison tells glyphs from boxes.
    std::string boxes;
    for (size_t i = 0; i < text.size(); i += 3) boxes += "\u25A1";
    EXPECT_LT(BestOverlap(area, boxes, kGothic), 0.6);
}

struct Language {
    const char* name;
    const char* locale;
    std::vector<std::string> bar;
    std::string file, open, preferences, exit;
    std::string dialog, markers;  // the dialog's caption, its Show Markers check box
    bool japanese;
    // The Sculpture window: File > Open Segment..., its Close, the panels' captions and the
    // top bar's empty decal and material lists; Render > Render Settings... and its Mini preset.
    std::string openSegment, close, tools, info, noDecals, noMaterials;
    std::string render, renderSettings, renderDialog, mini;
};

void PrintTo(const Language& l, std::ostream* out) {
    *out << l.name;
}

class LanguageJourney : public ::testing::TestWithParam<Language> {};

TEST_P(LanguageJourney, FileMenuAndGlobalPreferencesInTheLocalesTexts) {
    const Language& l = GetParam();
    journey::Options options;
    options.language = l.locale;
    options.width = 1280;  // the run command's screen
    options.height = 1024;
    options.files["shade.seg"] = journey::ReadFileBytes(KX_SAMPLE_SEGMENT);
    journey::Session session(options);
    session.StartProgram();

    std::vector<std::string> bar;
    for (const journey::MenuItem& item : session.MenuBar())
        if (!item.Label().empty()) bar.push_back(item.Label());
    EXPECT_EQ(bar, l.bar);

    const journey::PopupMenu file = session.OpenMenuByMouse(l.file);
    const Image menuShot = session.SettledScreenshot("file_menu");
    std::vector<std::string> labels;
    for (const journey::MenuItem& item : file.items) labels.push_back(item.Label());
    for (const std::string& wanted : {l.open, l.preferences, l.exit})
        EXPECT_NE(std::find(labels.begin(), labels.end(), wanted), labels.end()) << wanted;
    for (const journey::MenuItem& item : file.items) {
        if (item.Label() != l.open && item.Label() != l.preferences) continue;
        ASSERT_GT(item.rect.Width(), 0) << item.text;
        if (l.japanese) {
            // The words before the "(O)": the letter is underlined, which ImageMagick does not.
            ExpectGlyphs(menuShot, item.rect, item.Label().substr(0, item.Label().find('(')));
        } else {
            EXPECT_GT(Trimmed(MaskOf(menuShot, item.rect)).width, 40) << item.text;  // drawn, not blank
        }
    }
    session.Key("Escape Escape");
    session.Sync();

    session.ChooseMenuByMouse({l.file, l.preferences});
    const journey::Window dialog = session.WaitForDialog(l.dialog);
    const Image dialogShot = session.SettledScreenshot("global_preferences");
    const journey::Window markers = session.ChildWindow(dialog, "Button", l.markers);
    ASSERT_TRUE(markers.Valid()) << l.markers;
    if (l.japanese) {
        ExpectGlyphs(dialogShot, markers.rect, l.markers.substr(0, l.markers.find('(')));
    } else {
        EXPECT_GT(Trimmed(MaskOf(dialogShot, markers.rect)).width, 60);
    }
    session.ClickButton(dialog, l.japanese ? "キャンセル" : "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(dialog, 5000));

    // The lamp's shade in a Sculpture window with its Tools and Info panels (Ctrl+I): the
    // panels named in the locale's words, the Info panel's numbers and the top bar's lists
    // whole (the fit test measures them; the screenshot shows them).
    session.ChooseMenuByMouse({l.file, l.openSegment});
    session.AnswerFileDialog(l.openSegment.substr(0, l.openSegment.find_first_of("(.")), "C:\\work\\shade.seg");
    session.WaitForWindow("MdiSculptClass", "shade");
    session.Key("ctrl+i");
    const journey::Window info = session.WaitForWindow("WndClass", l.info);
    EXPECT_EQ(info.text, l.info);
    EXPECT_EQ(session.WaitForWindow("WndClass", l.tools).text, l.tools);
    constexpr int kScaleX = 10291, kDecalList = 10232, kMaterialList = 10242;
    EXPECT_EQ(session.Text(session.Control(info, kScaleX)), "100.00");
    EXPECT_EQ(session.Text(journey::ControlById(session, "ComboBox", kDecalList)), l.noDecals);
    EXPECT_EQ(session.Text(journey::ControlById(session, "ComboBox", kMaterialList)), l.noMaterials);
    session.SettledScreenshot("sculpture_and_info_panel");
    session.ChooseMenuByMouse({l.file, l.close});
    session.WaitForWindow("MdiDirectClass");

    // Render Settings, its size presets in the locale's words.
    session.ChooseMenuByMouse({l.render, l.renderSettings});
    const journey::Window settings = session.WaitForDialog(l.renderDialog);
    constexpr int kMini = 13620;
    EXPECT_EQ(session.Control(settings, kMini).text, l.mini);
    session.SettledScreenshot("render_settings");
    session.ClickButton(settings, l.japanese ? "キャンセル" : "Cancel");
    EXPECT_TRUE(session.WaitForWindowGone(settings, 5000));

    session.ChooseMenuByKeys({l.file, l.exit});
    EXPECT_TRUE(session.WaitForProgramExit());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LanguageJourney,
    ::testing::Values(Language{"Japanese",
                               "ja_JP.UTF-8",
                               {"ファイル(F)", "編集(E)", "ウィンドウ(W)", "レンダリング(R)", "ヘルプ(H)"},
                               "ファイル(F)",
                               "コレオグラフィを開く(O)...",
                               "全体設定(G)...",
                               "終了(X)",
                               "全体設定",
                               "ウィンドウにマーカーを表示",
                               true,
                               "セグメントを開く(E)...",
                               "閉じる(L)",
                               "ツール",
                               "情報",
                               "デカールなし",
                               "マテリアルなし",
                               "レンダリング(R)",
                               "レンダリング設定(S)...",
                               "レンダリング設定",
                               "ミニ"},
                      Language{"English",
                               "C.UTF-8",
                               {"File", "Edit", "Windows", "Render", "Help"},
                               "File",
                               "Open Choreography...",
                               "Global Preferences...",
                               "Exit",
                               "Global Preferences",
                               "Show Markers",
                               false,
                               "Open Segment...",
                               "Close",
                               "Tools",
                               "Info",
                               "No Decals",
                               "No Materials",
                               "Render",
                               "Render Settings...",
                               "Render Settings",
                               "Mini"}),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.name); });

}  // namespace
