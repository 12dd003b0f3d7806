// The file chooser for Open and Save As: FLTK's own, with the program's filters, at our scale.
#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"

namespace plat::fltk {

namespace {

// A filter pattern in FLTK's terms: "*.*" means every file, as it does for the program; several
// patterns joined by ';' become one {a,b} pattern.
std::string fltk_pattern(const std::string& p) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t semi = p.find(';', start);
        std::string part = p.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (part == "*.*") part = "*";
        if (!part.empty()) parts.push_back(part);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (parts.empty()) return "*";
    if (parts.size() == 1) return parts[0];
    std::string out = "{";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out + "}";
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A filter's name for FLTK, which takes the pattern from the first parentheses of the name: the
// program's own "(*.*)" goes, and the pattern FLTK is to use follows.
std::string filter_name(const std::string& desc, const std::string& pattern) {
    std::string name = utf8(desc);
    size_t open = name.rfind('(');
    if (open != std::string::npos && !name.empty() && name.back() == ')') name.erase(open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::replace(name.begin(), name.end(), '(', '[');
    std::replace(name.begin(), name.end(), ')', ']');
    std::replace(name.begin(), name.end(), '\t', ' ');
    return name + " (" + fltk_pattern(pattern) + ")";
}

template <class T>
T* find_widget(Fl_Group* g) {
    for (int i = 0; i < g->children(); ++i) {
        Fl_Widget* c = g->child(i);
        if (auto* t = dynamic_cast<T*>(c)) return t;
        if (Fl_Group* sub = c->as_group())
            if (T* t = find_widget<T>(sub)) return t;
    }
    return nullptr;
}

// The chooser's name field navigates and completes at every keystroke, and a '/' typed at the
// start of an absolute path empties the field. Keys typed there now only edit the text; Enter,
// a paste and the path buttons still go to the chooser, which opens a typed directory or takes a
// typed file.
struct TypedPath {
    Fl_File_Chooser* fc = nullptr;
    Fl_Callback* chooser = nullptr;
    void* data = nullptr;
    Fl_Widget* ok = nullptr;
    bool save = false;
    std::string caption;  // the program's bytes
};

void typed_path_cb(Fl_Widget* w, void* d) {
    auto* t = static_cast<TypedPath*>(d);
    if (Fl::event() == FL_KEYBOARD && !is_enter(Fl::event_key())) {
        const char* v = static_cast<Fl_Input*>(w)->value();
        if (t->ok) {
            if (v && *v) t->ok->activate();
            else t->ok->deactivate();
        }
        return;
    }
    // A name typed without a directory belongs to the directory the chooser shows (FLTK would
    // take it from the process's current directory).
    auto* input = static_cast<Fl_Input*>(w);
    const char* v = input->value();
    const char* dir = t->fc ? t->fc->directory() : nullptr;
    if (Fl::event() == FL_KEYBOARD && v && *v && *v != '/' && *v != '~' && *v != '$' && dir && *dir) {
        std::string full = std::string(dir) + (dir[std::strlen(dir) - 1] == '/' ? "" : "/") + v;
        input->value(full.c_str());
        v = input->value();
    }
    // A file to open must exist: say so in our own message box, captioned as the chooser is
    // (FLTK's would have neither caption nor our look), and leave the chooser open.
    if (Fl::event() == FL_KEYBOARD && !t->save && v && *v && *v != '~' && *v != '$') {
        struct stat sb;
        if (stat(v, &sb) != 0) {
            std::string text = std::string(v) + " does not exist";
            message_box_over(w->window(), text.c_str(), t->caption.c_str());
            return;
        }
    }
    if (t->chooser) t->chooser(w, t->data);
}

}  // namespace

bool file_dialog(const FileRequest& req, FileChoice* choice) {
    std::string caption = req.title.empty() ? (req.save ? "Save As" : "Open") : req.title;
    std::string title = utf8(caption);
    if (!req.rejected.empty()) message_box(req.owner, req.rejected.c_str(), caption.c_str(), MB_OK);

    std::string filters;
    for (const auto& f : req.filters) {
        if (!filters.empty()) filters += '\t';
        filters += filter_name(f.first, f.second);
    }
    std::string name = req.initialName;
    bool nameIsFilter = has_wildcard(name);
    if (nameIsFilter) {
        // A starting "name" such as *.csv is a filter, as the program means it.
        filters = "Files (" + fltk_pattern(name) + ")" + (filters.empty() ? "" : "\t" + filters);
        name.clear();
    }
    if (filters.empty()) filters = "All Files (*)";

    std::string dir = req.initialDir;
    if (dir.empty()) {
        char cwd[PATH_MAX];
        dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }

    Fl_Group::current(nullptr);
    Fl_File_Chooser fc(dir.c_str(), filters.c_str(),
                       req.save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE, title.c_str());
    if (req.filterIndex >= 1 && static_cast<size_t>(req.filterIndex) <= req.filters.size())
        fc.filter_value(req.filterIndex - 1 + (nameIsFilter ? 1 : 0));
    if (!name.empty()) {
        std::string start = (name[0] == '/') ? name : dir + "/" + name;
        fc.value(start.c_str());
    }
    refresh_stale();

    // The chooser's window, reached through a widget the chooser makes public.
    TypedPath typed;
    typed.fc = &fc;
    typed.save = req.save;
    typed.caption = caption;
    if (Fl_Window* w = fc.newButton ? fc.newButton->window() : nullptr) {
        scale_window(w);
        if (Fl_File_Input* input = find_widget<Fl_File_Input>(w)) {
            typed.chooser = input->callback();
            typed.data = input->user_data();
            typed.ok = find_widget<Fl_Return_Button>(w);
            input->callback(typed_path_cb, &typed);
        }
        // Centred over the main window. (The chooser's own show() would put it under the
        // pointer, which on a large screen may be far from the window.)
        int x, y;
        centre_over_main(req.owner, w->w(), w->h(), &x, &y);
        w->position(x, y);
        w->show();
        Fl::flush();
        fc.rescan_keep_filename();
        if (Fl_File_Input* input = find_widget<Fl_File_Input>(w)) input->take_focus();
    } else {
        fc.show();
    }

    while (fc.shown()) {
        await_events();
        pump_paints();
    }
    const char* v = fc.value();
    if (!v || !*v) return false;
    // A name still without a directory (the OK button took it) belongs there too.
    std::string chosen = v;
    if (chosen[0] != '/' && fc.directory() && *fc.directory())
        chosen = std::string(fc.directory()) + "/" + chosen;
    choice->path = chosen;
    int f = fc.filter_value() - (nameIsFilter ? 1 : 0);
    choice->filterIndex = f >= 0 && static_cast<size_t>(f) < req.filters.size() ? f + 1 : 0;
    return true;
}

}  // namespace plat::fltk
