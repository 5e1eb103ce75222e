// The automatic filter of a sheet part: its range, the columns whose
// conditions the page can hold (a list of values, at most two comparisons)
// and a sort of single columns inside it. A condition of any other kind is
// dropped while the range stays, and counted once for the filter.

#include <algorithm>
#include <limits>

#include "xlsx_import/sheet_records.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"

namespace qiro::xlsx_import {

namespace {

using xlsx::attr_value;

bool flag(std::string_view attrs, std::string_view name) { return xlsx::bool_attr(attrs, name); }

bool is_custom_operator(std::string_view op) {
    static constexpr std::string_view ops[] = {"equal", "notEqual", "greaterThan", "greaterThanOrEqual",
                                               "lessThan", "lessThanOrEqual"};
    return std::find(std::begin(ops), std::end(ops), op) != std::end(ops);
}

std::optional<exchange::rect> one_rect(std::string_view attrs) {
    auto ref = attr_value(attrs, "ref");
    if (!ref) return std::nullopt;
    auto list = xlsx::single_range_only(xlsx::sqref_rects(*ref));
    if (!list) return std::nullopt;
    return xlsx::first_range(*list).wire();
}

bool inside(const exchange::rect& in, const exchange::rect& out) {
    return in[0] >= out[0] && in[2] <= out[2] && in[1] >= out[1] && in[3] <= out[3];
}

void start_filter(filter_reading& st, std::string_view attrs, loss_tally& tally) {
    auto f = xlsx::autofilter_ref(attrs);
    if (!f || !within_sheet(f->range)) {
        add_loss(tally, filter_loss);
        return;
    }
    st.filter = std::move(*f);
    st.refused = false;
    st.column.reset();
    st.sort.reset();
    st.sort_refused = false;
}

void start_column(filter_reading& st, std::string_view attrs) {
    const auto& range = st.filter->range;
    auto id = attr_value(attrs, "colId");
    auto n = id ? xlsx::parse_u32_text(*id) : std::nullopt;
    uint64_t col = n ? uint64_t(*n) + range[0] : 0;
    if (!n || col > range[2]) {
        st.column.reset();
        st.refused = true;
        return;
    }
    st.column.emplace();
    st.column->col = uint32_t(col);
}

void custom_filter(filter_reading& st, std::string_view attrs) {
    auto op = attr_value(attrs, "operator").value_or("equal");
    auto val = attr_value(attrs, "val");
    auto& custom = st.column->custom;
    if (!is_custom_operator(op) || !val || custom.size() >= most_custom_filters) {
        st.refused = true;
        return;
    }
    custom.push_back({std::move(op), std::move(*val)});
}

void start_sort(filter_reading& st, std::string_view attrs) {
    st.sort_refused = false;
    auto range = one_rect(attrs);
    auto method = attr_value(attrs, "sortMethod");
    if (flag(attrs, "columnSort") || (method && !xlsx::is_none_text(*method)) || !range ||
        !inside(*range, st.filter->range)) {
        st.sort.reset();
        st.refused = true;
        return;
    }
    st.sort.emplace();
    st.sort->range = *range;
    st.sort->case_sensitive = flag(attrs, "caseSensitive");
}

void sort_condition(filter_reading& st, std::string_view attrs) {
    auto& sort = *st.sort;
    auto by = attr_value(attrs, "sortBy");
    auto range = one_rect(attrs);
    bool taken = (!by || xlsx::is_value_text(*by)) && !attr_value(attrs, "customList") && range &&
                 (*range)[0] == (*range)[2] && (*range)[1] == sort.range[1] && (*range)[3] == sort.range[3] &&
                 (*range)[0] >= sort.range[0] && (*range)[0] <= sort.range[2] &&
                 sort.conditions.size() < most_sort_conditions;
    if (!taken) {
        st.sort_refused = true;
        return;
    }
    sort.conditions.push_back({(*range)[0], xlsx::descending_attr(attrs)});
}

}  // namespace

void add_loss(loss_tally& tally, std::string_view what, uint64_t n) {
    if (n == 0) return;
    auto it = tally.find(what);
    if (it == tally.end()) it = tally.emplace(std::string(what), 0).first;
    uint64_t sum = uint64_t(it->second) + n;
    it->second = uint32_t(std::min<uint64_t>(sum, std::numeric_limits<uint32_t>::max()));
}

bool within_sheet(const exchange::rect& r) { return r[2] <= exchange::k_last_col && r[3] <= exchange::k_last_row; }

bool within_sheet(const std::vector<xlsx::Rect>& list) {
    for (const auto& r : list)
        if (!within_sheet(r.wire())) return false;
    return true;
}

void filter_start(filter_reading& st, std::string_view name, std::string_view attrs, loss_tally& tally) {
    if (name == "autoFilter") {
        start_filter(st, attrs, tally);
        return;
    }
    if (!st.filter) return;
    if (name == "filterColumn") {
        start_column(st, attrs);
    } else if (name == "sortState") {
        start_sort(st, attrs);
    } else if (name == "sortCondition") {
        if (st.sort) sort_condition(st, attrs);
    } else if (st.column) {
        if (name == "filters") {
            st.column->blanks = flag(attrs, "blank");
        } else if (name == "filter") {
            if (auto val = attr_value(attrs, "val")) {
                if (st.column->list.size() >= most_filter_values) st.refused = true;
                else st.column->list.push_back(std::move(*val));
            }
        } else if (name == "customFilters") {
            st.column->or_ = !flag(attrs, "and");
        } else if (name == "customFilter") {
            custom_filter(st, attrs);
        } else if (name == "dateGroupItem" || name == "top10" || name == "dynamicFilter" || name == "iconFilter" ||
                   name == "colorFilter") {
            st.refused = true;
        }
    }
}

void filter_end(filter_reading& st, std::string_view name, std::optional<exchange::AutoFilter>& out,
                loss_tally& tally) {
    if (name == "filterColumn") {
        if (st.column && st.filter &&
            (!st.column->list.empty() || st.column->blanks || !st.column->custom.empty()))
            st.filter->columns.push_back(std::move(*st.column));
        st.column.reset();
    } else if (name == "sortState") {
        if (st.sort_refused) {
            st.refused = true;
        } else if (st.sort && !st.sort->conditions.empty() && st.filter) {
            st.filter->sort = std::move(*st.sort);
        }
        st.sort.reset();
        st.sort_refused = false;
    } else if (name == "autoFilter") {
        if (!st.filter) return;
        if (st.refused) add_loss(tally, filter_condition_loss);
        out = std::move(*st.filter);
        st.filter.reset();
        st.column.reset();
        st.sort.reset();
        st.refused = st.sort_refused = false;
    }
}

}  // namespace qiro::xlsx_import
