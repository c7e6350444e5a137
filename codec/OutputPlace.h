// Where an output goes: an open folder and a name in it. Symbolic links at the name are followed
// to the file they lead to, so that replacing that file keeps the links; working from the
// folder's descriptor keeps a folder that is moved meanwhile, or lies deeper than PATH_MAX,
// within reach.
#pragma once

#include "FileSystem.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace kalvero {

class OutputPlace {
  public:
    // Opens the folder of `path` and follows links at its name. Throws FileError(Create) when
    // the folder cannot be opened or the links loop, FileError(DanglingLink) when they lead
    // nowhere; every error names `path`.
    static OutputPlace Find(FileSystem& files, const std::string& path);
    // The entry `name` of the open `folder` (a copy of the descriptor is taken), a symbolic link
    // there not followed: the link is replaced like a file, and what it leads to stays as it
    // is. Throws FileError(Create) naming `path`.
    static OutputPlace At(FileSystem& files, int folder, const std::string& name,
                          const std::string& path);
    // At for the last name of `path` in the folder the rest names. Throws FileError(Create).
    static OutputPlace Entry(FileSystem& files, const std::string& path);
    ~OutputPlace(); // closes the folder
    OutputPlace(OutputPlace&& other) noexcept;
    OutputPlace& operator=(OutputPlace&&) = delete;
    OutputPlace(const OutputPlace&) = delete;
    OutputPlace& operator=(const OutputPlace&) = delete;

    int Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    // What stands there, links followed; nullopt when nothing does.
    const std::optional<struct stat>& Existing() const { return existing_; }
    // Nothing stands there, or a regular file whose own folder and name were found: a file
    // written beside it can take its place.
    bool Replaceable() const { return replaceable_; }
    // Found by At: a link that stands at the name by the time it is opened is refused.
    bool FollowsNoLink() const { return followsNoLink_; }
    // Found by At with a symbolic link at the name, which the output would replace.
    bool LinkThere() const { return linkThere_; }
    // Whether writing here would destroy what stands here, so that it takes the user's consent:
    // a regular file or a block device (behind links Find followed), or a link At found, which
    // is itself replaced. Nothing, a folder, a character device and a FIFO are free.
    bool NeedsConsent() const;

  private:
    OutputPlace(FileSystem& files, int folder, std::string name)
        : files_(&files), folder_(folder), name_(std::move(name)) {}
    void MoveTo(int folder, std::string name);

    FileSystem* files_;
    int folder_;
    std::string name_;
    std::optional<struct stat> existing_;
    bool replaceable_ = false;
    bool followsNoLink_ = false;
    bool linkThere_ = false;
};

} // namespace kalvero
