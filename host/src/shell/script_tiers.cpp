#include "shell/script_tiers.h"

#include <cstdlib>
#include <initializer_list>

namespace host {

// A conversion's page lives for a moment. By default JavaScriptCore hands the
// page's start-up code (run a few thousand times, then never again) to its
// optimizing compiler, whose threads then cost about as much processor time
// as the small workbook's whole calculation, for code that has already run.
// Twenty times the default count still optimizes a long calculation's loops,
// which reach it within their first pass. A choice in the environment stands.
void optimize_only_hot_scripts() {
    for (const char* name : {"JSC_thresholdForOptimizeAfterWarmUp", "JSC_thresholdForOptimizeAfterLongWarmUp",
                             "JSC_thresholdForOptimizeSoon"})
        setenv(name, "20000", 0);
}

}  // namespace host
