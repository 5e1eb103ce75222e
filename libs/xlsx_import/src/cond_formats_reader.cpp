// Conditional formats of a sheet part: each cfRule becomes one rule record
// when its kind, operator and thresholds are ones the export writes back;
// every other rule is counted as a loss. What a rule gathers from its
// children is bounded by what a keepable rule can hold, so a rule with
// endless points or formulas costs no more than a kept one.

#include <algorithm>

#include "xlsx_import/looks.h"
#include "xlsx_import/sheet_records.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"

namespace qiro::xlsx_import {

namespace {

using xlsx::attr_value;
using xlsx::char_count;

// Reads conditional formatting rules from a stream of start, text and end events. cond_start notes
// the ranges of the enclosing element, opens a rule from its attributes and adds points, colours
// and formulas to it; cond_text and cond_end complete the formulas. At the rule's end it is kept
// if nothing overflowed, its parts fit its kind and the sheet has room, otherwise one loss is
// tallied. All of this state lives in cond_reading. rules_in_order finally sorts the kept rules by
// priority.
constexpr uint32_t no_priority = 4294967295u;

bool is_true(std::string_view attrs, std::string_view name) {
    auto v = attr_value(attrs, name);
    return v && xlsx::is_true_text(*v);
}
bool is_false(std::string_view attrs, std::string_view name) {
    auto v = attr_value(attrs, name);
    return v && xlsx::is_false_text(*v);
}

template <size_t N>
bool one_of(std::string_view text, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

constexpr std::string_view cell_operators[] = {"equal", "notEqual", "greaterThan", "greaterThanOrEqual",
                                               "lessThan", "lessThanOrEqual", "between", "notBetween"};
constexpr std::string_view time_periods[] = {"today", "yesterday", "tomorrow", "last7Days", "lastWeek",
                                             "thisWeek", "nextWeek", "lastMonth", "thisMonth", "nextMonth"};
constexpr std::string_view plain_kinds[] = {"expression", "colorScale", "dataBar", "iconSet", "uniqueValues",
                                            "duplicateValues", "containsBlanks", "notContainsBlanks",
                                            "containsErrors", "notContainsErrors"};
constexpr std::string_view text_kinds[] = {"containsText", "notContainsText", "beginsWith", "endsWith"};

constexpr std::pair<std::string_view, size_t> icon_sets[] = {
    {"3Arrows", 3}, {"3ArrowsGray", 3}, {"3Flags", 3}, {"3TrafficLights1", 3}, {"3TrafficLights2", 3},
    {"3Signs", 3}, {"3Symbols", 3}, {"3Symbols2", 3}, {"3Stars", 3}, {"3Triangles", 3},
    {"4Arrows", 4}, {"4ArrowsGray", 4}, {"4RedToBlack", 4}, {"4Rating", 4}, {"4TrafficLights", 4},
    {"5Arrows", 5}, {"5ArrowsGray", 5}, {"5Rating", 5}, {"5Quarters", 5}, {"5Boxes", 5},
};

// The decimal text form of a floating-point number, or a word for infinity
// or not-a-number in any case; nothing around it.
bool reads_as_number(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::string word;
    for (size_t k = i; k < t.size(); ++k) word += (t[k] >= 'A' && t[k] <= 'Z') ? char(t[k] - 'A' + 'a') : t[k];
    if (word == "inf" || word == "infinity" || word == "nan") return true;
    // Moves i past a run of digits and returns how many there were, so each call carries on where
    // the last one stopped.
    auto digits = [&] {
        size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    size_t whole = digits(), part = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        part = digits();
    }
    if (whole + part == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    // Anything left over, as in "5%", makes the whole text no number.
    return i == t.size();
}

void start_rule(cond_reading& st, std::string_view attrs, const Styles& styles, const ColourTables& colours,
                loss_tally& tally) {
    // Leftovers of the previous rule are cleared first, so an unfinished formula or an overflow
    // can't carry over to this one.
    st.formula.clear();
    st.in_formula = false;
    st.overflow = false;
    st.rule = cond_rule_reader(attrs, st.ranges, styles, colours, &st.looks);
    // A refused rule is tallied here and leaves st.rule empty; cond_end then returns early, so it
    // isn't counted twice.
    if (!st.rule) add_loss(tally, rule_loss);
}

// A point, colour or formula more than a keepable rule holds refuses the rule.
template <class T>
void hold(cond_reading& st, std::vector<T>& list, size_t most, T value) {
    // The extra value is discarded and only the flag is set, which keeps memory bounded while the
    // rule is still refused at its end.
    if (list.size() >= most) st.overflow = true;
    else list.push_back(std::move(value));
}

}  // namespace

void trimmed_capture::clear() {
    text.clear();
    chars = 0;
    pending.clear();
    pending_chars = 0;
    pending_cut = false;
    too_long = false;
}

// Collects text from any number of pieces without its leading and trailing white space, and gives
// up once the trimmed text would exceed most characters. Inner white space waits in pending until
// a visible character follows. With most = 3, "abc  " ends as "abc", while "ab  c" has five
// characters inside and sets too_long.
void trimmed_capture::append(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && !too_long) {
        size_t w = xlsx::white_space_at(piece, i);
        if (w) {
            // While nothing visible has been stored, white space is leading and is dropped without
            // being counted.
            if (chars) {
                // Held only while it could still end up inside the text.
                if (chars + pending_chars < most) pending.append(piece.substr(i, w));
                else pending_cut = true;
                ++pending_chars;
            }
            i += w;
            continue;
        }
        size_t n = 1;
        while (i + n < piece.size() && (static_cast<unsigned char>(piece[i + n]) & 0xC0) == 0x80) ++n;
        if (pending_cut || chars + pending_chars + 1 > most) {
            // too_long stays set until clear, and later pieces are ignored because the loop checks
            // it.
            too_long = true;
            text.clear();
            pending.clear();
            return;
        }
        text += pending;
        chars += pending_chars;
        pending.clear();
        pending_chars = 0;
        text.append(piece.substr(i, n));
        ++chars;
        i += n;
    }
}

// Builds a rule from the cfRule attributes alone and returns nullopt when they can't be kept.
// Formulas, points and colours come later from the child elements, so rule_keepable still has to
// check the finished rule.
std::optional<ranked_rule> cond_rule_reader(std::string_view attrs,
                                            const std::optional<std::vector<xlsx::Rect>>& ranges,
                                            const Styles& styles, const ColourTables& colours,
                                            dxf_looks* looks) {
    auto type = attr_value(attrs, "type");
    if (!type || !ranges) return std::nullopt;
    exchange::CondRule r;
    for (const auto& g : *ranges) r.ranges.push_back(g.wire());
    r.stop = is_true(attrs, "stopIfTrue");
    const std::string& kind = *type;
    if (kind == "top10") {
        auto rank = attr_value(attrs, "rank");
        // An absent or unreadable rank means 10, but an explicit 0 is refused below. The upper
        // bound is 100 for percentages and 1000 for counts.
        r.rank = (rank ? xlsx::parse_u32_text(*rank) : std::nullopt).value_or(10);
        r.percent = is_true(attrs, "percent");
        r.bottom = is_true(attrs, "bottom");
        if (r.rank < 1 || r.rank > (r.percent ? 100u : 1000u)) return std::nullopt;
    } else if (kind == "cellIs") {
        auto op = attr_value(attrs, "operator");
        if (!op || !one_of(*op, cell_operators)) return std::nullopt;
        r.operator_ = std::move(*op);
    } else if (kind == "timePeriod") {
        auto period = attr_value(attrs, "timePeriod");
        if (!period || !one_of(*period, time_periods)) return std::nullopt;
        r.operator_ = std::move(*period);
    } else if (one_of(kind, text_kinds)) {
        auto text = attr_value(attrs, "text");
        if (!text || text->empty() || char_count(*text) > most_rule_text_chars) return std::nullopt;
        r.text = std::move(*text);
    } else if (kind == "aboveAverage") {
        // Only an explicit false selects below average; an absent attribute means above.
        r.below = is_false(attrs, "aboveAverage");
        r.equal_average = is_true(attrs, "equalAverage");
        auto sd = attr_value(attrs, "stdDev");
        r.std_dev = (sd ? xlsx::parse_u32_text(*sd) : std::nullopt).value_or(0);
        // At most three standard deviations are accepted, and not together with equalAverage.
        if (r.std_dev > 3 || (r.std_dev != 0 && r.equal_average)) return std::nullopt;
    } else if (!one_of(kind, plain_kinds)) {
        return std::nullopt;
    }
    r.kind = kind;
    // These three kinds draw from their own points and colours, so a dxfId on them is ignored.
    if (kind != "dataBar" && kind != "iconSet" && kind != "colorScale") {
        auto id = attr_value(attrs, "dxfId");
        auto n = id ? xlsx::parse_u64_text(*id) : std::nullopt;
        // An absent, unreadable or out-of-range dxfId leaves the rule without a look but doesn't
        // refuse it.
        if (n && *n < styles.dxfs.size()) {
            auto keys_of = [&] {
                Look look = look_of_format(styles, colours, styles.dxfs[size_t(*n)], true);
                return look.keys.text() != "{}" ? std::optional<exchange::json_text>(std::move(look.keys)) : std::nullopt;
            };
            if (!looks) {
                r.look = keys_of();
            } else {
                auto found = looks->find(*n);
                // Empty results are cached as well, so a format many rules share is worked out
                // once even when it yields no look.
                if (found == looks->end()) found = looks->emplace(*n, keys_of()).first;
                r.look = found->second;
            }
        }
    }
    auto priority = attr_value(attrs, "priority");
    // A rule without a readable priority gets the largest value and so sorts after those with a
    // smaller one.
    uint32_t p = (priority ? xlsx::parse_u32_text(*priority) : std::nullopt).value_or(no_priority);
    return ranked_rule{p, std::move(r)};
}

bool threshold_keepable(std::string_view type, std::string_view value) {
    // These two take their position from the data, so whatever value is given doesn't matter.
    if (type == "min" || type == "max") return true;
    if (type == "num" || type == "percent" || type == "percentile") return reads_as_number(value);
    if (type == "formula") {
        size_t n = char_count(value);
        return n >= 1 && n <= most_rule_formula_chars;
    }
    return false;
}

bool all_thresholds_keepable(const std::vector<exchange::text_pair>& points) {
    return std::all_of(points.begin(), points.end(),
                       [](const exchange::text_pair& p) { return threshold_keepable(p[0], p[1]); });
}

bool rule_keepable(const exchange::CondRule& r) {
    for (const auto& f : r.formulas)
        if (f.empty() || char_count(f) > most_rule_formula_chars) return false;
    const std::string& k = r.kind;
    if (k == "expression") return r.formulas.size() == 1;
    if (k == "cellIs") {
        // The two range operators need both bounds as formulas; the other comparisons need exactly
        // one.
        bool two = r.operator_ == "between" || r.operator_ == "notBetween";
        return r.formulas.size() == (two ? 2u : 1u);
    }
    if (k == "colorScale") {
        // Each point needs its own colour. cond_start stores an unresolved colour as an empty
        // string, which keeps the counts equal but refuses the rule here.
        return (r.points.size() == 2 || r.points.size() == 3) && r.colors.size() == r.points.size() &&
               std::none_of(r.colors.begin(), r.colors.end(), [](const std::string& c) { return c.empty(); }) &&
               all_thresholds_keepable(r.points);
    }
    if (k == "dataBar")
        return r.points.size() == 2 && !r.colors.empty() && !r.colors[0].empty() && all_thresholds_keepable(r.points);
    if (k == "iconSet") {
        if (!r.operator_) return false;
        // The set's name fixes the number of points: "3Arrows" needs three thresholds and three
        // strict flags, "5Rating" five of each.
        auto icons = xlsx::find_by_name<size_t>(icon_sets, *r.operator_);
        return icons && r.points.size() == *icons && r.strict.size() == *icons && all_thresholds_keepable(r.points);
    }
    // The remaining kinds had their attributes checked when the rule was opened, and here only the
    // length of their formulas matters.
    return true;
}

void cond_start(cond_reading& st, std::string_view name, std::string_view attrs, const Styles& styles,
                const ColourTables& colours, loss_tally& tally) {
    if (name == "conditionalFormatting") {
        auto sqref = attr_value(attrs, "sqref");
        st.ranges = sqref ? xlsx::sqref_rects(*sqref) : std::nullopt;
        // Ranges past the sheet's edge could not be written back: their
        // rules are refused one by one.
        if (st.ranges && !within_sheet(*st.ranges)) st.ranges.reset();
        return;
    }
    if (name == "cfRule") {
        start_rule(st, attrs, styles, colours, tally);
        return;
    }
    // Children of a refused rule, or elements outside any rule, are ignored.
    if (!st.rule) return;
    auto& r = st.rule->second;
    if (name == "formula") {
        st.in_formula = true;
        st.formula.clear();
    } else if (name == "cfvo") {
        exchange::text_pair point{attr_value(attrs, "type").value_or(""), attr_value(attrs, "val").value_or("")};
        // The flag must be added before the point. Testing after hold would see the list already
        // full at the last allowed point and leave strict one short.
        if (r.points.size() < most_rule_points) r.strict.push_back(is_false(attrs, "gte"));
        hold(st, r.points, most_rule_points, std::move(point));
    } else if (name == "color") {
        auto c = resolve_colour(read_colour(attrs), colours);
        hold(st, r.colors, most_rule_points, c.is_colour() ? c.text : std::string());
    } else if (name == "dataBar") {
        r.hide_value = is_false(attrs, "showValue");
    } else if (name == "iconSet") {
        // The set's name shares the operator_ field with the comparison kinds; rule_keepable reads
        // it back from there.
        r.operator_ = attr_value(attrs, "iconSet").value_or(xlsx::default_icon_set());
        r.hide_value = is_false(attrs, "showValue");
        r.reverse = is_true(attrs, "reverse");
    }
}

void cond_text(cond_reading& st, std::string_view text) {
    if (st.in_formula) st.formula.append(text);
}

void cond_end(cond_reading& st, std::string_view name, loss_tally& tally) {
    if (name == "conditionalFormatting") {
        // Clearing the ranges keeps a later cfRule from using those of a finished element.
        st.ranges.reset();
    } else if (name == "formula") {
        if (!st.in_formula) return;
        st.in_formula = false;
        if (!st.rule) return;
        if (st.formula.too_long) st.overflow = true;
        else hold(st, st.rule->second.formulas, most_rule_formulas, std::move(st.formula.text));
        st.formula.clear();
    } else if (name == "cfRule") {
        if (!st.rule) return;
        ranked_rule rule = std::move(*st.rule);
        // The rule is moved out and closed before the decision, so children arriving after this
        // point find no open rule.
        st.rule.reset();
        st.in_formula = false;
        // The sheet's limit is tested last, and a rule that is sound but comes too late is tallied
        // as a loss like the others.
        if (!st.overflow && rule_keepable(rule.second) && st.kept.size() < most_sheet_rules)
            st.kept.push_back(std::move(rule));
        else
            add_loss(tally, rule_loss);
        st.overflow = false;
    }
}

std::vector<exchange::CondRule> rules_in_order(std::vector<ranked_rule> kept) {
    // The sort is stable, so rules with equal priority, including those with none given, keep
    // their document order.
    std::stable_sort(kept.begin(), kept.end(), [](const ranked_rule& a, const ranked_rule& b) { return a.first < b.first; });
    std::vector<exchange::CondRule> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

}  // namespace qiro::xlsx_import
