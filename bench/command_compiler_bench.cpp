// Compiles a generated command list of 10,000 user command lines, spread over every opcode that
// has a record encoder, into the NAND image head.
#include "korvix/flashimage/command_compiler.h"
#include "korvix/flashimage/image_head.h"
#include "korvix/flashimage/opcode_table.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace korvix::flashimage;

constexpr int kUserLines = 10000;

// Arguments for one line of the opcode: enough for every group's minimum, in decimal and
// hexadecimal, with blanks and a comment, as users write them.
std::string ArgumentsFor(int opcode, int n) {
    // Derived from the line index so that lines differ: for n = 10, a = 10 and b = 70.
    const int a = n % 200;
    const int b = (n * 7) % 1000;
    switch (opcode) {
        case 0x80:
            return std::to_string(a) + ", 2, " + std::to_string(b) + " // set";
        case 0x88:
            // For n = 10 this yields "1,2,70,GIF1/ anim".
            return std::string("1,2,") + std::to_string(b) + ",GIF" + std::to_string(n % 3) + "/ anim";
        case 0x90:
            return std::string("PT") + std::to_string(n % 3) + ",0x20,0x30 / digits";
        case 0x9B:
        case 0xA0:
            return "1,2,300,400,5,6";
        case 0xB8:
            // a % 10 is a single digit, so for n = 13 this yields "0x3F".
            return std::string("0x") + std::to_string(a % 10) + "F";
        default:
            // b % 90 + 10 always has two decimal digits (10 to 99), written after "0x": for n =
            // 10, b = 70 gives "10,0x80".
            return std::to_string(a) + ",0x" + std::to_string(b % 90 + 10);
    }
}

std::vector<std::string> GeneratedList() {
    std::vector<std::string> lines = {
        " ", "[INFO]", "PCVersion:11", "XSIZE:800", "YSIZE:480", " ", " ", " ", " ", " ", " ", "[USERCMD]"};
    std::vector<int> opcodes;
    // Only opcodes for which FindOpcodeGroup returns a group go into the list that lines draw
    // from.
    for (int opcode = kFirstOpcode; opcode <= kLastOpcode; ++opcode) {
        if (FindOpcodeGroup(opcode) != nullptr) {
            opcodes.push_back(opcode);
        }
    }
    for (int n = 0; n < kUserLines; ++n) {
        // The index steps by 37 modulo the opcode count, so two neighbouring lines share an opcode
        // only when the count is 1 or 37.
        const int opcode = opcodes[(n * 37) % opcodes.size()];  // mixed order, every opcode
        // Each user line reads " TAG: arguments", with the leading blank.
        lines.push_back(std::string(" ").append(OpcodeTag(opcode)).append(": ").append(ArgumentsFor(opcode, n)));
    }
    return lines;
}

PictureRangeTable Table(int base) {
    PictureRangeTable table;
    // Three consecutive ranges of twelve: Table(10) gives 10–21, 22–33 and 34–45.
    for (int i = 0; i < 3; ++i) {
        table.entries[i] = {base + 12 * i, base + 12 * i + 11};
    }
    table.count = 3;
    return table;
}

void BM_CompileCommands(benchmark::State& state) {
    const std::vector<std::string> lines = GeneratedList();
    const PictureRangeTable gifRanges = Table(10);
    const PictureRangeTable digitSets = Table(100);
    ImageHead head;
    head.Reset(kHeadSizeNand);
    StorePictureCount(head, 200);
    MessageList messages;
    // An untimed first compile checks that the list is accepted; when it is refused, the first
    // message (or "refused") becomes the skip reason.
    if (CompileCommands(lines, head, gifRanges, digitSets, messages) != kCompileOk) {
        state.SkipWithError(messages.empty() ? "refused" : messages.front().c_str());
        return;
    }
    for (auto _ : state) {
        // Every iteration compiles into the same head and message list.
        int result = CompileCommands(lines, head, gifRanges, digitSets, messages);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    // Only the 10,000 user lines are counted, not the twelve header lines.
    state.SetItemsProcessed(state.iterations() * kUserLines);
}
BENCHMARK(BM_CompileCommands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
