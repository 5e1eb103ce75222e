/*
 * Turns one imported conditional formatting rule into a libxlsxwriter conditional format, writes
 * it to the worksheet and queues patches for the parts the writer cannot express.
 * write_conditional_format picks a branch by the rule's kind, and the helpers fill one
 * lxw_conditional_format whose char pointers lead into a rule_texts kept on its stack. A helper
 * reports trouble as text and an empty optional means success, so a failed rule is dropped before
 * the writer sees it. After a successful write the rule's running number becomes the key under
 * which its patches are recorded.
 */
#include <xlsxwriter.h>

#include <charconv>

#include "xlsx_export/cell_rules.h"
#include "xlsx_export/sheet_records.h"
#include "xlsx_export/xml_patch.h"

namespace qiro::xlsx_export {

namespace {

using failure_text = std::optional<std::string>;

// One row ties the name in the rule to the writer's constant. A lacking row borrows the constant
// of an arrow set, so 5Boxes is first written as 5Arrows and gets its real name only in the patch.
struct icon_set_name {
    std::string_view name;
    // The number of thresholds a rule must bring for this set, checked by icon_set before anything
    // is written.
    uint8_t icons;
    uint8_t writer;  // lxw_conditional_icon_types
    bool lacking;    // the writer has no such set: written in the extension list
};

// The 20 sets the import keeps; the writer's stand-in for a lacking set has
// the same number of icons, so its rule is written and then moved.
constexpr icon_set_name k_icon_sets[] = {
    {"3Arrows", 3, LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED, false},
    {"3ArrowsGray", 3, LXW_CONDITIONAL_ICONS_3_ARROWS_GRAY, false},
    {"3Flags", 3, LXW_CONDITIONAL_ICONS_3_FLAGS, false},
    {"3TrafficLights1", 3, LXW_CONDITIONAL_ICONS_3_TRAFFIC_LIGHTS_UNRIMMED, false},
    {"3TrafficLights2", 3, LXW_CONDITIONAL_ICONS_3_TRAFFIC_LIGHTS_RIMMED, false},
    {"3Signs", 3, LXW_CONDITIONAL_ICONS_3_SIGNS, false},
    {"3Symbols", 3, LXW_CONDITIONAL_ICONS_3_SYMBOLS_CIRCLED, false},
    {"3Symbols2", 3, LXW_CONDITIONAL_ICONS_3_SYMBOLS_UNCIRCLED, false},
    {"3Stars", 3, LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED, true},
    {"3Triangles", 3, LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED, true},
    {"4Arrows", 4, LXW_CONDITIONAL_ICONS_4_ARROWS_COLORED, false},
    {"4ArrowsGray", 4, LXW_CONDITIONAL_ICONS_4_ARROWS_GRAY, false},
    {"4RedToBlack", 4, LXW_CONDITIONAL_ICONS_4_RED_TO_BLACK, false},
    {"4Rating", 4, LXW_CONDITIONAL_ICONS_4_RATINGS, false},
    {"4TrafficLights", 4, LXW_CONDITIONAL_ICONS_4_TRAFFIC_LIGHTS, false},
    {"5Arrows", 5, LXW_CONDITIONAL_ICONS_5_ARROWS_COLORED, false},
    {"5ArrowsGray", 5, LXW_CONDITIONAL_ICONS_5_ARROWS_GRAY, false},
    {"5Rating", 5, LXW_CONDITIONAL_ICONS_5_RATINGS, false},
    {"5Quarters", 5, LXW_CONDITIONAL_ICONS_5_QUARTERS, false},
    {"5Boxes", 5, LXW_CONDITIONAL_ICONS_5_ARROWS_COLORED, true},
};

struct point_out {
    uint8_t type = 0;  // lxw_conditional_format_rule_types
    std::string value;
    // Views string literals only, never the imported point, so it stays valid after the point is
    // gone.
    std::string_view file_type;  // as the file writes it
};

// Translates a threshold given as a pair of type and value. An unknown type gives nullopt, which
// the callers turn into a failure of the whole rule.
std::optional<point_out> cond_point(const exchange::text_pair& point) {
    const std::string& type = point[0];
    // The lowest and highest value need no operand, so the pair's second text is ignored and a
    // fixed "0" fills the value.
    if (type == "min") return point_out{LXW_CONDITIONAL_RULE_TYPE_MINIMUM, "0", "min"};
    if (type == "max") return point_out{LXW_CONDITIONAL_RULE_TYPE_MAXIMUM, "0", "max"};
    static const std::pair<std::string_view, uint8_t> valued[] = {
        {"num", LXW_CONDITIONAL_RULE_TYPE_NUMBER},
        {"percent", LXW_CONDITIONAL_RULE_TYPE_PERCENT},
        {"percentile", LXW_CONDITIONAL_RULE_TYPE_PERCENTILE},
        {"formula", LXW_CONDITIONAL_RULE_TYPE_FORMULA},
    };
    for (const auto& [name, t] : valued)
        if (type == name) return point_out{t, writer_formula(point[1]), name};
    return std::nullopt;
}

// The rule's own texts, kept alive until the writer has copied them.
struct rule_texts {
    // The format holds bare char pointers into these strings, so a member must get its final text
    // before its data() is taken and must not change afterwards. The field value serves the rules
    // with a single operand (cell, text and expression), while multi holds the joined list of
    // ranges.
    std::string value, min, mid, max, multi;
};

// Fetches the formula at index i, counted from 0, in the form the writer takes. When the rule has
// too few formulas, out is left as it was.
failure_text cond_formula(const exchange::CondRule& rule, size_t i, std::string& out) {
    if (rule.formulas.size() <= i) return "conditional format without its formula";
    out = writer_formula(rule.formulas[i]);
    return std::nullopt;
}

// Handles comparisons of the cell's value. The six operators in the table take one formula,
// between and notBetween take two, and any other operator, or none at all, ends in the failure
// text at the bottom.
failure_text cell_rule(const exchange::CondRule& rule, lxw_conditional_format& cf, rule_texts& t) {
    static const std::pair<std::string_view, uint8_t> one[] = {
        {"equal", LXW_CONDITIONAL_CRITERIA_EQUAL_TO},
        {"notEqual", LXW_CONDITIONAL_CRITERIA_NOT_EQUAL_TO},
        {"greaterThan", LXW_CONDITIONAL_CRITERIA_GREATER_THAN},
        {"greaterThanOrEqual", LXW_CONDITIONAL_CRITERIA_GREATER_THAN_OR_EQUAL_TO},
        {"lessThan", LXW_CONDITIONAL_CRITERIA_LESS_THAN},
        {"lessThanOrEqual", LXW_CONDITIONAL_CRITERIA_LESS_THAN_OR_EQUAL_TO},
    };
    std::string op = rule.operator_.value_or("");
    cf.type = LXW_CONDITIONAL_TYPE_CELL;
    for (const auto& [name, criteria] : one) {
        if (op != name) continue;
        cf.criteria = criteria;
        if (auto f = cond_formula(rule, 0, t.value)) return f;
        cf.value_string = t.value.data();
        return std::nullopt;
    }
    if (op == "between" || op == "notBetween") {
        cf.criteria = op == "between" ? LXW_CONDITIONAL_CRITERIA_BETWEEN
                                      : LXW_CONDITIONAL_CRITERIA_NOT_BETWEEN;
        // The order of the formulas matters: the first is the lower bound and the second the upper
        // one. A rule with just one formula fails here on index 1.
        if (auto f = cond_formula(rule, 0, t.min)) return f;
        if (auto f = cond_formula(rule, 1, t.max)) return f;
        cf.min_value_string = t.min.data();
        cf.max_value_string = t.max.data();
        return std::nullopt;
    }
    return "cell rule operator " + op;
}

// The period's name arrives in the rule's operator field. No text operand is involved, which is
// why this helper needs no rule_texts.
failure_text date_rule(const exchange::CondRule& rule, lxw_conditional_format& cf) {
    static const std::pair<std::string_view, uint8_t> periods[] = {
        {"yesterday", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_YESTERDAY},
        {"today", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_TODAY},
        {"tomorrow", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_TOMORROW},
        {"last7Days", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_LAST_7_DAYS},
        {"lastWeek", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_LAST_WEEK},
        {"thisWeek", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_THIS_WEEK},
        {"nextWeek", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_NEXT_WEEK},
        {"lastMonth", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_LAST_MONTH},
        {"thisMonth", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_THIS_MONTH},
        {"nextMonth", LXW_CONDITIONAL_CRITERIA_TIME_PERIOD_NEXT_MONTH},
    };
    std::string op = rule.operator_.value_or("");
    cf.type = LXW_CONDITIONAL_TYPE_TIME_PERIOD;
    for (const auto& [name, criteria] : periods)
        if (op == name) {
            cf.criteria = criteria;
            return std::nullopt;
        }
    return "date rule " + op;
}

// Picks the criteria from the side and the number of standard deviations. The equal_average flag
// counts only when std_dev is 0; with std_dev 2 and below set, the result is the 2 deviations
// below criteria whatever that flag says.
uint8_t average_criteria(const exchange::CondRule& rule) {
    switch (rule.std_dev) {
        case 0:
            if (rule.below)
                return rule.equal_average ? LXW_CONDITIONAL_CRITERIA_AVERAGE_BELOW_OR_EQUAL
                                          : LXW_CONDITIONAL_CRITERIA_AVERAGE_BELOW;
            return rule.equal_average ? LXW_CONDITIONAL_CRITERIA_AVERAGE_ABOVE_OR_EQUAL
                                      : LXW_CONDITIONAL_CRITERIA_AVERAGE_ABOVE;
        case 1:
            return rule.below ? LXW_CONDITIONAL_CRITERIA_AVERAGE_1_STD_DEV_BELOW
                              : LXW_CONDITIONAL_CRITERIA_AVERAGE_1_STD_DEV_ABOVE;
        case 2:
            return rule.below ? LXW_CONDITIONAL_CRITERIA_AVERAGE_2_STD_DEV_BELOW
                              : LXW_CONDITIONAL_CRITERIA_AVERAGE_2_STD_DEV_ABOVE;
        case 3:
            return rule.below ? LXW_CONDITIONAL_CRITERIA_AVERAGE_3_STD_DEV_BELOW
                              : LXW_CONDITIONAL_CRITERIA_AVERAGE_3_STD_DEV_ABOVE;
        default:
            return LXW_CONDITIONAL_CRITERIA_AVERAGE_3_STD_DEV_BELOW;
    }
}

std::string kind_failure(const exchange::CondRule& rule) {
    return "conditional format of kind " + rule.kind;
}

failure_text colour_scale(const exchange::CondRule& rule, lxw_conditional_format& cf,
                          rule_texts& t) {
    size_t n = rule.points.size();
    // Points and colours are matched by index further down, so both lists must have the same
    // length, and only scales of two or three steps exist.
    if (!((n == 3 && rule.colors.size() == 3) || (n == 2 && rule.colors.size() == 2)))
        return kind_failure(rule);
    cf.type = n == 3 ? LXW_CONDITIONAL_3_COLOR_SCALE : LXW_CONDITIONAL_2_COLOR_SCALE;
    // Gathers the places that one step of the scale fills, so that the loop can treat the lowest,
    // middle and highest step alike.
    struct slot {
        uint8_t* type;
        char** value;
        lxw_color_t* colour;
        std::string* text;
    };
    // The slots stand in the order of the points. With two points the middle slot is left out, so
    // index 1 is the maximum; with three it is the middle and index 2 the maximum.
    std::vector<slot> slots = {{&cf.min_rule_type, &cf.min_value_string, &cf.min_color, &t.min}};
    if (n == 3) slots.push_back({&cf.mid_rule_type, &cf.mid_value_string, &cf.mid_color, &t.mid});
    slots.push_back({&cf.max_rule_type, &cf.max_value_string, &cf.max_color, &t.max});
    // Each text is stored in its rule_texts member before its data() is taken, since the
    // assignment may move the string's buffer. A bad point or colour stops the loop with the
    // format half filled, which is harmless because the caller then leaves without writing.
    for (size_t i = 0; i < n; ++i) {
        auto p = cond_point(rule.points[i]);
        if (!p) return "colour scale point";
        auto c = cond_colour(rule.colors[i]);
        if (!c) return "colour";
        *slots[i].type = p->type;
        *slots[i].text = p->value;
        *slots[i].value = slots[i].text->data();
        *slots[i].colour = *c;
    }
    return std::nullopt;
}

failure_text data_bar(const exchange::CondRule& rule, lxw_conditional_format& cf, rule_texts& t) {
    // The two points are the ends of the bar. At least one colour is needed, and any after the
    // first are ignored.
    if (rule.points.size() != 2 || rule.colors.empty()) return kind_failure(rule);
    cf.type = LXW_CONDITIONAL_DATA_BAR;
    auto lo = cond_point(rule.points[0]);
    if (!lo) return "colour scale point";
    auto hi = cond_point(rule.points[1]);
    if (!hi) return "colour scale point";
    auto c = cond_colour(rule.colors[0]);
    if (!c) return "colour";
    // Both texts are moved into storage owned by the caller, because lo and hi end with this
    // function while the format's pointers are read after it.
    t.min = lo->value;
    t.max = hi->value;
    cf.min_rule_type = lo->type;
    cf.min_value_string = t.min.data();
    cf.max_rule_type = hi->type;
    cf.max_value_string = t.max.data();
    cf.bar_color = *c;
    cf.bar_only = rule.hide_value;
    return std::nullopt;
}

// The thresholds as the patch pass writes them: in the rule's iconSet, and
// for a set the writer lacks, the whole rule for the extension list.
failure_text icon_set(const exchange::CondRule& rule, lxw_conditional_format& cf,
                      const icon_set_name*& set, std::string& cfvos, std::string& ext_cfvos) {
    size_t n = rule.points.size();
    // The strict flags are read by the same index as the points, so their number must match too.
    if (n < 3 || rule.strict.size() != n) return kind_failure(rule);
    // For icon sets the operator field carries the set's name. It is compared exactly, including
    // case.
    std::string name = rule.operator_.value_or("");
    set = nullptr;
    for (const icon_set_name& s : k_icon_sets)
        if (s.name == name) set = &s;
    if (!set) return "icon set " + name;
    // Excel repairs a set whose thresholds do not match its icons.
    if (n != set->icons) return kind_failure(rule);
    cf.type = LXW_CONDITIONAL_TYPE_ICON_SETS;
    cf.icon_style = set->writer;
    cf.reverse_icons = rule.reverse;
    cf.icons_only = rule.hide_value;
    // Builds two versions of every threshold: one with the value in an attribute, the other with
    // the value as element text, hence the two escape functions. The second is used only if the
    // set turns out to be lacking.
    for (size_t i = 0; i < n; ++i) {
        auto p = cond_point(rule.points[i]);
        if (!p) return "colour scale point";
        std::string type(p->file_type);
        // A threshold includes its own value by default, so the attribute is written only for a
        // strict one. With a strict threshold of 33, a value of exactly 33 stays with the icon
        // below.
        std::string gte = rule.strict[i] ? " gte=\"0\"" : "";
        cfvos +=
            "<cfvo type=\"" + type + "\" val=\"" + escape_xml_attr(p->value) + "\"" + gte + "/>";
        ext_cfvos += "<x14:cfvo type=\"" + type + "\"" + gte + "><xm:f>" +
                     escape_xml_text(p->value) + "</xm:f></x14:cfvo>";
    }
    return std::nullopt;
}

// The writer's formula for a text rule, when it would be wrong: it neither
// doubles the quotes of the text nor counts its characters (Excel counts
// UTF-16 units) rather than its bytes.
std::string text_rule_formula(std::string_view kind, const std::string& text,
                              const exchange::rect& span) {
    // An empty result tells the caller that the writer's own formula is right, which holds for
    // pure ASCII text without a double quote.
    bool plain = text.find('"') == std::string::npos;
    // The unsigned type is needed: where char is signed, bytes from 0x80 up would be negative and
    // pass as ASCII.
    for (unsigned char c : text) plain = plain && c < 0x80;
    if (plain) return {};
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    std::string cell = a1_ref_text(span[0], span[1]);
    // Counts the original text, not the quoted copy, because Excel compares the text after undoing
    // the doubled quotes. The text é is two bytes in UTF-8 but one unit, so beginsWith on A1 gives
    // LEFT(A1,1)="é".
    std::string n = std::to_string(utf16_units(text));
    if (kind == "containsText") return "NOT(ISERROR(SEARCH(" + quoted + "," + cell + ")))";
    if (kind == "notContainsText") return "ISERROR(SEARCH(" + quoted + "," + cell + "))";
    if (kind == "beginsWith") return "LEFT(" + cell + "," + n + ")=" + quoted;
    // What remains is endsWith, since the caller asks only for the four text kinds.
    return "RIGHT(" + cell + "," + n + ")=" + quoted;
}

// A rect is first column, first row, last column, last row, all inclusive. Checking the last ones
// against the sheet's limits covers the first ones as well, as these may not exceed them.
bool range_ok(const exchange::rect& r) {
    return r[0] <= r[2] && r[1] <= r[3] && r[2] <= exchange::k_last_col &&
           r[3] <= exchange::k_last_row;
}

}  // namespace

std::optional<uint32_t> cond_colour(std::string_view text) {
    while (text.starts_with("#")) text.remove_prefix(1);
    // from_chars accepts no plus sign, so one is removed by hand.
    if (text.starts_with("+")) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The whole text must be hexadecimal: "#FF0000" gives 0xFF0000, while "#FF00GG" stops at the G
    // and is refused, as is a number too long for 64 bits.
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    // The writer would write more than six digits, which Excel refuses.
    if (v > 0xFFFFFF) return std::nullopt;
    // The writer reads 0 as no colour at all; black has its own value.
    return v == 0 ? uint32_t(LXW_COLOR_BLACK) : static_cast<uint32_t>(v);
}

// Writes one rule and returns nullopt, or returns the reason why it was not written. On failure
// neither written nor patches is changed. The counter has to be carried from rule to rule of a
// sheet, as its value is the priority by which the patches find their rule.
std::optional<std::string> write_conditional_format(lxw_worksheet* ws,
                                                    const exchange::CondRule& rule,
                                                    lxw_format* look, uint32_t& written,
                                                    sheet_patch_list& patches) {
    if (rule.ranges.empty()) return "conditional format with no range";
    lxw_conditional_format cf{};
    rule_texts t;
    // A single range travels in the row and column arguments of the write call alone. Several are
    // also listed as one text, and the first of them still goes into those arguments.
    if (rule.ranges.size() > 1) {
        t.multi = sqref_text(rule.ranges);
        cf.multi_range = t.multi.data();
    }
    // Cleared for colour scales, data bars and icon sets, which draw their own look; the format
    // passed in is then ignored.
    bool takes_format = true;
    const icon_set_name* set = nullptr;
    std::string cfvos, ext_cfvos;
    std::optional<uint32_t> rank;
    failure_text failed;
    const std::string& kind = rule.kind;
    if (kind == "top10") {
        cf.type = rule.bottom ? LXW_CONDITIONAL_TYPE_BOTTOM : LXW_CONDITIONAL_TYPE_TOP;
        if (rule.percent) cf.criteria = LXW_CONDITIONAL_CRITERIA_TOP_OR_BOTTOM_PERCENT;
        cf.value = rule.rank & 0xFFFF;
        rank = rule.rank & 0xFFFF;
    } else if (kind == "cellIs") {
        failed = cell_rule(rule, cf, t);
    } else if (kind == "timePeriod") {
        failed = date_rule(rule, cf);
    } else if (kind == "containsText" || kind == "notContainsText" || kind == "beginsWith" ||
               kind == "endsWith") {
        if (!rule.text) return "text rule without its text";
        cf.type = LXW_CONDITIONAL_TYPE_TEXT;
        cf.criteria = kind == "containsText"      ? LXW_CONDITIONAL_CRITERIA_TEXT_CONTAINING
                      : kind == "notContainsText" ? LXW_CONDITIONAL_CRITERIA_TEXT_NOT_CONTAINING
                      : kind == "beginsWith"      ? LXW_CONDITIONAL_CRITERIA_TEXT_BEGINS_WITH
                                                  : LXW_CONDITIONAL_CRITERIA_TEXT_ENDS_WITH;
        // The copy gives the writer the mutable char pointer it wants, which the const rule cannot
        // supply, and it is read again below for the text rule's formula.
        t.value = *rule.text;
        cf.value_string = t.value.data();
    } else if (kind == "aboveAverage") {
        cf.type = LXW_CONDITIONAL_TYPE_AVERAGE;
        cf.criteria = average_criteria(rule);
    } else if (kind == "uniqueValues" || kind == "duplicateValues") {
        cf.type =
            kind == "uniqueValues" ? LXW_CONDITIONAL_TYPE_UNIQUE : LXW_CONDITIONAL_TYPE_DUPLICATE;
    } else if (kind == "containsBlanks" || kind == "notContainsBlanks") {
        cf.type =
            kind == "containsBlanks" ? LXW_CONDITIONAL_TYPE_BLANKS : LXW_CONDITIONAL_TYPE_NO_BLANKS;
    } else if (kind == "containsErrors" || kind == "notContainsErrors") {
        cf.type =
            kind == "containsErrors" ? LXW_CONDITIONAL_TYPE_ERRORS : LXW_CONDITIONAL_TYPE_NO_ERRORS;
    } else if (kind == "expression") {
        cf.type = LXW_CONDITIONAL_TYPE_FORMULA;
        failed = cond_formula(rule, 0, t.value);
        cf.value_string = t.value.data();
    } else if (kind == "colorScale") {
        takes_format = false;
        failed = colour_scale(rule, cf, t);
    } else if (kind == "dataBar") {
        takes_format = false;
        failed = data_bar(rule, cf, t);
    } else if (kind == "iconSet") {
        takes_format = false;
        failed = icon_set(rule, cf, set, cfvos, ext_cfvos);
    } else {
        return kind_failure(rule);
    }
    // Has to come before the write, since a helper that failed may have filled only part of the
    // format.
    if (failed) return failed;
    if (takes_format) cf.format = look;
    cf.stop_if_true = rule.stop;
    const exchange::rect& r = rule.ranges.front();
    // Must run before the casts below: lxw_col_t has 16 bits, so a column beyond the limit could
    // wrap round to a valid one.
    if (!range_ok(r)) return std::string(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    // The writer takes row before column, while the rect stores column before row, hence the
    // crossed indexes.
    lxw_error err = worksheet_conditional_format_range(ws, r[1], static_cast<lxw_col_t>(r[0]), r[3],
                                                       static_cast<lxw_col_t>(r[2]), &cf);
    if (err != LXW_NO_ERROR) return std::string(lxw_strerror(err));
    // Counts only rules the writer accepted, so a refused one leaves no gap. If two rules are
    // written and the third fails, the fourth gets number 3.
    ++written;
    if (rank) patches.cond_rules.push_back({written, rank, "", "", ""});
    if (cf.type == LXW_CONDITIONAL_TYPE_TEXT)
        if (std::string f = text_rule_formula(kind, t.value, r); !f.empty())
            patches.cond_rules.push_back({written, std::nullopt, std::move(f), "", ""});
    // Set only by the iconSet branch. Every icon set gets its thresholds patched, and a lacking
    // one also gets the full rule for the extension list.
    if (set) {
        cond_rule_patch p;
        p.priority = written;
        p.cfvos = std::move(cfvos);
        if (set->lacking) {
            std::string attrs = " iconSet=\"" + std::string(set->name) + "\"";
            if (rule.reverse) attrs += " reverse=\"1\"";
            if (rule.hide_value) attrs += " showValue=\"0\"";
            // The id takes 38 characters with its braces, plus the terminating zero.
            char id[40];
            // The rule's number fills the last group as 12 hexadecimal digits, so ids differ
            // within a sheet: rule 10 ends in 00000000000A.
            std::snprintf(id, sizeof id, "{5154524F-0000-4000-8000-%012X}", written);
            // The xm prefix is declared right here but x14 is not, so the element this text is
            // placed in must have x14 in scope.
            p.ext =
                "<x14:conditionalFormatting "
                "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
                "<x14:cfRule type=\"iconSet\" priority=\"" +
                std::to_string(written) + "\" id=\"" + id + "\"><x14:iconSet" + attrs + ">" +
                ext_cfvos + "</x14:iconSet></x14:cfRule><xm:sqref>" +
                (t.multi.empty() ? sqref_text({r}) : t.multi) +
                "</xm:sqref></x14:conditionalFormatting>";
        }
        patches.cond_rules.push_back(std::move(p));
    }
    return std::nullopt;
}

}  // namespace qiro::xlsx_export
