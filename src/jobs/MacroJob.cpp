#include "MacroJob.h"

namespace {

const std::string Esc = "\x1b";
const std::string UniversalExit = Esc + "%-12345X";

} // namespace

std::string MacroInvocation(int32_t macroNumber) {
    return UniversalExit + "@PJL ENTER LANGUAGE = PCL\n" + Esc + "E" + Esc + "&f" +
           std::to_string(macroNumber) + "y2X" + Esc + "E" + UniversalExit;
}

void SendMacro(TPrinterObj& destination, int32_t macroNumber) {
    WriteString(destination, MacroInvocation(macroNumber));
}
