// Seeds of the image rows fuzzer: a few small bitmaps of each depth.
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  for (int format = 0; format < 6; ++format) {
    std::vector<unsigned char> seed = {static_cast<unsigned char>(format), 17, 5, 0, 0, 17, 5, 1, 4, 0, 0, 0};
    for (int i = 0; i < 17 * 5 * 4; ++i) seed.push_back(static_cast<unsigned char>(i % 7 == 0 ? 255 : i / 9));
    const std::string path = dir + "/seed-" + std::to_string(format);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 1;
    std::fwrite(seed.data(), 1, seed.size(), file);
    std::fclose(file);
  }
  return 0;
}
