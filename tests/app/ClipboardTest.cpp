/*
 * Copies files with Clipboard::copyFile, then reads back which formats the clipboard offers and
 * what they hold. An absolute path to an existing file or folder gives two URL formats, and a
 * readable file with an image extension adds its bytes under the image type. A missing file or a
 * relative path leaves the earlier content in place. The formats are sorted before comparison, so
 * their order doesn't matter.
 */
#include "app/Clipboard.h"

#include "support/FileContents.h"
#include "support/TemporaryFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace Clipboard = velmora::Clipboard;

namespace {

QStringList sortedFormats()
{
    QStringList formats = QGuiApplication::clipboard()->mimeData()->formats();
    formats.sort();
    return formats;
}

class ClipboardTest : public ::testing::Test
{
protected:
    // The clipboard outlives a single test, so known text replaces what the last one left. Finding
    // it again later shows that a copy changed nothing.
    void SetUp() override { QGuiApplication::clipboard()->setText(QStringLiteral("before")); }

    velmora::test::TemporaryFolder m_folder;
};

TEST_F(ClipboardTest, ImageFileGoesOnTheClipboardAsFileAndAsBytes)
{
    const std::string path = m_folder / "my shot-min.webp";
    // The length is given because the bytes contain zeros: without it the string would end before
    // the first one, after 5 bytes instead of 34.
    const std::string bytes(
        "RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0/\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 34);
    velmora::test::writeText(path, bytes);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));

    Clipboard::copyFile(path);

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(sortedFormats(),
        (QStringList {QStringLiteral("image/webp"), QStringLiteral("text/uri-list"),
            QStringLiteral("x-special/gnome-copied-files")}));
    EXPECT_EQ(data->urls(), QList<QUrl> {url});
    EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")),
        "copy\nfile://" + QByteArray::fromStdString(m_folder.path()) + "/my%20shot-min.webp");
    EXPECT_EQ(data->data(QStringLiteral("image/webp")), QByteArray::fromStdString(bytes));
}

TEST_F(ClipboardTest, AFileWhoseNameIsNoUtf8IsCopiedByItsBytes)
{
    // Beside it a file whose name is what the bad byte looks like as text: it must not be taken.
    const std::string path = m_folder / "shot\xff.png";
    velmora::test::writeText(path, "the right one");
    velmora::test::writeText(m_folder / "shot\xEF\xBF\xBD.png", "the wrong one");
    // Built from the raw bytes, so 0xff becomes %FF while the slashes stay. Going through a
    // QString would turn that byte into U+FFFD, the name of the other file.
    const QUrl url = QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));

    Clipboard::copyFile(path);

    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data(QStringLiteral("image/png")), QByteArray("the right one"));
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")).trimmed(), url.toEncoded());
}

TEST_F(ClipboardTest, WhatCannotBeReadAsAnImageGoesAsTheFileOnly)
{
    // Each file is written with the same plain text, so an image type can come only from its
    // extension, in either case.
    const struct
    {
        const char *name;
        const char *mimeType; // nullptr: URL only
    } cases[] = {
        {"notes.txt", nullptr}, {"no-extension", nullptr}, {"SHOUTING.PNG", "image/png"},
        {"photo.jpeg", "image/jpeg"}, {"scan.tif", "image/tiff"}, {"phone.heic", "image/heic"},
        {"folder.png", nullptr}, // a folder: exists, but has no bytes to read
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder / c.name;
        if (std::string_view(c.name) == "folder.png")
            std::filesystem::create_directory(path);
        else
            velmora::test::writeText(path, "content");
        Clipboard::copyFile(path);

        QStringList expected {
            QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
        if (c.mimeType)
            expected << QString::fromLatin1(c.mimeType);
        // An image type is appended last but sorts before the text type, so the expected list
        // needs sorting too.
        expected.sort();
        EXPECT_EQ(sortedFormats(), expected);
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls(),
            QList<QUrl> {QUrl::fromLocalFile(QString::fromStdString(path))});
    }
}

TEST_F(ClipboardTest, NothingChangesForAMissingFileOrARelativePath)
{
    Clipboard::copyFile(m_folder / "gone.png");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    velmora::test::writeText(m_folder / "here.png", "content");
    // The file exists in the working folder, so a refusal can't be due to its absence. That folder
    // belongs to the whole process and is put back before the checks.
    const std::filesystem::path workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.path());
    Clipboard::copyFile("here.png"); // names no file for certain: the working folder is anyone's
    std::filesystem::current_path(workingFolder);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasUrls());
}

} // namespace
