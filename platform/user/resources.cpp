// Reads the resource script (res/zavrikon.rc, embedded at build time) into menus, dialog
// templates, accelerator tables and icons.
#include "resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

namespace plat {

// The script's bytes are bounded by the size beside them, and the lexer stops there without
// looking for a terminating zero.
extern const unsigned char kResourceScript[];
extern const size_t kResourceScriptSize;

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a plain char above 0x7F may be.
std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Has a type of its own so that parse_resources catches only errors in the script; other
// exceptions, such as a failed allocation, pass through.
struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// text is filled for words and strings, with a string's quotes and escapes already resolved, and
// value for numbers. line is where the token starts, for error messages.
struct Token {
    enum Type { End, Word, Number, String, Comma, Bar } type = End;
    std::string text;
    long value = 0;
    int line = 0;
};

// Splits the script into tokens and holds one ahead of the parser, so a parser can choose its path
// with peek or at_keyword before taking anything. The text is not copied and must outlive the
// lexer. The constructor reads the first token already, so it can throw.
class Lexer {
public:
    Lexer(const char* text, size_t size) : p_(text), end_(text + size) { advance(); }

    const Token& peek() const { return tok_; }
    // Returned by value, because advance overwrites the held token.
    Token next() {
        Token t = tok_;
        advance();
        return t;
    }
    [[noreturn]] void fail(const std::string& what) const { fail_at(tok_.line, what); }
    // For errors found after the faulty token was taken. By then the held token may be on a later
    // line, so the parsers note the line first and pass it here.
    [[noreturn]] static void fail_at(int line, const std::string& what) {
        throw ParseError("line " + std::to_string(line) + ": " + what);
    }

    std::string word(const char* what) {
        if (tok_.type != Token::Word) fail(std::string("expected ") + what + describe());
        return next().text;
    }
    void keyword(const char* kw) {
        if (tok_.type != Token::Word || compare_nocase(tok_.text, kw) != 0)
            fail(std::string("expected ") + kw + describe());
        advance();
    }
    bool at_keyword(const char* kw) const {
        return tok_.type == Token::Word && compare_nocase(tok_.text, kw) == 0;
    }
    long number(const char* what) {
        if (tok_.type != Token::Number) fail(std::string("expected ") + what + describe());
        return next().value;
    }
    std::string string(const char* what) {
        if (tok_.type != Token::String) fail(std::string("expected ") + what + describe());
        return next().text;
    }
    void comma() {
        if (tok_.type != Token::Comma) fail("expected ','" + describe());
        advance();
    }
    // Takes the token only if it is of this type, which suits optional parts such as another style
    // after '|'.
    bool accept(Token::Type t) {
        if (tok_.type != t) return false;
        advance();
        return true;
    }

private:
    // The tail of an "expected" message. A missing comma before END reads: expected ',', found
    // 'END'.
    std::string describe() const {
        switch (tok_.type) {
            case Token::End: return ", found the end of the script";
            case Token::Word: return ", found '" + tok_.text + "'";
            case Token::Number: return ", found the number " + std::to_string(tok_.value);
            case Token::String: return ", found the string \"" + tok_.text + "\"";
            case Token::Comma: return ", found ','";
            case Token::Bar: return ", found '|'";
        }
        return "";
    }

    // The fresh token is of type End, so reaching the end of the text needs no more than a return,
    // and asking again gives End again. The line is noted after the blanks are skipped, so that it
    // is the token's own.
    void advance() {
        skip_blank();
        tok_ = Token();
        tok_.line = line_;
        if (p_ >= end_) return;
        char c = *p_;
        if (c == ',') {
            tok_.type = Token::Comma;
            ++p_;
        } else if (c == '|') {
            tok_.type = Token::Bar;
            ++p_;
        } else if (c == '"') {
            read_string();
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && p_ + 1 < end_ && std::isdigit(static_cast<unsigned char>(p_[1])))) {
            read_number();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const char* s = p_;
            while (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_')) ++p_;
            tok_.type = Token::Word;
            tok_.text.assign(s, p_);
        } else {
            fail_at(line_, std::string("unexpected character '") + c + "'");
        }
    }

    // Blanks and // comments may follow each other in any order, hence the loop. A comment stops
    // before its newline, so the next turn counts that line.
    void skip_blank() {
        while (p_ < end_) {
            if (*p_ == '\n') {
                ++line_;
                ++p_;
            } else if (std::isspace(static_cast<unsigned char>(*p_))) {
                ++p_;
            } else if (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else {
                break;
            }
        }
    }

    // Two ways of escaping work side by side: a doubled quote, so "a""b" gives a"b, and a
    // backslash, where \t and \n give a tab and a newline and other characters stand for
    // themselves.
    void read_string() {
        ++p_;
        tok_.type = Token::String;
        for (;;) {
            if (p_ >= end_ || *p_ == '\n') fail_at(tok_.line, "a string runs to the end of its line");
            char c = *p_++;
            if (c == '"') {
                if (p_ < end_ && *p_ == '"') {  // "" stands for one quote
                    tok_.text += '"';
                    ++p_;
                    continue;
                }
                return;
            }
            if (c == '\\' && p_ < end_) {
                char e = *p_++;
                if (e == 't') tok_.text += '\t';
                else if (e == 'n') tok_.text += '\n';
                else tok_.text += e;
                continue;
            }
            tok_.text += c;
        }
    }

    // Reads an optional minus, then decimal or 0x digits: 0x1F goes 1, then 1 * 16 + 15 = 31. Hex
    // digits are scanned in both bases, and one too large for the base ends the scan. In 12a the
    // 'a' is left over and makes the number malformed, as does 0x with no digit after it.
    void read_number() {
        const char* s = p_;
        bool neg = *p_ == '-';
        if (neg) ++p_;
        int base = 10;
        if (p_ + 1 < end_ && p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X')) {
            base = 16;
            p_ += 2;
        }
        long v = 0;
        const char* digits = p_;
        while (p_ < end_ && std::isxdigit(static_cast<unsigned char>(*p_))) {
            int d = std::isdigit(static_cast<unsigned char>(*p_))
                        ? *p_ - '0'
                        : std::tolower(static_cast<unsigned char>(*p_)) - 'a' + 10;
            if (d >= base) break;
            v = v * base + d;
            if (v > 0xFFFFFFFFL) fail_at(line_, "number out of range: " + std::string(s, p_));
            ++p_;
        }
        if (p_ == digits || (p_ < end_ && (std::isalnum(static_cast<unsigned char>(*p_)) || *p_ == '_')))
            fail_at(line_, "malformed number");
        tok_.type = Token::Number;
        tok_.value = neg ? -v : v;
    }

    const char* p_;
    const char* end_;
    int line_ = 1;
    Token tok_;
};

struct StyleName {
    const char* name;
    DWORD value;
};

// Names are compared with the script's word in upper case, so an entry written in lower case here
// would not be found. A style missing from the table can still be given as a number.
const StyleName kStyles[] = {
    {"WS_POPUP", static_cast<DWORD>(WS_POPUP)}, {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE}, {"WS_BORDER", WS_BORDER},
    {"WS_DLGFRAME", WS_DLGFRAME}, {"WS_CAPTION", WS_CAPTION},
    {"WS_SYSMENU", WS_SYSMENU}, {"WS_THICKFRAME", WS_THICKFRAME},
    {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
    {"WS_VSCROLL", WS_VSCROLL}, {"DS_MODALFRAME", DS_MODALFRAME},
    {"LBS_NOTIFY", LBS_NOTIFY}, {"LBS_SORT", LBS_SORT},
    {"LBS_USETABSTOPS", LBS_USETABSTOPS},
};

// Joins names and numbers separated by '|' into one value, so WS_GROUP | 0x4 takes two turns. The
// continue after a number jumps to the loop's condition, so the '|' is still looked for there.
DWORD parse_styles(Lexer& lx) {
    DWORD style = 0;
    do {
        if (lx.peek().type == Token::Number) {
            style |= static_cast<DWORD>(lx.next().value);
            continue;
        }
        int line = lx.peek().line;
        std::string w = lx.word("a style name");
        bool found = false;
        for (const auto& s : kStyles) {
            if (upper(w) == s.name) {
                style |= s.value;
                found = true;
                break;
            }
        }
        if (!found) Lexer::fail_at(line, "unknown style '" + w + "'");
    } while (lx.accept(Token::Bar));
    return style;
}

// Reads popups that hold only items with a text and an identifier; a popup inside a popup is
// refused, as MENUITEM is expected there. If END is missing, the loops still finish: at the end of
// the script keyword throws.
void parse_menu(Lexer& lx, MenuData* m) {
    lx.keyword("BEGIN");
    while (!lx.at_keyword("END")) {
        lx.keyword("POPUP");
        MenuData::Popup popup;
        popup.text = lx.string("the popup's text");
        lx.keyword("BEGIN");
        while (!lx.at_keyword("END")) {
            lx.keyword("MENUITEM");
            MenuData::Item item;
            item.text = lx.string("the item's text");
            lx.comma();
            item.id = static_cast<int>(lx.number("the item's command identifier"));
            popup.items.push_back(item);
        }
        lx.keyword("END");
        m->popups.push_back(popup);
    }
    lx.keyword("END");
}

// style is what the keyword itself implies; parse_dialog adds it to the styles that all controls
// get.
struct ControlKindName {
    const char* name;
    ControlKind kind;
    DWORD style;
};

const ControlKindName kControlKinds[] = {
    {"LTEXT", ControlKind::Static, SS_LEFT},
    {"CTEXT", ControlKind::Static, SS_CENTER},
    {"RTEXT", ControlKind::Static, SS_RIGHT},
    {"PUSHBUTTON", ControlKind::PushButton, BS_PUSHBUTTON},
    {"DEFPUSHBUTTON", ControlKind::DefPushButton, BS_DEFPUSHBUTTON},
    {"AUTORADIOBUTTON", ControlKind::AutoRadioButton, BS_AUTORADIOBUTTON},
    {"LISTBOX", ControlKind::ListBox, 0},
    {"EDITTEXT", ControlKind::Edit, ES_LEFT},
};

// Reads the position and size, then STYLE, CAPTION and FONT in any order, then the controls
// between BEGIN and END. An option given twice keeps its last value, since each assigns and does
// not add.
void parse_dialog(Lexer& lx, DialogTemplate* d) {
    d->x = static_cast<int>(lx.number("the dialog's x"));
    lx.comma();
    d->y = static_cast<int>(lx.number("the dialog's y"));
    lx.comma();
    d->cx = static_cast<int>(lx.number("the dialog's width"));
    lx.comma();
    d->cy = static_cast<int>(lx.number("the dialog's height"));
    while (!lx.at_keyword("BEGIN")) {
        if (lx.at_keyword("STYLE")) {
            lx.next();
            d->style = parse_styles(lx);
        } else if (lx.at_keyword("CAPTION")) {
            lx.next();
            d->caption = lx.string("the caption");
        } else if (lx.at_keyword("FONT")) {
            lx.next();
            d->fontSize = static_cast<int>(lx.number("the font's point size"));
            lx.comma();
            d->fontName = lx.string("the font's name");
        } else {
            // The loop's condition has ruled BEGIN out, so this call throws; it is here for its
            // message, which names what was found instead.
            lx.keyword("BEGIN");
        }
    }
    lx.keyword("BEGIN");
    while (!lx.at_keyword("END")) {
        int line = lx.peek().line;
        std::string kw = upper(lx.word("a control"));
        const ControlKindName* kind = nullptr;
        for (const auto& k : kControlKinds)
            if (kw == k.name) kind = &k;
        if (!kind) Lexer::fail_at(line, "unknown control '" + kw + "'");
        ControlTemplate c;
        c.kind = kind->kind;
        // List boxes and edits have no text in the script, so their first value is the identifier:
        // LTEXT "Name", 10, ... but LISTBOX 11, ...
        if (c.kind != ControlKind::ListBox && c.kind != ControlKind::Edit) {
            c.text = lx.string("the control's text");
            lx.comma();
        }
        c.id = static_cast<int>(lx.number("the control's identifier"));
        lx.comma();
        c.x = static_cast<int>(lx.number("the control's x"));
        lx.comma();
        c.y = static_cast<int>(lx.number("the control's y"));
        lx.comma();
        c.cx = static_cast<int>(lx.number("the control's width"));
        lx.comma();
        c.cy = static_cast<int>(lx.number("the control's height"));
        // The script's styles are added to these, so it cannot take WS_CHILD or WS_VISIBLE away
        // from a control.
        c.style = WS_CHILD | WS_VISIBLE | kind->style;
        if (lx.accept(Token::Comma)) c.style |= parse_styles(lx);
        d->controls.push_back(c);
    }
    lx.keyword("END");
}

// The flags an accelerator may carry: VIRTKEY (which every one needs) and the modifier keys.
struct AccelFlag {
    const char* name;
    bool AccelTable::Entry::*modifier;  // null for VIRTKEY
};
// A row with a member pointer sets that field of the entry, so another modifier needs a row here
// and a field in AccelTable::Entry, but no change in the parser.
const AccelFlag kAccelFlags[] = {
    {"VIRTKEY", nullptr},
    {"CONTROL", &AccelTable::Entry::ctrl},
    {"ALT", &AccelTable::Entry::alt},
    {"SHIFT", &AccelTable::Entry::shift},
};

// Reads a key, a command identifier and flags for each entry. A key in quotes is raised to upper
// case because WM_KEYDOWN carries letters that way: "s" becomes 'S', 83. Other keys are given by
// number. Without a modifier flag an entry matches only when no modifier is held.
void parse_accelerators(Lexer& lx, AccelTable* t) {
    lx.keyword("BEGIN");
    while (!lx.at_keyword("END")) {
        int line = lx.peek().line;
        AccelTable::Entry e;
        if (lx.peek().type == Token::String) {
            std::string k = lx.next().text;
            if (k.size() != 1) Lexer::fail_at(line, "an accelerator key is one character");
            e.key = std::toupper(static_cast<unsigned char>(k[0]));
        } else {
            e.key = static_cast<int>(lx.number("the accelerator's key"));
        }
        lx.comma();
        e.id = static_cast<int>(lx.number("the accelerator's command identifier"));
        bool virtkey = false;
        while (lx.accept(Token::Comma)) {
            std::string f = upper(lx.word("an accelerator flag"));
            const AccelFlag* flag = nullptr;
            for (const AccelFlag& k : kAccelFlags)
                if (f == k.name) flag = &k;
            if (!flag) Lexer::fail_at(line, "unknown accelerator flag '" + f + "'");
            if (flag->modifier)
                e.*(flag->modifier) = true;
            else
                virtkey = true;
        }
        if (!virtkey) Lexer::fail_at(line, "only VIRTKEY accelerators are supported");
        t->entries.push_back(e);
    }
    lx.keyword("END");
}

// Reads the icon as one string for each row of pixels, one hex digit a pixel. index and rgb grow
// together, row after row, so pixel (x, y) is at y * width + x in both.
void parse_icon(Lexer& lx, IconData* icon) {
    int line = lx.peek().line;
    long w = lx.number("the icon's width");
    lx.comma();
    long h = lx.number("the icon's height");
    // Checked while the values are still long, before they are narrowed to int. A width above 0
    // also keeps the division in the message about rows from dividing by zero.
    if (w <= 0 || h <= 0 || w > 256 || h > 256) Lexer::fail_at(line, "icon size out of range");
    icon->width = static_cast<int>(w);
    icon->height = static_cast<int>(h);
    lx.keyword("BEGIN");
    while (!lx.at_keyword("END")) {
        int rowLine = lx.peek().line;
        std::string row = lx.string("a row of the icon");
        if (static_cast<long>(row.size()) != w)
            Lexer::fail_at(rowLine, "an icon row has " + std::to_string(row.size()) +
                                        " pixels, not " + std::to_string(w));
        for (char c : row) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                Lexer::fail_at(rowLine, std::string("'") + c + "' is not a colour index (0-F)");
            // Digits give 0 to 9 and letters 10 to 15 in either case: 'b' is 98 - 97 + 10 = 11.
            int v = std::isdigit(static_cast<unsigned char>(c))
                        ? c - '0'
                        : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
            icon->index.push_back(static_cast<uint8_t>(v));
            icon->rgb.push_back(standard_color(v));
        }
    }
    // Each row has passed its own length check, so a wrong total can only mean too few or too many
    // rows, and size / w is the number of rows read.
    if (static_cast<long>(icon->index.size()) != w * h)
        Lexer::fail_at(lx.peek().line, "the icon has " + std::to_string(icon->index.size() / w) +
                                           " rows, not " + std::to_string(h));
    lx.keyword("END");
}

// Each type of resource: its keyword, and the parser that adds one of that type to the set.
template <typename T, void (*Parse)(Lexer&, T*), std::vector<T> ResourceSet::*List>
void parse_into(Lexer& lx, const std::string& name, ResourceSet* out) {
    // The resource is built apart and joins its list only once its parser has returned. The parser
    // and the list are template arguments, so that every instance has the same signature and fits
    // in kResourceTypes.
    T r;
    r.name = name;
    Parse(lx, &r);
    (out->*List).push_back(std::move(r));
}
// The script's type word, raised to upper case, picks the row. A new type needs a list in
// ResourceSet, a parser and a row in the table below.
struct ResourceType {
    const char* keyword;
    void (*parse)(Lexer& lx, const std::string& name, ResourceSet* out);
};
const ResourceType kResourceTypes[] = {
    {"MENU", parse_into<MenuData, parse_menu, &ResourceSet::menus>},
    {"DIALOG", parse_into<DialogTemplate, parse_dialog, &ResourceSet::dialogs>},
    {"ACCELERATORS", parse_into<AccelTable, parse_accelerators, &ResourceSet::accelerators>},
    {"ICON", parse_into<IconData, parse_icon, &ResourceSet::icons>},
};

// A name of 0xFFFF or less is a number packed in a pointer and must not be read as a string.
// Resources in the script are named by words, so such a number finds nothing. The result points
// into the vector and holds only until that vector changes.
template <typename T>
const T* find_named(const std::vector<T>& v, const char* name) {
    if (!name || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) return nullptr;  // MAKEINTRESOURCE
    for (const auto& x : v)
        if (compare_nocase(x.name, name) == 0) return &x;
    return nullptr;
}

// One set for the whole process, kept apart from the resources, so a hidden name stays hidden when
// another ResourceSet is put in place.
std::set<std::string, NoCaseLess>& hidden_dialogs() {
    static std::set<std::string, NoCaseLess> s;
    return s;
}

}  // namespace

const MenuData* ResourceSet::menu(const char* name) const { return find_named(menus, name); }
// A hidden dialog looks just like one that does not exist: the caller gets null in both cases.
const DialogTemplate* ResourceSet::dialog(const char* name) const {
    const DialogTemplate* d = find_named(dialogs, name);
    if (d && hidden_dialogs().count(d->name)) return nullptr;
    return d;
}
const AccelTable* ResourceSet::accel(const char* name) const {
    return find_named(accelerators, name);
}
const IconData* ResourceSet::icon(const char* name) const { return find_named(icons, name); }

// Reads name, type and body until the text ends. It is all or nothing: on the first error out is
// emptied, even of resources already read, and error gets the message with its line. On success
// error is cleared. error may be null, out may not.
bool parse_resources(const char* text, size_t size, ResourceSet* out, std::string* error) {
    *out = ResourceSet();
    try {
        Lexer lx(text, size);
        std::set<std::string, NoCaseLess> seen;
        while (lx.peek().type != Token::End) {
            int line = lx.peek().line;
            std::string name = lx.word("a resource name");
            std::string type = upper(lx.word("a resource type"));
            // The key holds the type too, so a menu and a dialog may share a name, while two menus
            // may not, even if they differ in case. A word cannot contain a space, so different
            // pairs cannot run together into the same key.
            if (!seen.insert(type + " " + name).second)
                Lexer::fail_at(line, type + " " + name + " is defined twice");
            const ResourceType* kind = nullptr;
            for (const ResourceType& k : kResourceTypes)
                if (type == k.keyword) kind = &k;
            if (!kind) Lexer::fail_at(line, "unknown resource type '" + type + "'");
            kind->parse(lx, name, out);
        }
    } catch (const ParseError& e) {
        *out = ResourceSet();
        if (error) *error = e.what();
        return false;
    }
    if (error) error->clear();
    return true;
}

namespace {

// The result of parsing the embedded script. A failure is printed here and leaves the set empty,
// so the program goes on and its lookups find nothing.
struct Loaded {
    ResourceSet set;
    std::string error;
    Loaded() {
        if (!parse_resources(reinterpret_cast<const char*>(kResourceScript), kResourceScriptSize,
                             &set, &error)) {
            error = "res/zavrikon.rc, " + error;
            std::fprintf(stderr, "zavrikon: %s\n", error.c_str());
        }
    }
};

// Parsed on the first call and kept from then on, so a faulty script is reported once and not at
// each lookup.
const Loaded& loaded() {
    static const Loaded l;
    return l;
}

// Not owned: the set given to override_resources must live for as long as it is in place.
const ResourceSet* gOverride = nullptr;

}  // namespace

// While an override is set this does not touch the embedded script, which may then not have been
// parsed at all. Passing null to override_resources brings the embedded set back.
const ResourceSet& resources() { return gOverride ? *gOverride : loaded().set; }
void override_resources(const ResourceSet* set) { gOverride = set; }
// Speaks of the embedded script even while an override is in place, and parses it if that has not
// happened yet. Empty means that it parsed.
const std::string& resources_error() { return loaded().error; }

// The name need not belong to a dialog, and hiding it twice is the same as hiding it once, so a
// single call with false shows it again.
void hide_dialog_template(const std::string& name, bool hidden) {
    if (hidden)
        hidden_dialogs().insert(name);
    else
        hidden_dialogs().erase(name);
}

// Compares byte by byte in lower case; when one is the start of the other, the shorter comes
// first, so "ab" sorts before "ABC". Since case is folded downwards, '_' (95) sorts before 'A',
// which counts as 97. Sorted list boxes fold their keys the same way in ListLines::fold_table, so
// a change here must be made there too.
int compare_nocase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The index order is a 4-bit DIB's: the dark colours, the two greys, then the bright ones.
COLORREF standard_color(int index) {
    static const COLORREF kColors[16] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
        RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(128, 128, 128),
        RGB(192, 192, 192), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
    };
    // An index outside the table gives 0, which is black, the same as index 0. Index 9 gives
    // RGB(255, 0, 0), the bright red.
    return (index >= 0 && index < 16) ? kColors[index] : 0;
}

}  // namespace plat
