#pragma once

#include <string>

// The store's key of the certificates trusted on first use: one value per printer, named
// "host:port", holding the SHA-256 fingerprint of the certificate it showed the first time.
extern const char* const TlsPinsKey;

// The fingerprint pinned for the printer; empty when none is. Raises EPortError when the store
// cannot be read: a check that cannot be made must not pass.
std::string PinnedFingerprint(const std::string& hostPort);
// Raises EPortError when the store cannot keep it.
void PinFingerprint(const std::string& hostPort, const std::string& fingerprint);
