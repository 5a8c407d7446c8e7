/*
 * Runs one listening port: waits until the server is ready, listens, stores the listener in the
 * slot, then hands each accepted connection to the callback. When an accept fails, it closes the
 * slot and starts over while keepRunning holds, and a listen failure ends the loop.
 */
#include "server/net/listen_loop.h"

#include "platform/clock.h"
#include "server/base/log.h"

namespace heraldon::net {

void ListenLoop(ListenerSlot& slot, uint16_t port, const ListenerTexts& texts,
                const std::function<bool()>& keepRunning, const std::function<bool()>& ready,
                const std::function<void(platform::net::Socket)>& accepted) {
    while (keepRunning()) {
        do {
            // Sleeps at least once per round, even when ready already holds, polling every 10 ms.
            platform::clock::SleepMs(10);
        } while (keepRunning() && !ready());
        if (!keepRunning()) return;

        platform::net::ListenError error;
        platform::net::Socket listener = platform::net::Listen(port, &error);
        if (!listener.IsOpen()) {
            const char* text = error == platform::net::ListenError::Create ? texts.cannotCreate
                               : error == platform::net::ListenError::Bind ? texts.cannotBind
                                                                           : texts.cannotListen;
            Log(text, port);
            if (texts.gaveUp != nullptr) Log(texts.gaveUp, port);
            return;
        }
        // The port actually bound: with port 0 the system chose it.
        uint16_t bound = platform::net::LocalPort(listener);
        // A slot that refuses the listener ends the loop before the waiting message.
        if (!slot.Set(std::move(listener))) return;
        Log(texts.waiting, bound);
        for (;;) {
            platform::net::Socket connection = platform::net::Accept(slot.Socket());
            // A failed accept ends this round and sends control back to waiting for ready.
            if (!connection.IsOpen()) break;
            accepted(std::move(connection));
        }
        slot.Close();
    }
}

}  // namespace heraldon::net
