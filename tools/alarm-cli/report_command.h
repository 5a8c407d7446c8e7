// alarm-cli report: the alarm performance report of a period, read from the server's
// history and live list over the client port (computed in report/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/alarm-cli/commands.h"

namespace alarmcli {

struct ReportOptions {
    int64_t from = 0;  // local wall-clock seconds; the period is [from, to)
    int64_t to = 0;
    std::vector<int32_t> sources;  // empty: every source
    std::string tagFilter;         // Windows-1252
    std::string areaFilter;
    bool csv = false;
    std::string htmlFile;  // empty: no page
};

// --from and --to as typed (either may be null); default the last 30 days up to now.
bool ParseReportPeriod(const std::string* from, const std::string* to, ReportOptions& options,
                       std::string& error);

int RunReport(const CommonOptions& common, const ReportOptions& options);

}  // namespace alarmcli
