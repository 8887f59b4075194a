/*
 * Cuts paths and file names as plain text and puts them together again. The two functions that
 * split a path first drop trailing slashes through withoutTrailingSlashes, so the last slash left
 * is the one before the final name.
 */
#include "platform/fs/PathNames.h"

#include <algorithm>

namespace velmora::fs::PathNames {

std::string_view withoutTrailingSlashes(std::string_view path)
{
    // Stopping at one character keeps "/" whole and back() off an empty view.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string_view lastComponent(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/")
        return path;
    return path.substr(slash + 1);
}

std::string_view parentFolder(std::string_view path)
{
    path = withoutTrailingSlashes(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // For "/a//b" the cut leaves "/a/", hence the second trim to "/a".
    return slash == 0 ? path.substr(0, 1) : withoutTrailingSlashes(path.substr(0, slash));
}

std::string joined(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

NameParts nameParts(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // ".." stays whole too, as its last dot is trailing.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string withExtension(std::string_view stem, std::string_view extension)
{
    std::string name(stem);
    if (!extension.empty()) {
        name += '.';
        name += extension;
    }
    return name;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    // Comparing ranges directly keeps the result independent of the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

} // namespace velmora::fs::PathNames
