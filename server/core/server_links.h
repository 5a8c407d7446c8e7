// The links of the running server and the contexts they are given: the server object's
// side of the Alarm Source link, the client link, the text feed and the redundant pair.
// Each link sees only its own narrow context; this is the one place that knows the server
// object behind all of them. Owned by CHeraldon, made with it and gone with it.
#pragma once

#include <functional>

#include "server/net/client_connection.h"
#include "server/net/source_connection.h"
#include "server/net/text_feed.h"
#include "server/redundancy/redundancy.h"

namespace heraldon {

class CHeraldon;

class ServerLinks final : public SourceLinkContext,
                          public ClientLinkContext,
                          public TextFeedContext,
                          public RedundancyContext {
public:
    explicit ServerLinks(CHeraldon& server) : server_(server) {}

    // What every context shares.
    FairRecursiveMutex& AlarmDataLock() override;
    std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() override;
    AlarmEnvironment& Alarms() override;
    bool AlarmThreadsRunning() const override;
    ThreadCounter& ConnectionThreads() override;
    bool IsActive() const override;

    // SourceLinkContext
    SourceLinkSettings SourceSettings() const override;
    SourceLinks& Sources() override { return sources; }
    void SourceStateChanged(AlarmSource& source) override;

    // ClientLinkContext
    ClientLinkSettings ClientSettings() const override;
    ClientLinks& Clients() override { return clients; }
    void SourceEnabledChanged(AlarmSource& source) override;
    const std::string& DataPath() const override;
    const std::string& CommonFilterPath() const override;
    void CommentSaved(AlarmSource& source, AlarmObject& object, const std::string& path) override;
    UserNameStore& UserNames() override;

    // TextFeedContext
    uint16_t FeedPort() const override;
    int FeedKeepAliveInterval() const override;
    const std::string& IniPath() const override;
    FeedLinks& Feed() override { return feed; }

    // RedundancyContext
    const RedundancyConfig& RedundancySettings() const override { return redundancyConfig; }
    uint32_t InstanceId() const override;
    int SystemAlarmCategory() const override;
    int SystemAlarmArea() const override;
    bool IsRunning() const override;
    void SetActive(bool active) override;
    bool AlarmThreadsStarted() const override;
    ThreadCounter& RedundancyThreads() override;
    bool TellClientsStandby() override;

    SourceLinks sources;
    ClientLinks clients;
    FeedLinks feed;
    RedundancyConfig redundancyConfig;  // read at start-up, before the pair starts
    Redundancy pair{*this};
    // Tests watch what is handed to the partner; set under the alarm data lock.
    std::function<void(AlarmSource&, AlarmObject&, const std::string& path)> commentSavedObserver;

private:
    CHeraldon& server_;
};

}  // namespace heraldon
