// What the client link needs of the rest of the server, given to it when a connection is
// made (each ClientConnection holds it): the alarm data lock and the sources, the alarm
// logic, the settings and paths it reads, the run and active flags, the thread counter,
// the user names for history, and the two things it tells the others (a source enabled or
// disabled by an operator, a comment file saved). The client services, the subscriptions
// and the history query ride on the same connection and read the same context; each part's
// needs are marked below. server/core implements it; tests give a fake
// (tests/support/fake_link_context.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/alarms/alarm_environment.h"
#include "server/base/fair_mutex.h"
#include "server/base/thread_counter.h"
#include "server/net/listener.h"
#include "server/store/alarm_source.h"
#include "server/store/user_names.h"

namespace heraldon {

struct ClientConnection;

struct ClientLinkSettings {
    uint16_t port = 0;
    int keepAliveInterval = 0;        // ClientKeepAliveInterval, ms
    int keepAliveTimeout = 0;         // ClientKeepAliveTimeout, ms
    int maxReturnedHistoricEvents = -1;
};

// The connections of the link. Guarded by the alarm data lock.
struct ClientLinks {
    ClientLinks();
    ~ClientLinks();

    std::vector<std::unique_ptr<ClientConnection>> connections;
    net::ListenerSlot listener;
};

class ClientLinkContext {
public:
    virtual ~ClientLinkContext() = default;

    // --- Every part.
    virtual FairRecursiveMutex& AlarmDataLock() = 0;
    // Index 0 is the system alarm source; the list never changes while the link runs.
    virtual std::vector<std::unique_ptr<AlarmSource>>& AlarmSources() = 0;
    virtual ClientLinkSettings ClientSettings() const = 0;
    virtual ClientLinks& Clients() = 0;
    // Connections are taken and answers go on only while the alarm threads run.
    virtual bool AlarmThreadsRunning() const = 0;

    // --- The link: listener, connections, commands.
    virtual bool IsActive() const = 0;  // a standby server takes no clients
    virtual ThreadCounter& ConnectionThreads() = 0;
    virtual AlarmEnvironment& Alarms() = 0;
    // Under the alarm data lock: an operator enabled or disabled a source; its process
    // must hear it.
    virtual void SourceEnabledChanged(AlarmSource& source) = 0;

    // --- The services: files, common filters, comments.
    virtual const std::string& DataPath() const = 0;
    virtual const std::string& CommonFilterPath() const = 0;
    // Under the alarm data lock: a comment file was written for an object in use.
    virtual void CommentSaved(AlarmSource& source, AlarmObject& object, const std::string& path) = 0;

    // --- The history query.
    virtual UserNameStore& UserNames() = 0;
};

}  // namespace heraldon
