// A model description as a whole: the header fields of the model database
// and its partner file, the tables, and the record sections.
#include "compiler.h"

#include <cctype>

namespace dddc {

namespace {

// Each width counts the terminator, so a 64-byte field holds at most 63 bytes of encoded text;
// HeaderText and the partner name check both keep that byte free.
constexpr size_t kTextField = 64;
constexpr size_t kVersionField = 24;
constexpr size_t kNameField = 64;
// Also the model database's file version when the description gives none; a partner without its
// own takes the model's.
constexpr uint32_t kTable39Version = 0x1600;

// A header text: the code page's bytes, with room for the terminator.
Bytes HeaderText(const Compiler& c, const Node& spec, size_t field) {
  if (!spec.present()) {
    return {};
  }
  Bytes text = c.encoder().ansi(spec.text(), spec);
  // The length is measured after encoding, because a character can take more than one byte in some
  // code pages. With a field of 24, 23 bytes pass and 24 are refused.
  if (text.size() >= field) {
    spec.fail("the text takes " + std::to_string(text.size()) + " bytes; the header field holds " +
              std::to_string(field - 1));
  }
  return text;
}

// "prefix:a.b.c": a and b at most 255, c at most 65,535, each followed by
// one non-digit or the end.
void CheckVersionText(const Node& spec) {
  std::string text = spec.text();
  // Only the first colon counts; the prefix before it may be anything, even empty.
  size_t colon = text.find(':');
  if (colon == std::string::npos) {
    spec.fail("a version text is \"prefix:a.b.c\"");
  }
  size_t p = colon + 1;
  const long limits[] = {255, 255, 65535};
  for (long limit : limits) {
    if (p >= text.size() || !std::isdigit(static_cast<unsigned char>(text[p]))) {
      spec.fail("a version text is \"prefix:a.b.c\" with three numbers");
    }
    long value = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
      value = value * 10 + (text[p] - '0');
      // Checking after every digit stops a long number before it can overflow: "256" goes 2, 25,
      // 256 and is refused against 255.
      if (value > limit) {
        spec.fail("a version number lies above " + std::to_string(limit));
      }
      ++p;
    }
    // Steps over one separator, whatever character it is, so that the next round starts on a
    // digit. In "x:1.20.300" the rounds read 1, 20 and 300.
    if (p < text.size()) {
      ++p;
    }
  }
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

// Builds the header of either file. The partner's name is not set here, since it belongs in the
// model's header and is known only once the partner's header is compiled.
CompiledHeader CompileHeader(const Compiler& c, const Node& spec, uint32_t defaultVersion) {
  CompiledHeader header;
  Node file = spec.require("file");
  header.fileName = file.text();
  if (!IsPlainName(header.fileName)) {
    file.fail("a file name without a directory");
  }
  header.text = HeaderText(c, spec.get("text"), kTextField);
  CheckVersionText(spec.require("version"));
  header.versionText = HeaderText(c, spec.get("version"), kVersionField);
  // The file version is stored big-endian with each byte read as signed
  // (file-layout.cpp); versions up to 0x7F7F7F7F can be written so.
  header.fileVersion = static_cast<uint32_t>(spec.integerOr("file-version", defaultVersion, 0, 0x7F7F7F7F));
  header.modelName = HeaderText(c, spec.get("model"), kNameField);
  return header;
}

bool EndsWithDdd(const std::string& name) {
  // A shorter name would make the subtraction below wrap around.
  if (name.size() < 4) {
    return false;
  }
  std::string ext = name.substr(name.size() - 4);
  for (char& ch : ext) {
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  return ext == ".DDD";
}

}  // namespace

CompiledModel CompileDescription(const std::string& path, std::optional<uint32_t> fileVersion) {
  YAML::Node document;
  try {
    document = YAML::LoadFile(path);
  } catch (const YAML::BadFile&) {
    throw DescriptionError(0, 0, "cannot read the description");
  } catch (const YAML::ParserException& e) {
    // yaml-cpp counts lines and columns from 0, while DescriptionError counts from 1.
    throw DescriptionError(e.mark.line + 1, e.mark.column + 1, e.msg);
  }
  Node root(document);
  if (!root.isMap()) {
    root.fail("a model description is a map");
  }
  root.allowKeys({"code-page", "model-database", "partner", "tables", "size-pairs", "data-blocks", "features",
                  "sources", "lists", "constraints", "constraints8", "conditional-pictures", "papers", "fonts",
                  "pictures", "templates", "conditional-data", "named-bytes", "value-tables", "value-lists",
                  "string-values", "condition-triples"});
  int codePage = static_cast<int>(root.integerOr("code-page", 1252, 1, 65535));
  Node modelSpec = root.require("model-database");
  modelSpec.allowKeys({"file", "text", "version", "file-version", "model"});
  Node partnerSpec = root.get("partner");
  // Made before the headers, because CompileHeader encodes their texts with this compiler's
  // encoder.
  Compiler compiler(root, codePage, partnerSpec.present());

  CompiledModel model;
  model.model = CompileHeader(compiler, modelSpec, kTable39Version);
  if (!EndsWithDdd(model.model.fileName)) {
    modelSpec.get("file").fail("a model database file's name ends in .DDD");
  }
  // Without a partner its version follows the model's, so versionOf has an answer for both file
  // roles.
  uint32_t partnerVersion = model.model.fileVersion;
  if (partnerSpec.present()) {
    partnerSpec.allowKeys({"file", "text", "version", "file-version", "model", "tables"});
    model.partner = CompileHeader(compiler, partnerSpec, model.model.fileVersion);
    if (!partnerSpec.has("model")) {
      model.partner->modelName = model.model.modelName;
    }
    partnerVersion = model.partner->fileVersion;
    // The model's header names its partner file, so the name must also fit a header field once
    // encoded.
    model.model.partnerName = compiler.encoder().ansi(model.partner->fileName, partnerSpec.get("file"));
    if (model.model.partnerName.size() >= kNameField) {
      partnerSpec.get("file").fail("the partner file's name holds at most 63 bytes");
    }
  }
  // Replaces the versions only after the headers were read, so the description's own numbers are
  // still checked. Dropping is switched on too; otherwise a description written for a later
  // version would be refused at its first gated field.
  if (fileVersion) {
    model.model.fileVersion = *fileVersion;
    partnerVersion = *fileVersion;
    if (model.partner) {
      model.partner->fileVersion = *fileVersion;
    }
    compiler.setDropGatedFields(true);
  }
  // Must come before CompileRecords: the version gates read these values, which start at 0 and
  // would leave out every gated field.
  compiler.setVersions(model.model.fileVersion, partnerVersion);
  CompileRecords(compiler, root);
  model.modelTables = CompileTables(compiler, root.get("tables"), model.model.fileVersion);
  model.partnerTables = CompileTables(compiler, partnerSpec.present() ? partnerSpec.get("tables") : Node(),
                                      partnerVersion);
  model.records = std::move(compiler.records());
  return model;
}

}  // namespace dddc
