// The common dialogs: choosing a file to open or save, and a colour.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "backend.h"
#include "user/user.h"

namespace fs = std::filesystem;

namespace {

DWORD gLastError = 0;

// A common dialog starts with no error; without its structure it fails at once.
bool begin_request(const void* request) {
    gLastError = request ? 0 : CDERR_INITIALIZATION;
    return request != nullptr;
}

std::vector<std::pair<std::string, std::string>> parse_filter(LPCSTR filter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    // Pairs of NUL-terminated strings, ended by an empty one.
    const char* p = filter;
    while (*p) {
        std::string desc = p;
        p += desc.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        out.emplace_back(desc, pattern);
        if (pattern.empty()) break;
    }
    return out;
}

bool is_plain_extension(LPCSTR ext) {
    if (!ext || !*ext) return false;
    for (const char* p = ext; *p; ++p)
        if (*p == '*' || *p == '?' || *p == '/' || *p == '.') return false;
    return true;
}

// The extension of a filter whose pattern is one plain "*.ext", or null.
const char* filter_extension(const std::vector<std::pair<std::string, std::string>>& filters, int index) {
    if (index < 1 || static_cast<size_t>(index) > filters.size()) return nullptr;
    const std::string& pattern = filters[static_cast<size_t>(index) - 1].second;
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return nullptr;
    const char* ext = pattern.c_str() + 2;
    return is_plain_extension(ext) ? ext : nullptr;
}

// The chosen path made absolute, with the default extension a save dialog adds.
std::string resolve(const std::string& chosen, bool save, LPCSTR defExt) {
    std::error_code ec;
    fs::path p(chosen);
    if (p.is_relative()) {
        fs::path cwd = fs::current_path(ec);
        if (!ec) p = cwd / p;
    }
    p = p.lexically_normal();
    std::string s = p.string();
    if (save && is_plain_extension(defExt) && !s.empty() && s.back() != '/') {
        std::string leaf = p.filename().string();
        if (leaf.find('.') == std::string::npos) s += std::string(".") + defExt;
    }
    return s;
}

// Why a path is not a valid choice for the dialog, or empty when it is.
std::string refusal(const std::string& path, DWORD flags, bool save) {
    std::error_code ec;
    if (path.empty() || path.back() == '/') return "no file name was given";
    fs::path p(path);
    fs::file_status st = fs::status(p, ec);
    if (fs::is_directory(st)) return path + " is a directory";
    if ((flags & OFN_FILEMUSTEXIST) && !fs::exists(st)) return path + " does not exist";
    if (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) {
        fs::path dir = p.parent_path();
        if (!dir.empty() && !fs::is_directory(dir, ec))
            return "the directory " + dir.string() + " does not exist";
    }
    (void)save;
    return "";
}

// Whether saving to `path` would replace a file of the user's: a regular file there (through
// its links). Devices and pipes are written in place, and nothing is lost.
bool replaces_a_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(path, ec));
}

BOOL file_dialog(OPENFILENAME* ofn, bool save) {
    if (!begin_request(ofn)) return FALSE;
    plat::FileRequest req;
    req.owner = ofn->hwndOwner;
    req.save = save;
    req.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    req.filters = parse_filter(ofn->lpstrFilter);
    req.filterIndex = static_cast<int>(ofn->nFilterIndex);
    if (ofn->lpstrFile && ofn->nMaxFile > 0)
        req.initialName.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    if (ofn->lpstrInitialDir) req.initialDir = ofn->lpstrInitialDir;
    req.flags = ofn->Flags;

    std::string path;
    int filterIndex = req.filterIndex;
    {
        HWND owner = plat::user::live(ofn->hwndOwner) ? ofn->hwndOwner : nullptr;
        plat::user::OwnerDisabled disabled(owner);
        for (;;) {
            plat::FileChoice choice;
            if (!plat::backend().file_dialog(req, &choice)) return FALSE;  // cancelled: error 0
            if (choice.filterIndex > 0) filterIndex = choice.filterIndex;
            // The default extension follows the filter in force, as the user sees it named there.
            const char* ext = ofn->lpstrDefExt ? filter_extension(req.filters, filterIndex) : nullptr;
            path = resolve(choice.path, save, ext ? ext : ofn->lpstrDefExt);
            std::string why = refusal(path, ofn->Flags, save);
            req.initialName = choice.path;
            req.filterIndex = filterIndex;
            if (why.empty()) {
                if (!(save && (ofn->Flags & OFN_OVERWRITEPROMPT) && replaces_a_file(path))) break;
                std::string ask = "Replace the existing file " + path + "?";
                if (MessageBox(owner, ask.c_str(), req.title.empty() ? "Save As" : req.title.c_str(),
                               MB_YESNO | MB_ICONQUESTION) == IDYES)
                    break;
                req.rejected.clear();  // not refused: the user asked for another name
                continue;
            }
            // As a real dialog would, say why and ask again.
            req.rejected = why;
        }
    }

    if (!ofn->lpstrFile || path.size() + 1 > ofn->nMaxFile) {
        gLastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    if (filterIndex >= 1 && static_cast<size_t>(filterIndex) <= req.filters.size())
        ofn->nFilterIndex = static_cast<DWORD>(filterIndex);
    size_t slash = path.rfind('/');
    size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    ofn->nFileOffset = static_cast<WORD>(leaf);
    ofn->nFileExtension =
        static_cast<WORD>((dot != std::string::npos && dot > leaf) ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        std::string title = path.substr(leaf);
        if (title.size() + 1 <= ofn->nMaxFileTitle)
            std::memcpy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
        else
            ofn->lpstrFileTitle[0] = '\0';
    }
    // The next dialog starts where this one ended, as the program expects.
    std::string dir = leaf > 1 ? path.substr(0, leaf - 1) : "/";
    if (chdir(dir.c_str()) != 0) { /* the directory went away meanwhile; the choice still stands */ }
    return TRUE;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) { return file_dialog(ofn, false); }

BOOL GetSaveFileName(OPENFILENAME* ofn) { return file_dialog(ofn, true); }

DWORD CommDlgExtendedError(void) { return gLastError; }

BOOL ChooseColor(CHOOSECOLOR* cc) {
    if (!begin_request(cc)) return FALSE;
    plat::ColorRequest req;
    req.owner = cc->hwndOwner;
    req.initial = cc->rgbResult;
    req.preselect = (cc->Flags & CC_RGBINIT) != 0;
    req.preventFullOpen = (cc->Flags & CC_PREVENTFULLOPEN) != 0;
    req.custom = cc->lpCustColors;
    COLORREF chosen = 0;
    plat::user::OwnerDisabled disabled(plat::user::live(cc->hwndOwner) ? cc->hwndOwner : nullptr);
    if (!plat::backend().choose_color(req, &chosen)) return FALSE;
    cc->rgbResult = chosen & 0x00FFFFFF;
    return TRUE;
}
