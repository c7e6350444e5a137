#include "WindowFixture.h"

#include <QTest>
#include <utility>

namespace kalvero::testing {

WindowFixture::~WindowFixture() {
    Close();
}

bool WindowFixture::Open(std::unique_ptr<FileSystem> files) {
    Close();
    files_ = std::move(files);
    codec_ =
        files_ ? std::make_unique<BlockFileCodec>(*files_) : std::make_unique<BlockFileCodec>();
    form_ = std::make_unique<TForm1>(prompts_, *codec_);
    form_->show();
    return QTest::qWaitForWindowExposed(form_.get());
}

void WindowFixture::Close() {
    form_.reset();
    codec_.reset();
    files_.reset();
}

} // namespace kalvero::testing
