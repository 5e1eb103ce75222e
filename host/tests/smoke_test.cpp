/*
 * Fails as soon as the command table's size differs from fifty.
 */
#include <gtest/gtest.h>
#include "lib/command_table.h"
TEST(CommandTable, HoldsFifty) { EXPECT_EQ(host::command_table().size(), 50u); }
