// The one start-up step of the cryptography library, taken before any other use of it.
#pragma once

namespace zuvek::crypto {

// Starts the library without the system's configuration file and without the legacy tables
// of every cipher and digest by name: the program fetches its few primitives from the
// built-in provider directly, and those two steps were a good part of a send's start-up. Nor
// does it load the library's error texts or tear its tables down at exit.
// Later calls do nothing.
void prepare_crypto_library();

}  // namespace zuvek::crypto
