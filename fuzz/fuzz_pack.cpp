// A whole pack file as input: the device reads its directory, then every entry
// is opened, read to the end, sought about and closed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "vfs/pack_device.h"
#include "vfs/pack_device_testing.h"
#include "vfs/vfs.h"

// The device keeps at most 127 characters of path: a short one in /tmp.
static std::string pack_path() {
    char name[] = "/tmp/fuzz_pack_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    return name;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = pack_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    pfs_device_reset();
    pfs_device.parameter = path.c_str();
    device_select(&pfs_device, 2);
    if (!device_init(&pfs_device, nullptr)) return 0;

    uint8_t buf[512];
    for (const pfs_entry* e = pfs_directory(); e; e = e->next) {
        std::string name = std::string("data/") + e->name;
        vfs_file* file = vfs_open(name.c_str(), "rb");
        if (!file) continue;
        uint32_t total = 0;
        int n;
        while ((n = vfs_read(buf, 1, sizeof buf, file)) > 0) total += static_cast<uint32_t>(n);
        if (total != vfs_size(file)) std::abort();
        vfs_seek(file, -3, 2);
        (void)vfs_read_u32(file);
        vfs_seek(file, -1, 1);
        (void)vfs_read_u16(file);
        vfs_close(file);
    }
    pfs_device_reset();
    return 0;
}
