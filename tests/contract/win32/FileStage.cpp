/*
 * Supplies files and named pipes to the untyped file's tests, with a writer that plays the other
 * program. Both kinds of writer are the same class around a Win32 handle; only the way the handle
 * is made differs. The stage gives the writer away, so the caller decides when the writing end
 * closes, at the latest when it destroys the writer.
 */
#include "contract/Stages.h"
#include "support/WinTemp.h"

#include <windows.h>

// The untyped file's stage on Windows: a temporary folder, files appended to through a handle
// that shares reading, and named pipes.
namespace {

class THandleWriter final : public IFileStage::IWriter {
public:
    explicit THandleWriter(HANDLE handle) : FHandle(handle) {}
    THandleWriter(const THandleWriter&) = delete;
    THandleWriter& operator=(const THandleWriter&) = delete;
    ~THandleWriter() override { Close(); }

    void Write(const std::string& bytes) override {
        // One call may take only part of the bytes, so the next goes on from at. A failed call, or
        // a handle that is invalid or already closed, ends the loop without a report.
        for (size_t at = 0; FHandle != INVALID_HANDLE_VALUE && at < bytes.size();) {
            DWORD written = 0;
            if (!::WriteFile(FHandle, bytes.data() + at, static_cast<DWORD>(bytes.size() - at),
                             &written, nullptr) ||
                written == 0)
                break;
            at += written;
        }
    }
    void Close() override {
        if (FHandle != INVALID_HANDLE_VALUE)
            ::CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE FHandle;
};

class TWin32FileStage final : public IFileStage {
public:
    std::string Path(const std::string& name) const override { return FDir.Path(name); }
    std::string Write(const std::string& name, const std::string& bytes) override {
        return FDir.Write(name, bytes);
    }
    // Longer than the 255 characters a Windows file name component may have.
    std::string OverlongName() const override { return std::string(300, 'a'); }
    std::unique_ptr<IWriter> OpenForWriting(const std::string& path) override {
        const HANDLE handle =
            ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return std::make_unique<THandleWriter>(handle);
    }
    // The writer makes the pipe (its server end), so it exists before the reader opens it.
    std::pair<std::string, std::unique_ptr<IWriter>> MakePipe() override {
        // The count starts again at 1 with each stage, so within one process an earlier stage's
        // pipe must be closed before its name comes round again.
        const std::string name = "\\\\.\\pipe\\kestrolyn-contract-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" +
                                 std::to_string(++FPipes);
        // Byte mode keeps no message borders, and only one instance may exist. A write fails while
        // no reader has connected, so the reader must open the name before the first Write.
        const HANDLE writer = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE,
                                                 1, 65536, 65536, 0, nullptr);
        return {name, std::make_unique<THandleWriter>(writer)};
    }

private:
    TWinTempDir FDir;
    int FPipes = 0;
};

} // namespace

std::unique_ptr<IFileStage> MakeFileStage() {
    return std::make_unique<TWin32FileStage>();
}
