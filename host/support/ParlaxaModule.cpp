// The stand-in proxy's support library: hands a module the host's records, which the host core attaches here first.
#include <windows.h>
#include <string.h>

#include "base/HostApi.h"

static const HostInfo *AttachedInfo;
static const HostServices *AttachedServices;

// The host core owns both records and keeps them alive while attached; null detaches, after which a module
// asking for the records gets them zeroed (no window, no services) rather than stale pointers.
extern "C" void HOSTCALL AttachHostCore(const HostInfo *info, const HostServices *services)
{
    AttachedInfo = info;
    AttachedServices = services;
}

extern "C" void HOSTCALL FillParlInfo(HostInfo *info)
{
    if (!info)
        return;
    if (AttachedInfo)
        *info = *AttachedInfo;
    else
        memset(info, 0, sizeof *info);
}

extern "C" void HOSTCALL FillParlExports(HostServices *services)
{
    if (!services)
        return;
    if (AttachedServices)
        *services = *AttachedServices;
    else
        memset(services, 0, sizeof *services);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
