// The six exports, with C linkage and the result types the SCADA runtime expects. Every
// other symbol of the library is hidden (hostkit.map).
#include "hostkit/hostkit.h"

#include "hostkit/hostkit_app.h"

using hostkit::HostkitApp;

int16_t DspEdit(const char* text, int32_t x, int32_t y, int32_t width, int32_t height) {
    return static_cast<int16_t>(HostkitApp::Instance().DspEdit(text, x, y, width, height));
}

int16_t DspPopupMenu(int32_t index, char* text, int32_t x, int32_t y, const char* folder) {
    return static_cast<int16_t>(HostkitApp::Instance().DspPopupMenu(index, text, x, y, folder));
}

int16_t Ping(const char* host, int32_t timeoutSeconds) {
    return static_cast<int16_t>(HostkitApp::Instance().Ping(host, timeoutSeconds));
}

int16_t IsActive(int16_t task) { return static_cast<int16_t>(HostkitApp::Instance().IsActive(task)); }

const char* GetData(int16_t task) { return HostkitApp::Instance().GetData(task); }

const char* GetVersion(const char* path) { return HostkitApp::Instance().GetVersion(path); }
