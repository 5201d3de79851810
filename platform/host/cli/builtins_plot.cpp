// svgplot: the arguments of a plot, read into panels, and the file written.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <span>

#include "builtin_support.h"
#include "bytes/file_bytes.h"
#include "svgplot.h"

namespace orvana::script {

using namespace builtin;

namespace {

constexpr size_t kMaxPanels = 12;
constexpr size_t kMaxTicks = 50;

// Colours by name; any other is written #rgb or #rrggbb.
const std::pair<const char*, const char*> kNamedColours[] = {
    {"black", "#000000"},  {"blue", "#1f5fbf"},   {"red", "#d1495b"},   {"green", "#2a9d5c"},
    {"purple", "#8e44ad"}, {"orange", "#e67e22"}, {"grey", "#7f7f7f"},  {"gray", "#7f7f7f"},
    {"yellow", "#f2c94c"}, {"cyan", "#17becf"},   {"brown", "#8c564b"}, {"magenta", "#c2185b"},
};

// Names given as 'a|b|c' or as a character matrix, one per row (trailing
// blanks dropped).
std::vector<std::string> namesOf(const Value& v, const std::string& what) {
    if (!v.isChar())
        fail("svgplot: " + what + " is text, one name per row or names separated by '|', not a " + v.describe());
    std::vector<std::string> names;
    // A single row is split at each bar, so 'a|b|c' gives three names and a text without a bar
    // gives one. Two bars in a row produce an empty name between them, which still counts. Blanks
    // are kept here, unlike in the matrix form below.
    if (v.rows <= 1) {
        const std::string all = v.str();
        for (size_t from = 0;;) {
            const size_t bar = all.find('|', from);
            names.push_back(all.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        return names;
    }
    // For 'ab  ' the last non-blank is at index 1, so two characters are kept. In a row of blanks
    // the search returns npos, and adding 1 wraps to 0, which leaves an empty name.
    for (const std::string& row : charRows(v)) names.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    return names;
}

// One name per item: the legend of the lines, or the names of the regions.
std::vector<std::string> namesFor(const Value& v, size_t items, const std::string& option, const std::string& item) {
    std::vector<std::string> names = namesOf(v, option);
    // The counts must agree exactly, because the callers use the index of a name as the index of
    // its line or region.
    if (names.size() != items)
        fail("svgplot: " + option + " names " + plural(names.size(), item) + " but the plot has " +
             std::to_string(items));
    return names;
}

std::string colourOf(const std::string& text) {
    // Names are matched exactly, in lower case, and come back as their hex code.
    for (const auto& [name, hex] : kNamedColours)
        if (text == name) return hex;
    // The lengths 4 and 7 include the '#', so they stand for three or six digits. The cast to
    // unsigned char is needed because isxdigit is undefined for negative char values.
    const bool hex =
        (text.size() == 4 || text.size() == 7) && text[0] == '#' &&
        std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (hex) return text;
    std::string known;
    for (const auto& [name, code] : kNamedColours)
        known += std::string(known.empty() ? "" : ", ") + name;
    fail("svgplot: '" + text + "' is not a colour; give #rgb, #rrggbb or one of " + known);
}

// One colour for all, or one per item.
std::vector<std::string> coloursOf(const Value& v, size_t items, const std::string& what) {
    std::vector<std::string> colours;
    for (const std::string& name : namesOf(v, "a colour list"))
        colours.push_back(colourOf(name));
    // A single colour is spread before the count is checked: 'red' serves three lines, while
    // 'red|blue' for three lines fails. The caller can then rely on one colour per item.
    if (colours.size() == 1) colours.assign(items, colours.front());
    if (colours.size() != items)
        fail("svgplot: " + plural(colours.size(), "colour") + " given for " + plural(items, what) +
             "; give one, or one per " + what);
    return colours;
}

std::vector<double> limitsOf(const Value& v, const std::string& option) {
    numeric("svgplot", v);
    // The element count comes first, so the two values are read only when there are exactly two.
    // !(lo < hi) refuses equal limits as well as reversed ones, and isfinite refuses NaN and
    // infinity.
    if (v.numel() != 2 || !std::isfinite(v.data[0]) || !std::isfinite(v.data[1]) || !(v.data[0] < v.data[1]))
        fail("svgplot: " + option + " is [lo hi] with finite lo < hi, not " +
             (v.numel() == 2 ? "[" + formatNumber(v.data[0]) + " " + formatNumber(v.data[1]) + "]"
                             : "a " + v.describe()));
    return v.data;
}

std::vector<double> ticksOf(const Value& v, const std::string& option) {
    numeric("svgplot", v);
    // An empty value passes and gives an empty list of ticks.
    if (!v.empty() && !v.isVector()) fail("svgplot: " + option + " is a vector of tick places, not a " + v.describe());
    if (v.numel() > kMaxTicks)
        fail("svgplot: " + option + " holds " + std::to_string(v.numel()) + " ticks; at most " +
             std::to_string(kMaxTicks));
    // Each tick must be strictly above the one before it: [0 1 1] fails at tick 3. The message
    // counts from 1, as scripts do.
    for (size_t i = 0; i < v.numel(); ++i)
        if (!std::isfinite(v.data[i]) || (i > 0 && !(v.data[i] > v.data[i - 1])))
            fail("svgplot: " + option + " must rise and be finite (tick " + std::to_string(i + 1) + " is " +
                 formatNumber(v.data[i]) + ")");
    return v.data;
}

std::vector<PlotRegion> regionsOf(const Value& v) {
    numeric("svgplot", v);
    if (v.cols != 4 || v.empty())
        fail("svgplot: a region is a row [x0 x1 y0 y1] (one row per region), not a " + v.describe());
    std::vector<PlotRegion> regions;
    for (size_t r = 0; r < v.rows; ++r) {
        // Values are stored by columns, so the four numbers of a row lie v.rows apart. With two
        // regions the second one takes data[1], data[3], data[5] and data[7].
        PlotRegion g{v.data[r], v.data[r + v.rows], v.data[r + 2 * v.rows], v.data[r + 3 * v.rows], "", ""};
        // Infinite edges are let through on purpose, since they stand for a region open on that
        // side; NaN has no such meaning.
        for (double d : {g.x0, g.x1, g.y0, g.y1})
            if (std::isnan(d))
                fail("svgplot: region " + std::to_string(r + 1) + " holds NaN; use -Inf or Inf for an open edge");
        regions.push_back(g);
    }
    return regions;
}

void needRegions(const PlotPanel& p, const std::string& option) {
    // The region entry is applied ahead of the options that call this, wherever it stood in the
    // script's call. regionsOf never returns an empty list, so this fails only when no region was
    // given at all.
    if (p.regions.empty()) fail("svgplot: " + option + " needs a 'region' option before it");
}

// The options, applied in this order whatever order they come in, so that
// legend and colours find their lines and regions.
struct Option {
    const char* name;
    // A plain function pointer, so the entries below cannot capture anything and work on the panel
    // they are handed.
    void (*apply)(PlotPanel&, const Value&);
};
// The order of the entries is a rule, not a matter of taste: region has to stay ahead of
// regioncolor and regionname, which count and index its result. The table also supplies the check
// for known options and the list in the error message, so a new option needs an entry here and
// nowhere else in this code.
const Option kOptions[] = {
    {"xlabel", [](PlotPanel& p, const Value& v) { p.xlabel = toText(v, "the xlabel of svgplot"); }},
    {"ylabel", [](PlotPanel& p, const Value& v) { p.ylabel = toText(v, "the ylabel of svgplot"); }},
    {"legend",
     [](PlotPanel& p, const Value& v) {
         // Needs the lines to be in the panel already; panelOf puts them there before it applies
         // any option.
         const std::vector<std::string> names = namesFor(v, p.lines.size(), "the legend", "line");
         for (size_t i = 0; i < names.size(); ++i)
             p.lines[i].name = names[i];
     }},
    {"color",
     [](PlotPanel& p, const Value& v) {
         const std::vector<std::string> colours = coloursOf(v, p.lines.size(), "line");
         for (size_t i = 0; i < colours.size(); ++i)
             p.lines[i].colour = colours[i];
     }},
    {"grid",
     [](PlotPanel& p, const Value& v) {
         // Anything but text is taken by its truth value, so both true and 'on' turn the grid on.
         // Text must be exactly 'on' or 'off'.
         if (!v.isChar()) {
             p.grid = isTrue(v);
             return;
         }
         const std::string grid = toText(v, "the grid of svgplot");
         if (grid != "on" && grid != "off") fail("svgplot: grid is 'on' or 'off', not '" + grid + "'");
         p.grid = grid == "on";
     }},
    {"region", [](PlotPanel& p, const Value& v) { p.regions = regionsOf(v); }},
    {"regioncolor",
     [](PlotPanel& p, const Value& v) {
         needRegions(p, "regioncolor");
         const std::vector<std::string> colours = coloursOf(v, p.regions.size(), "region");
         for (size_t i = 0; i < colours.size(); ++i)
             p.regions[i].colour = colours[i];
     }},
    {"regionname",
     [](PlotPanel& p, const Value& v) {
         needRegions(p, "regionname");
         const std::vector<std::string> names = namesFor(v, p.regions.size(), "regionname", "region");
         for (size_t i = 0; i < names.size(); ++i)
             p.regions[i].name = names[i];
     }},
    {"xlim", [](PlotPanel& p, const Value& v) { p.xlim = limitsOf(v, "xlim"); }},
    {"ylim", [](PlotPanel& p, const Value& v) { p.ylim = limitsOf(v, "ylim"); }},
    {"xticks", [](PlotPanel& p, const Value& v) { p.xticks = ticksOf(v, "xticks"); }},
    {"yticks", [](PlotPanel& p, const Value& v) { p.yticks = ticksOf(v, "yticks"); }},
};

std::string optionNames() {
    std::string names;
    for (const Option& o : kOptions)
        names += std::string(names.empty() ? "" : ", ") + o.name;
    return names;
}

// The lines of y against x: y a vector as long as x, or one line per row
// (or column) of numel(x) values.
std::vector<PlotLine> linesOf(const Value& xv, const Value& yv) {
    const Value& x = numeric("svgplot", xv);
    const Value& y = numeric("svgplot", yv);
    const size_t n = x.numel();
    // An empty x passes this check, and the shape of y is then compared with n = 0.
    if (!x.isVector() && !x.empty()) fail("svgplot needs x as a vector, not a " + x.describe());
    // Picks line k out of the matrix y, as a row or as a column, and gives it a copy of x of its
    // own. With y of 2 rows and 3 columns, row 1 takes data[1], data[3] and data[5].
    auto line = [&](size_t k, bool rows) {
        PlotLine l;
        l.x = x.data;
        for (size_t i = 0; i < n; ++i)
            l.y.push_back(rows ? y.data[k + i * y.rows] : y.data[i + k * y.rows]);
        return l;
    };
    std::vector<PlotLine> lines;
    // A vector y is one line whichever way it lies, so x as a row and y as a column go together.
    if (y.isVector()) {
        if (y.numel() != n)
            fail("svgplot needs y with as many elements as x (" + std::to_string(n) +
                 "), or one row or column per line, not a " + y.describe());
        lines.push_back({x.data, y.data, "", ""});
    } else if (y.cols == n) {
        // Rows are tried before columns, so a square y, such as 3 by 3 with three x values, is
        // read as one line per row.
        for (size_t k = 0; k < y.rows; ++k)
            lines.push_back(line(k, true));
    } else if (y.rows == n) {
        for (size_t k = 0; k < y.cols; ++k)
            lines.push_back(line(k, false));
    } else {
        fail("svgplot needs y with one row or column of " + std::to_string(n) + " values per line, not a " +
             y.describe());
    }
    return lines;
}

// A panel of lines and (option name, value) pairs.
PlotPanel panelOf(std::vector<PlotLine> lines, const std::string& title,
                  const std::vector<std::pair<std::string, const Value*>>& options) {
    PlotPanel panel;
    // The lines go in first because legend and color match their names and colours against them.
    panel.lines = std::move(lines);
    panel.title = title;
    // All names are checked before any option is applied, so a misspelt one is reported ahead of a
    // bad value in another.
    for (const auto& option : options)
        if (std::none_of(std::begin(kOptions), std::end(kOptions),
                         [&](const Option& o) { return option.first == o.name; }))
            fail("svgplot: unknown option '" + option.first + "'; the options are " + optionNames());
    // The table drives the outer loop, which is what makes the order of the script's arguments
    // irrelevant. Where an option is given twice, both are applied in the order given, and the
    // later one overwrites the earlier.
    for (const Option& o : kOptions)
        for (const auto& [name, value] : options)
            if (name == o.name) o.apply(panel, *value);
    return panel;
}

// svgplot(file, x, y, title, name, value, ...)
PlotPanel panelOfArguments(const Args& a) {
    std::vector<std::pair<std::string, const Value*>> options;
    // Options start after file, x, y and title: with six arguments a[4] is a name and a[5] its
    // value. The pointers refer into a, which outlives the panel's construction, so the values are
    // not copied.
    for (size_t k = 4; k + 1 < a.size(); k += 2)
        options.emplace_back(toText(a[k], "an option name of svgplot"), &a[k + 1]);
    return panelOf(linesOf(a[1], a[2]), toText(a[3], "the title of svgplot"), options);
}

// svgplot(file, panel, ...): each element of each structure is a panel.
std::vector<PlotPanel> panelsOfStructures(const Args& a) {
    std::vector<PlotPanel> panels;
    // Argument 0 is the file name. The messages add 1 to k, since scripts count arguments from 1.
    for (size_t k = 1; k < a.size(); ++k) {
        if (!a[k].isStruct())
            fail("svgplot: argument " + std::to_string(k + 1) + " is a " + a[k].describe() +
                 "; give every panel as a structure");
        const Value& s = a[k];
        // A structure array gives one panel per element, so a 1 by 3 array and three single
        // structures both make three panels.
        for (size_t e = 0; e < s.numel(); ++e) {
            // The number runs on over all arguments, so the second argument's first panel follows
            // the last of the first.
            const std::string which = "panel " + std::to_string(panels.size() + 1);
            // Returns a null pointer for a field the structure lacks. Otherwise the pointer refers
            // into s and holds as long as the arguments do.
            auto field = [&](const char* name) -> const Value* {
                const int at = s.fieldIndex(name);
                return at < 0 ? nullptr : &s.item(e, static_cast<size_t>(at));
            };
            if (!field("x") || !field("y")) fail("svgplot: " + which + " needs the fields x and y");
            std::vector<std::pair<std::string, const Value*>> options;
            // Every field other than x, y and title is taken as an option, so a misspelt field
            // fails in panelOf as an unknown option. The title may be missing and is then empty.
            for (const std::string& name : s.fields)
                if (name != "x" && name != "y" && name != "title") options.emplace_back(name, field(name.c_str()));
            const Value* title = field("title");
            try {
                panels.push_back(panelOf(linesOf(*field("x"), *field("y")),
                                         title ? toText(*title, "the title of svgplot") : "", options));
            } catch (ScriptError& error) {
                // The error is caught by reference and thrown on with a bare throw, so the same
                // object continues with its message prefixed, for instance by 'panel 2: '.
                error.message = which + ": " + error.message;
                throw;
            }
            // Checked after each panel is added, so the thirteenth one stops the call before
            // further elements are read.
            if (panels.size() > kMaxPanels) fail("svgplot draws at most " + std::to_string(kMaxPanels) + " panels");
        }
    }
    return panels;
}

}  // namespace

void registerPlotBuiltins(std::map<std::string, Builtin>& t) {
    t["svgplot"] = [](Interpreter&, Args& a, int) {
        // A structure as second argument selects the panel form; anything else is read as x.
        const bool panels = a.size() >= 2 && a[1].isStruct();
        // File, x, y and title make four arguments and each option adds two, so a valid count is
        // even. panelOfArguments relies on this: its loop would pass over a name left without a
        // value.
        if (!panels && (a.size() < 4 || a.size() % 2))
            fail("svgplot takes a file, x, y and a title, then option names with values, not " +
                 plural(a.size(), "argument") + " (or a file and panel structures)");
        const std::string file = toText(a[0], "the file name of svgplot");
        // The drawing is complete in memory before the file is touched, so a bad argument fails
        // without writing anything.
        const std::string svg = panels ? svgPlot(panelsOfStructures(a)) : svgPlot(panelOfArguments(a));
        // Whole or not at all: a failed write leaves the file as it was.
        std::string error;
        // The span only views the bytes of svg, which therefore has to live until the write
        // returns. On failure error supplies the reason for the message.
        if (!benchkit::writeFileAtomically(
                file, std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()), error))
            fail("svgplot cannot write '" + file + "': " + error);
        return Results{};
    };
}

}  // namespace orvana::script
