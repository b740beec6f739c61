#include "crypto/library_setup.h"
#include "main/run_cli.h"
#include "platform/std_streams.h"

int main(int argc, char** argv) {
  zuvek::platform::prepare_standard_streams();
  zuvek::crypto::prepare_crypto_library();
  return zuvek::cli::run_program(argc, argv);
}
