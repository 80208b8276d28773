// Makes an RGB display profile (ICC version 2.1, matrix and tone curves)
// with Little CMS from a readable description, for the colour tests:
//
//   make-icc-profile DESCRIPTION OUTPUT
//
// The description has one item a line, '#' starts a comment:
//   white X Y          the white point's chromaticity
//   red X Y, green X Y, blue X Y   the primaries' chromaticities
//   gamma G            one tone curve for all three channels
//   description TEXT   the profile's description (the rest of the line)
#include <lcms2.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "make-icc-profile: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: make-icc-profile DESCRIPTION OUTPUT");
  std::ifstream in(argv[1]);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  std::map<std::string, cmsCIExyY> points;
  double gamma = 0;
  std::string description;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "white" || key == "red" || key == "green" || key == "blue") {
      cmsCIExyY xyY{};
      if (!(words >> xyY.x >> xyY.y) || xyY.y <= 0) return Fail("line " + std::to_string(number) + ": " + key + " takes x y");
      xyY.Y = 1.0;
      points[key] = xyY;
    } else if (key == "gamma") {
      if (!(words >> gamma) || gamma <= 0) return Fail("line " + std::to_string(number) + ": gamma takes a number");
    } else if (key == "description") {
      std::getline(words >> std::ws, description);
    } else {
      return Fail("line " + std::to_string(number) + ": unknown item " + key);
    }
  }
  for (const char* key : {"white", "red", "green", "blue"})
    if (!points.count(key)) return Fail(std::string("the description has no ") + key);
  if (gamma <= 0) return Fail("the description has no gamma");

  const cmsCIExyYTRIPLE primaries{points["red"], points["green"], points["blue"]};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = curve ? cmsCreateRGBProfile(&points["white"], &primaries, curves) : nullptr;
  if (curve) cmsFreeToneCurve(curve);
  if (!profile) return Fail("Little CMS made no profile");
  // Version 2: the tone curves are written as curves ("curv"), which every
  // reader of display profiles takes.
  cmsSetProfileVersion(profile, 2.1);
  if (!description.empty()) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    if (text && cmsMLUsetASCII(text, "en", "US", description.c_str()))
      cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    if (text) cmsMLUfree(text);
  }
  const bool saved = cmsSaveProfileToFile(profile, argv[2]) != 0;
  cmsCloseProfile(profile);
  if (!saved) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
