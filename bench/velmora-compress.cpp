// velmora-compress: runs the compression engine on files and prints one JSON line per file, so the
// engine can be compared side by side with other encoders on the same images.
//
//   velmora-compress [--preset P] [--format F] [--max M] [--keep-metadata] [--budget MB] [-o DIR] FILE...
//
// P, F and M are the raw values used in config.json (balanced, keepOriginal, width1920, ...).
// --budget replaces the engine's memory budget for one image (a quarter of physical memory, at
// most 2 GiB) with MB mebibytes.
// With -o the result is written to DIR under the input's base name and the written format's
// extension; an existing file there is never replaced.
#include "engine/ImageCompressor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velmora;

namespace {

// Quotes the text and escapes what JSON does not allow inside a string. Bytes from 0x80 up pass
// unchanged, which keeps UTF-8 names intact.
std::string jsonString(const std::string &s)
{
    std::string out = "\"";
    // Read as unsigned because a signed char would make bytes from 0x80 up negative, and the test
    // against 0x20 would take them for control characters.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here. The last return serves values outside the enumeration.
const char *errorName(CompressionError e)
{
    switch (e) {
    case CompressionError::unreadable:
        return "unreadable";
    case CompressionError::unsupportedFormat:
        return "unsupportedFormat";
    case CompressionError::multipleFrames:
        return "multipleFrames";
    case CompressionError::encodingFailed:
        return "encodingFailed";
    case CompressionError::tooLarge:
        return "tooLarge";
    }
    return "unknown";
}

// O_EXCL makes the check for an existing file and the creation one step, so a file that appears in
// between is not overwritten. A symbolic link at the path counts as existing too.
bool writeNew(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done. An interrupted
        // call is tried again; another error, or a result of 0, removes the partial file.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += std::size_t(n);
    }
    // Some file systems report a write error only at close, so its result counts too.
    return ::close(fd) == 0;
}

int usage()
{
    std::fprintf(stderr,
        "usage: velmora-compress [--preset P] [--format F] [--max M] [--keep-metadata] "
        "[--budget MB] [-o DIR] FILE...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    CompressionOptions options;
    imageio::DecodeLimits limits;
    std::filesystem::path outputDir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves i past the option's value, so the loop does not read it as a file. With no
        // argument left it gives null, which leads to the usage message.
        const auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--preset") {
            const char *v = value();
            const auto p = v ? CompressionPreset::fromRawValue(v) : std::nullopt;
            if (!p)
                return usage();
            options.preset = *p;
        } else if (arg == "--format") {
            const char *v = value();
            const auto f = v ? OutputFormat::fromRawValue(v) : std::nullopt;
            if (!f)
                return usage();
            options.outputFormat = *f;
        } else if (arg == "--max") {
            const char *v = value();
            const auto m = v ? MaxDimensions::fromRawValue(v) : std::nullopt;
            if (!m)
                return usage();
            options.maxDimensions = *m;
        } else if (arg == "--budget") {
            const char *v = value();
            char *end = nullptr;
            const long long mb = v ? std::strtoll(v, &end, 10) : 0;
            // v is tested first because end stays null without it. 12x is refused for the text
            // after the number and an empty value for giving 0, while 512 becomes 512 << 20 =
            // 536,870,912 bytes.
            if (!v || *end != '\0' || mb < 1)
                return usage();
            limits.maxDecodeBytes = std::int64_t(mb) << 20;
        } else if (arg == "--keep-metadata") {
            options.stripMetadata = false;
        } else if (arg == "-o") {
            const char *v = value();
            if (!v)
                return usage();
            outputDir = v;
        } else if (!arg.empty() && arg[0] == '-') {
            // A file whose name begins with a dash has to be given with a path, such as ./-a.png.
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return usage();

    int failures = 0;
    // A failed file is counted and the next one is still tried. The arguments have all been read
    // by now, so an option applies to files named before it as well.
    for (const std::string &file : files) {
        struct stat st {};
        const long long inputBytes = ::stat(file.c_str(), &st) == 0 ? (long long)st.st_size : -1;
        const auto start = std::chrono::steady_clock::now();
        const auto result = ImageCompressor::compress(std::filesystem::path(file), options, limits);
        // Taken before the result is written, so the time covers the engine's call alone.
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        std::string line = "{\"input\":" + jsonString(file);
        if (!result) {
            ++failures;
            line += ",\"error\":" + jsonString(errorName(result.error()));
        } else {
            line += ",\"sourceFormat\":" + jsonString(std::string(result->sourceFormat.rawValue()));
            line += ",\"outputFormat\":" + jsonString(std::string(result->format.rawValue()));
            line += ",\"inputBytes\":" + std::to_string(inputBytes);
            line += ",\"outputBytes\":" + std::to_string(result->data.size());
            line += ",\"width\":" + std::to_string(result->pixelWidth);
            line += ",\"height\":" + std::to_string(result->pixelHeight);
            // The folder is not created here, so a missing one gives a writeError. So does a
            // second input with the same base name and written format: after a/x.png, b/x.png
            // finds its output name taken.
            if (!outputDir.empty()) {
                const auto out = outputDir
                                 / (std::filesystem::path(file).stem().string() + "."
                                    + std::string(result->format.fileExtension()));
                if (writeNew(out, result->data)) {
                    line += ",\"output\":" + jsonString(out.string());
                } else {
                    ++failures;
                    line += ",\"writeError\":" + jsonString(std::strerror(errno));
                }
            }
        }
        char msText[32];
        std::snprintf(msText, sizeof msText, "%.1f", ms);
        line += std::string(",\"milliseconds\":") + msText + "}";
        std::printf("%s\n", line.c_str());
        // Flushed for each file, so a reader on a pipe gets finished lines at once, and they
        // survive if a later image ends the process.
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
