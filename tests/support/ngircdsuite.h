#pragma once

#include "support/peers/ngircdserver.h"

#include <gtest/gtest.h>
#include <string>

namespace quillon::test {

// A test suite that shares one ngircd: started before the suite's first test,
// stopped after its last. When it would not start, every test of the suite
// fails at once with the reason instead of waiting for a server that is not there.
template <class Base = ::testing::Test>
class NgircdSuite : public Base
{
protected:
    static void SetUpTestSuite()
    {
        s_irc = new NgircdServer;
        s_error.clear();
        if (!s_irc->start()) s_error = "ngircd: " + s_irc->errorString().toStdString();
    }

    static void TearDownTestSuite()
    {
        delete s_irc;
        s_irc = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(s_error.empty()) << s_error; }

    static inline NgircdServer* s_irc = nullptr;
    static inline std::string s_error;
};

} // namespace quillon::test
