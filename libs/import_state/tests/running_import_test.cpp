/*
 * Checks the state of the running import that the whole process shares: its stage text, the cancel
 * and large flags, and the cell estimates noted by sheet name. import_stage_begin resets them, so
 * the later tests call it first, while the first test also looks at the state before an import has
 * begun. The last test reads the stage on one thread while another sets it.
 */
#include "import_state/running_import.h"

#include <gtest/gtest.h>

#include <thread>

namespace qiro::import {
namespace {

// One process-wide state: the tests run in order in one process, so each
// begins its own import.

TEST(RunningImport, BeginResetsFlagsEstimatesAndStage) {
    EXPECT_EQ(import_stage_command(), "\"\"") << "before any import";
    EXPECT_EQ(cancel_import_command(), "null");
    EXPECT_TRUE(cancel_requested());
    // This note and the cancel above are leftovers for the next begin to clear.
    import_note_put("Old", 5);
    import_stage_begin(true);
    EXPECT_FALSE(cancel_requested()) << "a cancel sent while no import ran has no effect";
    EXPECT_TRUE(large_requested());
    EXPECT_FALSE(import_note_get("Old"));
    EXPECT_EQ(import_stage(), "Opening the file");
    import_stage_begin(false);
    EXPECT_FALSE(large_requested());
}

TEST(RunningImport, NotesAndSheetStages) {
    import_stage_begin(false);
    import_note_put("Data", 7);
    import_note_put("Data", 1200);
    EXPECT_EQ(import_note_get("Data").value_or(0), 1200u);
    EXPECT_FALSE(import_note_get("data")) << "names match byte for byte";
    EXPECT_EQ(reading_sheet_stage(2, 3, "Data"), "Reading sheet 2 of 3: Data, about 1200 cells");
    EXPECT_EQ(reading_sheet_stage(1, 3, "Other"), "Reading sheet 1 of 3: Other");
}

TEST(RunningImport, StageIsJsonAndSafeAcrossThreads) {
    import_stage_begin(false);
    set_import_stage("Counting the cells in \"Q1\"\n\\");
    EXPECT_EQ(import_stage_command(), "\"Counting the cells in \\\"Q1\\\"\\n\\\\\"");
    std::thread writer([] {
        for (int i = 0; i < 10000; ++i)
            set_import_stage(i % 2 ? "Reading the cells" : "Reading the formatting");
    });
    // The text set above may still turn up, as the writer may not have stored yet; a mix of two
    // texts would fail the check.
    for (int i = 0; i < 10000; ++i) {
        std::string s = import_stage();
        ASSERT_TRUE(s == "Reading the cells" || s == "Reading the formatting" ||
                    s.rfind("Counting", 0) == 0)
            << s;
    }
    writer.join();
}

}  // namespace
}  // namespace qiro::import
