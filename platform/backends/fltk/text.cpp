// The program's text as FLTK shows it, and how each template's texts fit their controls.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <string>
#include <vector>

#include "common.h"
#include "start.h"

namespace plat::fltk {

// The program's bytes as UTF-8 by the layer's one rule (backend.h). Control characters show as
// blanks: FLTK would otherwise read some of them as formatting.
std::string utf8(const std::string& s, bool lines) {
    std::string u = text_utf8(s.data(), s.size()), out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(u[i]);
        if (c == '\t') out += '\t';
        else if (lines && c == '\n') out += '\n';
        else if (lines && c == '\r') continue;
        else if (c < 0x20 || c == 0x7F) out += ' ';
        else if (c == 0xC2 && i + 1 < u.size() && static_cast<unsigned char>(u[i + 1]) < 0xA0) {
            out += ' ';  // a C1 control character, U+0080 to U+009F
            ++i;
        } else out += static_cast<char>(c);
    }
    return out;
}

// A widget label: FLTK reads '@' as the start of a symbol; "@@" shows one '@'. ('&' marks the
// mnemonic letter, as it does in the program's own labels.)
std::string label_text(const std::string& s) {
    std::string u = utf8(s, true), out;
    for (char c : u) {
        if (c == '\t') c = ' ';
        out += c;
        if (c == '@') out += '@';
    }
    return out;
}

std::string bytes_1252(const char* utf8Text) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8Text ? utf8Text : "");
    while (*p) {
        // One code point: its lead byte and as many continuation bytes as it announces.
        uint32_t cp = *p;
        int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (more) cp &= 0x3Fu >> more;
        ++p;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p) cp = (cp << 6) | (*p & 0x3F);
        int byte = -1;
        for (int b = 0; b < 256 && byte < 0; ++b)
            if (cp1252_code_point(static_cast<unsigned char>(b)) == cp) byte = b;
        out += byte >= 0 && !more ? static_cast<char>(byte) : '?';
    }
    return out;
}

}  // namespace plat::fltk

namespace plat {

using fltk::gScale;
using fltk::kDialogFontSize;
using fltk::kFont;
using fltk::label_text;
using fltk::px;

std::vector<TemplateText> fltk_template_texts(int scale) {
    std::vector<TemplateText> out;
    int kept = gScale;
    gScale = scale;
    fl_font(kFont, px(kDialogFontSize));
    const int lineH = fl_height();
    for (const DialogTemplate& t : resources().dialogs) {
        for (const ControlTemplate& c : t.controls) {
            if (c.kind == ControlKind::ListBox || c.kind == ControlKind::Edit || c.text.empty()) continue;
            TemplateText r;
            r.dialog = t.name;
            r.text = c.text;
            int w = px(c.cx * 2), h = px(c.cy * 2);
            bool wraps = c.kind == ControlKind::Static;
            // The room each kind of control leaves its text, as the widgets above draw it.
            switch (c.kind) {
                case ControlKind::Static:
                    r.roomW = w;
                    r.roomH = h;
                    break;
                case ControlKind::PushButton:
                case ControlKind::DefPushButton:
                    r.roomW = w - Fl::box_dw(FL_UP_BOX);
                    r.roomH = h - Fl::box_dh(FL_UP_BOX);
                    break;
                case ControlKind::AutoRadioButton:
                    // The round mark is the text's size, 2 pixels in, with 2 pixels after it.
                    r.roomW = w - px(kDialogFontSize) - 4;
                    r.roomH = h;
                    break;
                case ControlKind::ListBox:
                case ControlKind::Edit:
                    break;
            }
            std::string text = label_text(c.text);
            std::string plain;
            for (size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '&' && i + 1 < text.size()) ++i;
                plain += text[i];
            }
            int tw = wraps ? r.roomW : 0, th = 0;
            fl_measure(plain.c_str(), tw, th, 0);
            r.textW = tw;
            r.textH = th;
            r.lineH = lineH;
            // The lines as the text wraps: as many words to a line as fit.
            std::string line;
            size_t at = 0;
            while (at <= plain.size()) {
                size_t end = plain.find(' ', at);
                if (end == std::string::npos) end = plain.size();
                std::string word = plain.substr(at, end - at);
                std::string longer = at == 0 ? word : line + " " + word;
                if (wraps && !line.empty() && fl_width(longer.c_str()) > r.roomW) {
                    r.lines.push_back(line);
                    line = word;
                } else {
                    line = longer;
                }
                at = end + 1;
            }
            if (!line.empty()) r.lines.push_back(line);
            // Where FLTK puts the lines' ink: a static's from the top, a button's centred.
            int n = static_cast<int>(r.lines.size());
            int ypos = wraps ? lineH : (r.roomH - n * lineH) / 2 + lineH;
            r.inkTop.clear();
            r.inkBottom.clear();
            for (const std::string& l : r.lines) {
                int dx = 0, dy = 0, iw = 0, ih = 0;
                fl_text_extents(l.c_str(), dx, dy, iw, ih);
                int baseline = ypos - fl_descent();
                r.inkTop.push_back(baseline + dy);
                r.inkBottom.push_back(baseline + dy + ih);
                ypos += lineH;
            }
            out.push_back(r);
        }
    }
    gScale = kept;
    return out;
}

}  // namespace plat
