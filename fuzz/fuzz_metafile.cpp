// Fuzz target: the chart file on disk is outside input too. Any bytes go through the metafile
// loader; what it accepts is played into a bitmap, recorded again by playing it into a new
// metafile, and that copy is saved, loaded and played once more; it is also drawn at scale 2 and
// translated to SVG, both of which must take exactly the files the loader takes.
//
// A metafile recorded from a replay must draw the same pixels as the original, our own saved
// file must load, and every object, device context and metafile handle made for an input must
// be gone afterwards.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "gdi/gdi.h"
#include "backend.h"
#include "picture.h"
#include "script.h"
#include "start.h"
#include "win16.h"

namespace {

constexpr int kWidth = 560, kHeight = 440;

struct Handles {
    size_t objects, dcs, metafiles;
    bool operator==(const Handles& o) const {
        return objects == o.objects && dcs == o.dcs && metafiles == o.metafiles;
    }
};

Handles live() {
    return {plat::gdi::live_objects(), plat::gdi::live_dcs(), plat::gdi::live_metafiles()};
}

// The pixels `hmf` draws on a new compatible bitmap.
std::vector<COLORREF> play(HMETAFILE hmf) {
    HDC hMemDC = CreateCompatibleDC(nullptr);
    HBITMAP hBitmap = CreateCompatibleBitmap(hMemDC, kWidth, kHeight);
    fuzz::require(hMemDC && hBitmap, "no memory DC or bitmap");
    HGDIOBJ hOld = SelectObject(hMemDC, hBitmap);
    fuzz::require(PlayMetaFile(hMemDC, hmf) == TRUE, "a loaded metafile does not play");
    SelectObject(hMemDC, hOld);
    std::vector<COLORREF> pixels = plat::bitmap_raster(hBitmap)->pixels;
    DeleteDC(hMemDC);
    DeleteObject(hBitmap);
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    plat::text_init(&error);  // without the font, text draws nothing: still a fair target
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratch() + "/chart.wmf";
    static const std::string copyPath = fuzz::scratch() + "/copy.wmf";
    // Stock objects come into being with the first device context.
    static const bool warm = [] {
        DeleteDC(CreateCompatibleDC(nullptr));
        return true;
    }();
    (void)warm;
    Handles before = live();
    int fdsBefore = fuzz::open_fds();

    fuzz::write_file(path, data, size);
    HMETAFILE hmf = GetMetaFile(path.c_str());
    if (hmf) {
        std::vector<COLORREF> original = play(hmf);

        HDC hRecDC = CreateMetaFile(nullptr);
        fuzz::require(hRecDC != nullptr, "no memory metafile");
        fuzz::require(PlayMetaFile(hRecDC, hmf) == TRUE, "a loaded metafile does not play into a recording");
        HMETAFILE hCopy = CloseMetaFile(hRecDC);
        if (hCopy) {  // null only when the recording outgrew what a metafile may hold
            fuzz::require(play(hCopy) == original, "a metafile recorded from a replay draws other pixels");
            HMETAFILE hSaved = CopyMetaFile(hCopy, copyPath.c_str());
            fuzz::require(hSaved != nullptr, "a recorded metafile cannot be saved");
            HMETAFILE hLoaded = GetMetaFile(copyPath.c_str());
            fuzz::require(hLoaded != nullptr, "our own saved metafile does not load");
            DeleteMetaFile(hLoaded);
            DeleteMetaFile(hSaved);
            DeleteMetaFile(hCopy);
        }
        DeleteMetaFile(hmf);
    }

    // The top-left quarter of the page at scale 2: the scaled rules and their clipping, at the
    // cost of one page.
    plat::Raster scaled(kWidth, kHeight);
    std::string svg, why;
    bool drawn = plat::play_chart(path, &scaled, 2, &why);
    bool translated = plat::chart_svg(path, 1, &svg, &why);
    fuzz::require(drawn == (hmf != nullptr), "drawing at a scale takes other files than the loader");
    fuzz::require(translated == (hmf != nullptr), "the SVG translation takes other files than the loader");
    if (translated) {
        fuzz::require(svg.rfind("<?xml", 0) == 0 && svg.size() > 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0,
                      "the SVG is not one whole document");
        size_t open = 0, close = 0;
        for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) ++open;
        for (size_t at = svg.find("</text>"); at != std::string::npos; at = svg.find("</text>", at + 1)) ++close;
        fuzz::require(open == close, "a text's markup is not closed");
        fuzz::require(svg.find('\0') == std::string::npos, "the SVG holds a NUL");
    }

    fuzz::require(live() == before, "a GDI object, device context or metafile was left held");
    fuzz::require(fuzz::open_fds() == fdsBefore, "a file was left open");
    return 0;
}
