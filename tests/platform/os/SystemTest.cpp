// The machine's facts: user, host, processes, folders and local time.
#include "platform/os/System.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "support/ScopedEnv.h"

TEST(System, TheTemporaryHostAndDataFoldersEndInASlash) {
    EXPECT_FALSE(os::UserName().empty());
    {
        ScopedEnv env;
        // The value is set without a final slash, so the slash expected below must come from
        // TempFolder itself.
        env.Set("TMPDIR", "/var/tmp");
        EXPECT_EQ(os::TempFolder(), "/var/tmp/");
        ::unsetenv("TMPDIR");
        EXPECT_EQ(os::TempFolder(), "/tmp/");
    }
    std::string host = os::HostFolder();
    // The test stops here on an empty text, because front() and back() are undefined for one.
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.front(), '/');
    EXPECT_EQ(host.back(), '/');
    EXPECT_EQ(os::DataFolder().back(), '/');
    EXPECT_EQ(os::GetEnv("ORV_SURELY_UNSET_VARIABLE"), "");
}

TEST(System, LocalTimeMatchesTheClock) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    text::DateParts p = text::DecodeDateTime(os::Now());
    // The C library counts years from 1900 and months from 0, hence the two offsets.
    EXPECT_EQ(p.Year, tm.tm_year + 1900);
    EXPECT_EQ(p.Month, tm.tm_mon + 1);
    EXPECT_EQ(os::Date(), text::EncodeDate(p.Year, p.Month, p.Day));
    // Date values count in days, so the time of day is added as a fraction of 86400 seconds:
    // 06:00:00 is 21600 / 86400 = 0.25. The difference is then scaled back to seconds.
    double secondsApart = (os::Now() - (text::EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
                                        (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0)) * 86400;
    // The clock is read at separate moments, so an exact match cannot be asked for.
    EXPECT_LT(std::abs(secondsApart), 5.0);
}
