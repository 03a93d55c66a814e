#include "contract/Stages.h"
#include "support/TempDir.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The untyped file's stage on POSIX: a temporary folder, files appended to through a
// descriptor of their own, and FIFOs.
namespace {

class TDescriptorWriter final : public IFileStage::IWriter {
public:
    // A FIFO's writer is opened at its first write: until then the FIFO has none.
    explicit TDescriptorWriter(std::string path, int flags)
        : FPath(std::move(path)), FFlags(flags) {}
    TDescriptorWriter(const TDescriptorWriter&) = delete;
    TDescriptorWriter& operator=(const TDescriptorWriter&) = delete;
    ~TDescriptorWriter() override { Close(); }

    void Write(const std::string& bytes) override {
        if (FFd < 0)
            FFd = ::open(FPath.c_str(), FFlags);
        for (size_t at = 0; FFd >= 0 && at < bytes.size();) {
            const ssize_t written = ::write(FFd, bytes.data() + at, bytes.size() - at);
            if (written <= 0)
                break;
            at += static_cast<size_t>(written);
        }
    }
    void Close() override {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

private:
    std::string FPath;
    int FFlags;
    int FFd = -1;
};

class TPosixFileStage final : public IFileStage {
public:
    std::string Path(const std::string& name) const override { return FDir.Path(name); }
    std::string Write(const std::string& name, const std::string& bytes) override {
        return FDir.Write(name, bytes);
    }
    std::string OverlongName() const override { return FDir.Path(std::string(NAME_MAX + 1, 'n')); }
    std::unique_ptr<IWriter> OpenForWriting(const std::string& path) override {
        return std::make_unique<TDescriptorWriter>(path, O_WRONLY | O_APPEND);
    }
    std::pair<std::string, std::unique_ptr<IWriter>> MakePipe() override {
        const std::string path = FDir.Path("fifo" + std::to_string(++FPipes));
        ::mkfifo(path.c_str(), 0600);
        // Blocking writes: the reader has the FIFO open before the first one.
        return {path, std::make_unique<TDescriptorWriter>(path, O_WRONLY)};
    }

private:
    TTempDir FDir;
    int FPipes = 0;
};

} // namespace

std::unique_ptr<IFileStage> MakeFileStage() {
    return std::make_unique<TPosixFileStage>();
}
