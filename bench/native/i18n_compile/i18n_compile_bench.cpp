// A fresh compile of one request, phase by phase, as CatalogCompiler.compile
// runs it: read the request, compile (a new cache each run), write the
// artifact with its revision, load the written values, free everything.
// Usage: i18n_compile_bench REQUEST.json [REPEAT]
// Prints the best time of each phase in ms, the artifact's size and digest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>

#include "i18n/artifact/loader.hpp"
#include "i18n/artifact/records.hpp"
#include "i18n/compiler/compile_driver.hpp"
#include "i18n/compiler/compile_request.hpp"
#include "support/sha256.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarvo::i18n;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s REQUEST.json [REPEAT]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The file is read once, before the runs, so the "read request" phase holds no disk time. The
  // extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 5;
  constexpr int kPhases = 6;
  // The order is tied to the indices of `took` below; a new phase needs its name, its slot and
  // `kPhases` changed together.
  const char* names[kPhases] = {"read request", "compile", "write", "load", "free", "total"};
  double best[kPhases];
  for (double& b : best) b = 1e300;
  size_t artifact_size = 0;
  size_t artifact_capacity = 0;
  std::string artifact_digest;
  for (int run = 0; run < repeat; ++run) {
    double took[kPhases] = {};
    const auto begin = Clock::now();
    // `begin` stays put for the total, while `start` is set again after each phase.
    auto start = Clock::now();
    {
      auto read = read_compile_request(text);
      if (!std::holds_alternative<CompileRequest>(read)) {
        std::fprintf(stderr, "request does not read\n");
        return 1;
      }
      took[0] = ms_since(start);
      start = Clock::now();
      // Made inside the run, so nothing parsed in an earlier run is reused and every compile
      // starts cold.
      ParseCache cache;
      auto outcome = compile_catalogs(cache, std::get<CompileRequest>(std::move(read)));
      if (auto* error = std::get_if<I18nError>(&outcome)) {
        // The code is printed by length, so it need not end in a null byte.
        std::fprintf(stderr, "compile failed: %.*s %s\n", static_cast<int>(error->code.size()), error->code.data(),
                     error->message.c_str());
        return 1;
      }
      took[1] = ms_since(start);
      start = Clock::now();
      CompileResult result = std::move(std::get<CompileOutcome>(outcome).result);
      const std::string artifact = write_compile_result_with_revision(result);
      artifact_size = artifact.size();
      artifact_capacity = artifact.capacity();
      // Hashed in the first run only. The hash falls inside the write phase, so the later runs are
      // the ones that time the write without it.
      if (run == 0) artifact_digest = zarvo::support::sha256_hex(artifact);
      took[2] = ms_since(start);
      start = Clock::now();
      // The load takes over `result`, so the artifact has to be written from it first.
      auto loaded = load_written_artifact(std::move(result), artifact);
      if (std::holds_alternative<I18nError>(loaded)) {
        std::fprintf(stderr, "load failed\n");
        return 1;
      }
      took[3] = ms_since(start);
      // Restarted as the last statement of the block: the closing brace then destroys the loaded
      // value, the artifact, the outcome and the cache, and that is the time the "free" phase
      // measures.
      start = Clock::now();
    }
    took[4] = ms_since(start);
    took[5] = ms_since(begin);
    // Each phase keeps its own minimum, perhaps from different runs, so the phases need not add up
    // to the total. With compile and write at 10 and 6 ms, then 12 and 3, the bests are 10 and 3,
    // but the best total is 15.
    for (int i = 0; i < kPhases; ++i) best[i] = std::min(best[i], took[i]);
  }
  for (int i = 0; i < kPhases; ++i) std::printf("%-14s %9.2f ms\n", names[i], best[i]);
  std::printf("artifact       %zu bytes (buffer %zu), sha256 %s\n", artifact_size, artifact_capacity,
              artifact_digest.c_str());
  return 0;
}
