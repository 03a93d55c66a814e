// kestrolyn-send: a developer's driver for the destinations.
//   kestrolyn-send <port name> file <path>     sends a file unchanged, 1024 bytes a Write
//   kestrolyn-send <port name> macro <number>  invokes a stored PCL macro
// The port name is "IP:address[:port]", a device name such as LPT1, or "spooler:<printer>"
// for a printer of the print spooler.
#include "destinations/PrinterIP.h"
#include "destinations/PrinterWindows.h"
#include "jobs/MacroJob.h"
#include "platform/Exceptions.h"
#include "platform/StrToInt.h"
#include "platform/UntypedFile.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

void SendWholeFile(TPrinterObj& destination, const std::string& path) {
    TUntypedFile file;
    file.Open(path);
    char block[1024];
    while (!file.Eof()) {
        const int32_t n = file.BlockRead(block, sizeof block);
        for (int32_t taken = 0; taken < n;) {
            int32_t done = 0;
            destination.Write(block + taken, n - taken, done);
            taken += done;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestrolyn-send <port name> file <path> | macro <number>\n");
        return 2;
    }
    const std::string what = argv[2];
    try {
        const std::string name = argv[1];
        std::unique_ptr<TPrinterObj> destination;
        if (name.rfind("spooler:", 0) == 0)
            destination = std::make_unique<TPrinterWindows>(name.substr(8));
        else
            destination = std::make_unique<TPrinterIP>(name);
        if (!destination->Open()) {
            std::fprintf(stderr, "the printer %s did not open\n", name.c_str());
            return 1;
        }
        try {
            if (what == "file")
                SendWholeFile(*destination, argv[3]);
            else
                SendMacro(*destination, StrToInt(argv[3]));
        } catch (...) {
            destination->Close();
            throw;
        }
        destination->Close();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    return 0;
}
