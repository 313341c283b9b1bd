// Replays a fuzz target's seed corpus so the ordinary build checks every input the fuzzer
// was seeded with: fuzz_replay <target> <file or folder>...

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "kv_fuzz_share.h"

using TKvFuzzTarget = int (*)(const uint8_t*, size_t);
// The build's table of targets (fuzz/CMakeLists.txt); null for an unknown name.
TKvFuzzTarget KvFuzzFindTarget(const char* name);

static TKvFuzzTarget gTarget = nullptr;

static int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gTarget(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

int main(int argc, char** argv) {
  // the seeds are few: each takes every check, not only its share
  kvfuzz::EveryCheck() = true;
  if (argc < 2 || !(gTarget = KvFuzzFindTarget(argv[1]))) {
    std::fprintf(stderr, "usage: fuzz_replay <target> <corpus>...; no such target: %s\n", argc < 2 ? "" : argv[1]);
    return 1;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) count += RunFile(e.path());
    } else if (std::filesystem::exists(p)) {
      count += RunFile(p);
    } else {
      std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 1;
    }
  }
  // An empty input always runs too.
  gTarget(nullptr, 0);
  std::printf("replayed %d inputs\n", count + 1);
  return 0;
}
