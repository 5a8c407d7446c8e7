#include "server/base/log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/log_text.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::TempFolder;

class ServerLogTest : public ::testing::Test {
protected:
    void SetUp() override { heraldon::TheLog().Configure(temp_.Path(), 90, false); }
    void TearDown() override { heraldon::TheLog().Configure("", 0, false); }

    // The files as they are, without asking the log to write what it gathers.
    std::string OnDisk() const {
        std::string text;
        for (const std::string& name : platform::fs::ListFiles(temp_.Path())) {
            text += testing_support::ReadFile(temp_ / name);
        }
        return text;
    }

    TempFolder temp_;
};

TEST_F(ServerLogTest, ALineAfterAQuietSpellIsInTheFileWhenLogReturns) {
    heraldon::Log("first %d", 1);
    EXPECT_NE(OnDisk().find(" first 1\r\n"), std::string::npos);
    platform::clock::SleepMs(static_cast<int>(heraldon::kLogGatherMs) + 5);
    heraldon::Log("second");
    EXPECT_NE(OnDisk().find(" second\r\n"), std::string::npos);
}

// Counts the log's writes; everything else goes to the real files.
class CountedWrites : public testing_support::FaultyFileSystem {
public:
    long Append(int fd, const void* data, size_t size) override {
        ++appends;
        return FaultyFileSystem::Append(fd, data, size);
    }
    std::atomic<int> appends{0};
};

TEST_F(ServerLogTest, AFloodIsGatheredButKeepsEveryLineInOrder) {
    constexpr int kLines = 20000;
    CountedWrites files;
    const int64_t start = platform::clock::MonotonicMs();
    for (int i = 0; i < kLines; ++i) heraldon::Log("line %d", i);
    const int64_t elapsedMs = platform::clock::MonotonicMs() - start;
    std::string text = testing_support::LogFolderText(temp_.Path());
    // Gathered: a write goes out when kLogGatherMs have passed since the last one or 64 KiB
    // have gathered, so however slow the machine, there are no more writes than that allows
    // (one more for a day that turned, one for the flush above). One write per line would be
    // kLines.
    const int64_t mostWrites = elapsedMs / heraldon::kLogGatherMs + 1 +
                               static_cast<int64_t>(text.size() / (64 * 1024)) + 2;
    EXPECT_LE(files.appends.load(), mostWrites) << elapsedMs << " ms for " << kLines << " lines";
    size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
        std::string line = " line " + std::to_string(i) + "\r\n";
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "line " << i;
        at = found + line.size();
    }
}

}  // namespace
