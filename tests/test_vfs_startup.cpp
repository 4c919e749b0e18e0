// The shell's first start-up step: the pack device becomes current and reads
// data.dat from the working directory, or the start ends with its message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "base/mem.h"
#include "shell/demo.h"
#include "vfs/pack_device.h"
#include "vfs/vfs.h"

namespace fs = std::filesystem;

namespace {

struct fatal_exit : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void throw_fatal(const char* message) {
    throw fatal_exit(message);
}

class VfsStartup : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("vellumine-startup-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        fs::current_path(dir);
        pfs_device_reset();
        device_select(&stdio_device, 2);
        fatal_error_hook = throw_fatal;
    }
    void TearDown() override {
        fatal_error_hook = nullptr;
        pfs_device_reset();
        device_select(&stdio_device, 2);
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
    // The message the start ends with; no display is given, so a start that
    // gets past the pack ends later, at the latest when the display opens.
    std::string start_failure() {
        demo_clock clock{};
        const demo_options options = {
            .driver = nullptr, .setup_dialog = false, .start_timer = false, .clock = &clock};
        demo_loop loop{};
        try {
            demo_start(&options, &loop);
        } catch (const fatal_exit& e) {
            return e.what();
        }
        return "(no failure)";
    }
    fs::path dir;
};

TEST_F(VfsStartup, MissingPackEndsTheStart) {
    EXPECT_EQ(start_failure(), "Unable to init virtual filesystem\n");
    EXPECT_EQ(device_current(), &pfs_device);
}

TEST_F(VfsStartup, DamagedPackEndsTheStart) {
    std::ofstream("data.dat") << "too short";
    EXPECT_EQ(start_failure(), "Unable to init virtual filesystem\n");
}

TEST_F(VfsStartup, PackFromTheToolServesTheDemo) {
    fs::create_directories("data/intro");
    std::ofstream("data/intro/logo.gif") << "a logo";
    const std::string tool = std::string(VELLUMINE_BUILD_DIR) + "/vellumine-pack";
    ASSERT_EQ(std::system((tool + " build data data.dat").c_str()), 0);
    fs::remove_all("data"); // from now on only the pack can answer
    const std::string failure = start_failure();
    EXPECT_EQ(failure.find("virtual filesystem"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("device"), std::string::npos) << failure;
    ASSERT_EQ(device_current(), &pfs_device);
    int size = 0;
    void* logo = vfs_load("data/intro/logo.gif", &size);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(logo), size), "a logo");
    mem_free(logo);
}

TEST_F(VfsStartup, NoPackDeviceEndsTheStart) {
    const char* name = pfs_device.name;
    pfs_device.name = "PFS_DEVICE"; // the search compares exactly
    std::string failure = start_failure();
    pfs_device.name = name;
    EXPECT_EQ(failure, "Unable to locate virtual filesystem device!\n");
    EXPECT_EQ(device_current(), &stdio_device);
}

} // namespace
