#include "shell/script_tiers.h"

#include <cstdlib>
#include <initializer_list>

namespace host {

// A conversion's page lives for a moment. By default JavaScriptCore hands the
// page's start-up code (run a few thousand times, then never again) to its
// optimizing compiler, whose threads then take near a tenth of a small
// workbook's whole run, for code that has already run. At twenty times the
// default count a long calculation's functions, called once a cell, are still
// optimized. A choice in the environment stands.
void optimize_only_hot_scripts() {
    for (const char* name : {"JSC_thresholdForOptimizeAfterWarmUp", "JSC_thresholdForOptimizeAfterLongWarmUp",
                             "JSC_thresholdForOptimizeSoon"})
        setenv(name, "20000", 0);
}

}  // namespace host
