/*
 * Answers a history query from the day files in one folder. Names that parse as day files are
 * sorted by day number, and the scan starts at the last file before the first day asked for. It
 * reads 106-byte records from offset 1024 until a read fails, keeping those within both time
 * bounds, the requested object and the caller's tag/area predicate. When asked, comments come from
 * the ".acm" file beside each day file. Each kept answer goes to emit, which can stop the query by
 * returning false, and the count sent is returned.
 */
#include "server/store/historic_query.h"

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "server/base/log.h"

namespace heraldon {

namespace {

using namespace historic_file;

// Only called when a bound is set. Example: 2024-03-03 10:00 local gives 20240303, which compares
// with the day numbers from file names.
int DayNumberOf(int64_t localTimestamp) {
    if (localTimestamp <= 0) return 0;
    std::tm t = platform::clock::CalendarOfLocalTimestamp(localTimestamp);
    // Day numbers of years past 9999 do not fit the file names anyway.
    int64_t year = static_cast<int64_t>(t.tm_year) + 1900;
    if (year > 9999) return 99991231;
    return static_cast<int>(year) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

// An entry is a 4-byte length and then that many bytes. A negative offset, a read past the end, or
// a length above kMaxCommentLength gives "". A length of exactly 130072 is still accepted.
std::string ReadComment(const platform::File& file, const std::string& path, int32_t offset) {
    uint8_t length[4];
    if (offset < 0 || !file.ReadAt(offset, length, 4)) return "";
    uint32_t n = static_cast<uint32_t>(Get(length, 4));
    if (n > kMaxCommentLength) {
        Log("Comment file '%s' seems to be damaged!", path.c_str());
        return "";
    }
    std::string text(n, '\0');
    if (!file.ReadAt(offset + 4, text.data(), n)) return "";
    return text;
}

}  // namespace

int QueryHistoricEvents(const std::string& folder, const HistoryQuery& q,
                        const std::function<bool(const HistoryAnswer&)>& emit) {
    int firstDay = DayNumberOf(q.from);
    int lastDay = DayNumberOf(q.to);

    std::vector<std::pair<int, std::string>> days;
    for (const std::string& name : platform::fs::ListFiles(folder)) {
        int day = 0;
        if (DayOfFileName(name, day)) days.emplace_back(day, name);
    }
    std::sort(days.begin(), days.end());
    if (days.empty()) return 0;

    // An event stored just after midnight may carry a time of the day before, so the
    // search starts with the last file before the first day asked for.
    size_t start = 0;
    // Example: with files 20240220, 20240301, 20240303 and 20240305 and from on 2024-03-03, start
    // is the 20240301 file. If no file is older than firstDay, start stays 0.
    if (q.from > 0) {
        for (size_t i = 0; i < days.size(); ++i) {
            if (days[i].first < firstDay) start = i;
        }
    }
    int sent = 0;
    // A negative maxRecords means no limit, and 0 sends nothing.
    auto full = [&] { return q.maxRecords >= 0 && sent >= q.maxRecords; };
    for (size_t i = start; i < days.size() && !full(); ++i) {
        // The upper bound cuts by file name, so a later file is skipped even if it holds earlier
        // times.
        if (q.to != 0 && days[i].first > lastDay) break;
        std::string path = folder + days[i].second;
        platform::File file = platform::File::OpenReadOnly(path);
        if (!file.IsOpen()) continue;
        // Day file names end in "ahs", so swapping the last three letters names the comment file.
        std::string commentPath = path.substr(0, path.size() - 3) + "acm";
        platform::File comments = q.withComments ? platform::File::OpenReadOnly(commentPath) : platform::File();
        uint8_t header[8];
        // Files with any other version, or shorter than 8 bytes, are skipped. The header's record
        // count is not used.
        if (!file.ReadAt(0, header, sizeof header) || static_cast<int32_t>(Get(header, 4)) != kVersion) continue;

        uint8_t bytes[kRecordSize];
        // Reading stops at the first record that cannot be read whole, so a torn tail is dropped.
        for (int64_t at = kHeaderSize; !full() && file.ReadAt(at, bytes, kRecordSize); at += kRecordSize) {
            HistoryAnswer answer;
            answer.record = Decode(bytes);
            const EventRecord& r = answer.record;
            // Both bounds are inclusive.
            if (r.time < q.from || (q.to != 0 && r.time > q.to)) continue;
            if (q.record != -1 && r.fileRecord != q.record) continue;
            if (q.passes && !q.passes(std::string_view(r.tag, strnlen(r.tag, 80)), r.area)) continue;
            if (q.withComments && r.commentOffset >= 0 && comments.IsOpen()) {
                answer.comment = ReadComment(comments, commentPath, r.commentOffset);
            }
            // The refused answer is not counted.
            if (!emit(answer)) return sent;
            ++sent;
            // A long query must not starve the event path.
            if (sent % 128 == 0) {
                platform::clock::SleepMs(1);
            } else {
                std::this_thread::yield();
            }
        }
    }
    return sent;
}

}  // namespace heraldon
