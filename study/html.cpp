// The study as one web page.
#include "html.h"

#include "backend.h"
#include "text.h"

namespace study {
namespace {

// The page's look, screen and print. System fonts only; the charts keep their own size and
// scroll sideways on a narrow screen rather than shrink their 13 px text.
const char kStyle[] =
    "body{font:15px/1.45 system-ui,sans-serif;margin:1.5em auto;max-width:80em;padding:0 1em;color:#111}"
    "h1{font-size:1.5em;margin:.2em 0 .6em}h2{font-size:1.2em;margin:1.6em 0 .4em}"
    "table{border-collapse:collapse;margin:.4em 0}"
    "th,td{border:1px solid #bbb;padding:.15em .5em;text-align:left;vertical-align:top}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "thead th{background:#eef}"
    "table.items thead th{cursor:pointer;white-space:nowrap}"
    "table.items thead th:focus{outline:2px solid #236;outline-offset:-2px}"
    "th[aria-sort=ascending]::after{content:\" \\25B2\"}th[aria-sort=descending]::after{content:\" \\25BC\"}"
    "tr.exceeds{background:#fde4e4;font-weight:600}"
    ".mark{color:#a00}"
    "code{word-break:break-all}.wide{overflow-x:auto}"
    ".summary{font-size:1.1em}"
    ".figure{margin:1em 0;break-inside:avoid;page-break-inside:avoid}"
    ".charts{display:flex;flex-wrap:wrap;gap:1em}"
    ".chart{margin:0;overflow-x:auto}.chart svg{display:block}"
    "figcaption{font-weight:600;margin:.3em 0}"
    "@media print{body{max-width:none;margin:0;font-size:11pt}.wide{overflow:visible}"
    "a[href]::after{content:\" (\" attr(download) \")\"}a[href^=\"data:\"]{color:inherit;text-decoration:none}"
        "table.items thead th::after{content:none}"
    "tr{break-inside:avoid}thead{display:table-header-group}}";

// Sorting, and nothing else: a click on a column's header, or Enter or Space on a focused one,
// sorts its table by that column (rising first, then falling); numbers compare as numbers, a text
// in a column of numbers after them, empty cells always last; rows that compare equal keep their
// order. aria-sort tells a screen reader which column sorts the table, and which way.
const char kScript[] =
    "(function(){"
    "function key(td,num){var v=td.hasAttribute('data-v')?td.getAttribute('data-v'):td.textContent;v=v.trim();"
    "if(v==='')return[2,0];if(num){var x=Number(v);if(isFinite(x))return[0,x];return[1,v];}return[0,v];}"
    "function cmp(a,b){return a<b?-1:a>b?1:0;}"
    "function sort(th){var table=th.closest('table'),tb=table.tBodies[0],col=th.cellIndex,"
    "num=th.getAttribute('data-type')==='number',down=th.getAttribute('aria-sort')==='ascending',"
    "rows=Array.prototype.slice.call(tb.rows).map(function(r,i){return{r:r,i:i,k:key(r.cells[col],num)};});"
    "rows.sort(function(a,b){if(a.k[0]!==b.k[0])return a.k[0]-b.k[0];"
    "var c=typeof a.k[1]==='number'&&typeof b.k[1]==='number'?a.k[1]-b.k[1]:cmp(String(a.k[1]),String(b.k[1]));"
    "if(down&&a.k[0]!==2)c=-c;return c||a.i-b.i;});"
    "var f=document.createDocumentFragment();rows.forEach(function(x){f.appendChild(x.r);});tb.appendChild(f);"
    "Array.prototype.forEach.call(th.parentNode.cells,function(h){h.removeAttribute('aria-sort');});"
    "th.setAttribute('aria-sort',down?'descending':'ascending');}"
    "Array.prototype.forEach.call(document.querySelectorAll('table.items thead th'),function(th){"
    "th.tabIndex=0;th.title='Sort by this column';"
    "th.addEventListener('click',function(){sort(th);});"
    "th.addEventListener('keydown',function(e){if(e.key==='Enter'||e.key===' '){e.preventDefault();sort(th);}});});"
    "})();";

// A table of limits longer than this is folded away too: the orders' limits, which a reviewer
// opens to check one.
constexpr size_t kLimitRowsShown = 12;

void put_table(const Table& t, bool items, size_t collapseAbove, const TextSink& put) {
    if (!t.heading.empty()) put("<h2>" + html_text(t.heading) + "</h2>\n");
    bool collapsed = t.rows > collapseAbove;
    if (collapsed)
        put(format("<details><summary>All %zu rows (folded away: open to see them)</summary>\n", t.rows));
    // A table wider than the page scrolls sideways in its own box, and the page keeps its width.
    put(items ? "<div class=\"wide\"><table class=\"items\">\n<thead><tr>" : "<div class=\"wide\"><table>\n<thead><tr>");
    for (const Column& c : t.columns)
        put(std::string("<th scope=\"col\"") + (c.numeric ? " data-type=\"number\"" : "") + " data-name=\"" +
            html_text(c.name) + "\">" + html_text(c.title) + "</th>");
    put("</tr></thead>\n<tbody>\n");
    std::string line;
    for (size_t i = 0; i < t.rows; ++i) {
        std::vector<std::string> cells = t.row(i);
        bool marked = t.marked && t.marked(i);
        line = marked ? "<tr class=\"exceeds\">" : "<tr>";
        for (size_t c = 0; c < cells.size(); ++c) {
            bool numeric = c < t.columns.size() && t.columns[c].numeric;
            line += numeric ? "<td class=\"n\"" : "<td";
            // An exceeding row's first cell carries the word as well as the colour, so it shows in
            // grey print and to a screen reader; the sort reads the cell's own value.
            if (marked && c == 0)
                line += " data-v=\"" + html_text(cells[c]) + "\"><span class=\"mark\">&#9650; exceeds: </span>";
            else
                line += ">";
            line += html_text(cells[c]) + "</td>";
        }
        line += "</tr>\n";
        put(line);
    }
    put("</tbody>\n</table></div>\n");
    if (collapsed) put("</details>\n");
    if (!t.closing.empty()) put("<p>" + html_text(t.closing) + ".</p>\n");
}

void put_inputs(const HtmlPage& page, const TextSink& put) {
    put("<h2>Inputs</h2>\n<table>\n<thead><tr><th scope=\"col\">file</th><th scope=\"col\">bytes</th>"
        "<th scope=\"col\">SHA-256</th></tr></thead>\n<tbody>\n");
    for (const HtmlInput& in : page.inputs)
        put("<tr><td>" + html_text(in.name) + "</td><td class=\"n\">" + std::to_string(in.size) + "</td><td><code>" +
            in.sha256 + "</code></td></tr>\n");
    put("</tbody>\n</table>\n<p>Command line: <code>" + html_text(page.commandLine) + "</code><br>Written by " +
        html_text(page.program) + (page.stamp.empty() ? "" : " at " + html_text(page.stamp)) + ".</p>\n");
}

void put_figures(const HtmlPage& page, const TextSink& put) {
    if (page.chartsHeading.empty()) return;
    put("<h2>" + html_text(page.chartsHeading) + "</h2>\n");
    if (!page.chartsNote.empty()) put("<p>" + html_text(page.chartsNote) + "</p>\n");
    for (const HtmlFigure& f : page.figures) {
        put("<figure class=\"figure\">\n<figcaption>" + html_text(f.caption) + "</figcaption>\n<div class=\"charts\">\n");
        for (const HtmlChart& c : f.charts)
            put("<figure class=\"chart\"><div role=\"img\" aria-label=\"" + html_text(c.alt) + "\" title=\"" +
                html_text(c.title) + "\">\n" + c.svg + "</div><figcaption>" + html_text(c.title) +
                "</figcaption></figure>\n");
        put("</div>\n</figure>\n");
    }
}

}  // namespace

std::string html_text(const std::string& s) {
    std::string utf8 = plat::text_utf8(s.data(), s.size()), out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
                    out += "\xEF\xBF\xBD";
                else
                    out.push_back(static_cast<char>(c));
        }
    }
    // C1 controls (U+0080 to U+009F, two bytes C2 80 to C2 9F in UTF-8) are no characters HTML
    // allows either.
    for (size_t i = 0; (i = out.find('\xC2', i)) != std::string::npos; ++i)
        if (i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(out[i + 1]) <= 0x9F)
            out.replace(i, 2, "\xEF\xBF\xBD");
    return out;
}

std::string base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=', '='};
    }
    return out;
}

void html_page(const HtmlPage& page, const TextSink& put) {
    put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<meta name=\"generator\" content=\"" +
        html_text(page.program) + "\">\n<title>" + html_text(page.title.empty() ? page.program : page.title) +
        "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" + html_text(page.title) +
        "</h1>\n");
    for (const std::string& s : page.summary) put("<p class=\"summary\">" + html_text(s) + ".</p>\n");
    put("</header>\n<main>\n");
    put_inputs(page, put);
    for (const Table& t : page.limits) put_table(t, false, kLimitRowsShown, put);
    for (const Table& t : page.tables) put_table(t, true, page.collapseAbove, put);
    if (!page.csv.empty())
        put("<p><a download=\"" + html_text(page.csvName) + "\" href=\"data:text/csv;charset=utf-8;base64," +
            base64(page.csv) + "\">The rows as CSV (" + html_text(page.csvName) + ")</a>, as zavrikon-report "
            "--format csv writes them.</p>\n");
    put_figures(page, put);
    put("</main>\n<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n");
}

}  // namespace study
