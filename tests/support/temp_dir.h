#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root; }

    // Writes `content` byte for byte to `relative` under the folder, creating
    // the folders on the way; returns the file's full path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const;

    // Writes `content` as a text file of this system: on Windows each LF
    // becomes CR LF on disk, which reading in text mode turns back.
    std::filesystem::path writeText(const std::filesystem::path& relative, const std::string& content) const;

    // Writes `head`, then `piece` `times` over, without holding the whole file
    // in memory: a child's peak memory counts its parent's pages at the fork.
    std::filesystem::path writeRepeated(const std::filesystem::path& relative, const std::string& head,
                                        const std::string& piece, std::size_t times) const;

    // The whole content of `relative` under the folder.
    std::string read(const std::filesystem::path& relative) const;

private:
    std::filesystem::path root;
};
