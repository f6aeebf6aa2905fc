// The GIF window as the converter sees it, recording what it is told; GIFs written to a temporary
// folder. Shared by the converter and flash image tests.
#pragma once

#include "korvix/gif/gif_converter.h"
#include "korvix/gif/gif_fixtures.h"
#include "korvix/picture/fake_batch_host.h"
#include "korvix/picture/picture_fixtures.h"

#include <string>
#include <vector>

namespace korvix::gif::testing {

class FakeHost : public picture::testing::FakeBatchHost<GifHost> {
public:
    GifSettings settings;
    GifSettings Settings() override { return settings; }
};

// Runs ticks while the run timer is armed.
inline void RunTicks(GifConverter& converter, FakeHost& host) {
    for (int guard = 0; host.timerActive && guard < 1000; ++guard) {
        converter.Tick();
    }
}

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = picture::testing::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace korvix::gif::testing
