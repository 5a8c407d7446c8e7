// The history query of a client: the day files of the sources asked for, streamed one
// record per packet, with one end packet per source searched.

#include "server/base/log.h"
#include "server/net/client_connection.h"
#include "server/net/wire.h"
#include "server/store/historic_files.h"
#include "server/store/historic_query.h"

namespace heraldon {

namespace {

void QuerySource(ClientConnection& c, AlarmSource& source, HistoryQuery query) {
    ClientLinkContext& context = c.context;
    {
        // The open day files belong to the storing side; the next store reopens them.
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        CloseHistoricFiles(source);
    }
    query.maxRecords = context.ClientSettings().maxReturnedHistoricEvents;
    QueryHistoricEvents(source.HistoricFolder(), query, [&](const HistoryAnswer& answer) {
        const historic_file::EventRecord& r = answer.record;
        net::HistoryRecord record;
        record.handle = static_cast<int32_t>(source.handleBase | (static_cast<uint32_t>(r.fileRecord) & 0xFFFFFF));
        record.time = static_cast<int32_t>(static_cast<uint32_t>(r.time));
        record.millisecond = r.milliseconds;
        record.eventType = static_cast<uint16_t>(r.type);
        record.user = context.UserNames().UserNameAt(r.userIndex);
        record.comment = answer.comment;
        const std::string payload = net::EncodeHistoryRecord(record);
        if (!WaitForClientToRead(c)) return false;
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        return SendToClient(c, net::PACKET_TYPE_HISTORY, payload);
    });
    std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
    SendToClient(c, net::PACKET_TYPE_HISTORY_END, "");
}

}  // namespace

void AnswerHistoryQuery(ClientConnection& c, const uint8_t* payload, size_t size) {
    ClientLinkContext& context = c.context;
    net::HistoryRequest request;
    if (!net::DecodeHistoryRequest(payload, size, request)) {
        Log("Malformed packet %08x from client %s ignored", net::PACKET_TYPE_GET_HISTORY,
            c.address.c_str());
        // The client waits for the end of its history in any case.
        std::lock_guard<FairRecursiveMutex> guard(context.AlarmDataLock());
        SendToClient(c, net::PACKET_TYPE_HISTORY_END, "");
        return;
    }
    const int32_t sourceIndex = request.sourceIndex, handle = request.handle;
    const std::string& tagFilter = request.tagFilter;
    const std::string& areaFilter = request.areaFilter;
    auto& sources = context.AlarmSources();
    HistoryQuery query;
    query.withComments = request.withComments != 0;
    query.from = request.from;
    query.to = request.to;
    auto forSource = [&](AlarmSource& source) {
        HistoryQuery q = query;
        q.passes = [&source, tagFilter, areaFilter](std::string_view tag, int32_t area) {
            return MatchesFilter(source, tagFilter, areaFilter, tag, area);
        };
        QuerySource(c, source, q);
    };
    if (handle != -1) {
        int32_t record = 0;
        // A handle of no source gets no answer at all, not even an end packet.
        if (AlarmSource* source = SourceForHandle(sources, static_cast<uint32_t>(handle), &record)) {
            query.record = record;
            forSource(*source);
        }
    } else if (sourceIndex >= 0 && static_cast<size_t>(sourceIndex) < sources.size()) {
        forSource(*sources[static_cast<size_t>(sourceIndex)]);
    } else {
        for (auto& source : sources) forSource(*source);
    }
}

}  // namespace heraldon
