// capture-printer: listens on 127.0.0.1 (or ::1) like a printer's raw port and saves each job.
// Prints "listening <port>" once ready and "job <n> <bytes> bytes" per finished connection.
#include "CapturePrinter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The defaults given in this text, 120 seconds and 512 bytes, repeat the initial values of
// Lifetime and SlowReadBytes in TCaptureOptions, so a change there needs one here too.
const char* const Usage = R"(Usage: capture-printer [OPTION]...
Listen on 127.0.0.1 like a printer's raw TCP port and keep what each connection brings as one
job. Prints "listening PORT" once ready and "job N BYTES bytes" when a job has ended.

Options:
  --port P         listen on port P (default: a free port)
  --ipv6           listen on ::1 instead of 127.0.0.1
  --dir D          write job N to D/job-000N.prn (default: keep jobs in memory only)
  --jobs N         end after N jobs (default: never)
  --reset-after B  reset the first connection after it brought B bytes
  --reset-every B  reset every connection after B bytes (0: before reading any)
  --close-every B  close every connection after B bytes (0: before reading any)
  --end-every B    end the sending side of every connection after B bytes, then close it
  --half-close     end the sending side of every connection at once, and read on
  --no-read        accept connections but never read from them
  --slow-ms MS     read slowly: a pause of MS milliseconds after every 512 bytes
  --timeout S      end after S seconds (default 120)
  --pjl STATE      answer PJL like a printer in STATE: ready, paper-out or offline (INFO
                   STATUS and INFO ID; with USTATUS JOB=ON, a job's START and its END after
                   EOJ); without it, PJL is not answered
  --pjl-pages N    the page count of a job's END (default 1)
  --pjl-result R   the RESULT of a job's END (default: none, which means OK)
  --pjl-end-delay MS  announce END MS milliseconds after EOJ (default 0)
  --pjl-no-end     close the connection at EOJ instead of announcing END
  --help           show this help and exit

Exit status: 0 after N jobs or S seconds, 1 when it cannot listen, 2 for a command line it
cannot follow.
)";

// A whole number in [low, high], or nothing.
std::optional<long> Number(const std::string& text, long low, long high) {
    // strtol turns an empty string into 0 with end at the terminator, which would pass the checks
    // below as a valid 0.
    if (text.empty())
        return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "12x" stops at the x and is refused. Leading blanks and a
    // plus sign pass, because strtol skips them.
    if (errno != 0 || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

// Returns the status as well as printing, so that main can end with "return UsageError(...)".
int UsageError(const std::string& message) {
    std::fprintf(stderr, "capture-printer: %s\nTry 'capture-printer --help'.\n", message.c_str());
    return 2;
}

// Polls the printer and prints its finished jobs until the lifetime is over or enough jobs were
// reported; either end gives 0. With a lifetime of 0 it prints the listening line and returns.
int Serve(const TCaptureOptions& options, size_t jobs) {
    TCapturePrinter printer(options);
    // The port comes from the printer, since options.Port may be 0 for a free one.
    std::printf("listening %u\n", printer.Port());
    // Output to a pipe is buffered in full, so without the flush a program waiting for this line
    // to learn the port would not see it.
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + options.Lifetime;
    size_t reported = 0;
    while (std::chrono::steady_clock::now() < end && (jobs == 0 || reported < jobs)) {
        // The wait is cut into steps of 200 ms so that the deadline is checked even when no job
        // arrives. Its result is not needed, because JobCount is read next.
        printer.WaitForJobs(reported + 1, std::chrono::milliseconds(200));
        // Several jobs may have ended during one wait, and each is printed, even beyond the number
        // asked for. Indexes start at 0 and printed numbers at 1: index 2 shows as "job 3".
        for (const size_t count = printer.JobCount(); reported < count; ++reported)
            std::printf("job %zu %zu bytes\n", reported + 1, printer.JobSize(reported));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

// Handles options from left to right in groups: plain switches, PJL options with a text value,
// then those with a folder or a number. A repeated option overwrites its earlier value. Nothing
// listens until the whole command line has been accepted.
int main(int argc, char** argv) {
    TCaptureOptions options;
    size_t jobs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        // The three fields are all bool, so the nested conditional yields the field itself and the
        // assignment sets the chosen one.
        if (flag == "--ipv6" || flag == "--no-read" || flag == "--half-close") {
            (flag == "--ipv6"      ? options.Ipv6
             : flag == "--no-read" ? options.Paused
                                   : options.EndAtOnce) = true;
            continue;
        }
        if (flag == "--pjl-no-end") {
            options.Pjl.CloseBeforeEnd = true;
            continue;
        }
        if (flag == "--pjl" || flag == "--pjl-result") {
            if (i + 1 >= argc)
                return UsageError("option '" + flag + "' needs a value");
            // The next argument is taken whatever it looks like, and advancing i keeps the loop
            // from reading it as an option.
            const std::string value = argv[++i];
            if (flag == "--pjl-result")
                options.Pjl.Result = value;
            else if (!SetPjlState(options.Pjl, value))
                return UsageError("option '--pjl' takes ready, paper-out or offline, not '" +
                                  value + "'");
            continue;
        }
        // Names are checked before values, so an unknown option at the end of the line is reported
        // as unknown and not as lacking a value.
        const bool known = flag == "--pjl-pages" || flag == "--pjl-end-delay" || flag == "--port" ||
                           flag == "--dir" || flag == "--jobs" || flag == "--reset-after" ||
                           flag == "--reset-every" || flag == "--close-every" ||
                           flag == "--end-every" || flag == "--slow-ms" || flag == "--timeout";
        if (!known)
            return UsageError("unknown option '" + flag + "'");
        if (i + 1 >= argc)
            return UsageError("option '" + flag + "' needs a value");
        const std::string value = argv[++i];
        if (flag == "--dir") {
            options.Folder = value;
            continue;
        }
        // These limits make the casts below lossless: 65535 is the largest uint16_t, and
        // 1000000000 fits a 32-bit int. The lower limit of 0 also keeps --reset-after from
        // producing the -1 that means no reset.
        const long high = flag == "--port" ? 65535 : 1000000000L;
        const std::optional<long> number = Number(value, 0, high);
        if (!number) {
            std::string message = "option '" + flag;
            message += "' needs a number from 0 to " + std::to_string(high);
            message += ", not '" + value + "'";
            return UsageError(message);
        }
        // The last else stands for --timeout, so an option added to the known list without its own
        // branch here would change the lifetime. The three "every" options share one field, and
        // the last one given wins.
        if (flag == "--port")
            options.Port = static_cast<uint16_t>(*number);
        else if (flag == "--jobs")
            jobs = static_cast<size_t>(*number);
        else if (flag == "--reset-after")
            options.ResetFirstAfter = static_cast<int>(*number);
        else if (flag == "--reset-every")
            options.EveryConnection = {TCaptureEnd::Reset, static_cast<size_t>(*number)};
        else if (flag == "--close-every")
            options.EveryConnection = {TCaptureEnd::Close, static_cast<size_t>(*number)};
        else if (flag == "--end-every")
            options.EveryConnection = {TCaptureEnd::EndThenClose, static_cast<size_t>(*number)};
        else if (flag == "--pjl-pages")
            options.Pjl.Pages = static_cast<int>(*number);
        else if (flag == "--pjl-end-delay")
            options.Pjl.EndDelay = std::chrono::milliseconds(*number);
        else if (flag == "--slow-ms")
            options.SlowReadMs = static_cast<int>(*number);
        else
            options.Lifetime = std::chrono::seconds(*number);
    }
    try {
        return Serve(options, jobs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what()); // a port that is taken, for one
        return 1;
    }
}
