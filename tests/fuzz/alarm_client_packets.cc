// The Alarm component's end of the client protocol: whatever a server (or anything that
// answers on its port) sends, the control's connection and model must neither crash nor
// grow without bound, and the model's counters must agree with its alarms.
//
// Input: one option byte, then the bytes the server sends. Option bit 0: a SmallView
// instead of a ListView; bit 1: both connections open, the bytes alternating between them
// arrival by arrival; bits 2 to 7: the arrival size (times 7, plus 1). Timer ticks of
// 50 ms run between arrivals, so keepalives, reconnects and the session check run too.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/core/alarm_session.h"
#include "client/core/testing/fake_tcp_client.h"

namespace {

using namespace alarmcore;

struct Control {
    testing::FakeTcpClient c0, c1;
    IConnectionObserver observer;
    AlarmSession session;
    int ticks = 0;

    explicit Control(ControlKind kind) : session(kind, c0, c1, observer) {
        session.connection.SetServerAddress("primary,secondary");
        session.connection.SetServerPort(49877);
        session.connection.Tick(50);
        c0.Accept();
    }
    void Tick() {
        session.connection.Tick(50);
        if (++ticks % 10 == 0) session.connection.CheckSession();
        // A connection the control closed is offered again, so the bytes keep arriving.
        if (c0.Connecting()) c0.Accept();
        if (c1.Connecting()) c1.Accept();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Control control((options & 1) != 0 ? ControlKind::SmallView : ControlKind::ListView);
    const bool both = (options & 2) != 0;
    if (both) control.c1.Accept();
    const size_t arrival = static_cast<size_t>(options >> 2) * 7 + 1;
    bool second = false;
    for (size_t at = 0; at < bytes.size(); at += arrival) {
        testing::FakeTcpClient& target = both && second ? control.c1 : control.c0;
        target.Deliver(bytes.substr(at, arrival));
        control.c0.TakeWritten();
        control.c1.TakeWritten();
        second = !second;
        control.Tick();
    }
    AlarmModel& model = control.session.model;
    const int32_t active = model.ActiveCount(), unacked = model.UnackedCount();
    model.Recount();
    if (active != model.ActiveCount() || unacked != model.UnackedCount()) __builtin_trap();
    for (size_t i = 0; i < model.Size(); ++i) {
        for (int key = -1; key <= 30; ++key) model.FieldText(model.At(i), key);
        for (int property = 98; property <= 111; ++property) {
            control.session.GetAlarmProperty(model.At(i).m_Handle, property);
        }
    }
    return 0;
}
