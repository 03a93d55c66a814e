#pragma once

#include <string>

// The control file of one LPD job and the names of its two files, as RFC 1179 has them: the
// data file printed raw ('l': control characters pass, nothing is filtered) and removed after
// printing ('U'), with the sending host and user (H, P) that servers require, the job's name for
// the banner (J) and the source file's name (N).
struct TLpdJobFiles {
    std::string ControlName; // "cfA" + three digits + host
    std::string DataName;    // "dfA" + three digits + host
    std::string Control;     // the control file's text
};

// number is taken modulo 1000; host and user are cut to what servers accept (31 bytes, the
// printable bytes but space), and fall back to "localhost" and "nobody" when nothing is left.
TLpdJobFiles MakeLpdJobFiles(unsigned number, const std::string& host, const std::string& user,
                             const std::string& jobName);
