// Arbitrary password files, read through an open descriptor as --password-fd reads them: the
// password is the first line without its line ending, and a password that converts to
// Windows-1252 converts back to itself, one byte per character; one that does not, and a line
// too long, are refused with a showable German line.
#include "CommandLine.h"
#include "PasswordEncoding.h"
#include "PasswordSource.h"
#include "ShownText.h"
#include "SignalCleanup.h"
#include "Windows1252.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using kalvero::fuzzing::Expect;
using kalvero::fuzzing::ExpectShowable;

void AppendUtf8(std::string& text, char32_t c) {
    const auto add = [&text](std::uint32_t byte) { text.push_back(static_cast<char>(byte)); };
    if (c < 0x80) {
        add(c);
    } else if (c < 0x800) {
        add(0xC0 | (c >> 6));
        add(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        add(0xE0 | (c >> 12));
        add(0x80 | ((c >> 6) & 0x3F));
        add(0x80 | (c & 0x3F));
    } else {
        add(0xF0 | (c >> 18));
        add(0x80 | ((c >> 12) & 0x3F));
        add(0x80 | ((c >> 6) & 0x3F));
        add(0x80 | (c & 0x3F));
    }
}

// The password file as an open descriptor, read from its start.
int DescriptorOf(const std::uint8_t* data, std::size_t size) {
    const int file = ::memfd_create("password", MFD_CLOEXEC);
    Expect(file >= 0);
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = ::write(file, data + written, size - written);
        Expect(n > 0);
        written += static_cast<std::size_t>(n);
    }
    Expect(::lseek(file, 0, SEEK_SET) == 0);
    return file;
}

// One clean-up for the whole process, with the fuzzer's signal handlers put back at once: its
// timer rings with SIGALRM, which any of its threads may take, and the clean-up would end the
// process on it. Reading a password file asks nothing of the handlers.
kalvero::SignalCleanup& Cleanup() {
    static bool made = false;
    std::array<struct sigaction, NSIG> fuzzers{};
    for (int signal = 1; signal < NSIG && !made; ++signal) {
        ::sigaction(signal, nullptr, &fuzzers[signal]);
    }
    static kalvero::SignalCleanup cleanup;
    for (int signal = 1; signal < NSIG && !made; ++signal) {
        ::sigaction(signal, &fuzzers[signal], nullptr);
    }
    made = true;
    return cleanup;
}

std::optional<std::string> ReadThroughDescriptor(const std::uint8_t* data, std::size_t size) {
    kalvero::CommandLine line;
    line.input = "eingabe";
    line.output = "ausgabe";
    line.passwordDescriptor = DescriptorOf(data, size);
    try {
        return kalvero::ObtainPassword(line, Cleanup()); // closes the descriptor
    } catch (const kalvero::PasswordRefused& error) {
        ExpectShowable(error.what());
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Cleanup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> password = ReadThroughDescriptor(data, size);
    std::string firstLine = file.substr(0, file.find('\n'));
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.pop_back();
    }
    if (!password) {
        Expect(firstLine.size() > 3 * 64 * 1024); // only a line too long is refused
        return 0;
    }
    Expect(*password == firstLine);
    try {
        const kalvero::ByteString bytes = kalvero::PasswordBytes(*password);
        std::string back;
        for (const std::uint8_t byte : bytes) {
            const std::optional<char32_t> character = kalvero::Windows1252Character(byte);
            Expect(character.has_value());
            AppendUtf8(back, *character);
        }
        Expect(back == *password);
    } catch (const kalvero::PasswordError& error) {
        ExpectShowable(error.what());
    }
    return 0;
}
