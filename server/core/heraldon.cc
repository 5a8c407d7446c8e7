/*
 * Builds the server around its program folder and links and installs the alarm store's
 * process-wide hooks. Run drives start-up, the supervisory loop and shutdown in that order. The
 * destructor stops the redundancy pair and the alarm threads before clearing the hooks that reach
 * into the links.
 */
#include "server/core/heraldon.h"

#include "platform/fs.h"
#include "server/alarms/alarm_commands.h"
#include "server/core/server_links.h"
#include "server/store/historic_files.h"

namespace heraldon {

CHeraldon::CHeraldon(std::string programFolder)
    : programFolder_(programFolder.empty() ? platform::fs::ProgramFolder() : std::move(programFolder)),
      links_(std::make_unique<ServerLinks>(*this)) {
    ReadServiceNames(programFolder_ + "Heraldon.ini");
    // The store's hooks are process-wide: the last server made owns them until it goes.
    AlarmSourceHooks& hooks = SourceHooks();
    hooks.sendAutoEnable = [this](AlarmSource& source, AlarmObject& object) { SendAutoEnable(Alarms(), source, object); };
    hooks.dropAllSubscriptions = [this] { DropAllSubscriptions(*links_); };
    hooks.mirrorWrite = [this](AlarmSource& source, int64_t offset, const uint8_t* bytes, size_t size) {
        links_->pair.MirrorWrite(source, offset, bytes, size);
    };
    hooks.mirrorWholeFile = [this](AlarmSource& source) { links_->pair.MirrorWholeFile(source); };
    hooks.waitForMirrorRoom = [this] { links_->pair.WaitForMirrorRoom(); };
}

CHeraldon::~CHeraldon() {
    // Every thread of the server reaches it through its links: all of them end first.
    SetRunning(false);
    links_->pair.Stop();
    // Redundancy threads are counted separately; the pair is told to stop first and then all of
    // them are waited out, before the alarm threads stop.
    redundancyThreadCounter_.WaitForZero();
    StopAlarmThreads();
    // Resetting the hooks last leaves no installed lambda that still captures this server once it
    // is gone.
    SourceHooks() = AlarmSourceHooks{};
}

std::vector<std::unique_ptr<SourceConnection>>& CHeraldon::SourceConnections() { return links_->sources.connections; }
net::ListenerSlot& CHeraldon::SourceListener() { return links_->sources.listener; }
SourceConnection* CHeraldon::ConnectionOf(const AlarmSource& source) { return links_->sources.Of(source); }
std::vector<std::unique_ptr<ClientConnection>>& CHeraldon::ClientConnections() { return links_->clients.connections; }
net::ListenerSlot& CHeraldon::ClientListener() { return links_->clients.listener; }
net::ListenerSlot& CHeraldon::FeedListener() { return links_->feed.listener; }
Redundancy& CHeraldon::Pair() { return links_->pair; }

void CHeraldon::Run() {
    switch (StartUp()) {
        case StartOutcome::Failed:
            SetExitCode(1);
            return;
        // Ends without the loop or Shutdown and leaves the exit code as it is.
        case StartOutcome::Finished:
            return;
        case StartOutcome::Run:
            break;
    }
    SupervisoryLoop();
    Shutdown();
}

}  // namespace heraldon
