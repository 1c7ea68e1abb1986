#include "player/trace_log.h"

#include <gtest/gtest.h>

TEST(TraceLog, EntriesStayOnOneLine) {
  EXPECT_EQ(FormatTraceEntry(12.34, "trace", "hello"), "12.3\ttrace\thello\n");
  const std::string cmd = "velmora.test", args = "a\tb";
  EXPECT_EQ(FormatTraceEntry(0, "fscommand", cmd, &args), "0.0\tfscommand\tvelmora.test\ta\\tb\n");
  EXPECT_EQ(EscapeTraceField("x\\y\r\nz"), "x\\\\y\\r\\nz");
  EXPECT_EQ(FormatTraceEntry(1, "trace", ""), "1.0\ttrace\t\n");
}
