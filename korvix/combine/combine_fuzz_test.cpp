// Random picks, typed starts, changed slot files and combines against a plain model of the slot
// rules, with a fixed seed.
#include "korvix/combine/combined_bin.h"
#include "korvix/combine/test_folder.h"
#include "platform/text/text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace korvix::combine {
namespace {

using testing::Bytes;
using testing::TestFolder;

// A box's text as a decimal 32-bit number: an optional sign and digits only.
std::optional<int64_t> Decimal(const std::string& s) {
    // first is 1 when a sign leads; a lone sign or more than ten digits is rejected, which keeps v
    // well inside int64 before the 32-bit range check.
    const size_t first = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (s.size() == first || s.size() > first + 10) {
        return std::nullopt;
    }
    int64_t v = 0;
    for (size_t i = first; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    // s is non-empty here, since an empty s returned above. Example: "-2147483649" passes the
    // length check but gives v below INT32_MIN, so it is rejected.
    v = s[0] == '-' ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX) {
        return std::nullopt;
    }
    return v;
}

// A slot's end is its start plus its length; start "100" and length "28" give 128, and either box
// failing to parse gives nullopt.
std::optional<int64_t> End(const SlotTexts& m, int k) {
    const auto start = Decimal(m[k].start);
    const auto length = Decimal(m[k].length);
    if (!start || !length) {
        return std::nullopt;
    }
    return *start + *length;
}

// Picking: the message it shows.
std::string ModelPick(SlotTexts& m, int k, const std::string& path, int64_t size, bool openable) {
    // The path is stored even for a file that can't be opened; that failure returns before start
    // and length change.
    m[k].path = path;
    if (!openable) {
        return "The file might not be accessibl.";
    }
    // A later slot starts where the slot before it ends; when that end can't be computed, the
    // message is returned and the length is left as it was.
    if (k > 0) {
        const auto end = End(m, k - 1);
        if (!end) {
            return "Fail to Open the file";
        }
        m[k].start = std::to_string(*end);
    }
    m[k].length = std::to_string(size);
    // Picking slot 1 empties slots 2 and 3 only; slots 4 to 6 keep their texts.
    if (k == 0) {
        m[1] = {};
        m[2] = {};
    }
    return "";
}

// Re-packing: false for the conversion error, which changes nothing.
bool ModelRepack(SlotTexts& m, int k) {
    // Re-packing from a slot with no path empties all three of its boxes.
    if (m[k].path.empty()) {
        m[k] = {};
        return true;
    }
    // The work is done on a copy, so a parse failure partway leaves m unchanged. Example: slot k
    // ends at 40, the next slots have lengths 10 and 5, so they get starts 40 and 50.
    SlotTexts n = m;
    for (int j = k + 1; j < kSlotCount && !n[j].path.empty(); ++j) {
        const auto end = End(n, j - 1);
        if (!end) {
            return false;
        }
        n[j].start = std::to_string(*end);
    }
    m = n;
    return true;
}

// The expected combine: the bin bytes, the address-list text and the last message, "Combine over"
// unless a file is missing.
struct ModelCombine {
    Bytes bin;
    std::string list;
    std::string message = "Combine over";
};

// The bytes and entries, each entry at the offset where its bytes land.
ModelCombine ModelBin(const SlotTexts& m, const std::map<std::string, Bytes>& files) {
    ModelCombine out;
    // Slots are taken in order up to the first empty path; a missing file ends the loop with
    // "Can't open" and keeps the bytes built so far.
    for (int k = 0; k < kSlotCount && !m[k].path.empty(); ++k) {
        const auto found = files.find(m[k].path);
        if (found == files.end()) {
            out.message = "Can't open " + m[k].path;
            break;
        }
        // Filler is start minus the previous end, clamped at 0: previous end 30 and start 50 give
        // 20 bytes of 0xFF, while start 10 gives none and the slot just follows. The dereferences
        // rely on the test calling this only when every slot parses.
        const int64_t gap = k == 0 ? 0 : std::max<int64_t>(0, *Decimal(m[k].start) - *End(m, k - 1));
        const int64_t length = *Decimal(m[k].length);
        out.bin.insert(out.bin.end(), static_cast<size_t>(gap), 0xFF);
        // The entry's offset is the bin's size after the filler, which is where this slot's bytes
        // begin, written as 8 upper-case hex digits and ended with CRLF.
        out.list += "{0x" + platform::HexUpper(out.bin.size(), 8) + ", 0x" +
                    platform::HexUpper(static_cast<uint64_t>(length), 8) + "}, //" + m[k].path + "\r\n";
        Bytes body = found->second;
        // The file's current bytes are cut or zero-padded to the length in the box, so a file
        // changed after its pick still fills exactly that length.
        body.resize(static_cast<size_t>(length), 0x00);
        out.bin.insert(out.bin.end(), body.begin(), body.end());
    }
    return out;
}

TEST(CombineFuzz, SlotsAndCombinesMatchTheRules) {
    // The fixed seed makes every run pick the same steps, so a failing step can be reproduced.
    std::mt19937 random(7101);
    for (int run = 0; run < 60; ++run) {
        TestFolder dir;
        SlotTexts slots;
        SlotTexts model;
        std::map<std::string, Bytes> files;
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE("run " + std::to_string(run) + ", step " + std::to_string(step));
            const int k = static_cast<int>(random() % kSlotCount);
            const unsigned action = random() % 10;
            if (action < 4) {
                // One pick in eight names a file in the never-created folder "none", so opening it
                // fails.
                const bool openable = random() % 8 != 0;
                const std::string name = "f" + std::to_string(random() % 5) + ".bin";
                const std::string path = dir.File(openable ? name : "none/" + name);
                // Openable picks get 0 to 39 bytes of one random value, recorded under the path
                // that Write returns.
                Bytes bytes(openable ? random() % 40 : 0, static_cast<uint8_t>(random()));
                if (openable) {
                    files[dir.Write(name, bytes)] = bytes;
                }
                const PickResult r = PickSlotFile(slots, k, path);
                const std::string message =
                    ModelPick(model, k, path, static_cast<int64_t>(bytes.size()), openable);
                ASSERT_EQ(r.message, message);
                // The next button is enabled exactly when the pick succeeded and another slot
                // follows.
                ASSERT_EQ(r.enableNext, message.empty() && k + 1 < kSlotCount);
            } else if (action < 8 && k > 0) {
                // A start typed in slots 2 to 6, near the slots' ends so that it often lies below
                // the previous one; sometimes the box is emptied.
                const std::string typed = random() % 8 == 0 ? "" : std::to_string(random() % 120);
                slots[k].start = typed;
                model[k].start = typed;
                // Slot 6's start is set in both without re-packing, matching the window, which has
                // no key handler on that box.
                if (k < kSlotCount - 1) {
                    bool raised = false;
                    try {
                        RepackSlots(slots, k);
                    } catch (const platform::EConvertError&) {
                        raised = true;
                    }
                    // The model's false stands for the EConvertError that RepackSlots throws.
                    ASSERT_EQ(raised, !ModelRepack(model, k));
                }
            } else if (action == 8 && !files.empty()) {
                // A picked file shrinks or grows before the combine.
                auto file = std::next(files.begin(), static_cast<long>(random() % files.size()));
                // The model's boxes keep the old length, so the combine must cut or pad the
                // changed file to it.
                file->second.assign(random() % 40, static_cast<uint8_t>(random()));
                dir.Write(platform::FileNamePart(file->first), file->second);
            } else {
                bool valid = true;
                for (int i = 0; i < kSlotCount; ++i) {
                    valid = valid && End(model, i).has_value();
                }
                std::optional<WorkingCopy> copy;
                try {
                    copy = ReadWorkingCopy(slots);
                } catch (const platform::EConvertError&) {
                }
                // ReadWorkingCopy must throw exactly when some slot's start or length doesn't
                // parse as a 32-bit decimal.
                ASSERT_EQ(copy.has_value(), valid);
                if (copy) {
                    const ModelCombine expected = ModelBin(model, files);
                    // The old address list is removed first, so a combine that stops on a missing
                    // file is checked to leave no list behind.
                    std::filesystem::remove(dir.File("out-Addr.txt"));
                    const CombineResult r = CombineBins(*copy, dir.File("out"));
                    ASSERT_EQ(r.messages.back(), expected.message);
                    ASSERT_EQ(TestFolder::Read(dir.File("out.bin")), expected.bin);
                    ASSERT_EQ(TestFolder::ReadText(dir.File("out-Addr.txt")),
                              expected.message == "Combine over" ? expected.list : "");
                }
            }
            // After every step the real slot texts must equal the model's, box by box.
            for (int i = 0; i < kSlotCount; ++i) {
                ASSERT_EQ(slots[i].path, model[i].path) << "slot " << i + 1;
                ASSERT_EQ(slots[i].start, model[i].start) << "slot " << i + 1;
                ASSERT_EQ(slots[i].length, model[i].length) << "slot " << i + 1;
            }
        }
    }
}

}  // namespace
}  // namespace korvix::combine
