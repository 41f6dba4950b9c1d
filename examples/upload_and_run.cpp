// Uploads a program to the brick (replacing one of the same name) and starts it.
//
//   upload_and_run PROGRAM.rxe
//
// With TARVIK_BRICKS=sim it uploads to the simulated brick.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tarvik/tarvik.h>

namespace {

int fail(const std::string& what, const tarvik::Error& error) {
  std::fprintf(stderr, "upload_and_run: %s: %s\n", what.c_str(), error.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: upload_and_run PROGRAM.rxe\n");
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "upload_and_run: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<uint8_t> program{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string name = path.substr(path.find_last_of('/') + 1);  // the brick keeps bare names

  auto opened = tarvik::Brick::open(tarvik::Context::from_environment());
  if (!opened) return fail("no brick", opened.error());
  tarvik::Brick brick = std::move(opened).value();
  tarvik::UploadOptions replacing;
  replacing.replace = true;
  if (auto up = brick.upload(name, program, replacing); !up) return fail("uploading " + name, up.error());
  if (auto started = brick.start_program(name); !started) return fail("starting " + name, started.error());
  const auto running = brick.running_program();
  if (!running) return fail("asking what runs", running.error());
  std::printf("uploaded %zu bytes; running %s\n", program.size(), running.value().value_or("nothing").c_str());
  return 0;
}
