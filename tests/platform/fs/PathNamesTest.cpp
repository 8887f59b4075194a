// Taking paths apart as text: components, parents, extensions, and the names the processor, the
// pipeline, the Trash and the stores build from them.
#include "platform/fs/PathNames.h"

#include <gtest/gtest.h>

using namespace velmora::fs;

TEST(PathNamesTest, ComponentsAndParents)
{
    const struct
    {
        const char *path, *last, *parent;
    } cases[] = {
        {"/a/b/c.png", "c.png", "/a/b"},
        {"/a", "a", "/"},
        {"/", "/", "/"},
        {"c.png", "c.png", "."},
        {"a/b", "b", "a"},
        {"/a/b/", "b", "/a"}, // trailing slashes are ignored
        {"/a//b", "b", "/a"},
        {"", "", "."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathNames::lastComponent(c.path), c.last);
        EXPECT_EQ(PathNames::parentFolder(c.path), c.parent);
    }
    EXPECT_EQ(PathNames::joined("/a", "b"), "/a/b");
    EXPECT_EQ(PathNames::joined("/a/", "b"), "/a/b");
    EXPECT_EQ(PathNames::joined("", "b"), "/b");
}

TEST(PathNamesTest, ExtensionsFollowTheLastDotOfAVisibleName)
{
    const struct
    {
        const char *name, *stem, *extension;
    } cases[] = {
        {"Shot.png", "Shot", "png"},
        {"IMG_1.JPG", "IMG_1", "JPG"}, // as written
        {"x.png.crdownload", "x.png", "crdownload"},
        {".png", ".png", ""}, // a hidden name, not an extension
        {".velmora-1.tmp", ".velmora-1", "tmp"},
        {"a.", "a.", ""},
        {"README", "README", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PathNames::NameParts parts = PathNames::nameParts(c.name);
        EXPECT_EQ(parts.stem, c.stem);
        EXPECT_EQ(parts.extension, c.extension);
        EXPECT_EQ(PathNames::withExtension(parts.stem, parts.extension), c.name);
    }
    // Only ASCII letters change case; other bytes (UTF-8 here) stay as they are.
    EXPECT_EQ(PathNames::asciiLower("PnG-\xC3\x84"), "png-\xC3\x84");
}
