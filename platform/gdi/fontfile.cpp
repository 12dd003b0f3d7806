// Where the text face's file is: fontconfig's DejaVu Sans Book first, then the usual places.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gdi/gdi.h"

#ifndef ZV_FONT_PATH
#define ZV_FONT_PATH "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace plat::gdi {
namespace {

// The upright face of normal weight and width, not one of its condensed, light or bold cousins,
// which share the family name: the glyph widths the charts' layout rests on are this face's.
std::vector<std::string> fontconfig_files() {
    std::vector<std::string> files;
    FcConfig* config = FcInitLoadConfigAndFonts();  // honours FONTCONFIG_FILE, like every client
    if (!config) return files;
    FcPattern* want = FcPatternCreate();
    FcObjectSet* props = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
    if (want && props &&
        FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans")) &&
        FcPatternAddInteger(want, FC_WEIGHT, FC_WEIGHT_REGULAR) &&
        FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN) &&
        FcPatternAddInteger(want, FC_WIDTH, FC_WIDTH_NORMAL) &&
        FcPatternAddBool(want, FC_SCALABLE, FcTrue)) {
        if (FcFontSet* set = FcFontList(config, want, props)) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
                // A face inside a collection other than the first is not what we open.
                if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) == FcResultMatch &&
                    index != 0)
                    continue;
                files.emplace_back(reinterpret_cast<const char*>(file));
            }
            FcFontSetDestroy(set);
        }
    }
    if (props) FcObjectSetDestroy(props);
    if (want) FcPatternDestroy(want);
    FcConfigDestroy(config);
    // The same file on every run, whatever order the caches list the fonts in.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

const std::vector<std::string>& system_face_places() {
    static const std::vector<std::string> places = [] {
        std::vector<std::string> p = {
            ZV_FONT_PATH,
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/dejavu/DejaVuSans.ttf",
            "/usr/share/fonts/TTF/DejaVuSans.ttf",
            "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
            "/usr/share/fonts/truetype/DejaVuSans.ttf",
            "/usr/local/share/fonts/DejaVuSans.ttf",
            "/usr/local/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        };
        p.erase(std::unique(p.begin(), p.end()), p.end());  // the build's path is often the first
        return p;
    }();
    return places;
}

std::string find_system_face(const std::vector<std::string>& places,
                             const std::function<bool(const std::string&)>& opens,
                             std::string* error) {
    for (const std::string& f : fontconfig_files())
        if (opens(f)) return f;
    for (const std::string& f : places)
        if (opens(f)) return f;
    if (error)
        *error = "the text face DejaVu Sans was not found, neither through fontconfig nor in " +
                 (places.empty() ? std::string("the usual places")
                                 : places.front() + " or the other usual places") +
                 ": install the Debian package fonts-dejavu-core (apt-get install fonts-dejavu-core)";
    return std::string();
}

}  // namespace plat::gdi
