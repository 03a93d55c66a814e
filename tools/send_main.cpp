// kestrolyn-send: sends files or a macro invocation to a printer from the command line; the
// program is the cli layer's.
#include "cli/SendCommand.h"

int main(int argc, char** argv) {
    return RunSendCommand(std::vector<std::string>(argv + 1, argv + argc));
}
