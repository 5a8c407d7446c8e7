// The alarm performance report in its three forms: a table for the terminal, CSV for a
// spreadsheet and one self-contained HTML page with its charts drawn as inline SVG.
// Each takes the computed report and returns the whole text; none does any I/O.
#pragma once

#include <string>

#include "tools/alarm-cli/report/report_metrics.h"

namespace alarmreport {

// Texts that come from the server (tags) are UTF-8 here, already cleaned for display.
std::string TerminalReport(const Report& report);
std::string CsvReport(const Report& report);
std::string HtmlReport(const Report& report);

// Shared by the writers: the period as people read it.
std::string PeriodText(const Report& report);
std::string CategoryName(const CategoryLoad& load);

}  // namespace alarmreport
