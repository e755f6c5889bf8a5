// Assertions on the toolkit calls a member made, as the doubles at the seam
// record them by name: the calls that decide an outcome, in the order they
// must come, whatever other calls lie between them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

using Calls = std::vector<std::string>;

inline std::string joined(const Calls &calls) {
    std::string text;
    for (const std::string &call : calls) text += (text.empty() ? "" : ", ") + call;
    return "{" + text + "}";
}

// Success when every call of `wanted` was made, in this order; other calls
// may come before, between and after them.
inline ::testing::AssertionResult inOrder(const Calls &calls, const Calls &wanted) {
    auto next = calls.begin();
    for (const std::string &call : wanted) {
        next = std::find(next, calls.end(), call);
        if (next == calls.end())
            return ::testing::AssertionFailure()
                   << "no " << call << " in order " << joined(wanted) << " among " << joined(calls);
        ++next;
    }
    return ::testing::AssertionSuccess();
}

inline size_t countOf(const Calls &calls, const std::string &call) {
    return size_t(std::count(calls.begin(), calls.end(), call));
}

// Positions of the first and last such call; calls.size() when none was made.
inline size_t firstOf(const Calls &calls, const std::string &call) {
    return size_t(std::find(calls.begin(), calls.end(), call) - calls.begin());
}
inline size_t lastOf(const Calls &calls, const std::string &call) {
    const auto found = std::find(calls.rbegin(), calls.rend(), call);
    return found == calls.rend() ? calls.size() : size_t(calls.rend() - found) - 1;
}

}  // namespace testsupport
