// The links' view of a server, without a server: sources in a folder of their own, the
// alarm data lock, the alarm logic's environment wired to the links as the server wires it
// (a changed object goes to the clients, a command to the source's connection), and a
// record of what the links hand to the rest (text events, comments saved). No listener,
// no thread: connections are made on socket pairs and never started, so what the link
// sends stays in the connection's queue until the test takes it (TakeFrames).
//
// Used by the link tests and by the packet fuzzers. Not thread-safe beyond what the links
// themselves lock.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "protocol/frame.h"
#include "server/alarms/alarm_environment.h"
#include "server/net/client_connection.h"
#include "server/net/source_connection.h"
#include "server/net/text_feed.h"
#include "server/store/historic_files.h"
#include "server/store/source_folders.h"

namespace testing_support {

// One frame as a link sent it.
struct SentFrame {
    uint32_t type = 0;
    std::string payload;
};

// Splits bytes taken from a queue into frames; stops at anything that is not a whole frame.
inline std::vector<SentFrame> SplitFrames(const std::string& bytes, size_t maxPayload = 1u << 30) {
    std::vector<SentFrame> frames;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t at = 0;
    protocol::Frame frame;
    while (protocol::NextFrame(data + at, bytes.size() - at, maxPayload, frame) == protocol::FrameStatus::Ok) {
        frames.push_back({frame.type, std::string(reinterpret_cast<const char*>(frame.payload), frame.payloadSize)});
        at += frame.totalSize;
    }
    return frames;
}

// What a link's connection sent since the last look.
template <typename Connection>
std::vector<SentFrame> TakeFrames(Connection& connection) {
    return SplitFrames(connection.queue.TakeAll());
}

// A connected socket for a connection object, whose other end nobody reads: with no writer
// started, nothing is ever written to it.
class SocketPair {
public:
    SocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            ours_ = fds[0];
            peer_ = fds[1];
        }
    }
    ~SocketPair() {
        if (peer_ >= 0) ::close(peer_);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // The end for the connection; it owns and closes it.
    platform::net::Socket Take() {
        int fd = ours_;
        ours_ = -1;
        return platform::net::Socket(fd);
    }

private:
    int ours_ = -1;
    int peer_ = -1;
};

class FakeLinkContext final : public heraldon::SourceLinkContext,
                              public heraldon::ClientLinkContext,
                              public heraldon::AlarmEnvironment {
public:
    // dataPath: an existing folder with a trailing '/'; the sources' folders are made in
    // it. names: the configured sources after the system source (index 0, "System").
    FakeLinkContext(std::string dataPath, const std::vector<std::string>& names)
        : dataPath_(std::move(dataPath)), commonFilterPath_(dataPath_ + "CommonFilters.ini") {
        sourceSettings.keepAliveInterval = 1000;
        sourceSettings.failedText = "Alarm Source connection failed";
        clientSettings.keepAliveInterval = 0;
        clientSettings.keepAliveTimeout = 0;
        std::vector<std::string> all{"System"};
        all.insert(all.end(), names.begin(), names.end());
        std::lock_guard<heraldon::FairRecursiveMutex> guard(lock_);
        for (const std::string& name : all) {
            std::string folder = heraldon::SourceFolderPath(dataPath_, name);
            heraldon::CreateSourceFolders(folder);
            heraldon::AlarmSourceSettings settings;
            settings.name = name;
            settings.description = name + " source";
            auto source = std::make_unique<heraldon::AlarmSource>(settings, static_cast<int>(sources_.size()), folder + "/");
            source->Load();
            sources_.push_back(std::move(source));
        }
        users_.Load(sources_[0]->folder + "UserNames.dat");
    }
    ~FakeLinkContext() override {
        std::vector<std::unique_ptr<heraldon::SourceConnection>> sourceConnections;
        std::vector<std::unique_ptr<heraldon::ClientConnection>> clientConnections;
        {
            std::lock_guard<heraldon::FairRecursiveMutex> guard(lock_);
            running.store(false);
            sourceConnections = std::move(sourceLinks_.connections);
            clientConnections = std::move(clientLinks_.connections);
            for (auto& c : sourceConnections) heraldon::ReleaseSource(*c);
            for (auto& source : sources_) {
                heraldon::CloseHistoricFiles(*source);
                source->Close(false);
                source->inUse.Clear();
                source->removed.Clear();
            }
        }
    }

    // A connection of each link as its listener makes one, in the link's list, with no
    // writer and no thread.
    heraldon::SourceConnection& AddSource() {
        auto pair = std::make_unique<SocketPair>();
        auto c = std::make_unique<heraldon::SourceConnection>(*this, pair->Take());
        peers_.push_back(std::move(pair));
        std::lock_guard<heraldon::FairRecursiveMutex> guard(lock_);
        sourceLinks_.connections.push_back(std::move(c));
        return *sourceLinks_.connections.back();
    }
    heraldon::ClientConnection& AddClient() {
        auto pair = std::make_unique<SocketPair>();
        auto c = std::make_unique<heraldon::ClientConnection>(*this, pair->Take());
        peers_.push_back(std::move(pair));
        std::lock_guard<heraldon::FairRecursiveMutex> guard(lock_);
        clientLinks_.connections.push_back(std::move(c));
        return *clientLinks_.connections.back();
    }
    // Takes a connection out of its list and ends it as its thread would.
    void Remove(heraldon::SourceConnection& connection) {
        std::unique_ptr<heraldon::SourceConnection> owned;
        std::lock_guard<heraldon::FairRecursiveMutex> guard(lock_);
        heraldon::ReleaseSource(connection);
        owned = TakeOut(sourceLinks_.connections, &connection);
    }
    void Remove(heraldon::ClientConnection& connection) {
        std::unique_ptr<heraldon::ClientConnection> owned;
        std::lock_guard<heraldon::FairRecursiveMutex> guard(lock_);
        owned = TakeOut(clientLinks_.connections, &connection);
    }

    heraldon::AlarmSource& Source(size_t index) { return *sources_[index]; }

    // What the fake was handed.
    std::vector<std::pair<std::string, int32_t>> textEvents;  // tag, event type
    std::vector<std::string> commentsSaved;                   // paths
    heraldon::SourceLinkSettings sourceSettings;
    heraldon::ClientLinkSettings clientSettings;
    heraldon::AlarmRules rules;
    std::atomic<bool> running{true};

    // --- Shared by the contexts.
    heraldon::FairRecursiveMutex& AlarmDataLock() override { return lock_; }
    std::vector<std::unique_ptr<heraldon::AlarmSource>>& AlarmSources() override { return sources_; }
    bool AlarmThreadsRunning() const override { return running.load(); }
    heraldon::ThreadCounter& ConnectionThreads() override { return threads_; }
    heraldon::AlarmEnvironment& Alarms() override { return *this; }

    // --- SourceLinkContext
    heraldon::SourceLinkSettings SourceSettings() const override { return sourceSettings; }
    heraldon::SourceLinks& Sources() override { return sourceLinks_; }
    void SourceStateChanged(heraldon::AlarmSource& source) override {
        heraldon::SendSourceStatusToClients(*this, source);
    }

    // --- ClientLinkContext
    heraldon::ClientLinkSettings ClientSettings() const override { return clientSettings; }
    heraldon::ClientLinks& Clients() override { return clientLinks_; }
    bool IsActive() const override { return true; }
    void SourceEnabledChanged(heraldon::AlarmSource& source) override { heraldon::SendSourceState(*this, source); }
    const std::string& DataPath() const override { return dataPath_; }
    const std::string& CommonFilterPath() const override { return commonFilterPath_; }
    void CommentSaved(heraldon::AlarmSource&, heraldon::AlarmObject&, const std::string& path) override {
        commentsSaved.push_back(path);
    }
    heraldon::UserNameStore& UserNames() override { return users_; }

    // --- AlarmEnvironment
    bool AlarmThreadsStarted() const override { return running.load(); }
    heraldon::AlarmRules Rules() const override { return rules; }
    void ObjectChanged(heraldon::AlarmSource& source, heraldon::AlarmObject& object) override {
        heraldon::SendObjectToClients(*this, source, object, true);
    }
    void TextEvent(heraldon::AlarmSource&, heraldon::AlarmObject& object, int32_t eventType) override {
        textEvents.emplace_back(object.TagText(), eventType);
    }
    void HistoricEvent(heraldon::AlarmSource& source, heraldon::AlarmObject& object, int32_t eventType) override {
        heraldon::StoreHistoricEvent(source, object, eventType, users_);
    }
    void CommandToSource(heraldon::AlarmSource& source, uint32_t packetType, std::string_view payload) override {
        heraldon::SendToSource(sourceLinks_.Of(source), packetType, payload);
    }

private:
    template <typename Connection>
    static std::unique_ptr<Connection> TakeOut(std::vector<std::unique_ptr<Connection>>& list, Connection* which) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() != which) continue;
            std::unique_ptr<Connection> owned = std::move(*it);
            list.erase(it);
            owned->CloseSocket();
            return owned;
        }
        return nullptr;
    }

    std::string dataPath_;
    std::string commonFilterPath_;
    heraldon::FairRecursiveMutex lock_;
    heraldon::ThreadCounter threads_;
    std::vector<std::unique_ptr<heraldon::AlarmSource>> sources_;
    heraldon::SourceLinks sourceLinks_;
    heraldon::ClientLinks clientLinks_;
    heraldon::UserNameStore users_;
    std::vector<std::unique_ptr<SocketPair>> peers_;
};

}  // namespace testing_support
