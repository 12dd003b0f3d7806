// The report's web page: what the page says about the study, and which charts it shows.
#include "report_page.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <map>

#include "chart_session.h"
#include "csv.h"
#include "html.h"
#include "limits/limit_choice.h"
#include "sha256.h"
#include "text.h"

namespace report {
namespace {

// The study's title: the file's first line, without its line end, cut as the program cuts it.
std::string title_line(const std::string& path) {
    // A file that cannot be opened leaves the line empty and the title blank. No error is raised
    // here: write_page hashes the same path afterwards and reports the failure there.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // The cut comes before the trim, so leading blanks count towards the 132, and blanks left at
    // the cut's end still go.
    return study::trim(study::cut_utf8(line, 132));
}

// The cells of every row, by the report's row order, and the columns' places by name.
struct RowCells {
    // Built with the default choice, because plan_charts takes a row from it by that row's index
    // in report.rows; a choice that dropped or reordered rows would caption a chart with another
    // item's figures.
    study::Table table;
    std::map<std::string, size_t> at;

    explicit RowCells(const study::Report& report) {
        table = study::report_tables(report, study::TableChoice{}).front();
        for (size_t c = 0; c < table.columns.size(); ++c) at[table.columns[c].name] = c;
    }
    // `cells` must have this table's column layout, since only the place is looked up here. A name
    // with no column gives an empty string, which reads the same as an empty cell.
    std::string cell(const std::vector<std::string>& cells, const char* name) const {
        auto it = at.find(name);
        return it == at.end() ? "" : cells[it->second];
    }
};

// The limits the spectrum draws, as the renderer takes them from the same options. The
// generating plant's row is the first of each current table, where any ratio below 20 falls.
study::LimitChoice chart_limits(const study::LimitsRequest& r) {
    study::LimitChoice choice;
    // With none of these options given, the default choice goes back and no standard is parsed.
    if (!r.hasStandard && !r.hasKv && !r.hasIscIl && !r.generation) return choice;
    std::string error;
    // Another option without a standard falls back to ieee519-2014. On a parse failure a fresh
    // choice is returned, not the one the parser may have partly filled.
    if (!study::parse_standard_value(r.hasStandard ? r.standard : "ieee519-2014", &choice, &error))
        return study::LimitChoice();
    choice.hasKv = r.hasKv;
    choice.kv = r.kv;
    choice.hasIscIl = r.hasIscIl || r.generation;
    // The generation option wins over a ratio the user gave: with iscIl 50 and generation set, the
    // choice still gets 1.
    choice.iscIl = r.generation ? 1 : r.iscIl;
    return choice;
}

// `titles` and `alts` run in parallel, and plan_charts must push exactly one chart request per
// title, in the same order, because write_page pairs them with the drawn charts by counting.
struct Planned {
    study::HtmlFigure figure;
    std::vector<std::string> alts;  // per chart
    std::vector<std::string> titles;
};

std::string with_percent(const std::string& v) { return v.empty() ? "none" : v + " %"; }

// An exceeding item's figure: its spectrum against the limits, and its waveform.
Planned thd_figure(const RowCells& rc, const std::vector<std::string>& cells, const std::string& judgedBy) {
    std::string key = rc.cell(cells, "key"), name = rc.cell(cells, "name"), item = key + " " + name;
    // This cell holds either an order number or the word THD or TDD. A 5 is captioned "order 5",
    // while the words stand alone.
    std::string worst = rc.cell(cells, "worst_order");
    Planned p;
    p.figure.caption = item + ": THD " + with_percent(rc.cell(cells, "thd_percent")) + ", worst " +
                       (worst == "THD" || worst == "TDD" ? worst : "order " + worst) + " at " +
                       with_percent(rc.cell(cells, "worst_percent")) + " against " +
                       with_percent(rc.cell(cells, "worst_limit_percent")) + " (" + rc.cell(cells, "percent_of_limit") +
                       " % of its limit, " + judgedBy + ")";
    // Spectrum first, then waveform: the same order as the two requests plan_charts pushes for the
    // item.
    p.titles = {"Spectrum of " + item, "Waveform of " + item};
    // Quotes the caption, so it has to be built after it.
    p.alts = {"Bar chart of the harmonics of " + item + " in percent of its fundamental, order by order, with the "
              "limit of each order drawn as a dashed step line (" + judgedBy + "); the bars over their limits are "
              "hatched. " + p.figure.caption + ".",
              "Line chart of " + item + " over the fundamental's cycles, rebuilt from its harmonics: THD " +
                  with_percent(rc.cell(cells, "thd_percent")) + ", largest harmonic order " +
                  rc.cell(cells, "largest_order") + " at " + with_percent(rc.cell(cells, "largest_percent")) + "."};
    return p;
}

// A bus pair's figure: its impedance scan, with the resonances the table lists.
Planned scan_figure(const std::string& item, const std::vector<std::string>& resonances) {
    Planned p;
    std::string list;
    for (size_t i = 0; i < resonances.size(); ++i) list += (i ? "; " : "") + resonances[i];
    p.figure.caption = item + ": " + list;
    p.titles = {"Impedance scan of " + item};
    p.alts = {"Two panels against harmonic order: the magnitude of the impedance " + item +
              " in ohms above, its angle in degrees below. Resonances: " + list + "."};
    return p;
}

// `cells` comes from the reader's table while the column places in `rc` come from the default one,
// so both tables must keep their columns in the same places. Q and the nearby order are left out
// when their cells are empty.
std::string resonance_words(const RowCells& rc, const std::vector<std::string>& cells) {
    std::string s = rc.cell(cells, "resonance") + " at order " + rc.cell(cells, "order") + " (" +
                    rc.cell(cells, "hz") + " Hz), |Z| " + rc.cell(cells, "zmag") + " ohm";
    std::string q = rc.cell(cells, "q"), near = rc.cell(cells, "near");
    if (!q.empty()) s += ", Q " + q;
    if (!near.empty()) s += ", near the " + near + "th";
    return s;
}

// Which charts the page shows: the items over their limits, worst first (by their percent of
// limit), at most `most`; for an impedance file each pair with a resonance, by the worst-first
// order of the table.
void plan_charts(const study::Report& report, const RowCells& rc, size_t most, std::vector<Planned>* planned,
                 std::vector<charts::ChartRequest>* requests, std::string* note) {
    const std::vector<study::ReportRow>& rows = report.rows;
    if (report.options.kind == DATA_ZSOLN) {
        study::TableChoice reader;
        reader.forReader = true;
        study::Table t = study::report_tables(report, reader).front();
        // Keeps the pairs in the order they first appear, which is worst first; the map beside it
        // sorts by key and would lose that ranking.
        std::vector<std::string> order;
        std::map<std::string, std::pair<std::string, std::vector<std::string>>> pairs;
        size_t withResonance = 0;
        for (size_t i = 0; i < t.rows; ++i) {
            std::vector<std::string> cells = t.row(i);
            std::string kind = cells[2];
            // Rows of another kind are passed over, so a pair that has only such rows gets no
            // figure and does not count in the note.
            if (kind != "parallel" && kind != "series") continue;
            // Tested before the map is indexed, since indexing would create the entry. Rows for
            // pairs A, B, A give the order A, B, with two resonances gathered under A.
            if (!pairs.count(cells[0])) {
                order.push_back(cells[0]);
                pairs[cells[0]].first = cells[0] + " " + cells[1];
            }
            pairs[cells[0]].second.push_back(resonance_words(rc, cells));
            ++withResonance;
        }
        for (size_t i = 0; i < order.size() && i < most; ++i) {
            planned->push_back(scan_figure(pairs[order[i]].first, pairs[order[i]].second));
            // One request for the one title of a scan figure, which keeps the requests and the
            // planned charts in step.
            requests->push_back({{order[i]}, false});
        }
        *note = order.empty() ? "No pair has a resonance in the scan: no chart."
                : order.size() > most
                    ? study::format("The %zu pairs with the strongest resonances of %zu (--charts %zu).", most,
                                    order.size(), most)
                    : "Each pair with a resonance.";
        return;
    }
    // Holds indices, not rows, because each is used twice: in report.rows for the verdict and key,
    // and in rc.table for the printed cells.
    std::vector<size_t> exceeding;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].verdict == study::Verdict::Exceeds) exceeding.push_back(i);
    // Stable, so items with equal percentages stay in report order: 120, 180, 120 becomes 180,
    // then the first 120, then the second.
    std::stable_sort(exceeding.begin(), exceeding.end(), [&](size_t a, size_t b) {
        return rows[a].judgement.percentOfLimit > rows[b].judgement.percentOfLimit;
    });
    // Tells "nothing was judged" apart from "nothing exceeds": both leave the list empty, but the
    // reader needs a different note for each.
    bool judged = report.options.limits.voltages || report.options.limits.currents;
    *note = !judged            ? "Charts show the items over their limits; without limits (--kv, --isc-il or "
                                 "--standard) none is judged."
            : exceeding.empty() ? "No item exceeds its limits: no chart."
            : exceeding.size() > most
                ? study::format("The %zu worst of the %zu items over their limits (--charts %zu): each item's "
                                "spectrum against its limits beside its waveform.",
                                most, exceeding.size(), most)
                : "Each item over its limits: its spectrum against its limits beside its waveform.";
    for (size_t n = 0; n < exceeding.size() && n < most; ++n) {
        const study::ReportRow& r = rows[exceeding[n]];
        std::vector<std::string> cells = rc.table.row(exceeding[n]);
        // Can be null, in which case the caption names no standard and the remark about IL is
        // skipped.
        const study::Judging* j = report.judging_of(r);
        planned->push_back(thd_figure(rc, cells, j ? j->name : ""));
        // The spectrum's bars are percentages of the item's fundamental, as the chart draws them;
        // against IL the table's are not, and the caption says so.
        if (j && j->againstIl)
            planned->back().figure.caption += "; the spectrum's bars are in percent of the fundamental, the table's "
                                              "figures in percent of IL";
        // The two requests share their keys and must stay adjacent: draw_charts compares each
        // request's keys with the one before and, when they are equal, redraws the open plot in
        // the other family instead of opening the file again.
        requests->push_back({{r.key}, true});
        requests->push_back({{r.key}, false});
    }
}

std::string utc_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The stamp takes 23 characters for a four-digit year, plus the terminator.
    char s[32];
    std::strftime(s, sizeof s, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return s;
}

std::string csv_name(const std::string& given) {
    // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
    // kept.
    std::string name = given.substr(given.find_last_of('/') + 1);
    size_t dot = name.rfind('.');
    // A dot in first place is not taken as an extension: "runs/case.sol" gives "case-report.csv",
    // but ".sol" gives ".sol-report.csv".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return (name.empty() ? "report" : name) + "-report.csv";
}

}  // namespace

std::string shell_word(const std::string& arg) {
    // An empty argument has to be quoted too, or it would vanish from the command line when pasted
    // into a shell.
    bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                       "0123456789@%+=:,./_-") == std::string::npos;
    if (plain) return arg;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

// What a page shows beside what every page shows: its tables, its rows as CSV, its summary, its
// inputs, and the report whose rows and limits its charts and limit tables come from.
struct PageContent {
    std::vector<study::Table> tables;
    std::string csv;
    std::vector<std::string> summary;
    std::vector<std::pair<std::string, std::string>> inputs;  // as given, and the path to read
    std::string chartsHeading;
};

// Fails only when an input cannot be hashed, and nothing has gone to `put` by then. Chart trouble
// goes into `notes` and the page is still written. `content` is taken by value because its parts
// are moved into the page.
bool write_page(const PageRequest& request, const study::Report& report, PageContent content,
                const study::TextSink& put, std::vector<std::string>* notes, std::string* why) {
    study::HtmlPage page;
    page.title = title_line(request.absolutePath);
    page.program = request.program;
    // Without the stamp no clock time is put on the page.
    if (request.stamp) page.stamp = utc_now();
    for (size_t i = 0; i < request.commandLine.size(); ++i)
        page.commandLine += (i ? " " : "") + shell_word(request.commandLine[i]);

    // The inputs: the studies, and a user's table of limits.
    std::vector<std::pair<std::string, std::string>>& inputs = content.inputs;
    // Both judgings may name the same file of limits, or one already among the inputs; the search
    // by name lists it once.
    for (const study::Judging* j : {&report.options.limits.voltage, &report.options.limits.current})
        if (!j->set.file.empty() &&
            std::none_of(inputs.begin(), inputs.end(), [&](const auto& in) { return in.first == j->set.file; }))
            inputs.push_back({j->set.file, j->set.file});
    for (const auto& [name, path] : inputs) {
        study::HtmlInput in;
        in.name = name;
        if (!study::sha256_file(path, &in.sha256, &in.size, why)) return false;
        page.inputs.push_back(in);
    }

    page.limits = study::limits_tables(report);
    page.tables = std::move(content.tables);
    page.summary = std::move(content.summary);
    page.csv = std::move(content.csv);
    page.csvName = csv_name(request.given);

    // Built from the report, not from the page's tables, whose choice may show fewer rows or
    // another order.
    RowCells rc(report);
    std::vector<Planned> planned;
    std::vector<charts::ChartRequest> requests;
    plan_charts(report, rc, request.charts, &planned, &requests, &page.chartsNote);
    page.chartsHeading = content.chartsHeading;
    charts::SessionSetup setup;
    setup.kind = report.options.kind;
    setup.path = request.absolutePath;
    setup.limits = chart_limits(request.limits);
    std::vector<charts::DrawnChart> drawn;
    std::string sessionWhy;
    // With no requests the session is not started and `planned` is empty too, so the loop below
    // reads nothing from `drawn`.
    if (!requests.empty() && !charts::draw_charts(setup, requests, &drawn, &sessionWhy)) {
        notes->push_back("no charts: " + sessionWhy);
        // One undrawn entry per request keeps drawn[k] in range below, and drops charts finished
        // before the session failed.
        drawn.assign(requests.size(), charts::DrawnChart{});
    }
    // Runs on across the figures and is not reset for each: with two items of two charts, the
    // first takes 0 and 1, the second 2 and 3. It steps in the loop header, so a chart passed over
    // by `continue` still uses up its place.
    size_t k = 0;
    for (Planned& p : planned) {
        for (size_t c = 0; c < p.titles.size(); ++c, ++k) {
            const charts::DrawnChart& d = drawn[k];
            if (!d.drawn) {
                notes->push_back(p.titles[c] + ": not drawn: " + d.why);
                continue;
            }
            // The SVG is set inside the HTML, where an XML declaration may not stand, so only the
            // element is taken.
            p.figure.charts.push_back({p.titles[c], p.alts[c], charts::svg_element(d.svg)});
        }
        // A figure with one of its two charts drawn is kept; it is left out only when none was.
        if (!p.figure.charts.empty()) page.figures.push_back(std::move(p.figure));
    }
    study::html_page(page, put);
    return true;
}

std::vector<std::string> closing_lines(const std::vector<study::Table>& tables) {
    std::vector<std::string> lines;
    for (const study::Table& t : tables)
        if (!t.closing.empty()) lines.push_back(t.closing);
    return lines;
}

std::string csv_of(const study::Table& t) {
    std::string csv;
    // The sink appends, so the CSV may arrive in any number of pieces.
    study::csv_table(t, [&csv](const std::string& text) { csv += text; });
    return csv;
}

// Apart from the reader's setting, everything stays at its default, so the summary does not follow
// the choice the user made for the page's tables.
study::TableChoice all_for_reader() {
    study::TableChoice all;
    all.forReader = true;
    return all;
}

}  // namespace

bool html_report(const PageRequest& request, const study::Report& report, const study::TextSink& put,
                 std::vector<std::string>* notes, std::string* why) {
    PageContent content;
    content.tables = study::report_tables(report, request.choice);
    content.summary = closing_lines(study::report_tables(report, all_for_reader()));
    // The CSV has its own choice, separate from the one for the tables shown, and takes the first
    // table only.
    content.csv = csv_of(study::report_tables(report, request.csvChoice).front());
    content.inputs = {{request.given, request.absolutePath}};
    content.chartsHeading = report.options.kind == DATA_ZSOLN ? "Impedance scans" : "Charts of the worst items";
    return write_page(request, report, std::move(content), put, notes, why);
}

bool html_comparison(const PageRequest& request, const study::Comparison& comparison, const std::string& beforeGiven,
                     const std::string& beforePath, const study::TextSink& put, std::vector<std::string>* notes,
                     std::string* why) {
    PageContent content;
    content.tables = study::comparison_tables(comparison, request.choice);
    content.summary = closing_lines(study::comparison_tables(comparison, all_for_reader()));
    content.csv = csv_of(study::comparison_tables(comparison, request.csvChoice).front());
    // The case after comes first: it is the file the charts are drawn from and the one that names
    // the page and its CSV.
    content.inputs = {{request.given, request.absolutePath}, {beforeGiven, beforePath}};
    // The charts are the case after's: its rows, as its own report holds them.
    study::Report after = comparison.after;
    // The copy keeps the options and limits of the case after, while its rows are refilled from
    // the comparison. An item found only in the case before has no `after` row, so it gets no
    // chart.
    after.rows.clear();
    for (const study::ComparedRow& r : comparison.rows)
        if (r.hasAfter) after.rows.push_back(r.after);
    bool scan = after.options.kind == DATA_ZSOLN;
    content.chartsHeading = (scan ? "Impedance scans of " : "Charts of the worst items of ") + request.given +
                            " (the case after)";
    // The refilled report is passed, not comparison.after, so the charts and their table cells are
    // taken from the same rows.
    return write_page(request, after, std::move(content), put, notes, why);
}

}  // namespace report
