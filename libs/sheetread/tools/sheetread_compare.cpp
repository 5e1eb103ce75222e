// sheetread_compare CSV_DIR FILE...: compares each workbook with the CSVs
// soffice wrote for it into CSV_DIR; prints the differences and one summary
// line per file.

#include <cstdio>

#include "../tests/lo_compare.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sheetread_compare CSV_DIR FILE...\n");
        return 2;
    }
    int differing = 0;
    for (int i = 2; i < argc; ++i) {
        auto o = qiro::sheetread::compare::compare_with_csv(argv[i], argv[1]);
        for (const auto& d : o.differences) std::printf("  %s: %s\n", argv[i], d.c_str());
        std::printf("%s\t%s\tsheets %zu\tcells %zu\tsame %zu\tdates passed over %zu\tdifferences %zu\n",
                    o.failure.empty() && o.differences.empty() ? "same" : "DIFF", argv[i], o.sheets,
                    o.cells, o.matched, o.skipped, o.differences.size());
        if (!o.failure.empty()) std::printf("  %s: %s\n", argv[i], o.failure.c_str());
        if (!o.failure.empty() || !o.differences.empty()) ++differing;
    }
    return differing ? 1 : 0;
}
