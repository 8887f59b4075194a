// The child of the kill test: places one result after another, each over a fresh original, until
// it is killed. Usage: pipeline_kill_worker <behavior> <folder> <result file> <original file>
//
// It reports on standard output, one line each: "ready" once it starts, "c <i>" once original i
// exists, "p <i>" once it has been placed. Lines are written with write(2) so that what the parent
// reads after the kill is exactly what had happened.
#include "pipeline/FileProcessor.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

std::vector<std::uint8_t> readBytes(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

void report(const std::string &line)
{
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        _exit(3);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    const auto behavior = OutputBehavior::fromRawValue(argv[1]);
    const std::string folder = argv[2];
    const CompressionResult result {readBytes(argv[3]), ImageFormat::png, ImageFormat::png, 0, 0};
    const std::vector<std::uint8_t> original = readBytes(argv[4]);
    if (!behavior || result.data.empty() || original.empty())
        return 2;

    fs::FileSystem &fileSystem = fs::FileSystem::shared();
    FileProcessor processor;
    report("ready");
    for (int i = 0; i < 100000; ++i) {
        // Each original appears whole, by a rename, so that a kill cannot leave half of one.
        const std::string seed = folder + "/.seed-" + std::to_string(i);
        const std::string path = folder + "/orig-" + std::to_string(i) + ".png";
        if (!fileSystem.writeFile(seed, original) || std::rename(seed.c_str(), path.c_str()) != 0)
            return 4;
        report("c " + std::to_string(i));
        const auto source = processor.openSource(path);
        if (!source)
            return 5;
        const auto placed = processor.place(result, *source, *behavior);
        if (!placed || !*placed)
            return 5;
        report("p " + std::to_string(i));
    }
    return 0;
}
