// The scanner profile: the names GetScannerInformation reports for the
// feeder scanner with the Platen Module 550 attached.
#include "sim.h"

#include <cstring>

namespace {

// The constructor fills in the defaults, so a read before any set finds a complete profile.
struct Profile {
    SDKCriticalSectionC lock;
    SCANNER_INFO info;
    Profile() { sim_default_profile(&info); }
};

Profile &profile()
{
    static Profile p;
    return p;
}

} // namespace

void sim_default_profile(SCANNER_INFO *info)
{
    // Fields not named below stay zero.
    memset(info, 0, sizeof *info);
    info->size = SCANNER_INFO_SIZE;
    sim_copy(info->sti_name_with_flatbed, "Dezode QJ-5 with Platen Module 550");
    sim_copy(info->sti_name_without_flatbed, "Dezode QJ-5");
    sim_copy(info->model_name_with_flatbed, "Dezode QJ w/flatbed");
    sim_copy(info->model_name_without_flatbed, "Dezode QJ");
    sim_copy(info->feeder_usb_name, "USB\\VID_2A1D&PID_0550");
    sim_copy(info->twain_name_with_flatbed, "Dezode QJ-5 w/flatbed");
    sim_copy(info->twain_name_without_flatbed, "Dezode QJ-5");
    sim_copy(info->feeder_scanner_name, "QJ-5");
    sim_copy(info->feeder_scanner_name_2, "QJ-5 Sheet Feeder");
    sim_copy(info->sti_device_name, "Dezode Platen Module 550");
    // The wide name is converted from the narrow one so that the two agree. The last argument
    // counts characters, not bytes, and -1 takes the source up to and including its null.
    MultiByteToWideChar(CP_ACP, 0, info->sti_device_name, -1, info->sti_device_name_w,
                        int(sizeof info->sti_device_name_w / sizeof(WCHAR)));
    // A conversion that runs out of room writes no terminator.
    info->sti_device_name_w[128] = 0;
}

SCANNER_INFO sim_profile()
{
    // The structure is copied out under the lock, so a reader cannot see a half-replaced profile.
    SDKLockGuardC g(profile().lock);
    return profile().info;
}

void sim_set_profile(const SCANNER_INFO *info)
{
    SDKLockGuardC g(profile().lock);
    // Null brings the defaults back.
    if (info)
        profile().info = *info;
    else
        sim_default_profile(&profile().info);
    // Set again because the caller's structure may carry another size.
    profile().info.size = SCANNER_INFO_SIZE;
}

extern "C" {

void WINAPI DovTestSetProfile(const SCANNER_INFO *info) { sim_set_profile(info); }

void WINAPI DovTestGetProfile(SCANNER_INFO *info)
{
    if (info)
        *info = sim_profile();
}

} // extern "C"
