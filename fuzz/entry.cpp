// The libFuzzer entry of one fuzz target, named at build time by TIVORO_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>

#include "targets/fuzz_targets.hpp"

namespace {

fuzz::TargetFn chosen() {
  const fuzz::Target* target = fuzz::find_target(TIVORO_FUZZ_TARGET);
  if (target == nullptr) {
    std::fprintf(stderr, "no fuzz target named %s\n", TIVORO_FUZZ_TARGET);
    std::abort();
  }
  return target->run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::TargetFn run = chosen();
  run(fuzz::Input(data, size));
  return 0;
}
