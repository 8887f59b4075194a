// The child of the kill-at-every-step test: one placement, or one recovery, with the processor's
// journal, under the preloaded library that kills it at its n-th call that changes a file system.
//
//   placement_kill_worker place <behavior> <original> <journal folder> <result file> <kill at>
//   placement_kill_worker recover <journal folder> <kill at>
//
// <kill at> 0 only counts the calls. It reports on standard output, with write(2): the outcome
// ("compressed <id>", "skipped", "failed"), or one line "record <id> <output> <backup or ->" per
// recovered record, and last "calls <n>".
#include "pipeline/FileProcessor.h"

#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

void report(const std::string &line)
{
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        _exit(3);
}

void arm(long killAt)
{
    if (auto *armKill = reinterpret_cast<void (*)(long)>(::dlsym(RTLD_DEFAULT, "velmora_kill_arm")))
        armKill(killAt);
}

long calls()
{
    auto *count = reinterpret_cast<long (*)()>(::dlsym(RTLD_DEFAULT, "velmora_kill_calls"));
    return count ? count() : -1;
}

void disarm()
{
    const long counted = calls();
    arm(-1);
    report("calls " + std::to_string(counted));
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "place" && argc == 7) {
        const auto behavior = OutputBehavior::fromRawValue(argv[2]);
        std::ifstream file(argv[5], std::ios::binary);
        const std::vector<std::uint8_t> result(std::istreambuf_iterator<char>(file), {});
        if (!behavior || result.empty())
            return 2;
        FileProcessor processor({}, fs::FileSystem::shared(), nullptr, argv[4]);
        processor.setCompressor([&](std::span<const std::uint8_t>, const CompressionOptions &) {
            return ImageCompressor::Result(
                CompressionResult {result, ImageFormat::png, ImageFormat::png, 16, 16});
        });
        const FolderRule rule {.minimumFileSizeKB = 0, .ignorePatterns = {}, .outputBehavior = *behavior};
        arm(std::stol(argv[6]));
        const ProcessingOutcome outcome = processor.processNow(argv[3], rule);
        disarm();
        if (const auto *compressed = outcome.compressed())
            report("compressed " + compressed->record.idString().toStdString());
        else
            report(outcome.skipped() ? "skipped" : "failed");
        return 0;
    }
    if (mode == "recover" && argc == 4) {
        FileProcessor processor({}, fs::FileSystem::shared(), nullptr, argv[2]);
        arm(std::stol(argv[3]));
        const QList<ActivityRecord> records = processor.recoverNow();
        disarm();
        for (const ActivityRecord &record : records) {
            report("record " + record.idString().toStdString() + " " + record.outputPath + " "
                + record.backupPath.value_or("-"));
        }
        return 0;
    }
    return 2;
}
