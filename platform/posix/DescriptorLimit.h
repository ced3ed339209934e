#pragma once

namespace ventoria {

// Raises the process's soft limit of open descriptors (RLIMIT_NOFILE) to its hard limit, so that
// a burst of connections to the page leaves descriptors for the program's own files (errori.log,
// the settings, the downloader's pipes). An unlimited hard limit raises it as far as the kernel
// allows. Nothing changes when the system refuses. Returns the soft limit in force afterwards.
// The program waits with poll(), never select(), so descriptors past 1024 are safe.
long raiseDescriptorLimit();

}  // namespace ventoria
