#include "watchdesk/core/command_line.h"

#include <gtest/gtest.h>

namespace watchdesk {
namespace {

TEST(CommandLineTest, FlagsAreWholeArgumentsInAnyCase) {
    CommandLine line({"/startminimized", "/PreventClosingX", "/IniFile:/tmp/PreventSizing/w.ini",
                      "/AreaFilter:1-3/ShowMacrolResult"});
    EXPECT_TRUE(line.Flag("StartMinimized"));
    EXPECT_FALSE(line.Flag("PreventClosing"));  // a longer word is another option
    // Text inside a path or another option's value switches nothing on.
    EXPECT_FALSE(line.Flag("PreventSizing"));
    EXPECT_FALSE(line.Flag("ShowMacrolResult"));
}

TEST(CommandLineTest, ValuesAreTheRestOfTheirArgument) {
    struct Case {
        std::vector<std::string> arguments;
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {{"/IniFile:/opt/my dir/W.ini", "/StartMinimized"}, "IniFile", "/opt/my dir/W.ini"},
        {{"/INIFILE:\"/opt/my dir/W.ini\""}, "IniFile", "/opt/my dir/W.ini"},
        {{"/IniFile:  \" /a b/ \"  "}, "IniFile", " /a b/ "},  // blanks in quotes stay
        {{"/IniFile:junk\"/x\""}, "IniFile", "/x"},  // an opening quote drops what came before
        {{"/ServerAddress:  10.0.0.1  "}, "ServerAddress", "10.0.0.1"},
        {{"/AreaFilter:1-39/Region Nord"}, "AreaFilter", "1-39/Region Nord"},
        {{"/GroupNames:A,B", "/GroupNames:C"}, "GroupNames", "A,B"},  // the first one counts
        {{"/ServerPort"}, "ServerPort", ""},
        {{"/ServerPort:"}, "ServerPort", ""},
        {{"ServerPort:2080"}, "ServerPort", ""},
        {{"/ServerPortX:2080"}, "ServerPort", ""},
        {{"/Server:2080"}, "ServerPort", ""},
        {{}, "ServerPort", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandLine(c.arguments).Value(c.name), c.value)
            << (c.arguments.empty() ? "" : c.arguments[0]);
    }
}

}  // namespace
}  // namespace watchdesk
