#include "TempFiles.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace movrel {

namespace {

// A slot is free (0), being filled (1) or live (2). Only live slots are
// read by the signal handler, and a slot's fields change only while it is
// not live.
struct TSlot {
    std::atomic<int> state{0};
    int dirFd = AT_FDCWD;
    char name[4096];
};

constexpr int kSlots = 16;
TSlot g_slots[kSlots];

void OnSignal(int sig)
{
    RemoveTempFilesNow();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

int RegisterTempFile(int dirFd, const char* name)
{
    size_t len = std::strlen(name);
    if (len >= sizeof g_slots[0].name)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (!g_slots[i].state.compare_exchange_strong(expected, 1))
            continue;
        g_slots[i].dirFd = dirFd;
        std::memcpy(g_slots[i].name, name, len + 1);
        g_slots[i].state.store(2);
        return i;
    }
    return -1;
}

void UnregisterTempFile(int slot)
{
    if (slot >= 0 && slot < kSlots)
        g_slots[slot].state.store(0);
}

void RemoveTempFilesNow()
{
    for (auto& s : g_slots)
        if (s.state.load() == 2)
            ::unlinkat(s.dirFd, s.name, 0);
}

void RemoveTempFilesOnSignals()
{
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

}  // namespace movrel
