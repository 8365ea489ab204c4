// The box of a save that failed, as the data file and the keeping file both show it:
// "Could not save your <what> to <path>: <the system's reason>. <rest>", caption "Problem".
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "harness/Harness.h"

namespace savefailure {

const char KEPT[] = "Your changes are kept while Parlaxa runs and are saved as soon as the folder can be written.";
const char LOST[] = "The changes made since it was last saved are lost.";

inline void ExpectBox(const harness::MessageBoxCall &box, const std::string &what, const std::string &path,
                      const std::string &rest)
{
    std::string start = "Could not save your " + what + " to " + path + ": ";
    EXPECT_EQ(box.Caption, "Problem");
    EXPECT_EQ(box.Owner, nullptr);
    EXPECT_EQ(box.Text.substr(0, start.size()), start) << box.Text;
    ASSERT_GT(box.Text.size(), start.size() + rest.size() + 2) << "no reason in " << box.Text;
    EXPECT_EQ(box.Text.substr(box.Text.size() - rest.size() - 2), ". " + rest) << box.Text;
    std::string reason = box.Text.substr(start.size(), box.Text.size() - start.size() - rest.size() - 2);
    EXPECT_EQ(reason.find_first_of("\r\n"), std::string::npos) << reason;
    EXPECT_NE(reason.back(), '.') << reason;
}

} // namespace savefailure
