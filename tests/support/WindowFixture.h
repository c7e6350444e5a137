// The window as its tests open it: a scratch folder, prompts answered from a script, a codec on
// the real file system or one of the test's own, and the form over them, shown.
#pragma once

#include "BlockFileCodec.h"
#include "FileSystem.h"
#include "ScriptedPrompts.h"
#include "Unit1.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kalvero::testing {

class WindowFixture {
  public:
    WindowFixture() = default; // the folder and the prompts; no window yet
    ~WindowFixture();          // the form before its codec, the folder last
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    bool FolderMade() const { return folder_.isValid(); }
    // A fresh window over a codec on `files` (the real file system when null), shown; false
    // when it was never exposed.
    [[nodiscard]] bool Open(std::unique_ptr<FileSystem> files = nullptr);
    // Closes the window and its codec; the folder and the prompts stay for the last checks.
    void Close();

    TForm1& Form() { return *form_; }
    ScriptedPrompts& Prompts() { return prompts_; }
    const ScriptedPrompts& Prompts() const { return prompts_; }
    QTemporaryDir& Folder() { return folder_; }
    QString Path(const QString& name) const { return folder_.filePath(name); }

  private:
    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<FileSystem> files_;
    std::unique_ptr<BlockFileCodec> codec_;
    std::unique_ptr<TForm1> form_;
};

} // namespace kalvero::testing
