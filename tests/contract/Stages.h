#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// What the contract suites need of the system under them: one small stage per platform seam,
// made by the system's own file (tests/contract/posix/, tests/contract/win32/). A contract test
// asks its stage for a file, a pipe, a device, a printer or a store, and checks the backend's
// behaviour through the seam's interface only, so that the same test holds on every system.

// A folder of the test's own, for the untyped file.
class IFileStage {
public:
    virtual ~IFileStage() = default;
    // The full name of name in the folder; the folder itself for an empty name.
    virtual std::string Path(const std::string& name = {}) const = 0;
    // Writes bytes to a new file of the folder; its full name.
    virtual std::string Write(const std::string& name, const std::string& bytes) = 0;
    // A name the system cannot take whole (a component longer than it allows).
    virtual std::string OverlongName() const = 0;

    // Another program's writing end of a file or pipe: bytes written reach the reader at once.
    class IWriter {
    public:
        virtual ~IWriter() = default;
        virtual void Write(const std::string& bytes) = 0;
        // The writer leaves: what was written stays for the reader.
        virtual void Close() = 0;
    };
    // Opens the file for writing the way another program does, sharing it with readers.
    virtual std::unique_ptr<IWriter> OpenForWriting(const std::string& path) = 0;
    // A pipe of the test's own: the name a reader opens, and its writing end. The writer
    // has written nothing yet; on a system where a pipe can have no writer, it has none until
    // its first Write.
    virtual std::pair<std::string, std::unique_ptr<IWriter>> MakePipe() = 0;
};
std::unique_ptr<IFileStage> MakeFileStage();

// What a device name leads to.
enum class TDeviceKind {
    File,        // a regular file
    Fifo,        // a FIFO whose reader takes everything as it comes
    StalledFifo, // a FIFO whose reader never reads
    Missing,     // nothing
};

// A device of the test's own, for the device backend.
class IDeviceStage {
public:
    virtual ~IDeviceStage() = default;
    // Points the stage's device at a new thing of that kind; the name the backend opens.
    virtual std::string Device(TDeviceKind kind) = 0;
    // What reached the device: the file's bytes, or what the FIFO's reader has read once it
    // has at least least bytes (or the stage's bound has passed).
    virtual std::string Received(size_t least = 0) = 0;
};
std::unique_ptr<IDeviceStage> MakeDeviceStage();

// How a capture printer of the socket stage behaves.
struct TStagePrinterOptions {
    bool Paused = false; // accepts but reads nothing
    int ResetAfter = -1; // >= 0: resets its first connection after that many bytes
};

// Capture printers on loopback, for the socket backend.
class ISocketStage {
public:
    virtual ~ISocketStage() = default;
    // Starts a capture printer on 127.0.0.1; its port.
    virtual uint16_t StartPrinter(TStagePrinterOptions options = {}) = 0;
    // Stops the printer: its port is then refused.
    virtual void StopPrinter(uint16_t port) = 0;
    // Whether the printer has at least jobs finished jobs, waiting a bounded while.
    virtual bool WaitForJobs(uint16_t port, size_t jobs) = 0;
    virtual std::string Job(uint16_t port, size_t index) = 0;
    virtual size_t Connections(uint16_t port) = 0;
};
std::unique_ptr<ISocketStage> MakeSocketStage();

// A spooler with a raw queue of the test's own that leads to a capture printer.
class ISpoolerStage {
public:
    virtual ~ISpoolerStage() = default;
    // Empty when the spooler and its queue are ready; otherwise why not.
    virtual std::string Problem() const = 0;
    // Whether the stage may skip where no spooler can run here (never on CI).
    virtual bool MaySkip() const = 0;
    virtual std::string Queue() const = 0;
    // Whether the queue's printer has at least jobs finished jobs, waiting a bounded while.
    virtual bool WaitForJobs(size_t jobs) = 0;
    virtual std::string Job(size_t index) = 0;
    // The title of the queue's last job, as the spooler keeps it.
    virtual std::string LastJobTitle() = 0;
};
std::unique_ptr<ISpoolerStage> MakeSpoolerStage();

// A registry store of the test's own, and a key in it that nothing else uses.
class IRegistryStage {
public:
    virtual ~IRegistryStage() = default;
    // The test's key (below HKEY_LOCAL_MACHINE); it does not exist yet.
    virtual std::string Key() const = 0;
    // Stores a value with the system's own means, past the layer under test.
    virtual void PutRaw(const std::string& key, const std::string& name, uint32_t type,
                        const std::string& data) = 0;
    // A value as the system stores it: its type and bytes; REG_NONE and "(missing)" when the
    // store has no such value.
    virtual std::pair<uint32_t, std::string> GetRaw(const std::string& key,
                                                    const std::string& name) = 0;
    // Whether the store holds the key, looked at past the layer under test.
    virtual bool KeyExists(const std::string& key) = 0;
};
std::unique_ptr<IRegistryStage> MakeRegistryStage();
